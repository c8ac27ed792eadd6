/*
 * Pins the arithmetic between stored minor units and the amounts people read and type, and the
 * tax, shop wording, input filter and id helpers. Amounts go out through toDisplayPrice and come
 * back through parseDisplayAmountToMinorUnits, which answers something for any text, or
 * parseDisplayAmountChecked, which refuses bad text with a message. A round-trip test ties the
 * three together. Calls without a multiplier, and the tax and shop readers, depend on settings
 * that BoxFixture::set stores, so a test sets those before it calls them.
 */
#include <QJsonValue>
#include <QRegularExpression>
#include <QTest>
#include <limits>

#include "box_fixture.h"
#include "core/money/business_terms.h"
#include "core/money/decimal_input_formatter.h"
#include "core/money/money.h"
#include "core/money/tax_configs.h"
#include "core/util/helpers.h"
#include "support/test_main.h"

using namespace norvale;

namespace {
// The ends of the 64-bit range, which parsing answers when an amount lies beyond them.
constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();
}  // namespace

class TstMoney : public QObject {
  Q_OBJECT
  test::BoxFixture boxes_;

 private slots:
  // The amount is divided by the multiplier, rounded half away from zero and shown without
  // trailing zeros: 1250 at 100 is 12.5.
  void display_data() {
    QTest::addColumn<QString>("amount");
    QTest::addColumn<int>("multiplier");
    QTest::addColumn<QString>("shown");
    QTest::newRow("12.5") << "1250" << 100 << "12.5";
    QTest::newRow("whole") << "1200" << 100 << "12";
    // 1234.5 / 100 is 12.345, a tie at two decimals that goes up to 12.35. The negative row
    // mirrors it to -12.35, so the sign does not change the size.
    QTest::newRow("half up") << "1234.5" << 100 << "12.35";
    QTest::newRow("half away below zero") << "-1234.5" << 100 << "-12.35";
    QTest::newRow("cents") << "5" << 100 << "0.05";
    QTest::newRow("zero") << "0" << 100 << "0";
    QTest::newRow("thousands comma") << "1,250" << 100 << "12.5";
    QTest::newRow("spaces") << "  1250 " << 100 << "12.5";
    QTest::newRow("exponent") << "1.25e3" << 100 << "12.5";
    QTest::newRow("letters") << "abc" << 100 << "0";
    QTest::newRow("empty") << "" << 100 << "0";
    // Spaces around the text are dropped, but one inside makes it unreadable, which shows as 0.
    QTest::newRow("inner space") << "12 50" << 100 << "0";
    // -0.4 / 100 is -0.004, which rounds to zero. The minus sign must go with it, or a receipt
    // would show "-0".
    QTest::newRow("tiny negative has no sign") << "-0.4" << 100 << "0";
    QTest::newRow("fils") << "12345" << 1000 << "12.345";
    QTest::newRow("fils small") << "5" << 1000 << "0.005";
    QTest::newRow("no minor unit") << "12.5" << 1 << "13";
    QTest::newRow("third") << "10" << 3 << "3.33";
    // A multiplier of zero or below is taken as 100, which also keeps the division from having a
    // zero divisor.
    QTest::newRow("multiplier 0 as 100") << "1250" << 0 << "12.5";
    QTest::newRow("negative multiplier as 100") << "1250" << -5 << "12.5";
    QTest::newRow("ten") << "125" << 10 << "12.5";
    // 250 is no power of ten, so two decimals are shown: 12345 / 250 is 49.38 exactly. In the next
    // rows 1 / 250 is 0.004 and vanishes, while 2 / 250 is 0.008 and shows as 0.01.
    QTest::newRow("250 at two decimals") << "12345" << 250 << "49.38";
    QTest::newRow("250 below a hundredth") << "1" << 250 << "0";
    QTest::newRow("250 half a hundredth up") << "2" << 250 << "0.01";
    // This has more digits than a double can hold, so the division must not pass through floating
    // point.
    QTest::newRow("largest") << "9223372036854775807" << 100 << "92233720368547758.07";
    // The number cannot be written out at that size, so display gives 0. Parsing the same text
    // gives the largest value instead, as a row of parse_data shows.
    QTest::newRow("absurd exponent") << "1e999999999" << 100 << "0";
    QTest::newRow("absurd small") << "1e-999999999" << 100 << "0";
  }
  void display() {
    QFETCH(QString, amount);
    QFETCH(int, multiplier);
    QFETCH(QString, shown);
    QCOMPARE(toDisplayPrice(amount, multiplier), shown);
  }

  void displayOfNumbersAndStoreMultiplier() {
    // Calls without a multiplier use the one stored for the store, so 5 shows as 0.005 here.
    test::BoxFixture::set({{"currency_multiplier", "1000"}});
    QCOMPARE(toDisplayPrice(5), QStringLiteral("0.005"));
    QCOMPARE(toDisplayPrice(qint64{12345}), QStringLiteral("12.345"));
    // A stored 0 is treated like a 0 passed as argument, so it counts as 100.
    test::BoxFixture::set({{"currency_multiplier", "0"}});
    QCOMPARE(toDisplayPrice(1250), QStringLiteral("12.5"));
    QCOMPARE(toDisplayPrice(1234.5), QStringLiteral("12.35"));
    QCOMPARE(toDisplayPrice(QJsonValue()), QStringLiteral("0"));
    QCOMPARE(toDisplayPrice(QJsonValue(QStringLiteral("1,250"))), QStringLiteral("12.5"));
    // A boolean is not taken as the number 1. It shows as 0, like a null.
    QCOMPARE(toDisplayPrice(QJsonValue(true)), QStringLiteral("0"));
    // Leaves no stored multiplier behind.
    test::BoxFixture::set({});
  }

  // The reverse of display: text times multiplier, rounded half away from zero to whole minor
  // units. Unreadable text gives 0, so a caller cannot tell it from a typed zero and needs the
  // checked variant for that.
  void parse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("multiplier");
    QTest::addColumn<qint64>("minor");
    QTest::newRow("12.5") << "12.5" << 100 << qint64{1250};
    QTest::newRow("half up") << "12.345" << 100 << qint64{1235};
    // -0.005 * 100 is -0.5, a tie that goes to -1, away from zero.
    QTest::newRow("half away below zero") << "-0.005" << 100 << qint64{-1};
    QTest::newRow("thousands comma") << "1,000" << 100 << qint64{100000};
    QTest::newRow("spaces") << " 7 " << 100 << qint64{700};
    QTest::newRow("letters") << "abc" << 100 << qint64{0};
    QTest::newRow("inner space") << "12 50" << 100 << qint64{0};
    QTest::newRow("trailing point") << "12." << 100 << qint64{1200};
    QTest::newRow("leading point") << ".5" << 100 << qint64{50};
    QTest::newRow("fils") << "1.2345" << 1000 << qint64{1235};
    QTest::newRow("multiplier 0 as 100") << "1" << 0 << qint64{100};
    // Amounts outside the 64-bit range stop at its nearest end and do not wrap round to the other
    // sign.
    QTest::newRow("beyond the range") << "99999999999999999999" << 100 << kMax;
    QTest::newRow("below the range") << "-1e30" << 100 << kMin;
    QTest::newRow("absurd exponent") << "1e999999999" << 100 << kMax;
    QTest::newRow("absurd small") << "1e-999999999" << 100 << qint64{0};
    // The exact product is just under 0.5 and rounds to 0. As a double the text would become the
    // same number as 0.005, and the result would be 1.
    QTest::newRow("many decimals") << "0.004999999999999999999999" << 100 << qint64{0};
  }
  void parse() {
    QFETCH(QString, text);
    QFETCH(int, multiplier);
    QFETCH(qint64, minor);
    QCOMPARE(parseDisplayAmountToMinorUnits(text, multiplier), minor);
  }

  void parseNumberUsesItsDecimalText() {
    // 12.345 is stored in binary just below 12.345; read through its text it is a true half.
    QCOMPARE(parseDisplayAmountToMinorUnits(12.345, 100), qint64{1235});
    // The sum is 0.30000000000000004 in binary. Its stray last digit is far below half a minor
    // unit, so 30 comes out.
    QCOMPARE(parseDisplayAmountToMinorUnits(0.1 + 0.2, 100), qint64{30});
  }

  // The strict reader for typed amounts. Where the lenient parse gives 0 or the end of the range,
  // this one returns a message that quotes the input, so a mistake is not stored as an amount.
  void checked_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("multiplier");
    QTest::addColumn<qint64>("minor");  // -1 with an error text below
    QTest::addColumn<QString>("error");
    QTest::newRow("plain") << "12.50" << 100 << qint64{1250} << "";
    QTest::newRow("spaces") << " 7 " << 100 << qint64{700} << "";
    QTest::newRow("grouped") << "1,250.50" << 100 << qint64{125050} << "";
    QTest::newRow("negative") << "-3" << 100 << qint64{-300} << "";
    // 3.33 * 3 is 9.99, which rounds to 10. This is why 10 at a multiplier of 3, shown as 3.33,
    // reads back unchanged.
    QTest::newRow("rounded") << "3.33" << 3 << qint64{10} << "";
    QTest::newRow("blank") << "  " << 100 << qint64{-1} << "Enter an amount.";
    QTest::newRow("letters") << "abc" << 100 << qint64{-1}
                             << "\"abc\" is not an amount. Enter a plain number such as 12.50.";
    // A comma is accepted in front of a group of three digits, as in 1,250.50. Dropping the one in
    // "12,50" would read 1250, a hundred times what a decimal comma means.
    QTest::newRow("decimal comma") << "12,50" << 100 << qint64{-1}
                                   << "\"12,50\" is not an amount. Enter a plain number such as 12.50.";
    QTest::newRow("inner space") << "12 50" << 100 << qint64{-1}
                                 << "\"12 50\" is not an amount. Enter a plain number such as 12.50.";
    // The lenient functions read exponents, but here they are refused as something nobody types
    // for a price.
    QTest::newRow("exponent") << "1e3" << 100 << qint64{-1}
                              << "\"1e3\" is not an amount. Enter a plain number such as 12.50.";
    QTest::newRow("point only") << "." << 100 << qint64{-1}
                                << "\".\" is not an amount. Enter a plain number such as 12.50.";
    QTest::newRow("too large") << "99999999999999999999" << 100 << qint64{-1}
                               << "The amount 99999999999999999999 is too large.";
  }
  void checked() {
    QFETCH(QString, text);
    QFETCH(int, multiplier);
    QFETCH(qint64, minor);
    QFETCH(QString, error);
    const auto result = parseDisplayAmountChecked(text, multiplier);
    // An empty error column marks a row that must succeed. For the others the minor column is only
    // a filler and is not compared.
    if (error.isEmpty()) {
      QVERIFY2(result.has_value(), qPrintable(result ? QString() : result.error()));
      QCOMPARE(*result, minor);
    } else {
      QVERIFY(!result.has_value());
      QCOMPARE(result.error(), error);
    }
  }

  // Every whole amount shown reads back as itself wherever the shown decimals can hold one minor
  // unit: any multiplier up to 100 and every power of ten. At a power of ten the text is the exact
  // quotient.
  void displayAndParseRoundTrip() {
    QList<int> multipliers;
    // Up to 100 the two shown decimals are fine enough: rounding is off by at most 0.005, which
    // times the multiplier is at most half a minor unit. For example 7 at 3 shows 2.33, and 2.33 *
    // 3 = 6.99 reads back as 7. A multiplier like 250 is left out because 1 shows as 0 there and
    // cannot come back.
    for (int m = 1; m <= 100; ++m) multipliers << m;
    multipliers << 1000 << 10000 << 100000;
    // The small values sit around 50 and 100, where rounding and carrying change the digits. The
    // large ones would show any loss of precision.
    const QList<qint64> amounts{0,
                                1,
                                2,
                                7,
                                49,
                                50,
                                51,
                                99,
                                100,
                                101,
                                333,
                                12345,
                                99999,
                                100001,
                                -1,
                                -50,
                                -12345,
                                999999999,
                                123456789012345,
                                -987654321098765,
                                kMax / 1000,
                                -(kMax / 1000)};
    for (int m : multipliers) {
      for (qint64 x : amounts) {
        const QString shown = toDisplayPrice(x, m);
        const qint64 back = parseDisplayAmountToMinorUnits(shown, m);
        if (back != x)
          QFAIL(qPrintable(QStringLiteral("%1 at %2 shows %3, reads %4").arg(x).arg(m).arg(shown).arg(back)));
        // The strict reader must take whatever display writes, so the shown text may not gain
        // exponents, currency signs or other extras without breaking this.
        const auto checked = parseDisplayAmountChecked(shown, m);
        QVERIFY(checked.has_value());
        QCOMPARE(*checked, x);
      }
    }
    QCOMPARE(toDisplayPrice(qint64{123456789}, 100000), QStringLiteral("1234.56789"));
    QCOMPARE(toDisplayPrice(qint64{-100}, 100000), QStringLiteral("-0.001"));
    // With a multiplier of 1 nothing is divided, and the largest value must pass through with
    // every digit intact, both ways.
    QCOMPARE(toDisplayPrice(kMax, 1), QStringLiteral("9223372036854775807"));
    QCOMPARE(parseDisplayAmountToMinorUnits(toDisplayPrice(kMax, 1), 1), kMax);
  }

  // A power of ten gets as many decimals as it has zeros. Everything else gets two, including
  // 1024, which is larger than 1000, and 0, which counts as 100.
  void decimals_data() {
    QTest::addColumn<int>("multiplier");
    QTest::addColumn<int>("decimals");
    QTest::newRow("1") << 1 << 0;
    QTest::newRow("10") << 10 << 1;
    QTest::newRow("100") << 100 << 2;
    QTest::newRow("1000") << 1000 << 3;
    QTest::newRow("100000") << 100000 << 5;
    QTest::newRow("3") << 3 << 2;
    QTest::newRow("50") << 50 << 2;
    QTest::newRow("250") << 250 << 2;
    QTest::newRow("1024") << 1024 << 2;
    QTest::newRow("0") << 0 << 2;
  }
  void decimals() {
    QFETCH(int, multiplier);
    QFETCH(int, decimals);
    QCOMPARE(displayDecimals(multiplier), decimals);
  }

  // These helpers round a double to two decimals by its exact binary value, unlike the money
  // parser, which goes by the decimal text.
  void numberToFixed_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("fixed");
    QTest::addColumn<QString>("text");
    QTest::newRow("half") << 2.5 << 2.5 << "2.5";
    QTest::newRow("rounded") << 2.456 << 2.46 << "2.46";
    QTest::newRow("whole") << 3.0 << 3.0 << "3";
    // 2.675 is stored slightly below the tie, so it goes down to 2.67. The next row's 0.125 is
    // stored exactly, so it is a true tie and goes away from zero to 0.13.
    QTest::newRow("binary below the tie") << 2.675 << 2.67 << "2.67";
    QTest::newRow("exact tie away") << 0.125 << 0.13 << "0.13";
    QTest::newRow("exact tie away below zero") << -0.125 << -0.13 << "-0.13";
    // 5000 / 105 is 47.619..., the tax contained in 1000 at an inclusive 5 percent.
    QTest::newRow("inclusive tax") << 1000.0 * 5 / 105 << 47.62 << "47.62";
  }
  void numberToFixed() {
    QFETCH(double, x);
    QFETCH(double, fixed);
    QFETCH(QString, text);
    // QCOMPARE allows doubles a tiny relative difference, so the text comparison below is the
    // stricter one.
    QCOMPARE(formatNumberToFixed(x), fixed);
    QCOMPARE(formatNumberToFixedText(x), text);
  }

  // The first two columns fill the configs box and the main box, and the others are what each
  // reader must then answer. The last column is the tax on an amount of 1050.
  void taxReaders_data() {
    QTest::addColumn<QJsonObject>("configs");
    QTest::addColumn<QJsonObject>("main");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("label");
    QTest::addColumn<double>("taxOf1050");
    const QJsonObject none;
    QTest::newRow("nothing set") << none << none << false << "inclusive"
                                 << "VAT" << 0.0;
    // Inclusive tax is the part already inside the amount: 1050 * 5 / 105 = 50. The flag is read
    // without regard to case or outer spaces.
    QTest::newRow("yes with spaces, inclusive")
        << QJsonObject{{"enable_tax", " YES "}, {"tax_rate", "5"}} << none << true << "inclusive"
        << "VAT (5%)" << 50.0;
    // "on" and "enabled" do not switch tax on. The rows that do use yes, true and 1.
    QTest::newRow("on is off") << QJsonObject{{"enable_tax", "on"}, {"tax_rate", "5"}} << none << false << "inclusive"
                               << "VAT (5%)" << 0.0;
    QTest::newRow("enabled is off") << QJsonObject{{"enable_tax", "enabled"}} << none << false << "inclusive"
                                    << "VAT" << 0.0;
    // Exclusive tax comes on top: 1050 * 5 / 100 = 52.5.
    QTest::newRow("stored true, exclusive")
        << QJsonObject{{"enable_tax", true}, {"tax_method", "exclusive"}, {"tax_rate", "5"}} << none << true
        << "exclusive"
        << "VAT (5%)" << 52.5;
    // A stored empty method is kept and does not become the default "inclusive". The tax is then
    // worked out as exclusive, 1050 * 10 / 100 = 105, where inclusive would give about 95.45.
    QTest::newRow("empty method is not inclusive")
        << QJsonObject{{"enable_tax", "true"}, {"tax_method", ""}, {"tax_rate", "10"}} << none << true << ""
        << "VAT (10%)" << 105.0;
    QTest::newRow("older keys of the main box")
        << none << QJsonObject{{"branchEnableTax", "1"}, {"branchTaxRate", "5"}, {"branchTaxMethod", "exclusive"}}
        << true << "exclusive"
        << "VAT (5%)" << 52.5;
    QTest::newRow("snapshot wins over the main box")
        << QJsonObject{{"enable_tax", "false"}, {"tax_name", "GST"}}
        << QJsonObject{{"branchEnableTax", "1"}, {"branchTaxName", "X"}} << false << "inclusive"
        << "GST" << 0.0;
    // A null in the snapshot counts as missing and lets the main box answer, while the "false" in
    // the row above is a real value and wins.
    QTest::newRow("null in the snapshot takes the older key")
        << QJsonObject{{"enable_tax", QJsonValue::Null}} << QJsonObject{{"branchEnableTax", "yes"}} << true
        << "inclusive"
        << "VAT" << 0.0;
    // A name of spaces only becomes "Tax", while a missing name becomes "VAT".
    QTest::newRow("blank label") << QJsonObject{{"tax_name", "  "}, {"tax_rate", "5"}} << none << false << "inclusive"
                                 << "Tax (5%)" << 0.0;
    // A whole rate is printed without decimals, a fractional one with two.
    QTest::newRow("fractional rate") << QJsonObject{{"tax_rate", "7.5"}} << none << false << "inclusive"
                                     << "VAT (7.50%)" << 0.0;
    // A rate that cannot be read counts as zero. Tax stays enabled, but the label loses its
    // percentage and the tax is 0.
    QTest::newRow("unreadable rate") << QJsonObject{{"enable_tax", "1"}, {"tax_rate", "five"}} << none << true
                                     << "inclusive"
                                     << "VAT" << 0.0;
  }
  void taxReaders() {
    QFETCH(QJsonObject, configs);
    QFETCH(QJsonObject, main);
    QFETCH(bool, enabled);
    QFETCH(QString, method);
    QFETCH(QString, label);
    QFETCH(double, taxOf1050);
    test::BoxFixture::set(configs, main);
    QCOMPARE(TaxConfigs::taxEnabled(), enabled);
    QCOMPARE(TaxConfigs::taxCalculationMethod(), method);
    QCOMPARE(TaxConfigs::taxDisplayLabel(), label);
    QCOMPARE(TaxConfigs::calculateTax(1050), taxOf1050);
  }

  void taxNumbers() {
    test::BoxFixture::set({}, {});
    QCOMPARE(TaxConfigs::taxNumberLabel(), QStringLiteral("TRN"));
    QVERIFY(!TaxConfigs::hasTaxNumber());
    // The label comes from the snapshot and the number from the older key in the main box, so each
    // setting falls back on its own.
    test::BoxFixture::set({{"tax_number_label", "VAT No"}}, {{"branchTaxNumber", "100200300"}});
    QCOMPARE(TaxConfigs::taxNumberLabel(), QStringLiteral("VAT No"));
    QCOMPARE(TaxConfigs::businessTaxNumber(), QStringLiteral("100200300"));
    QVERIFY(TaxConfigs::hasTaxNumber());
  }

  void shopWords_data() {
    QTest::addColumn<QJsonValue>("shopType");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("eatery");
    QTest::addColumn<bool>("retail");
    QTest::addColumn<QStringList>("words");
    // The order follows the calls in shopWords(): tableFor, inShopFor, pickupFor.
    const QStringList eateryWords{"Table", "Dine In", "Takeaway"};
    const QStringList shopWords{"Area", "In-Shop", "Pickup"};
    QTest::newRow("absent") << QJsonValue() << "grocery" << false << true << shopWords;
    QTest::newRow("cafe") << QJsonValue("cafe") << "cafe" << true << false << eateryWords;
    QTest::newRow("restaurant") << QJsonValue("restaurant") << "restaurant" << true << false << eateryWords;
    // A supermarket is reported under the wider type "retail" and not under its own name.
    QTest::newRow("supermarket") << QJsonValue("supermarket") << "retail" << false << true << shopWords;
    // An unknown type becomes "default", which is neither eatery nor retail. The words still have
    // to come from somewhere, and it gets those of a shop.
    QTest::newRow("other") << QJsonValue("bakery") << "default" << false << false << shopWords;
    QTest::newRow("case matters") << QJsonValue("Cafe") << "default" << false << false << shopWords;
  }
  void shopWords() {
    QFETCH(QJsonValue, shopType);
    QFETCH(QString, current);
    QFETCH(bool, eatery);
    QFETCH(bool, retail);
    QFETCH(QStringList, words);
    QJsonObject configs;
    if (!shopType.isUndefined()) configs.insert("shop_type", shopType);
    test::BoxFixture::set(configs);
    QCOMPARE(BusinessTerms::currentShopType(), current);
    QCOMPARE(BusinessTerms::isEatery(), eatery);
    QCOMPARE(BusinessTerms::isRetail(), retail);
    QCOMPARE((QStringList{BusinessTerms::tableFor(), BusinessTerms::inShopFor(), BusinessTerms::pickupFor()}), words);
    QVERIFY(BusinessTerms::isEateryType(QStringLiteral("restaurant")));
    QVERIFY(!BusinessTerms::isEateryType(QStringLiteral("retail")));
  }

  // The filter sees the text after each edit, so half-typed states such as "", "12." and ".5" must
  // pass, or the user could not get to 12.34.
  void amountFilter_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");
    for (const char* ok : {"", "12", "12.", ".5", "12.34", "0.00"}) QTest::newRow(ok) << ok << true;
    for (const char* refused : {"12.345", "1.2.3", "-5", "+5", "1,000", " 5", "5 ", "1e3", "abc"}) {
      QTest::newRow(refused) << refused << false;
    }
    // An Arabic-Indic digit is a digit to Unicode-aware checks, but the filter takes only 0 to 9.
    QTest::newRow("other digits") << QStringLiteral("\u0663") << false;
  }
  void amountFilter() {
    QFETCH(QString, text);
    QFETCH(bool, accepted);
    DecimalInputFormatter* filter = priceFormatter();
    QCOMPARE(filter->decimalRange(), 2);
    // A refused edit gives back the old text, here "1", so the field keeps what it had.
    QCOMPARE(filter->formatEditUpdate(QStringLiteral("1"), text), accepted ? text : QStringLiteral("1"));
    int pos = 0;
    // validate() takes its text by reference and may change it, so it gets a copy.
    QString input = text;
    // The answer is Acceptable or Invalid and not Intermediate in these cases, so a line edit
    // using the validator blocks the refused keystroke at once.
    QCOMPARE(filter->validate(input, pos), accepted ? QValidator::Acceptable : QValidator::Invalid);
  }

  void smallHelpers() {
    const QString twentyFive(25, QLatin1Char('a'));
    QCOMPARE(subString(twentyFive), twentyFive);
    // Up to 25 characters pass unchanged. The 26th is cut and three dots are added, so the result
    // is longer than the limit.
    QCOMPARE(subString(twentyFive + "b"), twentyFive + "...");
    // The limit itself does not count as rectangular, only values above it.
    QVERIFY(!isRectangularPos(1420));
    QVERIFY(isRectangularPos(1421));
  }

  void ulids() {
    static const QRegularExpression form(QStringLiteral("^[0-9A-HJKMNP-TV-Z]{26}$"));
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    QString previous;
    // So many ids in a tight loop share milliseconds, so the time part alone cannot keep them in
    // order.
    for (int i = 0; i < 2000; ++i) {
      const QString id = uuid();
      QVERIFY2(form.match(id).hasMatch(), qPrintable(id));
      // The ids use an alphabet in ascending character order, so plain string comparison sorts
      // them by creation. The first one is compared with an empty string, which sorts before
      // anything.
      QVERIFY2(id > previous, qPrintable(id + " after " + previous));
      previous = id;
    }
    // The first ten characters are the time in milliseconds.
    qint64 millis = 0;
    const QString alphabet = QStringLiteral("0123456789ABCDEFGHJKMNPQRSTVWXYZ");
    // Each character is one base-32 digit, the most significant first. Ten of them make 50 bits,
    // which fits in a qint64.
    for (QChar c : previous.left(10)) millis = millis * 32 + alphabet.indexOf(c);
    QVERIFY(millis >= before);
    // The time in the last id may be one millisecond ahead of the clock, but no more.
    QVERIFY(millis <= QDateTime::currentMSecsSinceEpoch() + 1);
  }
};

NORVALE_TEST(TstMoney)
#include "tst_money.moc"
