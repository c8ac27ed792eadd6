/*
 * Checks that the embedded fonts and logo can be used at run time. The fonts are registered once,
 * before the other tests, which then ask Qt for them by the client's font names. One test looks at
 * the family and weight Qt picked; another draws the currency marks and looks at the pixels, since
 * a font can resolve and still lack a glyph.
 */
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTest>

#include "platform/fonts.h"
#include "support/test_main.h"

class TstFonts : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY(norvale::registerFonts()); }

  // The names the screens use resolve to the embedded families, in the weights they ask for.
  void namesResolveToTheEmbeddedFonts_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("weight");
    QTest::addColumn<QString>("family");
    QTest::newRow("brand regular") << norvale::kBrandFont << int(QFont::Normal) << "Funnel Display";
    QTest::newRow("brand semi-bold") << norvale::kBrandFont << int(QFont::DemiBold) << "Funnel Display";
    QTest::newRow("brand bold") << norvale::kBrandFont << int(QFont::Bold) << "Funnel Display";
    QTest::newRow("second language") << norvale::kSecondLanguageFont << int(QFont::Normal) << "Zain";
    QTest::newRow("second language bold") << norvale::kSecondLanguageFont << int(QFont::Bold) << "Zain";
    QTest::newRow("currency marks") << norvale::kCurrencyFont << int(QFont::Normal) << "Currency";
  }
  void namesResolveToTheEmbeddedFonts() {
    QFETCH(QString, name);
    QFETCH(int, weight);
    QFETCH(QString, family);
    QFont font(name, 14, weight);
    // QFontInfo describes the font Qt matched, not the one requested, so a silent fallback to a
    // system font fails here.
    const QFontInfo info(font);
    QCOMPARE(info.family(), family);
    QCOMPARE(info.weight(), weight);
  }

  // Each currency mark is a drawn glyph of the "Currency" font, not a missing-glyph box, and the
  // three differ.
  void currencyMarksAreGlyphs() {
    const QRawFont raw = QRawFont::fromFont(QFont(norvale::kCurrencyFont, 40));
    QVERIFY(raw.isValid());
    QList<QImage> pictures;
    for (char16_t mark : {norvale::kSarMark, norvale::kAedMark, norvale::kOmrMark}) {
      // Asked of the raw font because drawText may take a missing character from another font and
      // would still draw something.
      QVERIFY(raw.supportsCharacter(QChar(mark)));
      QImage picture(120, 80, QImage::Format_Grayscale8);
      picture.fill(Qt::white);
      QPainter painter(&picture);
      painter.setFont(QFont(norvale::kCurrencyFont, 40));
      painter.drawText(picture.rect(), Qt::AlignCenter, QString(QChar(mark)));
      painter.end();
      int dark = 0;
      for (int y = 0; y < picture.height(); ++y) {
        // Text is black (0) on white (255), so a smoothed edge pixel counts only when it is more
        // than half ink.
        for (int x = 0; x < picture.width(); ++x) dark += qGray(picture.pixel(x, y)) < 128;
      }
      QVERIFY2(dark > 100, qPrintable(QString("mark U+%1 draws %2 dark pixels").arg(int(mark), 4, 16).arg(dark)));
      // The pictures share size, font size and alignment, so equal images mean two marks have the
      // same drawing.
      for (const QImage& other : pictures) QVERIFY(other != picture);
      pictures << picture;
    }
  }

  void logoIsEmbedded() {
    const QImage logo(norvale::kTopLogo);
    QVERIFY(!logo.isNull());
    QVERIFY(logo.hasAlphaChannel());
  }
};

NORVALE_TEST(TstFonts)
#include "tst_fonts.moc"
