/*
 * Puts a runnable copy of the server program into a folder and reports whether it had to be
 * written. Sizes are compared first and hashes only when they match, so a changed size costs no
 * hashing. A differing or absent copy is streamed through a QSaveFile, and each failure comes back
 * as a message instead of a path.
 */
#include "shell/server_program.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace norvale {
namespace {

constexpr QFile::Permissions kProgramPermissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                   QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                   QFile::ExeOther;

// Hashes the file as a stream, without loading it whole; nullopt means it could not be opened or
// read.
std::optional<QByteArray> sha256Of(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&file)) return std::nullopt;
  return hash.result();
}

}  // namespace

QString serverProgramName() {
#ifdef Q_OS_WIN
  return QStringLiteral("norvale-pos-server.exe");
#else
  return QStringLiteral("norvale-pos-server");
#endif
}

QString bundledServerProgram() { return QDir(QCoreApplication::applicationDirPath()).filePath(serverProgramName()); }

std::expected<InstalledProgram, QString> installServerProgram(const QString& source, const QString& folder) {
  const QFileInfo sourceInfo(source);
  if (!sourceInfo.isFile()) return std::unexpected(QStringLiteral("The POS server program is missing: %1").arg(source));
  if (!QDir().mkpath(folder)) return std::unexpected(QStringLiteral("Cannot create the folder %1").arg(folder));
  const QString target = QDir(folder).filePath(serverProgramName());

  const QFileInfo targetInfo(target);
  if (targetInfo.isFile() && targetInfo.size() == sourceInfo.size()) {
    const auto sourceHash = sha256Of(source);
    if (!sourceHash) return std::unexpected(QStringLiteral("Cannot read the POS server program %1").arg(source));
    // An unreadable target yields nullopt, which never equals the source's hash, so it is
    // rewritten rather than reported as an error.
    if (sha256Of(target) == sourceHash) {
      qInfo().noquote() << "POS server executable is up to date at" << target;
      // Matching bytes say nothing about the mode, so missing bits are put back here; extra bits
      // are left alone.
      if ((QFile::permissions(target) & kProgramPermissions) != kProgramPermissions) {
        QFile::setPermissions(target, kProgramPermissions);
      }
      return InstalledProgram{target, false};
    }
  }

  qInfo().noquote() << "Extracting POS server executable to" << target;
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) {
    return std::unexpected(QStringLiteral("Cannot read the POS server program %1: %2").arg(source, in.errorString()));
  }
  QSaveFile out(target);
  if (!out.open(QIODevice::WriteOnly)) {
    return std::unexpected(QStringLiteral("Cannot write %1: %2").arg(target, out.errorString()));
  }
  // Copies in pieces of 1 MiB (1 << 20). An empty piece means either the end of the file or a read
  // error, which is why in.error() is tested after the loop and before commit().
  for (QByteArray chunk = in.read(1 << 20); !chunk.isEmpty(); chunk = in.read(1 << 20)) {
    if (out.write(chunk) != chunk.size()) {
      const QString error = out.errorString();
      out.cancelWriting();
      return std::unexpected(QStringLiteral("Cannot write %1: %2").arg(target, error));
    }
  }
  if (in.error() != QFile::NoError) {
    out.cancelWriting();
    return std::unexpected(QStringLiteral("Cannot read the POS server program %1: %2").arg(source, in.errorString()));
  }
  // Until this succeeds the target keeps its old content.
  if (!out.commit()) return std::unexpected(QStringLiteral("Cannot write %1: %2").arg(target, out.errorString()));
  // Must follow commit(), since the target is only now the new file.
  if (!QFile::setPermissions(target, kProgramPermissions)) {
    return std::unexpected(QStringLiteral("Cannot make %1 executable").arg(target));
  }
  return InstalledProgram{target, true};
}

}  // namespace norvale
