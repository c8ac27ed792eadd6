// The billing rules that need no server: layout choice, the barcode wedge's timing, hand-typed
// prices under both tax methods, the order body (quantities, prices, discount, payment), whole
// quantities, the cart panel's width and grid, the product search, and the checkout dialog's
// figures, keypad and discount popup.

#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "billing/barcode_wedge.h"
#include "billing/billing_screen.h"
#include "billing/cafeteria_layout.h"
#include "billing/checkout_dialog.h"
#include "billing/line_dialogs.h"
#include "billing/order_submission.h"
#include "billing/pickers.h"
#include "core/box_fixture.h"
#include "core/cart/cart_pricing.h"
#include "core/money/tax_configs.h"
#include "core/storage/box.h"
#include "shell/controls/snack.h"
#include "shell/navigator.h"
#include "shell/shell_screens.h"
#include "support/fake_tcp_printer.h"
#include "support/scoped_env.h"
#include "support/test_main.h"

using namespace norvale;
using namespace norvale::test;

namespace {

// Settings as the tests hand them to BoxFixture::set. Every value is text, numbers and switches
// included. With a currency multiplier of 100 an amount of 1050 in these tests shows as 10.5.
QJsonObject store(const QString& method, const QString& enabled = "true") {
  return {{"branch_currency", "AED"}, {"currency_multiplier", "100"}, {"tax_rate", "5"},
          {"enable_tax", enabled},    {"tax_method", method},         {"tax_name", "VAT"},
          {"shop_type", "cafe"}};
}

// A cart line whose name, product and variant ids all derive from `id`, so lines with different
// ids never share a product. Price and tax are per unit and in minor units; callers must pass a
// pair that fits the tax method, since nothing here computes one from the other.
OrderItemModel line(const QString& id, double price, double tax, qint64 quantity) {
  OrderItemModel item;
  item.id = id;
  item.name = id;
  item.productId = "p-" + id;
  item.variantId = "v-" + id;
  item.price = price;
  item.unitTax = tax;
  item.quantity = quantity;
  return item;
}

// The barcode goes into the metadata only when one is given, so a product without one has no such
// key at all rather than an empty value.
POSProduct productNamed(const QString& name, const QString& barcode = {}) {
  POSProduct p;
  p.id = name;
  p.name = name;
  if (!barcode.isEmpty()) p.metadata.insert("barcode", barcode);
  return p;
}

}  // namespace

// Qt Test runs each private slot as a case, and a slot ending in `_data` fills the table that its
// namesake reads with QFETCH, once per row. Settings put in place through BoxFixture::set are
// shared state, so a case that depends on them sets its own first instead of relying on the order
// of the slots.
class TstBillingRules : public QObject {
  Q_OBJECT

  BoxFixture boxes_;
  // Optional so that it can be filled in initTestCase, when the port is known. As a member it
  // outlives that method, so the setting holds for every case.
  std::optional<ScopedEnv> nowhere_;

 private slots:
  void initTestCase() {
    // The screens built here read the catalogue from a port where nothing listens.
    nowhere_.emplace("NORVALE_SERVER_PORT", QByteArray::number(closedLoopbackPort()));
    Navigator::instance().window()->resize(1280, 800);
    Navigator::instance().window()->show();
  }

  // Runs after every case and every data row, also after a failed one. Without it a dialog left
  // open by one case would still be on the stack when emptyCartCheckoutWarns expects a depth of 0.
  void cleanup() { Navigator::instance().closeAll(); }

  void layoutFollowsSettingAndShop_data() {
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("shop");
    QTest::addColumn<int>("expected");
    // The enum values travel as int, a type that test tables and QCOMPARE can already store and
    // print.
    const int classic = int(BillingLayoutId::classic), cafeteria = int(BillingLayoutId::cafeteriaDrawer);
    QTest::newRow("classic in a cafe") << "classic"
                                       << "cafe" << classic;
    QTest::newRow("default in a cafe") << "default"
                                       << "cafe" << cafeteria;
    QTest::newRow("default in a restaurant") << "default"
                                             << "restaurant" << cafeteria;
    QTest::newRow("default in a grocery") << "default"
                                          << "grocery" << classic;
    QTest::newRow("cafeteria in a grocery") << "cafeteria"
                                            << "grocery" << cafeteria;
    QTest::newRow("cafeteria_drawer") << "cafeteria_drawer"
                                      << "retail" << cafeteria;
    // Differs from the "cafeteria in a grocery" row only in the capital letter. The setting is
    // then not recognised, so the shop type decides, and a grocery gets the classic layout.
    QTest::newRow("letter case follows the shop") << "Cafeteria"
                                                  << "grocery" << classic;
  }
  void layoutFollowsSettingAndShop() {
    QFETCH(QString, layout);
    QFETCH(QString, shop);
    QFETCH(int, expected);
    QCOMPARE(int(BillingLayoutResolver::resolveId(layout, shop)), expected);
    // Only the drawer layout fills the screen edge to edge, so the flag must agree with the id in
    // every row.
    QCOMPARE(BillingLayoutResolver::resolve(layout, shop).fullBleed, expected == int(BillingLayoutId::cafeteriaDrawer));
  }

  // Fast key presses ended by Enter form a code; a gap above 100 ms drops what came before.
  void wedgeReadsOnlyFastKeys() {
    qint64 now = 1000;
    // The wedge asks this function for the time, and the lambda holds `now` by reference. The test
    // can therefore move time forward by exact steps without sleeping.
    BarcodeWedge wedge([&now] { return now; });
    QSignalSpy scanned(&wedge, &BarcodeWedge::scanned);
    // Time moves on before each character and once more before Enter, so the gap to Enter counts
    // like the others. Enter itself is fed as empty text with the flag set.
    auto type = [&](const QString& text, int gap) {
      for (const QChar c : text) {
        now += gap;
        wedge.feed(QString(c), false);
      }
      now += gap;
      wedge.feed({}, true);
    };
    type("4006381333931", 20);
    QCOMPARE(scanned.size(), 1);
    // takeFirst also empties the spy, so the next size check counts only what comes later.
    QCOMPARE(scanned.takeFirst().first().toString(), QString("4006381333931"));
    type("12", 150);  // a person typing
    QCOMPARE(scanned.size(), 0);
    // A pause in the middle keeps only what came after it.
    now += 10;
    wedge.feed("9", false);
    // The 250 ms gap is over the limit, so "7" starts afresh and "9" is lost. "8" and Enter follow
    // 10 ms apart, which leaves "78".
    now += 250;
    wedge.feed("7", false);
    now += 10;
    wedge.feed("8", false);
    now += 10;
    wedge.feed({}, true);
    QCOMPARE(scanned.size(), 1);
    QCOMPARE(scanned.takeFirst().first().toString(), QString("78"));
  }

  // The wedge reads real key presses that reach a window, once each (on a clock that steps 5 ms
  // per press, so that a busy machine does not split the scan).
  void wedgeReadsWindowKeyPresses() {
    qint64 now = 0;
    // The clock advances by 5 ms at each reading and ignores real time, so the gaps stay far below
    // 100 ms however slowly the events arrive.
    BarcodeWedge wedge([&now] { return now += 5; });
    QSignalSpy scanned(&wedge, &BarcodeWedge::scanned);
    wedge.setListening(true);
    // The keys go to the native window, not to a widget, to take the way of real input. The handle
    // exists only once the window has been created, which the show() in initTestCase sees to.
    QWindow* window = Navigator::instance().window()->windowHandle();
    QVERIFY(window);
    for (const char c : QByteArray("123456")) QTest::keyClick(window, c);
    QTest::keyClick(window, Qt::Key_Return);
    QCOMPARE(scanned.size(), 1);
    // The exact text matters as well as the single signal: if a press were read twice on its way
    // through window and widgets, the digits would come out doubled.
    QCOMPARE(scanned.first().first().toString(), QString("123456"));
    wedge.setListening(false);
  }

  // The worked examples of a hand-typed price at 5 %.
  void typedPriceSplitsTax_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("enabled");
    QTest::addColumn<double>("typed");
    QTest::addColumn<double>("unit");
    QTest::addColumn<double>("tax");
    // The tax comes on top: 5 % of 1000 is 50, and the unit price stays as typed.
    QTest::newRow("exclusive") << "exclusive"
                               << "true" << 1000.0 << 1000.0 << 50.0;
    // The tax is taken out of the typed price: 1050 / 1.05 = 1000, which leaves 50.
    QTest::newRow("inclusive") << "inclusive"
                               << "true" << 1050.0 << 1000.0 << 50.0;
    // With tax switched off the inclusive method has no effect: the whole 1050 is the unit price.
    QTest::newRow("tax off") << "inclusive"
                             << "false" << 1050.0 << 1050.0 << 0.0;
  }
  void typedPriceSplitsTax() {
    QFETCH(QString, method);
    QFETCH(QString, enabled);
    QFETCH(double, typed);
    QFETCH(double, unit);
    QFETCH(double, tax);
    BoxFixture::set(store(method, enabled));
    Billing billing({});
    // The line starts with price 1 and no tax, so the figures checked below can only come from
    // setPrice.
    billing.addLine(line("a", 1, 0, 1));
    billing.setPrice("a", typed);
    QCOMPARE(billing.items().first().price, unit);
    QCOMPARE(billing.items().first().unitTax, tax);
    // The override keeps the figure as typed, next to the split price. In the inclusive row that
    // is 1050 while the unit price is 1000, and the order sends the 1050.
    QCOMPARE(billing.items().first().manualPriceOverride, std::optional<double>(typed));
    // The typed price is what the order sends.
    QCOMPARE(OrderSubmissionService::buildOrderItemsPayload(billing.items()).first()["price"].toInteger(),
             qint64(typed));
  }

  void orderBody_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<double>("price");
    QTest::addColumn<double>("tax");
    QTest::addColumn<qint64>("sentPrice");
    // Under the inclusive method the sent price contains the tax: 952.38 + 47.62 = 1000. Under the
    // exclusive one the 1000 goes out alone and the 50 is left out.
    QTest::newRow("inclusive 952.38 + 47.62") << "inclusive" << 952.38 << 47.62 << qint64(1000);
    QTest::newRow("exclusive 1000 + 50") << "exclusive" << 1000.0 << 50.0 << qint64(1000);
  }
  void orderBody() {
    QFETCH(QString, method);
    QFETCH(double, price);
    QFETCH(double, tax);
    QFETCH(qint64, sentPrice);
    // The user and shift ids must be there, or buildOrderBody returns an error instead of a body,
    // as orderNeedsUserAndShift shows.
    BoxFixture::set(store(method), {{"currentUserId", "u1"}, {"currentShiftId", "s1"}});
    SubmitOrderRequest request;
    OrderItemModel withAddon = line("a", price, tax, 2);
    // The half shows the rounding of add-on prices: 199.5 is sent as 200. The discount of 12.5
    // below likewise goes out as 13.
    withAddon.kotOptions.insert("ad1", 199.5);
    request.items = {withAddon, line("zero", 100, 5, 0)};
    request.discount = 12.5;
    request.paymentMethod = PaymentMethod::card;
    request.paidAmount = 0;  // nothing paid: no payment even with a method
    const auto body = OrderSubmissionService::buildOrderBody(request);
    QVERIFY(body);
    // Keys that must be in the body even when the request gives no value for them; customerId, for
    // instance, is there as null. The discount is here because this request has one.
    const QStringList keys{"customerId",     "orderType", "orderChannel", "orderContext", "tableId",
                           "openedByUserId", "shiftId",   "orderNotes",   "items",        "discountAmount"};
    for (const QString& key : keys) QVERIFY2(body->contains(key), qPrintable(key));
    QVERIFY(!body->contains("payments"));
    QVERIFY(!body->contains("deliveryPersonId"));
    QVERIFY((*body)["customerId"].isNull());
    QCOMPARE((*body)["orderContext"].toString(), QString("counter"));
    QCOMPARE((*body)["discountAmount"].toInteger(), 13);
    const QJsonArray items = (*body)["items"].toArray();
    QCOMPARE(items.size(), 1);  // a line of quantity 0 is not sent
    QCOMPARE(items.first()["price"].toInteger(), sentPrice);
    QCOMPARE(items.first()["quantity"].toInteger(), 2);
    QCOMPARE(items.first()["addons"].toArray().first()["price"].toInteger(), 200);
    // The add-on goes with both units, so the server charges it twice.
    QCOMPARE(items.first()["addons"].toArray().first()["quantity"].toInteger(), 2);

    // The same request, now paid and without a discount. The payment appears, the discount key
    // goes away altogether instead of being sent as 0, and the 1050 booked stays apart from the
    // 2000 handed over.
    request.paidAmount = 1050;
    request.tenderAmount = 2000;
    request.discount = 0;
    const auto paid = OrderSubmissionService::buildOrderBody(request);
    QVERIFY(!paid->contains("discountAmount"));
    const QJsonObject payment = (*paid)["payments"].toArray().first().toObject();
    QCOMPARE(payment["amount"].toInteger(), 1050);
    QCOMPARE(payment["paymentMethod"].toString(), QString("card"));
    QCOMPARE(payment["tenderAmount"].toInteger(), 2000);
  }

  // Each half leaves out just one of the two ids, so each message has a single cause. The request
  // is empty both times, which shows that the ids are checked before any complaint about items.
  void orderNeedsUserAndShift() {
    BoxFixture::set(store("exclusive"), {{"currentShiftId", "s1"}});
    QCOMPARE(OrderSubmissionService::buildOrderBody({}).error().message, QString("Current user not found"));
    BoxFixture::set(store("exclusive"), {{"currentUserId", "u1"}});
    QCOMPARE(OrderSubmissionService::buildOrderBody({}).error().message, QString("No active shift found"));
  }

  // Quantities are whole: a fraction is refused, never rounded.
  void quantitiesAreWhole_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qint64>("quantity");
    QTest::addColumn<QString>("error");
    QTest::newRow("3") << "3" << qint64(3) << "";
    // What counts is the value, not the spelling: a decimal point is accepted when nothing but
    // zero follows it.
    QTest::newRow("2.0") << "2.0" << qint64(2) << "";
    QTest::newRow("2.5") << "2.5" << qint64(0) << kWholeQuantityMessage;
    // Below 1 but still a fraction, so it gets the whole-number message and not the "above 0" one.
    QTest::newRow("0.4") << "0.4" << qint64(0) << kWholeQuantityMessage;
    QTest::newRow("0") << "0" << qint64(0) << "Quantity must be above 0";
    QTest::newRow("empty") << "" << qint64(0) << "Enter a quantity";
  }
  void quantitiesAreWhole() {
    QFETCH(QString, typed);
    QFETCH(qint64, quantity);
    QFETCH(QString, error);
    const auto read = readWholeQuantity(typed);
    // The result holds either a quantity or an error, and an empty `error` column marks the rows
    // that succeed. In the other rows the quantity column is only a filler.
    if (error.isEmpty()) {
      QCOMPARE(*read, quantity);
    } else {
      QCOMPARE(read.error(), error);
    }
  }

  void panelWidthAndGrid() {
    QCOMPARE(cartDrawerPanelWidth(1600, 1600), 500);
    QCOMPARE(cartDrawerPanelWidth(1500, 1300), 442);
    QCOMPARE(cartDrawerPanelWidth(1300, 1000), 420);
    QCOMPARE(cartDrawerPanelWidth(800, 800), 360);
    // Fixed figures on purpose: gridUsesItsWidth in the checkout printing test takes its expected
    // column count from productGridColumns itself, so it would not notice a change in the
    // function's results.
    QCOMPARE(productGridColumns(500), 3);
    QCOMPARE(productGridColumns(700), 5);
    QCOMPARE(productGridColumns(1500), 8);
  }

  // However many categories and however narrow the strip, every chip lies whole inside it: the
  // chips wrap onto more rows and the strip reports its new height.
  void categoryChipsWrapInsteadOfRunningOff_data() {
    QTest::addColumn<int>("categories");
    QTest::addColumn<int>("width");
    QTest::newRow("six at a small till") << 6 << 520;
    QTest::newRow("six on a wide one") << 6 << 1600;
    QTest::newRow("twenty") << 20 << 700;
  }
  void categoryChipsWrapInsteadOfRunningOff() {
    QFETCH(int, categories);
    QFETCH(int, width);
    CategoryChipStrip strip;
    int reported = 0;
    // Set before setChips, so that no report of a new height is missed.
    strip.onRowsChanged = [&](int height) { reported = height; };
    QList<POSCategory> chips;
    for (int i = 0; i < categories; ++i) {
      POSCategory c = POSCategory::make(QStringLiteral("Category number %1").arg(i + 1));
      c.id = QString::number(i);
      c.productsCount = 12;
      chips << c;
    }
    strip.setChips(chips);
    strip.resize(width, strip.minimumHeight());
    QVERIFY(strip.rows() >= 1);
    QCOMPARE(reported, strip.minimumHeight());
    // The first resize sets the width, which can change the wrapping and with it the minimum
    // height. The second gives the strip the height it now asks for, so that the rectangles are
    // checked against the final layout.
    strip.resize(width, strip.minimumHeight());
    for (const POSCategory& c : chips) {
      const QRect chip = strip.chipRect(*c.id);
      QVERIFY2(QRect(0, 0, width, strip.minimumHeight()).contains(chip), qPrintable(c.name));
    }
    // Applies to the 520 wide row alone, where six chips with such long names cannot share one
    // row.
    if (width < 700) QVERIFY(strip.rows() > 1);
  }

  void productSearch() {
    QVERIFY(productMatchesSearch(productNamed("Diet cola"), "COLA"));
    // The search on the billing screen ignores case in names but not in barcodes: "abc" misses
    // ABC123, while "ABC" finds it by a part of the code.
    QVERIFY(!productMatchesSearch(productNamed("Latte", "ABC123"), "abc"));
    QVERIFY(productMatchesSearch(productNamed("Latte", "ABC123"), "ABC"));
    // The picker matches barcodes in any case.
    QVERIFY(productPickerMatches(productNamed("Latte", "ABC123"), " abc "));
  }

  // The drawer opens with the first line and closes when the cart empties; a cleared cart gets
  // a new sale key, which the same sale keeps meanwhile.
  void drawerAndSaleKey() {
    BoxFixture::set(store("exclusive"));
    Billing billing({});
    QVERIFY(!billing.isDrawerOpen());
    billing.addLine(line("a", 100, 5, 1));
    QVERIFY(billing.isDrawerOpen());
    // A copy taken while the sale is open, to compare with after the cart has been cleared.
    const QString key = billing.scope().data.idempotencyKey;
    QVERIFY(!key.isEmpty());
    billing.addLine(line("b", 100, 5, 1));
    // Quantity 0 removes the line. "b" is still there, so the cart is not empty and both the
    // drawer and the key must stay as they are.
    billing.setQuantity("a", 0);
    QVERIFY(billing.isDrawerOpen());
    QCOMPARE(billing.items().size(), 1);
    QCOMPARE(billing.scope().data.idempotencyKey, key);
    billing.clearOrder();
    QVERIFY(!billing.isDrawerOpen());
    billing.addLine(line("c", 100, 5, 1));
    // Compared only after a new line has been added, so it is the next sale's key that must
    // differ. If the key carried over, two separate sales could be taken for one sent twice.
    QVERIFY(billing.scope().data.idempotencyKey != key);
  }

  void emptyCartCheckoutWarns() {
    BoxFixture::set(store("exclusive"));
    Billing billing({});
    billing.checkout();
    QCOMPARE(currentSnackText(), QString("No items in order"));
    // The warning replaces the dialog: nothing has been pushed onto the navigator.
    QCOMPARE(Navigator::instance().depth(), 0);
  }

  // Net total 10.50: percentage, flat and capped discounts; amount received and change; keypad.
  void checkoutFigures() {
    BoxFixture::set(store("exclusive"));
    CheckoutInput input;
    // 1000 plus 50 tax is 1050 in minor units. The field shows it in major units without the
    // trailing zero, as "10.5".
    input.items = {line("a", 1000, 50, 1)};
    auto* route = checkout(input);
    auto* dialog = qobject_cast<CheckoutWidget*>(route->content());
    QVERIFY(dialog);
    QCOMPARE(dialog->netTotal(), 1050.0);
    QCOMPARE(dialog->amountReceivedField()->text(), QString("10.5"));
    dialog->findChild<QPushButton*>("addDiscount")->click();
    // Fetched after the click, because the popup becomes the top route only then.
    auto* popup = Navigator::instance().top()->content();
    popup->findChild<QPushButton*>("modePercentage")->click();
    // 10 % of 1050 is 105, shown as "1.05". That leaves 945, and the amount received, not yet
    // edited by hand, follows to "9.45".
    popup->findChild<QLineEdit*>("discountField")->setText("10");
    popup->findChild<QPushButton*>("discountApply")->click();
    QCOMPARE(dialog->discountText(), QString("1.05"));
    QCOMPARE(dialog->discountFigure(), 105.0);
    QCOMPARE(dialog->netTotal(), 945.0);
    QCOMPARE(dialog->amountReceivedField()->text(), QString("9.45"));
    // Text set here is a flat amount: 99 means 9900 minor units, far above the sale, so the
    // discount stops at 1050 and the total at 0 instead of going negative.
    dialog->setDiscountText("99");
    QCOMPARE(dialog->discountFigure(), 1050.0);
    QCOMPARE(dialog->netTotal(), 0.0);
    dialog->setDiscountText("");
    // With the discount cleared the total is 1050 again, so 2000 received gives 950 back.
    // Receiving 1000 is 50 short, and the change is then 0, not -50.
    dialog->amountReceivedField()->setText("20");
    QCOMPARE(dialog->change(), 950.0);
    dialog->amountReceivedField()->setText("10");
    QCOMPARE(dialog->change(), 0.0);
    // Keypad: a digit replaces the prefilled total, the point goes in once, backspace on empty.
    dialog->amountReceivedField()->setText("10.5");
    dialog->keypadKey("5")->click();
    QCOMPARE(dialog->amountReceivedField()->text(), QString("5"));
    dialog->keypadKey(".")->click();
    dialog->keypadKey(".")->click();
    QCOMPARE(dialog->amountReceivedField()->text(), QString("5."));
    // Two presses empty "5." and the third meets an empty field, where it must do nothing.
    dialog->keypadKey("backspace")->click();
    dialog->keypadKey("backspace")->click();
    dialog->keypadKey("backspace")->click();
    QCOMPARE(dialog->amountReceivedField()->text(), QString(""));
  }

  // The sale's figures as the server books them: tax per line in whole minor units, truncated
  // under the exclusive method, the net part rounded under the inclusive one; the rate in basis
  // points truncated from its decimal text.
  void totalsFollowTheServer_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QList<OrderItemModel>>("items");
    QTest::addColumn<double>("discount");
    QTest::addColumn<double>("subtotal");
    QTest::addColumn<double>("tax");
    QTest::addColumn<double>("total");
    OrderItemModel withAddon = line("c", 1000, 50, 3);
    withAddon.kotOptions.insert("shot", 49.5);  // sent as 50 for each of the three
    QTest::newRow("exclusive 5 %, 1050: 52.5 is 52") << "exclusive" << "5" << QList{line("a", 1050, 52.5, 1)} << 0.0
                                                     << 1050.0 << 52.0 << 1102.0;
    // Each line is truncated by itself: 52.5 gives 52 and 53.5 gives 53, together 105. Taxing the
    // sum of 2120 would give 106.
    QTest::newRow("exclusive 5 %, two half-fils lines")
        << "exclusive" << "5" << QList{line("a", 1050, 52.5, 1), line("b", 1070, 53.5, 1)} << 0.0 << 2120.0 << 105.0
        << 2225.0;
    // The quantity is multiplied in before truncating. Truncating per unit would give 3 x 52 =
    // 156.
    QTest::newRow("exclusive 5 %, quantity 3: 157.5 is 157")
        << "exclusive" << "5" << QList{line("a", 1050, 52.5, 3)} << 0.0 << 3150.0 << 157.0 << 3307.0;
    QTest::newRow("exclusive 7.5 %, 1010: 75.75 is 75")
        << "exclusive" << "7.5" << QList{line("a", 1010, 75.75, 1)} << 0.0 << 1010.0 << 75.0 << 1085.0;
    // 8.2 times 100 in binary floating point falls just short of 820, and cutting that off would
    // give 819 and a tax of 81. Hence the rate is read from its decimal text.
    QTest::newRow("exclusive 8.2 % read as 820 bp, not 819")
        << "exclusive" << "8.2" << QList{line("a", 1000, 82, 1)} << 0.0 << 1000.0 << 82.0 << 1082.0;
    QTest::newRow("exclusive 12.345 % is 1234 bp")
        << "exclusive" << "12.345" << QList{line("a", 1000, 123.45, 1)} << 0.0 << 1000.0 << 123.0 << 1123.0;
    // The add-on is taxed with its line: (1000 + 50) x 3 = 3150, and 157.5 becomes 157. The
    // discount of 99.5 counts as 100, so 3307 - 100 = 3207.
    QTest::newRow("exclusive, add-on per unit, discount rounded")
        << "exclusive" << "5" << QList{withAddon} << 99.5 << 3150.0 << 157.0 << 3207.0;
    QTest::newRow("exclusive, discount capped at the total")
        << "exclusive" << "5" << QList{line("a", 1050, 52.5, 1)} << 5000.0 << 1050.0 << 52.0 << 0.0;
    QTest::newRow("inclusive 5 %, 1000: tax 48 of net 952")
        << "inclusive" << "5" << QList{line("a", 952.38, 47.62, 1)} << 0.0 << 952.0 << 48.0 << 1000.0;
    // 2010 / 1.082 = 1857.67 gives net 1858 and tax 152; 1010 / 1.082 = 933.46 gives net 933 and
    // tax 77. Together that is 2791 and 229. The tax is what remains after the net part is
    // rounded, so each line still adds up to its full price.
    QTest::newRow("inclusive 8.2 %, 1005 x 2 and 1010")
        << "inclusive" << "8.2" << QList{line("a", 928.84, 76.16, 2), line("b", 933.46, 76.54, 1)} << 0.0
        << 2791.0 << 229.0 << 3020.0;
    QTest::newRow("a line of quantity 0 is not sent")
        << "exclusive" << "5" << QList{line("a", 1050, 52.5, 0)} << 0.0 << 0.0 << 0.0 << 0.0;
  }
  void totalsFollowTheServer() {
    QFETCH(QString, method);
    QFETCH(QString, rate);
    QFETCH(QList<OrderItemModel>, items);
    QFETCH(double, discount);
    QJsonObject settings = store(method);
    // Replaces the 5 % that store() puts in.
    settings["tax_rate"] = rate;
    BoxFixture::set(settings);
    const CartTotals totals = cartTotals(items, discount);
    QTEST(totals.subtotal, "subtotal");
    QTEST(totals.tax, "tax");
    QTEST(totals.netTotal, "total");
    // Uses the discount as applied, not as asked for. In the capped row 5000 is asked for but 1102
    // applied, so 1050 + 52 - 1102 = 0.
    QCOMPARE(totals.subtotal + totals.tax - totals.discount, totals.netTotal);
    // The cart and the order service each offer totals; they must agree, or the cashier would see
    // one amount in the cart and another at checkout.
    const CheckoutTotals checkout = OrderSubmissionService::calculateTotals(items, discount);
    QCOMPARE(checkout.netTotal, totals.netTotal);
    QCOMPARE(checkout.tax, totals.tax);
  }

  void rateInBasisPoints() {
    // The rate may come as text or as a JSON number. Blanks around it are ignored, digits past the
    // second decimal are cut off (12.345 is 1234), exponents are understood (1e1 is 10 %), and
    // negative, unreadable or empty text counts as 0.
    const QList<std::pair<QJsonValue, qint64>> cases{
        {"5", 500}, {"7.5", 750}, {"8.2", 820}, {"8.20", 820}, {"12.345", 1234}, {" 5 ", 500},
        {8.2, 820}, {"-5", 0},    {"x", 0},     {"", 0},       {"1e1", 1000}};
    for (const auto& [text, bp] : cases) {
      BoxFixture::set({{"enable_tax", "true"}, {"tax_rate", text}});
      QCOMPARE(TaxConfigs::taxRateBasisPoints(), bp);
    }
    // The switch wins over the rate: with tax off, a stored 5 % still reads as 0.
    BoxFixture::set({{"enable_tax", "false"}, {"tax_rate", "5"}});
    QCOMPARE(TaxConfigs::taxRateBasisPoints(), 0);
  }
};

NORVALE_TEST(TstBillingRules)
#include "tst_billing_rules.moc"
