/*
 * Checks how an order line gets its unit price and tax from a product, its variant, its add-ons
 * and the tax settings, and how a product joins a cart. The settings are shared state in the
 * boxes: they are reset to five percent inclusive before each case or data row, and a case that
 * needs others writes them before it prices anything. resolveOrderItemPricing is tested directly
 * for single prices, and calculateOrder for whole carts, where each result is fed into the next
 * call.
 */
#include <QJsonDocument>
#include <QTest>

#include "box_fixture.h"
#include "core/cart/cart_pricing.h"
#include "support/test_main.h"

using namespace norvale;

namespace {

// Ends the run when the text cannot be read, because QVERIFY returns without a value and cannot be
// used in a function that returns one.
POSProduct product(const QString& text) {
  auto p = POSProduct::fromJson(QJsonDocument::fromJson(text.toUtf8()).object());
  if (!p) qFatal("product did not read: %s", qPrintable(p.error()));
  return *p;
}

// Two sizes; the large one is the default.
const char* kLatte = R"({"id":"p-1","name":"Latte","metadata":{"barcode":"629104"},"productVariants":[
    {"id":"v-s","name":"Small","sellingPrice":950,"unit":"cup"},
    {"id":"v-l","name":"Large","sellingPrice":1050,"isDefault":true}]})";

// No tax method is named, which counts as inclusive: the price already contains the tax.
const QJsonObject kInclusive5{{"enable_tax", "true"}, {"tax_rate", "5"}};

}  // namespace

class TstCartPricing : public QObject {
  Q_OBJECT
  test::BoxFixture boxes_;

 private slots:
  void init() { test::BoxFixture::set(kInclusive5); }

  void pricing_data() {
    QTest::addColumn<QJsonObject>("tax");
    QTest::addColumn<double>("sellingPrice");
    QTest::addColumn<double>("addonPrice");
    QTest::addColumn<double>("unitPrice");
    QTest::addColumn<double>("unitTax");
    const QJsonObject exclusive5{{"enable_tax", "true"}, {"tax_rate", "5"}, {"tax_method", "exclusive"}};
    // 1050 / 1.05 = 1000, and the remaining 50 is the tax.
    QTest::newRow("inclusive") << kInclusive5 << 1050.0 << 0.0 << 1000.0 << 50.0;
    QTest::newRow("exclusive") << exclusive5 << 1050.0 << 0.0 << 1050.0 << 52.5;
    QTest::newRow("inclusive, hundredths") << kInclusive5 << 1000.0 << 0.0 << 952.38 << 47.62;
    // The add-on is added before the tax is taken out: 1250 / 1.05 = 1190.48, leaving 59.52.
    QTest::newRow("with add-ons") << kInclusive5 << 1050.0 << 200.0 << 1190.48 << 59.52;
    QTest::newRow("tax off") << QJsonObject{{"tax_rate", "5"}} << 1050.0 << 0.0 << 1050.0 << 0.0;
    // 7.5 percent of 999 is 74.925, which as a binary number lies just below the half and so
    // rounds to 74.92. The row also shows that "1" switches the tax on and that an unknown method
    // counts as exclusive.
    QTest::newRow("binary value just below the half")
        << QJsonObject{{"enable_tax", "1"}, {"tax_rate", "7.5"}, {"tax_method", "x"}} << 999.0 << 0.0 << 999.0 << 74.92;
  }
  void pricing() {
    QFETCH(QJsonObject, tax);
    QFETCH(double, sellingPrice);
    QFETCH(double, addonPrice);
    QFETCH(double, unitPrice);
    QFETCH(double, unitTax);
    test::BoxFixture::set(tax);
    POSProductVariant v = POSProductVariant::make("Only");
    v.sellingPrice = sellingPrice;
    const auto priced = resolveOrderItemPricing(POSProduct{}, {.variant = v, .addonPrice = addonPrice});
    QCOMPARE(priced.unitPrice, unitPrice);
    QCOMPARE(priced.unitTax, unitTax);
  }

  void variantChoice_data() {
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("variantId");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<double>("unitPrice");
    // Prices are inclusive of five percent, so 950 becomes 904.76, 1050 becomes 1000 and 210
    // becomes 200. A product without variants gets one named "Default" at price 0.
    QTest::newRow("by id") << kLatte << "v-s"
                           << "Small" << 904.76;
    QTest::newRow("unknown id takes the default") << kLatte << "v-x"
                                                  << "Large" << 1000.0;
    QTest::newRow("no id takes the default") << kLatte << ""
                                             << "Large" << 1000.0;
    QTest::newRow("none marked takes the first")
        << R"({"productVariants":[{"id":"a","name":"A","sellingPrice":210},{"id":"b","name":"B"}]})"
        << "zz"
        << "A" << 200.0;
    QTest::newRow("no variants") << R"({"name":"Water"})"
                                 << ""
                                 << "Default" << 0.0;
    QTest::newRow("variant without a price") << R"({"productVariants":[{"name":"A"}]})"
                                             << ""
                                             << "A" << 0.0;
  }
  void variantChoice() {
    QFETCH(QString, product);
    QFETCH(QString, variantId);
    QFETCH(QString, chosen);
    QFETCH(double, unitPrice);
    const auto id = variantId.isEmpty() ? std::nullopt : std::optional<QString>(variantId);
    // The leading colons reach the helper function, since the fetched column of the same name
    // hides it here.
    const auto priced = resolveOrderItemPricing(::product(product), {.variantId = id});
    QCOMPARE(priced.variant.name, chosen);
    QCOMPARE(priced.unitPrice, unitPrice);
  }

  void addingToTheCart() {
    const POSProduct latte = product(kLatte);
    const QList<OrderItemModel> empty;
    const auto one = calculateOrder(empty, latte, std::nullopt);
    QVERIFY(empty.isEmpty());
    QCOMPARE(one.size(), 1);
    QCOMPARE(one[0].variantName, QStringLiteral("Large"));
    QCOMPARE(one[0].barcode, QStringLiteral("629104"));
    QCOMPARE(one[0].unit, QStringLiteral("unit"));  // the variant has none
    QCOMPARE(one[0].price, 1000.0);
    QCOMPARE(one[0].unitTax, 50.0);

    // The same variant again raises the quantity of the existing line, which keeps its id.
    const auto two = calculateOrder(one, latte, std::nullopt);
    QCOMPARE(two.size(), 1);
    QCOMPARE(two[0].quantity, 2);
    QCOMPARE(two[0].id, one[0].id);
    QCOMPARE(one[0].quantity, 1);  // the given list is not changed

    // Another variant of the same product gets a line and an id of its own.
    const auto small = calculateOrder(two, latte, latte.productVariants[0]);
    QCOMPARE(small.size(), 2);
    QCOMPARE(small[1].unit, QStringLiteral("cup"));
    QVERIFY(small[1].id != small[0].id);
  }

  void mergingRespectsAddonsAndTypedPrices() {
    const POSProduct latte = product(kLatte);
    auto cart = calculateOrder({}, latte, std::nullopt);
    cart[0] = cart[0].copyWith({.kotOptions = records::OrderedMap<double>{{"a-1", 200.0}}});
    cart = calculateOrder(cart, latte, std::nullopt);
    QCOMPARE(cart.size(), 2);  // the line with add-ons is not merged
    QCOMPARE(cart[1].quantity, 1);

    cart[1] = cart[1].copyWith({.price = 800.0, .unitTax = 0.0, .manualPriceOverride = 800.0});
    // Under these settings a fresh price would be 1050 with 105 tax, so a typed price that was
    // wrongly recalculated would show.
    test::BoxFixture::set({{"enable_tax", "true"}, {"tax_rate", "10"}, {"tax_method", "exclusive"}});
    cart = calculateOrder(cart, latte, std::nullopt);
    QCOMPARE(cart.size(), 2);
    QCOMPARE(cart[1].quantity, 2);
    QCOMPARE(cart[1].price, 800.0);  // typed by hand: kept
    QCOMPARE(cart[1].unitTax, 0.0);

    // Priced at ten percent exclusive first. Adding the product again after the switch re-prices
    // the whole line, not just the added piece.
    auto plain = calculateOrder({}, latte, std::nullopt);
    test::BoxFixture::set(kInclusive5);
    plain = calculateOrder(plain, latte, std::nullopt);
    QCOMPARE(plain[0].quantity, 2);
    QCOMPARE(plain[0].price, 1000.0);  // re-priced at the current settings
    QCOMPARE(plain[0].unitTax, 50.0);
  }
};

NORVALE_TEST(TstCartPricing)
#include "tst_cart_pricing.moc"
