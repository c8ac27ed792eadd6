#pragma once
// Golden printouts and files of the report tests, kept beside this file in "golden/". A printout
// is stored as hexadecimal text, one printed line (ending in a line feed) per text line, so that
// a change shows as a readable diff. NORVALE_UPDATE_GOLDEN=1 writes the files anew instead of
// comparing (see support/golden.h).
//
// escposText renders printer bytes as readable lines for failure messages: text as it prints,
// commands as tags ("{C}" centred, "{B}" bold on, "{b}" bold off, "{U}"/"{u}" underline,
// "{2x2}" size, "@n" position in dots, "{feed n}", "{cut}").

#include <QString>
#include <QStringList>

#include "support/golden.h"
#include "support/programs.h"

namespace norvale::test {

inline QString goldenPath(const QString& name) {
  return testSourceDir() + QStringLiteral("/reports/golden/") + name;
}

inline QByteArray hexLines(const QByteArray& bytes) {
  QByteArray out;
  QByteArray line;
  for (char c : bytes) {
    line.append(c);
    if (c == '\n') {
      out += line.toHex(' ') + '\n';
      line.clear();
    }
  }
  if (!line.isEmpty()) out += line.toHex(' ') + '\n';
  return out;
}

inline QString escposText(const QByteArray& b) {
  QString out;
  for (qsizetype i = 0; i < b.size(); ++i) {
    const auto c = static_cast<unsigned char>(b[i]);
    auto at = [&](qsizetype k) { return k < b.size() ? static_cast<unsigned char>(b[k]) : 0; };
    if (c == 0x1B && at(i + 1) == 'a') {
      out += QStringList{"{L}", "{C}", "{R}"}.value(at(i + 2) - '0');
      i += 2;
    } else if (c == 0x1B && at(i + 1) == 'E') {
      out += at(i + 2) ? "{B}" : "{b}";
      i += 2;
    } else if (c == 0x1B && at(i + 1) == '-') {
      out += at(i + 2) ? "{U}" : "{u}";
      i += 2;
    } else if (c == 0x1D && at(i + 1) == '!') {
      out += QStringLiteral("{%1x%2}").arg(at(i + 2) / 16 + 1).arg(at(i + 2) % 16 + 1);
      i += 2;
    } else if (c == 0x1C && at(i + 1) == '.') {
      i += 1;
    } else if (c == 0x1B && at(i + 1) == '$') {
      out += QStringLiteral("@%1 ").arg(at(i + 2) + 256 * at(i + 3));
      i += 3;
    } else if (c == 0x1B && at(i + 1) == 'd') {
      out += QStringLiteral("{feed %1}").arg(at(i + 2));
      i += 2;
    } else if (c == 0x1D && at(i + 1) == 'V') {
      out += QStringLiteral("{cut}");
      i += 2;
    } else if (c == '\n') {
      out += QLatin1Char('\n');
    } else {
      out += QChar(c);
    }
  }
  return out;
}

// Compares `bytes` with the golden printout `name`; with NORVALE_UPDATE_GOLDEN=1 writes it.
inline bool matchesGoldenPrintout(const QString& name, const QByteArray& bytes, QString* problem) {
  const QString path = goldenPath(name);
  if (updatingGoldens()) return rewriteGolden(path, hexLines(bytes));
  QByteArray golden;
  if (!readGolden(path, &golden)) {
    *problem = QStringLiteral("no golden file %1; the printout reads:\n%2").arg(path, escposText(bytes));
    return false;
  }
  const QByteArray expected = QByteArray::fromHex(golden);
  if (expected == bytes) return true;
  *problem = QStringLiteral("printout differs from %1.\nExpected:\n%2\nActual:\n%3")
                 .arg(path, escposText(expected), escposText(bytes));
  return false;
}

// Compares a text file with the golden file `name`; with NORVALE_UPDATE_GOLDEN=1 writes it.
inline bool matchesGoldenFile(const QString& name, const QByteArray& content, QString* problem) {
  const QString path = goldenPath(name);
  if (updatingGoldens()) return rewriteGolden(path, content);
  QByteArray expected;
  if (!readGolden(path, &expected)) {
    *problem = QStringLiteral("no golden file ") + path;
    return false;
  }
  if (expected == content) return true;
  *problem = QStringLiteral("%1 differs.\nExpected:\n%2\nActual:\n%3")
                 .arg(path, QString::fromUtf8(expected), QString::fromUtf8(content));
  return false;
}

}  // namespace norvale::test
