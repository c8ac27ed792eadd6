#include "shell/server_log.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace norvale {

ServerLog::ServerLog(QString path, Limits limits)
    : _path(std::move(path)), _limits{std::max<qint64>(limits.fileBytes, 1), std::max(limits.files, 1)} {}

bool ServerLog::open() {
  if (_file.isOpen()) return true;
  QDir().mkpath(QFileInfo(_path).absolutePath());
  _file.setFileName(_path);
  return _file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
}

void ServerLog::rotate() {
  _file.close();
  const auto numbered = [this](int n) { return QStringLiteral("%1.%2").arg(_path).arg(n); };
  if (_limits.files == 1) {
    QFile::remove(_path);
    return;
  }
  QFile::remove(numbered(_limits.files - 1));
  for (int n = _limits.files - 2; n >= 1; --n) QFile::rename(numbered(n), numbered(n + 1));
  QFile::rename(_path, numbered(1));
}

bool ServerLog::append(QByteArrayView bytes) {
  while (!bytes.isEmpty()) {
    if (!open()) return false;
    const qint64 room = _limits.fileBytes - _file.size();
    if (bytes.size() <= room) return _file.write(bytes.data(), bytes.size()) == bytes.size();
    // The whole lines that fit go in this file; a file with nothing in it takes what fits
    // of a line longer than a file.
    qsizetype cut = room > 0 ? bytes.first(room).lastIndexOf('\n') + 1 : 0;
    if (cut == 0 && _file.size() == 0) cut = room;
    if (cut > 0 && _file.write(bytes.data(), cut) != cut) return false;
    bytes = bytes.sliced(cut);
    rotate();
  }
  return true;
}

}  // namespace norvale
