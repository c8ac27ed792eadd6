/*
 * Appends incoming bytes to a size-bounded file and shifts full files to numbered names. The file
 * opens on the first append and again after a rotation, which leaves it closed.
 */
#include "shell/server_log.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace norvale {

ServerLog::ServerLog(QString path, Limits limits)
    : path_(std::move(path)), limits_{std::max<qint64>(limits.fileBytes, 1), std::max(limits.files, 1)} {}

bool ServerLog::open() {
  if (file_.isOpen()) return true;
  QDir().mkpath(QFileInfo(path_).absolutePath());
  file_.setFileName(path_);
  return file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
}

void ServerLog::rotate() {
  file_.close();
  const auto numbered = [this](int n) { return QStringLiteral("%1.%2").arg(path_).arg(n); };
  if (limits_.files == 1) {
    QFile::remove(path_);
    return;
  }
  // The oldest goes first and renames run from high to low, because QFile::rename() does not
  // overwrite: with 5 files, .4 is removed, then .3 becomes .4, .2 becomes .3 and .1 becomes .2.
  QFile::remove(numbered(limits_.files - 1));
  for (int n = limits_.files - 2; n >= 1; --n) QFile::rename(numbered(n), numbered(n + 1));
  QFile::rename(path_, numbered(1));
}

bool ServerLog::append(QByteArrayView bytes) {
  while (!bytes.isEmpty()) {
    if (!open()) return false;
    const qint64 room = limits_.fileBytes - file_.size();
    if (bytes.size() <= room) return file_.write(bytes.data(), bytes.size()) == bytes.size();
    // The whole lines that fit go in this file; a file with nothing in it takes what fits
    // of a line longer than a file.
    qsizetype cut = room > 0 ? bytes.first(room).lastIndexOf('\n') + 1 : 0;
    // Guarantees progress: with a limit of 10, a 25-byte line is written as 10, 10 and 5.
    if (cut == 0 && file_.size() == 0) cut = room;
    if (cut > 0 && file_.write(bytes.data(), cut) != cut) return false;
    bytes = bytes.sliced(cut);
    rotate();
  }
  return true;
}

}  // namespace norvale
