// Golden bytes of every builder operation the printouts use. Expected sequences are spelled as
// hex with the printed text in between; positions were worked out by hand from the paper widths.
#include <QImage>
#include <QTest>

#include "printing/escpos_builder.h"
#include "escpos_golden.h"
#include "printing/receipt_configs.h"
#include "support/test_main.h"

using namespace norvale;

namespace {

QByteArray hex(const char* spaced) { return QByteArray::fromHex(QByteArray(spaced).replace(' ', "")); }

QByteArray rowOf(EscPosBuilder& b, const QList<PosColumn>& columns) {
  auto bytes = b.row(columns);
  if (!bytes) qWarning() << bytes.error();
  return bytes.value_or(QByteArray("<refused>"));
}

PosStyles aligned(PosAlign a) {
  PosStyles s;
  s.align = a;
  return s;
}

}  // namespace

Q_DECLARE_METATYPE(norvale::PaperSize)

class TstEscPosBuilder : public QObject {
  Q_OBJECT
 private slots:
  // Style commands go out only when the style changes, each step ends with FS . and a text
  // line always starts at position 0.
  void textLinesSendOnlyChangedStyles() {
    EscPosBuilder b(PaperSize::Mm72);
    PosStyles bold;
    bold.bold = true;
    PosStyles right = aligned(PosAlign::Right);
    PosStyles big = aligned(PosAlign::Center);
    big.underline = true;
    big.width = 2;
    big.height = 2;

    QByteArray out;
    out += b.text("Hello");
    out += b.text("Bold", bold);
    out += b.text("Bold again", bold);
    out += b.text("Right", right);
    out += b.text("Big", big);
    out += b.text("Plain");

    const QByteArray expected = hex("1b 24 00 00 1c 2e") + "Hello" + hex("0a") +          //
                                hex("1b 24 00 00 1b 45 01 1c 2e") + "Bold" + hex("0a") +  //
                                hex("1b 24 00 00 1c 2e") + "Bold again" + hex("0a") +     //
                                hex("1b 24 00 00 1b 61 32 1b 45 00 1c 2e") + "Right" + hex("0a") +
                                hex("1b 24 00 00 1b 61 31 1b 2d 01 1d 21 11 1c 2e") + "Big" + hex("0a") +
                                hex("1b 24 00 00 1b 61 30 1b 2d 00 1d 21 00 1c 2e") + "Plain" + hex("0a");
    QCOMPARE(out.toHex(' '), expected.toHex(' '));
  }

  void fixedCommands() {
    EscPosBuilder b;
    QCOMPARE(b.feed().toHex(' '), QByteArray("1b 64 03"));
    QCOMPARE(b.cut().toHex(' '), QByteArray("0a 0a 0a 0a 0a 1d 56 30"));
    QCOMPARE(b.drawerPulse().toHex(' '), QByteArray("1b 70 30 33 30"));
    QCOMPARE(b.emptyLines(2).toHex(' '), QByteArray("0a 0a"));
    QCOMPARE(b.emptyLines(0), QByteArray());
  }

  void paperSizes_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<PaperSize>("paper");
    QTest::addColumn<int>("dots");
    QTest::addColumn<int>("dashes");
    QTest::newRow("58mm") << "58mm" << PaperSize::Mm58 << 384 << 32;
    QTest::newRow("72mm") << "72mm" << PaperSize::Mm72 << 512 << 42;
    QTest::newRow("80mm") << "80mm" << PaperSize::Mm80 << 576 << 48;
    QTest::newRow("A4 prints on 72mm") << "A4" << PaperSize::Mm72 << 512 << 42;
    QTest::newRow("A5 prints on 72mm") << "A5" << PaperSize::Mm72 << 512 << 42;
    QTest::newRow("other case") << "80MM" << PaperSize::Mm72 << 512 << 42;
    QTest::newRow("nothing") << "" << PaperSize::Mm72 << 512 << 42;
  }
  void paperSizes() {
    QFETCH(QString, stored);
    QFETCH(PaperSize, paper);
    QFETCH(int, dots);
    QFETCH(int, dashes);
    QCOMPARE(paperSizeFromText(stored), paper);
    EscPosBuilder b(paper);
    QCOMPARE(b.printableWidth(), dots);
    QCOMPARE(b.hr(), hex("1b 24 00 00 1c 2e") + QByteArray(dashes, '-') + hex("0a"));
  }

  // centerText: an empty unit, then the text centred in 11 units (ending 5 dots early).
  void centerTextOnEachPaper_data() {
    QTest::addColumn<PaperSize>("paper");
    QTest::addColumn<QByteArray>("expected");
    // 58 mm: start 32-1 = 31, 7 chars of 12 dots; 31 + (379-31-84)/2 = 163.
    QTest::newRow("58mm") << PaperSize::Mm58 << hex("1c 2e 1b 24 a3 00") + "DINE-IN" + hex("0a");
    // 72 mm: start 41.67, 7 chars of 12.19 dots; 41.67 + (507-41.67-85.33)/2 = 231.67.
    QTest::newRow("72mm") << PaperSize::Mm72 << hex("1c 2e 1b 24 e7 00") + "DINE-IN" + hex("0a");
    // 80 mm: start 47; 47 + (571-47-84)/2 = 267.
    QTest::newRow("80mm") << PaperSize::Mm80 << hex("1c 2e 1b 24 0b 01") + "DINE-IN" + hex("0a");
  }
  void centerTextOnEachPaper() {
    QFETCH(PaperSize, paper);
    QFETCH(QByteArray, expected);
    EscPosBuilder b(paper);
    QCOMPARE(centerText(b, "DINE-IN").toHex(' '), expected.toHex(' '));
  }

  void centerTextStyled() {
    EscPosBuilder b(PaperSize::Mm80);
    // Double width: 24-dot characters; 47 + (571-47-144)/2 = 237.
    QCOMPARE(centerText(b, "TICKET", {.bold = true, .height = 2, .width = 2, .underline = true}).toHex(' '),
             (hex("1b 45 01 1b 2d 01 1d 21 11 1c 2e 1b 24 ed 00") + "TICKET" + hex("0a")).toHex(' '));
    // Back to plain: every changed style is undone once.
    QCOMPARE(centerText(b, "x").toHex(' '),
             (hex("1b 45 00 1b 2d 00 1d 21 00 1c 2e 1b 24 2f 01") + "x" + hex("0a")).toHex(' '));
  }

  // Text longer than the 11 units (28 characters on 58 mm) continues in the same column.
  void centerTextWraps() {
    EscPosBuilder b(PaperSize::Mm58);
    const QString text = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234";
    // 28 chars: 31 + (348-336)/2 = 37; then "34": 31 + (348-24)/2 = 193.
    QCOMPARE(centerText(b, text).toHex(' '), (hex("1c 2e 1b 24 25 00") + "ABCDEFGHIJKLMNOPQRSTUVWXYZ12" +
                                              hex("0a 1c 2e 1b 24 c1 00") + "34" + hex("0a"))
                                                 .toHex(' '));
  }

  void rowsPlaceColumns() {
    EscPosBuilder b(PaperSize::Mm72);
    // Second half starts at 6*512/12-1 = 255; right-aligned 14 chars end 5 dots early:
    // 512-5-170.67 = 336.33.
    QCOMPARE(rowOf(b, {{"Date: 05-03-2026", 6, {}}, {"Time: 07:45 PM", 6, aligned(PosAlign::Right)}}).toHex(' '),
             (hex("1c 2e 1b 24 00 00") + "Date: 05-03-2026" + hex("1c 2e 1b 24 50 01") + "Time: 07:45 PM" + hex("0a"))
                 .toHex(' '));
  }

  // A name too long for its column wraps inside it, between words, while the other columns stay
  // on the first line.
  void rowWrapsWithinColumn() {
    EscPosBuilder b(PaperSize::Mm58);
    // 7 units hold (224-5)/12 = 18 characters; columns start at 0, 223, 287, 319.
    const QByteArray out = rowOf(
        b,
        {{"Chicken Shawarma Plate Large", 7, {}}, {"4.2", 2, {}}, {"2", 1, {}}, {"8.4", 2, aligned(PosAlign::Right)}});
    QCOMPARE(out.toHex(' '), (hex("1c 2e 1b 24 00 00") + "Chicken Shawarma" + hex("1c 2e 1b 24 df 00") + "4.2" +
                              hex("1c 2e 1b 24 1f 01") + "2" + hex("1c 2e 1b 24 57 01") + "8.4" + hex("0a") +
                              hex("1c 2e 1b 24 00 00") + "Plate Large" + hex("0a"))
                                 .toHex(' '));
  }

  // A row after a centred line puts alignment back to left before any position.
  void rowResetsAlignment() {
    EscPosBuilder b(PaperSize::Mm80);
    b.text("Title", aligned(PosAlign::Center));
    QCOMPARE(rowOf(b, {{"a", 12, {}}}).toHex(' '), (hex("1b 61 30 1c 2e 1b 24 00 00") + "a" + hex("0a")).toHex(' '));
  }

  void rowsWithBadWidthsAreRefused_data() {
    QTest::addColumn<QList<int>>("widths");
    QTest::newRow("short of 12") << QList<int>{6, 5};
    QTest::newRow("over 12") << QList<int>{6, 7};
    QTest::newRow("zero width") << QList<int>{0, 12};
    QTest::newRow("negative balances") << QList<int>{13, -1};
    QTest::newRow("no columns") << QList<int>{};
  }
  void rowsWithBadWidthsAreRefused() {
    QFETCH(QList<int>, widths);
    QList<PosColumn> columns;
    for (int w : widths) columns.append({"x", w, {}});
    EscPosBuilder b;
    const auto out = b.row(columns);
    QVERIFY(!out);
    QCOMPARE(out.error(), QString("A row's column widths must be 1 to 12 units and add up to 12."));
  }

  void code39() {
    EscPosBuilder b;
    QCOMPARE(b.barcodeCode39("INV-0042").value_or("<refused>").toHex(' '),
             (hex("1b 61 31 1c 2e 1d 48 02 1d 6b 04") + "INV-0042" + hex("00")).toHex(' '));
    // The next text line goes back to the left.
    QCOMPARE(b.text("x").left(9).toHex(' '), QByteArray("1b 24 00 00 1b 61 30 1c 2e"));
    for (const QString& bad : {QString("inv-1"), QString("INV_1"), QString()}) {
      QVERIFY2(!b.barcodeCode39(bad), qPrintable(bad));
    }
  }

  // Characters the printer's code page lacks never fail a printout.
  void encodePrintable_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("latin-1 kept") << QString("Café") << hex("43 61 66 e9");
    QTest::newRow("right quote") << QString("it\u2019s") << QByteArray("it's");
    QTest::newRow("acute accent") << QString("10\u00b4") << QByteArray("10'");
    QTest::newRow("angle quotes") << QString("\u00aba\u00bb") << hex("ab 61 22");
    QTest::newRow("no-break space") << QString("a\u00a0b") << QByteArray("a b");
    QTest::newRow("bullet") << QString("\u2022 tea") << QByteArray(". tea");
    QTest::newRow("outside latin-1") << QString("\u0141\u00f3d\u017a") << hex("3f f3 64 3f");
    QTest::newRow("arabic name") << QString("\u0634\u0627\u064a") << QByteArray("???");
    QTest::newRow("emoji is one mark") << QString("\U0001F600x") << QByteArray("?x");
    QTest::newRow("escape cannot reach the printer") << QString("\x1bp0") << QByteArray("?p0");
    QTest::newRow("C1 control") << QString("a\u0085") << QByteArray("a?");
    QTest::newRow("breaks and tabs") << QString("a\tb\nc\r") << QByteArray("a b c ");
  }
  void encodePrintable() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(norvale::encodePrintable(text).toHex(' '), bytes.toHex(' '));
  }

  // A line whose letters the code page lacks is drawn as a picture across the paper, whether it
  // is a text line, a row or a centred line; marks with a plain form and Latin-1 stay text.
  void linesTheCodePageCannotCarryArePictures_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("picture");
    QTest::newRow("latin-1") << QString("Caf\u00e9 cr\u00e8me") << false;
    QTest::newRow("plain forms") << QString("it\u2019s \u2022 \u00bbhot\u00bb") << false;
    QTest::newRow("arabic") << QString("\u0634\u0627\u064a \u0643\u0631\u0643") << true;
    QTest::newRow("polish") << QString("\u0141\u00f3d\u017a") << true;
    QTest::newRow("one emoji") << QString("Tea \U0001F375") << true;
  }
  void linesTheCodePageCannotCarryArePictures() {
    QFETCH(QString, text);
    QFETCH(bool, picture);
    QCOMPARE(codePageCarries(text), !picture);
    EscPosBuilder b(PaperSize::Mm58);
    for (const QByteArray& line : {b.text(text), rowOf(b, {{text, 7, {}}, {"4.2", 5, aligned(PosAlign::Right)}}),
                                   centerText(b, text, {.bold = true})}) {
      const auto printed = test::readable(line);
      QVERIFY(printed.problem.isEmpty());
      if (!picture) {
        QVERIFY(printed.pictures.isEmpty());
        continue;
      }
      QCOMPARE(printed.pictures.size(), 1);
      QCOMPARE(printed.pictures.first().width, 384);
      QVERIFY(printed.pictures.first().inked);
    }
  }

  // Two stripes of an 8-dot-wide picture: a diagonal in the first byte of each column, one grey
  // pixel on each side of the threshold, and a dot in the second stripe.
  void bitImage() {
    QImage picture(8, 26, QImage::Format_Grayscale8);
    picture.fill(255);
    for (int x = 0; x < 8; ++x) picture.setPixel(x, x, qRgb(0, 0, 0));
    picture.setPixel(3, 12, qRgb(127, 127, 127));  // prints
    picture.setPixel(4, 12, qRgb(128, 128, 128));  // does not
    picture.setPixel(7, 25, qRgb(0, 0, 0));

    EscPosBuilder b(PaperSize::Mm58);
    const QByteArray expected = hex("1b 61 31 1c 2e 1b 33 00") +
                                hex("1b 2a 21 08 00"
                                    " 80 00 00  40 00 00  20 00 00  10 08 00  08 00 00  04 00 00  02 00 00  01 00 00"
                                    " 0a") +
                                hex("1b 2a 21 08 00"
                                    " 00 00 00  00 00 00  00 00 00  00 00 00  00 00 00  00 00 00  00 00 00  40 00 00"
                                    " 0a") +
                                hex("1b 32");
    QCOMPARE(b.image(picture).toHex(' '), expected.toHex(' '));
  }

  void transparentPartsArePaper() {
    QImage picture(4, 24, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    EscPosBuilder b;
    const QByteArray out = b.image(picture);
    QCOMPARE(out.mid(8, 5).toHex(' '), QByteArray("1b 2a 21 04 00"));
    QCOMPARE(out.mid(13, 12), QByteArray(12, '\0'));
  }

  // A picture wider than the paper is scaled to its printable width, so its right edge prints;
  // a narrower one keeps its size.
  void picturesFitThePaper_data() {
    QTest::addColumn<PaperSize>("paper");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("printedWidth");
    QTest::newRow("600 on 58mm") << PaperSize::Mm58 << 600 << 384;
    QTest::newRow("600 on 72mm") << PaperSize::Mm72 << 600 << 512;
    QTest::newRow("600 on 80mm") << PaperSize::Mm80 << 600 << 576;
    QTest::newRow("100 on 58mm") << PaperSize::Mm58 << 100 << 100;
  }
  void picturesFitThePaper() {
    QFETCH(PaperSize, paper);
    QFETCH(int, width);
    QFETCH(int, printedWidth);
    QImage picture(width, 48, QImage::Format_RGB32);
    picture.fill(Qt::white);
    for (int y = 0; y < 48; ++y) {
      for (int x = width - 20; x < width; ++x) picture.setPixel(x, y, qRgb(0, 0, 0));
    }
    EscPosBuilder b(paper);
    const QByteArray out = b.image(picture);
    QByteArray head = hex("1b 2a 21");
    head.append(char(printedWidth & 0xFF)).append(char(printedWidth >> 8));
    // Scaling keeps the proportions, so at least the first stripe is full height.
    QCOMPARE(out.mid(8, 5).toHex(' '), head.toHex(' '));
    // Its last dot column is the black band, all 24 dots; its first is paper.
    QCOMPARE(out.mid(8 + 5 + 3 * (printedWidth - 1), 3).toHex(' '), QByteArray("ff ff ff"));
    QCOMPARE(out.mid(8 + 5, 3).toHex(' '), QByteArray("00 00 00"));
    QCOMPARE(out.mid(8 + 5 + 3 * printedWidth, 1).toHex(), QByteArray("0a"));
  }
};

NORVALE_TEST(TstEscPosBuilder)
#include "tst_escpos_builder.moc"
