#pragma once
// Printed jobs kept for a person to decode (escpos_render.py) and look at: with NORVALE_SHOT_DIR
// set, beside the screen pictures, as <name>.bin.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace norvale::test {

// Writes `job` to NORVALE_SHOT_DIR/<name>.bin; false only when the folder is set and the file
// cannot be written.
inline bool keepPrintout(const QString& name, const QByteArray& job) {
  const QString dir = qEnvironmentVariable("NORVALE_SHOT_DIR");
  if (dir.isEmpty()) return true;
  QFile file(dir + QLatin1Char('/') + name + QStringLiteral(".bin"));
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(job) == job.size();
}

}  // namespace norvale::test
