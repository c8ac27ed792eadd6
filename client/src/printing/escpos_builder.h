#pragma once
// The ESC/POS command builder every printout is made with: text lines and rows of columns in
// Latin-1, styles, rules, feed, cut, the drawer pulse, CODE39 barcodes and bit images.
//
// A builder remembers the style it last sent and sends a style command only when it changes;
// every style step ends with FS . (cancel the double-byte character mode). Nothing here sends the
// initialise command or selects a code table: the printer's default code page is in effect.

#include <QByteArray>
#include <QList>
#include <QString>
#include <expected>

class QImage;

namespace norvale {

enum class PaperSize { Mm58, Mm72, Mm80 };

// Stored "58mm" and "80mm" are those papers; anything else (also "72mm", "A4", "A5", nothing)
// is 72 mm.
PaperSize paperSizeFromText(const QString& stored);
// 384, 512 or 576 dots.
int printableWidth(PaperSize paper);
// 32, 42 or 48 characters of normal width.
int charsPerLine(PaperSize paper);

enum class PosAlign { Left = 0, Center = 1, Right = 2 };

struct PosStyles {
  PosAlign align = PosAlign::Left;
  bool bold = false;
  bool underline = false;
  int width = 1;   // character width, 1 or 2
  int height = 1;  // character height, 1 or 2

  bool operator==(const PosStyles&) const = default;
};

struct PosColumn {
  QString text;
  int width = 1;  // in twelfths of the line
  PosStyles styles;
};

// The text as the printer's code page shows it: typographic marks it lacks become their plain
// forms (’ and ´ an apostrophe, » a quotation mark, the no-break space a space, the bullet a full
// stop), tabs and line breaks a space, and every other character outside Latin-1, control
// characters included, a question mark. One byte per character.
QByteArray encodePrintable(const QString& text);
// Whether the code page carries every letter of the text (after the plain forms above). Text it
// cannot carry (Arabic, Greek, CJK, emoji...) is printed as a picture of the line instead.
bool codePageCarries(const QString& text);

class EscPosBuilder {
 public:
  explicit EscPosBuilder(PaperSize paper = PaperSize::Mm72);

  PaperSize paper() const { return paper_; }
  int printableWidth() const;
  int charsPerLine() const;

  // One line: position 0, the style step, the text, LF. Text the code page cannot carry is
  // drawn instead, as a picture of the line across the paper (broken between words when long).
  QByteArray text(const QString& text, const PosStyles& styles = {});
  // A row of columns whose widths (1 to 12 each) add up to 12. Each column's text starts at its
  // own position in its own style; text longer than the column continues in the same column on
  // the following lines, broken between words (a word longer than the column is cut). When any
  // column holds text the code page cannot carry, the whole row is drawn as a picture with the
  // same columns. Refused for any other widths.
  std::expected<QByteArray, QString> row(const QList<PosColumn>& columns);
  // How many characters of the style fit on one line of a column `width` units wide.
  int columnChars(int width, const PosStyles& styles = {}) const;
  // n line feeds.
  QByteArray emptyLines(int n) const;
  // A text line of dashes across the paper.
  QByteArray hr();
  // ESC d n: print and feed n lines.
  QByteArray feed(int lines = 3) const;
  // Five line feeds, then a full cut.
  QByteArray cut() const;
  // ESC p: connector pin 2, 102 ms on, 96 ms off.
  QByteArray drawerPulse() const;
  // A centred CODE39 barcode with its text printed below. Refused for characters CODE39 lacks.
  std::expected<QByteArray, QString> barcodeCode39(const QString& data);
  // A centred bit image in 24-dot stripes (ESC * 33). A picture wider than the paper's printable
  // width is first scaled down to it; transparent parts print as paper; pixels whose grey level
  // is below 128 print as dots.
  QByteArray image(const QImage& picture);

  // The style the printer is in after bytes made by another builder went out in between (a
  // picture leaves it centred): the next style step sends whatever differs from it.
  void assumeStyles(const PosStyles& styles) { current_ = styles; }

 private:
  QByteArray styleStep(const PosStyles& styles);
  // The row drawn as a bit image across the printable width, each column at its own place and
  // in its own alignment, weight and size.
  QByteArray pictureRow(const QList<PosColumn>& columns);
  double charDots(const PosStyles& styles) const;

  PaperSize paper_;
  PosStyles current_;
};

}  // namespace norvale
