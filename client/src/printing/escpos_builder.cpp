/*
 * Turns text, rows of columns and pictures into ESC/POS bytes; the caller gets arrays to send on.
 * Text is first tested against Latin-1: what fits becomes single bytes placed by dot position, and
 * anything else is painted with Qt on a canvas that goes out through the bit image code. Both
 * paths share one remembered style and leave out commands for settings already in effect. The
 * arrays of one builder must therefore reach the printer complete and in the order they were made,
 * or its real style drifts from the remembered one.
 */
#include "printing/escpos_builder.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <cmath>

#include "platform/fonts.h"
#include "shell/controls/theme.h"

namespace norvale {
namespace {

constexpr char kEsc = 0x1B;
constexpr char kGs = 0x1D;
constexpr char kFs = 0x1C;
constexpr char kLf = 0x0A;

// Right and centred column text keeps this many dots clear of the column's end.
constexpr double kColumnGap = 5;

QByteArray bytes(std::initializer_list<int> values) {
  QByteArray out;
  out.reserve(static_cast<qsizetype>(values.size()));
  for (int v : values) out.append(static_cast<char>(v));
  return out;
}

// Sets the print position from the left margin, low byte first: 300 dots go out as 44 and 1, since
// 300 = 256 + 44. Negative positions become 0.
QByteArray position(int dots) {
  dots = std::max(0, dots);
  return bytes({kEsc, '$', dots & 0xFF, (dots >> 8) & 0xFF});
}

}  // namespace

PaperSize paperSizeFromText(const QString& stored) {
  if (stored == QLatin1String("58mm")) return PaperSize::Mm58;
  if (stored == QLatin1String("80mm")) return PaperSize::Mm80;
  return PaperSize::Mm72;
}

int printableWidth(PaperSize paper) {
  switch (paper) {
    case PaperSize::Mm58:
      return 384;
    case PaperSize::Mm80:
      return 576;
    case PaperSize::Mm72:
      break;
  }
  return 512;
}

// Must stay in step with printableWidth(): 384 / 32 and 576 / 48 give 12 dots a character, but 512
// / 42 gives about 12.19, so character widths have to be kept as doubles.
int charsPerLine(PaperSize paper) {
  switch (paper) {
    case PaperSize::Mm58:
      return 32;
    case PaperSize::Mm80:
      return 48;
    case PaperSize::Mm72:
      break;
  }
  return 42;
}

namespace {

// The plain form the code page has for a mark it lacks, or 0 when there is none.
char plainForm(char32_t c) {
  // Tabs and line breaks belong here because encodePrintable() asks for the plain form before it
  // tests for control characters, which would turn them into question marks.
  switch (c) {
    case 0x2019:  // right single quotation mark
    case 0x00B4:  // acute accent
      return '\'';
    case 0x00BB:  // right-pointing double angle quotation mark
      return '"';
    case 0x00A0:  // no-break space
    case '\t':
    case '\n':
    case '\r':
      return ' ';
    case 0x2022:  // bullet
      return '.';
    default:
      return 0;
  }
}

// Control characters would reach the printer as commands.
bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// The pieces of a column's text, each at most `fits` characters, broken at spaces; a word longer
// than a piece is cut. Spaces at a break are dropped.
QList<QByteArray> wrapColumn(const QByteArray& text, qsizetype fits) {
  // With 9 characters to a piece, "Green tea large" becomes "Green tea" and "large". `fits` must
  // be at least 1, or the loop would not advance; columnChars() guarantees that. Empty text gives
  // no pieces.
  QList<QByteArray> pieces;
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n) {
    if (n - i <= fits) {
      pieces.append(text.mid(i));
      break;
    }
    qsizetype cut = -1;
    // The search starts one past the piece, so a word that ends exactly at the limit stays whole.
    // That index is inside the text because more than `fits` characters are left at this point.
    for (qsizetype j = i + fits; j > i; --j) {
      if (text[j] == ' ') {
        cut = j;
        break;
      }
    }
    qsizetype end = cut > i ? cut : i + fits;
    qsizetype last = end;
    while (last > i && text[last - 1] == ' ') --last;
    pieces.append(text.mid(i, last - i));
    i = end;
    while (i < n && text[i] == ' ') ++i;
  }
  return pieces;
}

}  // namespace

QByteArray encodePrintable(const QString& text) {
  QByteArray out;
  out.reserve(text.size());
  // Works on whole code points, so a character that QString stores as a surrogate pair gives one
  // question mark, not two.
  for (const char32_t c : text.toUcs4()) {
    if (const char plain = plainForm(c)) {
      out.append(plain);
      continue;
    }
    out.append(isControl(c) || c > 0xFF ? '?' : static_cast<char>(c));
  }
  return out;
}

bool codePageCarries(const QString& text) {
  for (const char32_t c : text.toUcs4()) {
    // Control characters pass this test, being below 0x100, so a stray one prints as a question
    // mark and does not turn the line into a picture.
    if (c > 0xFF && !plainForm(c)) return false;
  }
  return true;
}

namespace {

// Text drawn in a picture: the application's font, with the second-language font for the letters
// it lacks, as tall as the printer's own 24-dot characters.
QFont pictureFont(const PosStyles& styles) {
  QFont font;
  font.setFamilies({QString::fromLatin1(kBrandFont), QString::fromLatin1(kSecondLanguageFont)});
  const int height = std::clamp(styles.height, 1, 2);
  const int width = std::clamp(styles.width, 1, 2);
  font.setPixelSize(24 * height);
  // The pixel size already follows the height, so the stretch corrects the width alone: double
  // width at normal height gives 200 percent, normal width at double height gives 50.
  if (width != height) font.setStretch(100 * width / height);
  font.setBold(styles.bold);
  font.setUnderline(styles.underline);
  font.setHintingPreference(QFont::PreferNoHinting);
  return font;
}

// The text in lines no wider than `width` pixels, broken between words; a word wider than a line
// is cut between letters.
QStringList wrapDrawn(const QString& text, const QFontMetricsF& metrics, double width) {
  // This also removes leading blanks, which is why pictureRow() measures the indent from the
  // untouched column text.
  const QString plain = text.simplified();
  if (plain.isEmpty()) return {};
  QStringList lines;
  QString line;
  const auto fits = [&](const QString& t) { return metrics.horizontalAdvance(t) <= width; };
  for (QString word : plain.split(QLatin1Char(' '))) {
    const QString joined = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
    if (fits(joined)) {
      line = joined;
      continue;
    }
    if (!line.isEmpty()) lines.append(line);
    line.clear();
    // At least one letter is taken on each pass, so the loop ends even when a single letter is
    // wider than the line. The remainder starts the next line and may be joined by the words that
    // follow.
    while (!fits(word) && word.size() > 1) {
      qsizetype take = word.size() - 1;
      while (take > 1 && !fits(word.left(take))) --take;
      lines.append(word.left(take));
      word = word.mid(take);
    }
    line = word;
  }
  if (!line.isEmpty()) lines.append(line);
  return lines;
}

}  // namespace

EscPosBuilder::EscPosBuilder(PaperSize paper) : paper_(paper) {}

int EscPosBuilder::printableWidth() const { return norvale::printableWidth(paper_); }
int EscPosBuilder::charsPerLine() const { return norvale::charsPerLine(paper_); }

double EscPosBuilder::charDots(const PosStyles& styles) const {
  // On 80 mm paper this is 576 / 48 = 12 dots, or 24 in double width.
  return static_cast<double>(printableWidth()) / charsPerLine() * std::clamp(styles.width, 1, 2);
}

// Returns the commands that lead from the remembered style to the wanted one and remembers the new
// one at once, so the result must not be dropped. Sizes are clamped before the comparison, so what
// is remembered is what the printer was told.
QByteArray EscPosBuilder::styleStep(const PosStyles& wanted) {
  PosStyles next = wanted;
  next.width = std::clamp(next.width, 1, 2);
  next.height = std::clamp(next.height, 1, 2);
  QByteArray out;
  if (next.align != current_.align) out += bytes({kEsc, 'a', '0' + static_cast<int>(next.align)});
  if (next.bold != current_.bold) out += bytes({kEsc, 'E', next.bold ? 1 : 0});
  if (next.underline != current_.underline) out += bytes({kEsc, '-', next.underline ? 1 : 0});
  if (next.width != current_.width || next.height != current_.height) {
    // Width sits in the high half of the byte and height in the low half: double width alone is
    // 16, double height alone 1, both together 17.
    out += bytes({kGs, '!', 16 * (next.width - 1) + (next.height - 1)});
  }
  out += bytes({kFs, '.'});
  current_ = next;
  return out;
}

QByteArray EscPosBuilder::text(const QString& text, const PosStyles& styles) {
  if (!codePageCarries(text)) return pictureRow({{text, 12, styles}});
  QByteArray out = position(0);
  out += styleStep(styles);
  out += encodePrintable(text);
  out += kLf;
  return out;
}

std::expected<QByteArray, QString> EscPosBuilder::row(const QList<PosColumn>& columns) {
  int total = 0;
  bool each = true;
  for (const PosColumn& column : columns) {
    // The sum alone is not enough: widths of 13 and -1 also add up to 12. The check comes before
    // any style step, so a refused row leaves the remembered style as it was.
    each = each && column.width >= 1 && column.width <= 12;
    total += column.width;
  }
  if (columns.isEmpty() || !each || total != 12) {
    return std::unexpected(QStringLiteral("A row's column widths must be 1 to 12 units and add up to 12."));
  }
  for (const PosColumn& column : columns) {
    if (!codePageCarries(column.text)) return pictureRow(columns);
  }

  struct Placed {
    QList<QByteArray> pieces;
    double start;
    double end;
    double charDots;
    PosStyles styles;
  };
  const double unit = printableWidth() / 12.0;
  QList<Placed> placed;
  qsizetype lines = 1;
  int used = 0;
  for (const PosColumn& column : columns) {
    Placed p;
    // Two columns of 6 units on 80 mm paper: a unit is 48 dots, so the second runs from 287 to
    // 576. A right-aligned "12.50" takes 60 dots and is placed at 576 - 5 - 60 = 511.
    p.start = used == 0 ? 0.0 : used * unit - 1;
    p.end = (used + column.width) * unit;
    p.charDots = charDots(column.styles);
    // Columns are laid out by position; alignment stays left so positions count from the margin.
    p.styles = column.styles;
    p.styles.align = PosAlign::Left;
    const qsizetype fits = columnChars(column.width, column.styles);
    const QByteArray encoded = encodePrintable(column.text);
    p.pieces = wrapColumn(encoded, fits);
    lines = std::max(lines, p.pieces.size());
    placed.append(p);
    used += column.width;
  }

  QByteArray out;
  // The row is as tall as its longest column. Columns that have run out of pieces are skipped, and
  // the next one still lands correctly because its position is absolute.
  for (qsizetype line = 0; line < lines; ++line) {
    for (qsizetype i = 0; i < placed.size(); ++i) {
      const Placed& p = placed[i];
      if (line >= p.pieces.size()) continue;
      const QByteArray& piece = p.pieces[line];
      const double textDots = piece.size() * p.charDots;
      double at = p.start;
      // The alignment is read from the caller's column, since the copy in `placed` was set to
      // left.
      switch (columns[i].styles.align) {
        case PosAlign::Right:
          at = p.end - kColumnGap - textDots;
          break;
        case PosAlign::Center:
          at = p.start + (p.end - kColumnGap - p.start - textDots) / 2;
          break;
        case PosAlign::Left:
          break;
      }
      out += styleStep(p.styles);
      out += position(static_cast<int>(std::floor(at)));
      out += piece;
    }
    out += kLf;
  }
  return out;
}

// Lays the columns out on one canvas as wide as the paper, using the same unit grid as row().
// Widths are not checked here: text() passes a single column of 12, and row() has already
// validated its own.
QByteArray EscPosBuilder::pictureRow(const QList<PosColumn>& columns) {
  registerFonts();
  struct Drawn {
    QFont font;
    QStringList lines;
    double start;
    double end;
    double pitch;
    PosAlign align;
    double indent = 0;
  };
  const double unit = printableWidth() / 12.0;
  QList<Drawn> drawn;
  double height = 0;
  int used = 0;
  for (const PosColumn& column : columns) {
    Drawn d;
    d.font = pictureFont(column.styles);
    const QFontMetricsF metrics(d.font);
    d.start = used == 0 ? 0.0 : used * unit - 1;
    d.end = (used + column.width) * unit - kColumnGap;
    d.pitch = std::ceil(metrics.height());
    d.align = column.styles.align;
    // Leading blanks indent the text as they would in the printer's own font.
    qsizetype lead = 0;
    while (lead < column.text.size() && column.text[lead].isSpace()) ++lead;
    d.indent = d.align == PosAlign::Left ? std::min(static_cast<double>(lead) * charDots(column.styles),
                                                    (d.end - d.start) / 2)
                                         : 0;
    d.lines = wrapDrawn(column.text, metrics, std::max(1.0, d.end - d.start - d.indent));
    // A column without text still counts as one line, so an empty row keeps its height and the
    // canvas is not left with zero height.
    height = std::max(height, d.pitch * static_cast<double>(std::max<qsizetype>(1, d.lines.size())));
    drawn.append(d);
    used += column.width;
  }
  QImage canvas(printableWidth(), static_cast<int>(std::ceil(height)), QImage::Format_RGB32);
  canvas.fill(theme::paper);
  {
    // The enclosing block ends the painter before image() reads the canvas.
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setLayoutDirection(Qt::LeftToRight);
    painter.setPen(theme::ink);
    for (const Drawn& d : drawn) {
      painter.setFont(d.font);
      const QFontMetricsF metrics(d.font);
      double top = 0;
      for (const QString& line : d.lines) {
        const double w = metrics.horizontalAdvance(line);
        double x = d.start + d.indent;
        if (d.align == PosAlign::Right) x = d.end - w;
        if (d.align == PosAlign::Center) x = d.start + (d.end - d.start - w) / 2;
        // Laid out left to right like the printer's own lines, whatever script the line starts
        // with: "2 x" and "+" stay at the left of a right-to-left name.
        painter.drawText(QPointF(std::max(0.0, x), top + metrics.ascent()), QChar(0x200E) + line);
        top += d.pitch;
      }
    }
  }
  // The canvas is exactly the printable width, so it is neither scaled nor shifted by the
  // centring. The remembered alignment is centred afterwards, and the next text line switches it
  // back.
  return image(canvas);
}

int EscPosBuilder::columnChars(int width, const PosStyles& styles) const {
  const double unit = printableWidth() / 12.0;
  // A 6-unit column on 80 mm paper holds floor((288 - 5) / 12) = 23 characters. The lower limit of
  // 1 keeps wrapColumn() moving.
  return std::max(1, static_cast<int>(std::floor((width * unit - kColumnGap) / charDots(styles))));
}

QByteArray EscPosBuilder::emptyLines(int n) const { return QByteArray(std::max(0, n), kLf); }

QByteArray EscPosBuilder::hr() { return text(QString(charsPerLine(), QLatin1Char('-'))); }

QByteArray EscPosBuilder::feed(int lines) const { return bytes({kEsc, 'd', std::clamp(lines, 0, 255)}); }

QByteArray EscPosBuilder::cut() const { return emptyLines(5) + bytes({kGs, 'V', 48}); }

// The last two values count in steps of 2 ms: 51 is 102 ms on and 48 is 96 ms off.
QByteArray EscPosBuilder::drawerPulse() const { return bytes({kEsc, 'p', 48, 51, 48}); }

std::expected<QByteArray, QString> EscPosBuilder::barcodeCode39(const QString& data) {
  static const QRegularExpression code39(QStringLiteral("^[0-9A-Z $%*+\\-./]+$"));
  // Checked before the style step, so refused data changes nothing in the remembered style.
  if (!code39.match(data).hasMatch()) {
    return std::unexpected(QStringLiteral("A CODE39 barcode cannot show \"%1\".").arg(data));
  }
  PosStyles centred = current_;
  centred.align = PosAlign::Center;
  QByteArray out = styleStep(centred);
  out += bytes({kGs, 'H', 2});
  out += bytes({kGs, 'k', 4});
  out += data.toLatin1();
  // This command form has no length, so the zero byte is what ends the data; without it the
  // printer would read the following bytes as part of the barcode.
  out += '\0';
  return out;
}

QByteArray EscPosBuilder::image(const QImage& picture) {
  if (picture.isNull()) return {};
  // Flatten onto white paper first, so transparent parts do not print.
  QImage canvas(picture.size(), QImage::Format_RGB32);
  canvas.fill(theme::paper);
  {
    QPainter painter(&canvas);
    painter.drawImage(0, 0, picture);
  }
  if (canvas.width() > printableWidth()) {
    canvas = canvas.scaledToWidth(printableWidth(), Qt::SmoothTransformation);
  }
  const int w = canvas.width();
  const int h = canvas.height();
  // Rows below the picture count as paper, which fills up the last stripe when the height is not a
  // multiple of 24.
  const auto dark = [&](int x, int y) { return y < h && qGray(canvas.pixel(x, y)) < 128; };

  PosStyles centred = current_;
  centred.align = PosAlign::Center;
  QByteArray out = styleStep(centred);
  // Line spacing of zero keeps the stripes from being separated by white gaps; the default spacing
  // is restored after the last one.
  out += bytes({kEsc, '3', 0});
  // Each stripe takes 5 command bytes, 3 bytes per dot column and a line feed. A height of 50
  // needs (50 + 23) / 24 = 3 stripes.
  out.reserve(out.size() + ((h + 23) / 24) * (6 + 3 * w) + 2);
  for (int top = 0; top < h; top += 24) {
    // The width goes out low byte first: 576 dots are 64 and 2.
    out += bytes({kEsc, '*', 33, w & 0xFF, (w >> 8) & 0xFF});
    for (int x = 0; x < w; ++x) {
      for (int k = 0; k < 3; ++k) {
        int value = 0;
        for (int bit = 0; bit < 8; ++bit) {
          // Each dot column is three bytes from top to bottom, with the topmost dot of each byte
          // in its highest bit.
          if (dark(x, top + k * 8 + bit)) value |= 0x80 >> bit;
        }
        out.append(static_cast<char>(value));
      }
    }
    out += kLf;
  }
  out += bytes({kEsc, '2'});
  return out;
}

}  // namespace norvale
