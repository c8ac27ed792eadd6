/*
 * Reads and writes the JSON backup file and swaps the files of a data folder for those of a
 * backup. An export goes from readDataFolder() to encodeBackupFile(); a restore goes from
 * decodeBackupFile() to DataFolderSwap. The list from dataFiles() drives all of these, so a file
 * added there is read, encoded, decoded and swapped without further code. A swap expects apply()
 * first, then either undo() or commit(), and its two name lists record how far it got. Failures
 * come back as values with a message, not as exceptions.
 */
#include "shell/backup/backup_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>
#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace norvale::backup {
namespace {

// Both endings are added to the full file name, as in pos.db.restore-new, so the copies lie in the
// data folder itself and moving them is a plain rename.
const QString kStagedSuffix = QStringLiteral(".restore-new");
const QString kAsideSuffix = QStringLiteral(".restore-old");

QString restoreFailure(const QString& reason) { return QStringLiteral("Failed to restore backup: ") + reason; }

// std::filesystem::rename replaces an existing target, which QFile::rename refuses to do. The path
// goes over as UTF-16 so that names outside ASCII survive. An error code that tests false means
// success.
std::error_code renameReplacing(const QString& from, const QString& to) {
  std::error_code error;
  std::filesystem::rename(std::filesystem::path(from.toStdU16String()), std::filesystem::path(to.toStdU16String()),
                          error);
  return error;
}

QString describe(const std::error_code& error) { return QString::fromStdString(error.message()); }

}  // namespace

const QList<DataFile>& dataFiles() {
  static const QList<DataFile> files{
      {QStringLiteral("pos.db"), QStringLiteral("databaseBase64"), true},
      {QStringLiteral("pos.db-wal"), QStringLiteral("walBase64"), false},
      {QStringLiteral("pos.db-shm"), QStringLiteral("shmBase64"), false},
      {QStringLiteral("local_secret.key"), QStringLiteral("localSecretKeyBase64"), false},
  };
  return files;
}

std::expected<DataSet, BackupReadError> readDataFolder(const QString& folder) {
  const QDir dir(folder);
  DataSet set;
  for (const DataFile& file : dataFiles()) {
    const QString path = dir.filePath(file.fileName);
    if (!QFileInfo::exists(path)) {
      // Only this case sets databaseMissing, so a caller can tell a missing database from one that
      // cannot be read.
      if (file.required) return std::unexpected(BackupReadError{QStringLiteral("Local POS database not found"), true});
      continue;
    }
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
      return std::unexpected(BackupReadError{QStringLiteral("Cannot read %1: %2").arg(path, in.errorString())});
    }
    set.insert(file.fileName, in.readAll());
    // readAll() returns whatever it got and reports no failure itself, so the error state is asked
    // afterwards; without this a cut-off read would pass as a whole file.
    if (in.error() != QFileDevice::NoError) {
      return std::unexpected(BackupReadError{QStringLiteral("Cannot read %1: %2").arg(path, in.errorString())});
    }
  }
  return set;
}

QByteArray encodeBackupFile(const DataSet& files, const QDateTime& createdAt) {
  // Written by hand: the keys keep this order, which a JSON object of Qt would sort.
  QByteArray out;
  // Nothing here needs JSON escaping: the keys are fixed and the values are a date text or Base64.
  // A set with pos.db and local_secret.key gives version, createdAt, databaseBase64 and
  // localSecretKeyBase64, with no entries for the other two.
  out += "{\"version\":1,\"createdAt\":\"";
  out += createdAt.toUTC().toString(Qt::ISODateWithMs).toLatin1();
  out += '"';
  for (const DataFile& file : dataFiles()) {
    if (!files.contains(file.fileName)) continue;
    out += ",\"" + file.key.toLatin1() + "\":\"";
    out += files.value(file.fileName).toBase64();
    out += '"';
  }
  out += '}';
  return out;
}

std::expected<DataSet, QString> decodeBackupFile(const QByteArray& text) {
  QJsonParseError parseError{};
  const QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
  if (parseError.error != QJsonParseError::NoError) {
    return std::unexpected(restoreFailure(
        QStringLiteral("The file is not JSON (%1 at offset %2)").arg(parseError.errorString()).arg(parseError.offset)));
  }
  if (!document.isObject()) return std::unexpected(QStringLiteral("Invalid backup file"));
  const QJsonObject object = document.object();
  const QJsonValue version = object.value(QStringLiteral("version"));
  // JSON numbers are doubles in Qt, so 1 and 1.0 both pass, while the text "1" or a missing
  // version is refused.
  if (!version.isDouble() || version.toDouble() != 1.0) {
    return std::unexpected(QStringLiteral("Unsupported backup version"));
  }

  DataSet set;
  for (const DataFile& file : dataFiles()) {
    const QJsonValue value = object.value(file.key);
    // A null, a number or an absent key all become an empty text here and are handled alike below.
    const QString encoded = value.isString() ? value.toString() : QString();
    if (encoded.isEmpty()) {
      if (file.required)
        return std::unexpected(restoreFailure(QStringLiteral("Bad state: Backup file is missing databaseBase64")));
      continue;  // the file is removed on restore
    }
    // Without the abort flag Qt skips characters outside the alphabet and returns damaged bytes as
    // if they were good.
    const auto decoded = QByteArray::fromBase64Encoding(
        encoded.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || encoded.toLatin1().size() != encoded.size()) {
      return std::unexpected(restoreFailure(QStringLiteral("%1 is not valid Base64").arg(file.key)));
    }
    set.insert(file.fileName, *decoded);
  }
  // The loop has already refused a file without databaseBase64, so pos.db is in the set here.
  if (!isSqliteDatabase(set.value(QStringLiteral("pos.db")))) {
    return std::unexpected(restoreFailure(QStringLiteral("databaseBase64 does not hold an SQLite database")));
  }
  return set;
}

bool isSqliteDatabase(const QByteArray& bytes) {
  // The length is given because the header ends with a zero byte that belongs to the comparison; a
  // plain C string would stop before it.
  static const QByteArray header("SQLite format 3\0", 16);
  if (bytes.size() < 100 || !bytes.startsWith(header)) return false;
  const auto hi = static_cast<unsigned char>(bytes[16]);
  const auto lo = static_cast<unsigned char>(bytes[17]);
  // The page size is stored high byte first: 0x10 and 0x00 give 4096. The value 1 stands for
  // 65536, which does not fit in two bytes.
  qint64 pageSize = (hi << 8) | lo;
  if (pageSize == 1) pageSize = 65536;
  // A power of two shares no bit with the number below it: 4096 & 4095 is 0, while 5000 & 4999 is
  // 4992 and is refused.
  if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) return false;
  return bytes.size() % pageSize == 0;
}

QString suggestedBackupFileName(qint64 epochMilliseconds) {
  return QStringLiteral("norvale_pos_backup_%1.json").arg(epochMilliseconds);
}

QString withJsonExtension(const QString& path) {
  return path.endsWith(QStringLiteral(".json")) ? path : path + QStringLiteral(".json");
}

std::expected<void, QString> writeOwnerOnlyFile(const QString& path, const QByteArray& bytes) {
  // The temporary file is made in the target's own folder because a rename replaces in one step
  // only within one file system.
  const QFileInfo target(path);
  // A temporary file is created readable by its owner only.
  QTemporaryFile temporary(target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
  if (!temporary.open()) {
    return std::unexpected(QStringLiteral("Cannot create a file in %1: %2")
                               .arg(QDir::toNativeSeparators(target.absolutePath()), temporary.errorString()));
  }
  // A short write counts as a failure. flush() hands Qt's buffer to the system, without which the
  // sync below would miss those bytes.
  if (temporary.write(bytes) != bytes.size() || !temporary.flush()) {
    return std::unexpected(
        QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), temporary.errorString()));
  }
#ifdef Q_OS_UNIX
  // The bytes must be on disk before the rename; otherwise a power loss could leave the final name
  // on an incomplete file.
  if (::fsync(temporary.handle()) != 0) {
    return std::unexpected(QStringLiteral("Cannot write %1 to disk").arg(QDir::toNativeSeparators(path)));
  }
#endif
  temporary.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  temporary.close();
  if (const auto error = renameReplacing(temporary.fileName(), target.absoluteFilePath())) {
    return std::unexpected(QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), describe(error)));
  }
  // Auto-removal stays on until the rename has succeeded, so every earlier return deletes the
  // temporary file.
  temporary.setAutoRemove(false);
  return {};
}

DataFolderSwap::DataFolderSwap(QString folder) : folder_(std::move(folder)) {}

QString DataFolderSwap::path(const QString& fileName) const { return QDir(folder_).filePath(fileName); }
QString DataFolderSwap::stagedPath(const QString& fileName) const { return path(fileName) + kStagedSuffix; }
QString DataFolderSwap::asidePath(const QString& fileName) const { return path(fileName) + kAsideSuffix; }

void DataFolderSwap::removeStaged() const {
  for (const DataFile& file : dataFiles()) QFile::remove(stagedPath(file.fileName));
}

std::expected<void, QString> DataFolderSwap::apply(const DataSet& next) {
  // Example: the folder holds pos.db and pos.db-wal, the backup pos.db and local_secret.key. Step
  // 1 stages the two new files, step 2 moves both old ones aside, step 3 moves the new ones in.
  // The old pos.db-wal has no successor, so that name is gone afterwards and the old log cannot be
  // applied to the new database.
  aside_.clear();
  placed_.clear();
  if (!QDir().mkpath(folder_)) {
    return std::unexpected(QStringLiteral("Cannot create %1").arg(QDir::toNativeSeparators(folder_)));
  }
  // 1. The new set beside the old one.
  removeStaged();
  for (const DataFile& file : dataFiles()) {
    if (!next.contains(file.fileName)) continue;
    if (auto written = writeOwnerOnlyFile(stagedPath(file.fileName), next.value(file.fileName)); !written) {
      removeStaged();
      return written;
    }
  }
  // 2. The old set aside.
  for (const DataFile& file : dataFiles()) {
    QFile::remove(asidePath(file.fileName));
    if (!QFileInfo::exists(path(file.fileName))) continue;
    if (const auto error = renameReplacing(path(file.fileName), asidePath(file.fileName))) {
      const QString message = QStringLiteral("Cannot move %1 aside: %2").arg(file.fileName, describe(error));
      (void)restoreAside();
      removeStaged();
      return std::unexpected(message);
    }
    // Noted only after the move worked, so a rollback touches just the files that were really
    // moved.
    aside_.append(file.fileName);
  }
  // 3. The new set in.
  for (const DataFile& file : dataFiles()) {
    if (!next.contains(file.fileName)) continue;
    if (const auto error = renameReplacing(stagedPath(file.fileName), path(file.fileName))) {
      const QString message = QStringLiteral("Cannot put %1 in place: %2").arg(file.fileName, describe(error));
      (void)restoreAside();
      removeStaged();
      return std::unexpected(message);
    }
    placed_.append(file.fileName);
  }
  return {};
}

std::expected<void, QString> DataFolderSwap::restoreAside() {
  // Only what this swap put in place goes; a file it never touched stays.
  for (const QString& fileName : std::as_const(placed_)) QFile::remove(path(fileName));
  placed_.clear();
  QStringList failed;
  for (const QString& fileName : std::as_const(aside_)) {
    // A failure does not end the loop, so as many files as possible return. The message names the
    // folder and the ending so that the rest can be renamed by hand.
    if (const auto error = renameReplacing(asidePath(fileName), path(fileName))) {
      failed << QStringLiteral("%1 (%2)").arg(fileName, describe(error));
    }
  }
  if (!failed.isEmpty()) {
    return std::unexpected(
        QStringLiteral("Cannot put back %1; the earlier files are in %2 with the ending %3")
            .arg(failed.join(QStringLiteral(", ")), QDir::toNativeSeparators(folder_), kAsideSuffix));
  }
  aside_.clear();
  return {};
}

std::expected<void, QString> DataFolderSwap::undo() {
  // Whatever stands under the carried names now is of the new set (or was made from it by a
  // server that failed with it); every file of the old set is aside.
  for (const DataFile& file : dataFiles()) placed_.append(file.fileName);
  return restoreAside();
}

void DataFolderSwap::commit() {
  // From here on the old set is gone and undo() has nothing left to put back.
  for (const QString& fileName : std::as_const(aside_)) QFile::remove(asidePath(fileName));
  aside_.clear();
  placed_.clear();
}

}  // namespace norvale::backup
