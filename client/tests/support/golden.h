#pragma once
// Golden files: expected output kept in the source tree, compared with what a test produced.
// NORVALE_UPDATE_GOLDEN=1 rewrites them from the current output instead (review the diff before
// committing it); anything else — unset, empty, 0, "true" — compares, so a stray setting can
// never turn a failing comparison into a silently rewritten file.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QtGlobal>

namespace norvale::test {

inline bool updatingGoldens() { return qgetenv("NORVALE_UPDATE_GOLDEN") == "1"; }

// Writes a golden file anew, making its folder when it is the first of its kind.
inline bool rewriteGolden(const QString& path, const QByteArray& content) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return file.write(content) == content.size();
}

// Reads a golden file; false when there is none.
inline bool readGolden(const QString& path, QByteArray* content) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  *content = file.readAll();
  return true;
}

}  // namespace norvale::test
