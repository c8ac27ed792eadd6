#pragma once
// Golden ESC/POS printouts: a printout written as readable text (commands in hex, text in
// quotes, one line per line feed) with every bit image replaced by its shape, compared with a
// file under golden/. The pixels of a picture depend on how the machine rasterises its fonts,
// so a picture is checked by its shape (width, stripes, not blank) rather than byte for byte.
//
// NORVALE_UPDATE_GOLDEN=1 rewrites the files from the current output (see support/golden.h).

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>

#include "support/printouts.h"
#include "support/golden.h"

namespace norvale::test {

struct PictureShape {
  int width = 0;    // dots
  int stripes = 0;  // 24-dot stripes
  bool inked = false;
};

struct ReadablePrintout {
  QString text;
  QList<PictureShape> pictures;
  QString problem;  // a picture block that does not follow the bit-image layout
};

inline QString hexByte(unsigned char b) { return QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')); }

// A picture block: ESC 3 0, stripes of ESC * 33 nL nH with 3 bytes per dot column and LF, ESC 2.
// Reads one at `at` (just past ESC 3 0); answers where it ends, or -1.
inline qsizetype readPicture(const QByteArray& bytes, qsizetype at, PictureShape& shape) {
  shape = {};
  while (at + 1 < bytes.size() && !(bytes[at] == '\x1b' && bytes[at + 1] == '2')) {
    if (at + 5 > bytes.size() || bytes.mid(at, 3) != QByteArray("\x1b\x2a\x21", 3)) return -1;
    const int width = static_cast<unsigned char>(bytes[at + 3]) | (static_cast<unsigned char>(bytes[at + 4]) << 8);
    if (shape.stripes > 0 && width != shape.width) return -1;
    shape.width = width;
    at += 5;
    if (at + 3 * width + 1 > bytes.size()) return -1;
    for (int i = 0; i < 3 * width; ++i) shape.inked = shape.inked || bytes[at + i] != '\0';
    at += 3 * width;
    if (bytes[at] != '\n') return -1;
    ++at;
    ++shape.stripes;
  }
  return at + 1 < bytes.size() ? at + 2 : -1;
}

// How many bytes follow a command's first two bytes (ESC, GS or FS and the command letter) as
// its arguments; they are written in hex with it.
inline int commandArguments(unsigned char prefix, unsigned char command) {
  switch (prefix) {
    case 0x1b:
      switch (command) {
        case '$':
          return 2;
        case 'a':
        case 'E':
        case '-':
        case 'd':
        case '3':
        case 't':
          return 1;
        case 'p':
          return 3;
        default:
          return 0;
      }
    case 0x1d:
      switch (command) {
        case '!':
        case 'V':
        case 'H':
        case 'k':
          return 1;
        default:
          return 0;
      }
    default:
      return 0;
  }
}

inline ReadablePrintout readable(const QByteArray& bytes) {
  ReadablePrintout out;
  QStringList tokens;
  QString run;
  const auto flushRun = [&] {
    if (!run.isEmpty()) tokens.append(QLatin1Char('"') + run + QLatin1Char('"'));
    run.clear();
  };
  const auto endLine = [&] {
    flushRun();
    out.text += tokens.join(QLatin1Char(' ')) + QLatin1Char('\n');
    tokens.clear();
  };
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1b && i + 2 < bytes.size() && bytes[i + 1] == '3' && bytes[i + 2] == '\0') {
      PictureShape shape;
      const qsizetype end = readPicture(bytes, i + 3, shape);
      if (end < 0) {
        out.problem = QStringLiteral("a picture at byte %1 is not a bit image").arg(i);
        return out;
      }
      flushRun();
      if (!tokens.isEmpty()) endLine();
      tokens.append(QStringLiteral("[picture %1 dots, %2 stripes]").arg(shape.width).arg(shape.stripes));
      endLine();
      out.pictures.append(shape);
      i = end - 1;
      continue;
    }
    if ((b == 0x1b || b == 0x1d || b == 0x1c) && i + 1 < bytes.size()) {
      flushRun();
      const int count = 1 + commandArguments(b, static_cast<unsigned char>(bytes[i + 1]));
      tokens.append(hexByte(b));
      for (int k = 1; k <= count && i + 1 < bytes.size(); ++k)
        tokens.append(hexByte(static_cast<unsigned char>(bytes[++i])));
      continue;
    }
    if (b >= 0x20 && b < 0x7f && b != '"') {
      run += QLatin1Char(static_cast<char>(b));
      continue;
    }
    flushRun();
    tokens.append(hexByte(b));
    if (b == '\n') endLine();
  }
  if (!run.isEmpty() || !tokens.isEmpty()) endLine();
  return out;
}

// The printed text of each line: commands left out, the pieces a line places apart (ESC $)
// joined by one space, and a picture as "[picture]".
inline QStringList escposLines(const QByteArray& bytes) {
  QStringList lines;
  QStringList pieces;
  QString piece;
  const auto endPiece = [&] {
    if (!piece.isEmpty()) pieces.append(piece);
    piece.clear();
  };
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1b && i + 2 < bytes.size() && bytes[i + 1] == '3' && bytes[i + 2] == '\0') {
      PictureShape shape;
      const qsizetype end = readPicture(bytes, i + 3, shape);
      if (end < 0) break;
      endPiece();
      if (!pieces.isEmpty()) lines.append(pieces.join(QLatin1Char(' ')));
      pieces.clear();
      lines.append(QStringLiteral("[picture]"));
      i = end - 1;
      continue;
    }
    if ((b == 0x1b || b == 0x1d || b == 0x1c) && i + 1 < bytes.size()) {
      if (b == 0x1b && bytes[i + 1] == '$') endPiece();
      i += 1 + commandArguments(b, static_cast<unsigned char>(bytes[i + 1]));
      continue;
    }
    if (b == '\n') {
      endPiece();
      lines.append(pieces.join(QLatin1Char(' ')));
      pieces.clear();
      continue;
    }
    piece += QChar::fromLatin1(static_cast<char>(b));
  }
  endPiece();
  if (!pieces.isEmpty()) lines.append(pieces.join(QLatin1Char(' ')));
  return lines;
}

// Compares a printout with golden/<name>.txt, line by line, naming the first line that differs.
// The printout's bytes are also kept (keepPrintout) to be decoded and looked at.
inline bool matchesGolden(const QByteArray& printout, const QString& name, const QString& goldenPath) {
  keepPrintout(name, printout);
  const ReadablePrintout actual = readable(printout);
  if (!actual.problem.isEmpty()) {
    qWarning().noquote() << actual.problem;
    return false;
  }
  if (updatingGoldens()) return rewriteGolden(goldenPath, actual.text.toUtf8());
  QByteArray golden;
  if (!readGolden(goldenPath, &golden)) {
    qWarning().noquote() << "no golden printout" << name << "at" << goldenPath;
    return false;
  }
  const QStringList want = QString::fromUtf8(golden).split(QLatin1Char('\n'));
  const QStringList got = actual.text.split(QLatin1Char('\n'));
  for (qsizetype i = 0; i < std::max(want.size(), got.size()); ++i) {
    const QString w = want.value(i, QStringLiteral("<end>"));
    const QString g = got.value(i, QStringLiteral("<end>"));
    if (w != g) {
      qWarning().noquote()
          << QStringLiteral("%1: line %2 differs\n  golden: %3\n  actual: %4").arg(name).arg(i + 1).arg(w, g);
      return false;
    }
  }
  return true;
}

}  // namespace norvale::test
