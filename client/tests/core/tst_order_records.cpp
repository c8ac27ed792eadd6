/*
 * Checks how server JSON for an order becomes an OrderModel with its lines, payments and refunds,
 * and how a cart line survives its own map. Literal JSON goes through json(), then either through
 * order(), which fills in figures the test leaves out and expects success, or straight to
 * OrderModel::fromMap where a refusal or the raw answer is the point. Single lines go through
 * OrderItemModel::fromServer or fromMap. The settings held by BoxFixture are shared state that
 * changes how a line's price is read, so a test sets them before it reads. One test makes an order
 * on a running test server instead of using a literal.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <functional>

#include "box_fixture.h"
#include "core/records/order_records.h"
#include "support/order_answers.h"
#include "support/test_main.h"
#include "support/test_server.h"

using namespace norvale;

namespace {

// Text that does not parse, or whose top level is not an object, comes back as an empty object
// without any message. A typo in a literal therefore shows up later as missing keys or default
// values.
QJsonObject json(const char* text) { return QJsonDocument::fromJson(QByteArray(text)).object(); }

// The money figures the server sends on every order.
const char* const kOrderFigures[] = {"subtotalAmount", "discountAmount", "taxAmount",
                                     "taxCollectedAmount", "grandTotal", "refundedAmount",
                                     "netTotalAmount", "paidAmount", "balanceAmount", "changeAmount"};

// An order of a test that is about something other than the figures it leaves out.
OrderModel order(const QJsonObject& map) {
  // Figures are filled in before the read because fromMap refuses an order that lacks one. A test
  // about missing figures must call fromMap itself, or the gap would be hidden.
  auto o = OrderModel::fromMap(test::withOrderFigures(map));
  // qFatal ends the whole test program, not just the current row, so this helper is only for maps
  // that must read.
  if (!o) qFatal("order did not read: %s", qPrintable(o.error()));
  return *o;
}

// A server line with the figures the server always sends on one.
QJsonObject serverLine(const QJsonObject& line) {
  // Values the caller gives are kept: the price of 1050 in inclusivePriceCorrection still reaches
  // the read, and only absent keys are filled.
  return test::withZeroFigures(line, {"price", "total", "taxAmount", "discountAmount"});
}

// An order as GET /v1/orders/{id} answers it.
const char* kServerOrder = R"({
  "id": "ord-1", "orderNumber": 1042, "tokenNumber": 7, "businessDate": "2025-03-01",
  "customerId": "c-1", "customer": {"id": "c-1", "name": "Mary Ann", "balance": 0},
  "orderType": "pickup", "orderChannel": "pos", "orderContext": "counter",
  "tableId": "t-4", "table": {"id": "t-4", "tableNumber": " T4 ", "name": "Window"},
  "status": "completed", "paymentStatus": "paid", "refundStatus": "none",
  "taxAmount": 150, "taxCollectedAmount": 145, "discountAmount": 100, "subtotalAmount": 3000, "grandTotal": 3050,
  "refundedAmount": 0, "netTotalAmount": 3050, "paidAmount": 3050, "balanceAmount": 0, "changeAmount": 0,
  "startTime": "2025-03-01T09:15:00+04:00", "createdAt": "2025-03-01T05:15:00.123456789Z",
  "items": [
    {"id": "li-1", "orderId": "ord-1", "productId": "p-1", "variantId": "v-1", "quantity": 2, "price": 1050,
     "salePrice": 1050, "total": 2100, "taxAmount": 100, "discountAmount": 0, "productName": "Latte",
     "variantName": "Large",
     "addons": [{"addonId": "a-1", "addonName": "Oat milk", "price": 200, "quantity": 1, "total": 200}]},
    {"id": "li-2", "orderId": "ord-1", "productId": "p-2", "quantity": 1, "price": 900, "salePrice": 900,
     "total": 900, "taxAmount": 50, "discountAmount": 0, "productName": "Muffin"}
  ],
  "payments": [
    {"id": "pay-1", "amount": 3050, "tenderAmount": 5000, "changeAmount": 1950, "paymentMethod": "bank",
     "status": "completed", "kind": "payment", "paidAt": "2025-03-01T05:20:00Z", "currency": "AED"}
  ],
  "shiftId": "s-1", "openedByUserId": "st-1", "openedByUser": {"id": "st-1", "name": " Alice "},
  "updatedAt": "2025-03-01T05:20:00Z"
})";

}  // namespace

// Qt Test runs each private slot as a test. A slot ending in _data supplies the rows for the slot
// of the same name, which then runs once per row and fetches its columns by name, so column names
// and QFETCH variables must match.
class TstOrderRecords : public QObject {
  Q_OBJECT
  test::BoxFixture boxes_;

 private slots:
  // Qt Test calls init() before every test function and every data row. Without it, settings such
  // as the exclusive tax method left by one test would change the prices the next one reads.
  void init() { test::BoxFixture::set({}); }

  void serverOrder() {
    test::BoxFixture::set({{"shop_type", "restaurant"}});
    const OrderModel o = order(json(kServerOrder));
    QCOMPARE(o.orderLabel(), QStringLiteral("1042"));
    QCOMPARE(o.customerName, QStringLiteral("Mary Ann"));
    // The table number wins over the table's name "Window", and the spaces around " T4 " are
    // trimmed.
    QCOMPARE(o.tableLabel(), QStringLiteral("T4"));
    QCOMPARE(o.cashierId, QStringLiteral("st-1"));
    QCOMPARE(o.cashierName(), QStringLiteral("Alice"));
    QCOMPARE(o.deliveryPersonName(), std::nullopt);
    QCOMPARE(o.deliveryType, DeliveryType::pickup);
    QCOMPARE(deliveryTypeToString(o.deliveryType), QStringLiteral("Takeaway"));
    // The payment's method "bank" is read as online.
    QCOMPARE(o.paymentMethod, PaymentMethod::online);
    QCOMPARE(o.discountOverall, 100.0);
    QCOMPARE(o.grandTotal(), 3050.0);
    QCOMPARE(o.subtotal(), 3000.0);
    QCOMPARE(o.taxAmount, 150.0);
    QCOMPARE(o.taxCollectedAmount, 145.0);
    QCOMPARE(o.totalDiscount(), 100.0);
    // Status "completed" with paymentStatus "paid" does not finalize an order; finalized_data
    // lists what does.
    QVERIFY(!o.isFinalized);
    // Comparison is by instant, so a UTC value can equal a local one. The 123 ms show that
    // createdAt was read and not startTime, which names the same second without a fraction.
    QCOMPARE(o.createdAt, QDateTime(QDate(2025, 3, 1), QTime(5, 15, 0, 123), Qt::UTC));
    QCOMPARE(o.createdAt.timeSpec(), Qt::LocalTime);
    QCOMPARE(o.payments.size(), 1);
    QCOMPARE(o.payments[0].tenderAmount, 5000.0);
    QCOMPARE(o.payments[0].changeAmount, 1950.0);
    // Counts the payment's amount, 3050, not the 5000 tendered, of which 1950 went back as change.
    QCOMPARE(o.refundableAmount(), 3050.0);

    QCOMPARE(o.items.size(), 2);
    const OrderItemModel& latte = o.items[0];
    QCOMPARE(latte.name, QStringLiteral("Latte"));
    QCOMPARE(latte.quantity, 2);
    // The line's tax of 100 covers two units, so one unit carries 50, and the sent price of 1050
    // becomes 1050 - 50 = 1000.
    QCOMPARE(latte.unitTax, 50.0);
    QCOMPARE(latte.price, 1000.0);  // inclusive by default: net of the unit tax
    QCOMPARE(latte.lineTotal, 2100.0);
    QCOMPARE(latte.total(), 2100.0);
    QCOMPARE(latte.kotOptionNames.value("a-1"), QStringLiteral("Oat milk"));
    // The add-on total is for one unit and is not multiplied by the line's quantity of 2.
    QCOMPARE(latte.kotOptionsTotal(), 200.0);
    // Matches (1000 net price + 200 add-ons) x 2 = 2400: add-ons count for each unit and tax stays
    // out.
    QCOMPARE(latte.subtotal(), 2400.0);
    QCOMPARE(o.items[1].variantId, std::nullopt);
    // The muffin names no unit, so "pc" stands in.
    QCOMPARE(o.items[1].unit, QStringLiteral("pc"));
  }

  // The rows fix an order of preference: a billNo that is not empty, then a readable orderNumber,
  // then the id.
  void labelsAndNumbers_data() {
    QTest::addColumn<QString>("map");
    QTest::addColumn<QString>("label");
    QTest::newRow("order number") << R"({"id":"o1","orderNumber":42})"
                                  << "42";
    QTest::newRow("id alone") << R"({"id":"o1"})"
                              << "o1";
    QTest::newRow("bill number") << R"({"id":"o1","billNo":"B-1","orderNumber":42})"
                                 << "B-1";
    QTest::newRow("empty billNo") << R"({"id":"o1","billNo":"","orderNumber":9})"
                                  << "9";
    QTest::newRow("billNumber is not the server's name") << R"({"id":"o1","billNumber":"B-7"})"
                                                         << "o1";
    QTest::newRow("number as text") << R"({"id":"o1","orderNumber":"15"})"
                                    << "15";
    // Text must hold a whole number to count, so "15.5" falls through to the id, while the JSON
    // number 15.5 in the next row is cut to 15.
    QTest::newRow("fraction as text") << R"({"id":"o1","orderNumber":"15.5"})"
                                      << "o1";
    QTest::newRow("fraction as number") << R"({"id":"o1","orderNumber":15.5})"
                                        << "15";
  }
  void labelsAndNumbers() {
    QFETCH(QString, map);
    QFETCH(QString, label);
    QCOMPARE(order(json(qPrintable(map))).orderLabel(), label);
  }

  // Three separate answers are checked per row, because they do not follow from each other: a
  // refunded amount gives refunds without finalizing, and a void finalizes without counting as a
  // refund. Status text is matched without regard to case.
  void finalized_data() {
    QTest::addColumn<QString>("map");
    QTest::addColumn<bool>("finalized");
    QTest::addColumn<bool>("voided");
    QTest::addColumn<bool>("refunds");
    // The partial refund is what finalizes this order, since the same status alone does not two
    // rows below.
    QTest::newRow("partial refund") << R"({"status":"completed","refundStatus":"partial"})" << true << false << true;
    QTest::newRow("paid in capitals") << R"({"status":"PAID"})" << true << false << false;
    QTest::newRow("completed alone") << R"({"status":"completed"})" << false << false << false;
    QTest::newRow("voided") << R"({"status":"Voided"})" << true << true << false;
    QTest::newRow("flag true") << R"({"status":"open","isFinalized":true})" << true << false << false;
    // Only a JSON boolean counts as the flag. The text "true" is ignored and does not fail the
    // read.
    QTest::newRow("flag as text") << R"({"status":"open","isFinalized":"true"})" << false << false << false;
    // The amount alone is enough for hasRefunds(), with no refundStatus sent, and it may arrive as
    // text.
    QTest::newRow("refunded amount") << R"({"status":"open","refundedAmount":"200"})" << false << false << true;
  }
  void finalized() {
    QFETCH(QString, map);
    QFETCH(bool, finalized);
    QFETCH(bool, voided);
    QFETCH(bool, refunds);
    const OrderModel o = order(json(qPrintable(map)));
    QCOMPARE(o.isFinalized, finalized);
    QCOMPARE(o.isVoided(), voided);
    QCOMPARE(o.hasRefunds(), refunds);
  }

  // The totals are the server's figures as sent; the lines never stand in for a figure.
  void derivedTotals_data() {
    QTest::addColumn<QString>("map");
    QTest::addColumn<double>("grandTotal");
    QTest::addColumn<double>("netTotal");
    QTest::addColumn<double>("balanceDue");
    // The line adds up to 2000, so any fallback from a zero figure to a sum of the lines would
    // show here.
    QTest::newRow("a free order is not summed from its lines")
        << R"({"items":[{"price":1000,"quantity":2,"total":2000,"taxAmount":100,"discountAmount":0}],
              "subtotalAmount":0,"grandTotal":0})"
        << 0.0 << 0.0 << 0.0;
    QTest::newRow("server figures")
        << R"({"grandTotal":3000,"netTotalAmount":3000,"paidAmount":2000,"balanceAmount":1000})" << 3000.0 << 3000.0
        << 1000.0;
    // A net total of 0 is a real figure: the whole sale was given back.
    QTest::newRow("fully refunded")
        << R"({"grandTotal":3000,"refundedAmount":3000,"netTotalAmount":0,"paidAmount":0,"balanceAmount":0})"
        << 3000.0 << 0.0 << 0.0;
    // Voiding leaves the grand total at 3000; only the net total and the balance drop to 0.
    QTest::newRow("voided") << R"({"status":"voided","grandTotal":3000,"refundedAmount":3000,"netTotalAmount":0,
                                  "paidAmount":0,"balanceAmount":0})"
                            << 3000.0 << 0.0 << 0.0;
    // What is owed is the server's balance, not the net total less what was paid.
    QTest::newRow("balance not made up from the payments")
        << R"({"grandTotal":3000,"netTotalAmount":3000,"paidAmount":3500,"balanceAmount":0})" << 3000.0 << 3000.0
        << 0.0;
    // Unlike the fully refunded row, nothing was refunded here, so a 0 net total has to be taken
    // as sent even when no refund explains it.
    QTest::newRow("a net total of 0 is not replaced by the grand total")
        << R"({"grandTotal":3000,"refundedAmount":0,"netTotalAmount":0,"balanceAmount":0})" << 3000.0 << 0.0 << 0.0;
    // Figures may come as text, and spaces around the digits are allowed, as in " 3000 ".
    QTest::newRow("figures as texts")
        << R"({"grandTotal":" 3000 ","netTotalAmount":"3000","paidAmount":"1000","balanceAmount":"2000"})" << 3000.0
        << 3000.0 << 2000.0;
  }
  void derivedTotals() {
    QFETCH(QString, map);
    QFETCH(double, grandTotal);
    QFETCH(double, netTotal);
    QFETCH(double, balanceDue);
    const OrderModel o = order(json(qPrintable(map)));
    QCOMPARE(o.grandTotal(), grandTotal);
    QCOMPARE(o.netTotal(), netTotal);
    QCOMPARE(o.balanceDue(), balanceDue);
  }

  // Each money figure the server always sends, taken out of a real answer, fails the read with
  // its name; so does a figure that does not read as a number, and a figure under a name the
  // server does not use is not taken in its place.
  void missingFigures_data() {
    QTest::addColumn<QString>("path");  // where the figure sits: "", "items/0", "payments/0", "refunds/0"
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonValue>("replacement");  // undefined: the key is removed
    // Undefined marks a key to take out, which differs from QJsonValue(), a JSON null that stays
    // in the map under its key. Both must fail the read.
    const QJsonValue removed(QJsonValue::Undefined);
    for (const char* key : kOrderFigures) QTest::addRow("order %s missing", key) << "" << key << removed;
    for (const char* key : {"price", "total", "taxAmount", "discountAmount"})
      QTest::addRow("line %s missing", key) << "items/0" << key << removed;
    QTest::newRow("add-on price missing") << "items/0/addons/0" << "price" << removed;
    // tenderAmount is not in this list: toleratedShapes holds a payment without one that still
    // reads.
    for (const char* key : {"amount", "changeAmount"})
      QTest::addRow("payment %s missing", key) << "payments/0" << key << removed;
    QTest::newRow("refund totalAmount missing") << "refunds/0" << "totalAmount" << removed;
    QTest::newRow("grandTotal null") << "" << "grandTotal" << QJsonValue();
    // The third character is the letter O, so the text looks like a number but does not parse as
    // one.
    QTest::newRow("grandTotal unreadable") << "" << "grandTotal" << QJsonValue("3O50");
    // A blank text must be refused rather than read as 0.
    QTest::newRow("taxCollectedAmount blank") << "" << "taxCollectedAmount" << QJsonValue(" ");
    QTest::newRow("line total a flag") << "items/0" << "total" << QJsonValue(true);
  }
  void missingFigures() {
    QFETCH(QString, path);
    QFETCH(QString, key);
    QFETCH(QJsonValue, replacement);
    QJsonObject map = json(kServerOrder);
    // The sample order has no refunds, so one is added to give the path "refunds/0" something to
    // edit. It is complete, so in the other rows the edited key is the only thing wrong.
    map.insert("refunds", QJsonArray{QJsonObject{{"mode", "amount"}, {"reason", "Spilt"}, {"totalAmount", 500}}});
    // Rewrites the object at `rest` inside `o`, down a path of keys and list places.
    std::function<QJsonObject(QJsonObject, QStringList)> edit = [&](QJsonObject o, QStringList rest) {
      // An empty path means this object is the one to change. For "items/0/addons/0" the function
      // calls itself twice, first into the line and then into its add-on, before it gets here.
      if (rest.isEmpty()) {
        if (replacement.isUndefined()) {
          o.remove(key);
        } else {
          o.insert(key, replacement);
        }
        return o;
      }
      // Parts are taken in pairs, a list's key and then a place in it, so a path must have an even
      // number of parts.
      const QString list = rest.takeFirst();
      QJsonArray entries = o.value(list).toArray();
      const int place = rest.takeFirst().toInt();
      entries[place] = edit(entries[place].toObject(), rest);
      // toArray() and toObject() return copies, so each level has to put its changed copy back
      // into its parent. Without this the edit would be lost on the way up.
      o.insert(list, entries);
      return o;
    };
    // Splitting an empty string gives a list with one empty part, not an empty list, which would
    // send the edit looking for a list with no name. The top level is therefore handled apart.
    map = edit(map, path.isEmpty() ? QStringList{} : path.split('/'));
    const auto o = OrderModel::fromMap(map);
    QVERIFY2(!o.has_value(), qPrintable(QString("read with %1 at %2").arg(key, path)));
    // The quotes are part of the match, so "total" is not satisfied by an error about a longer
    // name that contains it.
    QVERIFY2(o.error().contains("\"" + key + "\""), qPrintable(o.error()));
  }

  // The names older readers took in place of the server's: none of them is read any more.
  void otherNamesAreNotTaken_data() {
    QTest::addColumn<QString>("serverKey");
    QTest::addColumn<QString>("otherKey");
    QTest::newRow("total for grandTotal") << "grandTotal"
                                          << "total";
    QTest::newRow("grandTotalAmount for grandTotal") << "grandTotal"
                                                     << "grandTotalAmount";
    QTest::newRow("subtotal") << "subtotalAmount"
                              << "subtotal";
    QTest::newRow("totalTax") << "taxAmount"
                              << "totalTax";
    QTest::newRow("tax") << "taxAmount"
                         << "tax";
    QTest::newRow("discountOverall") << "discountAmount"
                                     << "discountOverall";
    QTest::newRow("paid") << "paidAmount"
                          << "paid";
    QTest::newRow("balanceDue") << "balanceAmount"
                                << "balanceDue";
    QTest::newRow("balance") << "balanceAmount"
                             << "balance";
    QTest::newRow("change") << "changeAmount"
                            << "change";
  }
  void otherNamesAreNotTaken() {
    QFETCH(QString, serverKey);
    QFETCH(QString, otherKey);
    QJsonObject map = json(kServerOrder);
    map.remove(serverKey);
    // The value is a usable number, so only its key can make the read fail.
    map.insert(otherKey, 3050);
    const auto o = OrderModel::fromMap(map);
    QVERIFY(!o.has_value());
    // Stricter than missingFigures: the error has to say the server's key is missing, not merely
    // mention it.
    QVERIFY2(o.error().contains("\"" + serverKey + "\" is missing"), qPrintable(o.error()));
  }

  void otherLineNamesAreNotTaken() {
    // "qty", "tax", "name" and a "kotOptions" object are not what the server sends on a line.
    test::BoxFixture::set({{"tax_method", "exclusive"}});
    const OrderItemModel line = OrderItemModel::fromServer(serverLine(
        json(R"({"qty":3,"tax":40,"name":"Tea","kotOptions":{"k":150},"price":500,"total":500})"))).value();
    // A line without "quantity" counts as one unit; the 3 under "qty" is not seen.
    QCOMPARE(line.quantity, 1);
    QCOMPARE(line.unitTax, 0.0);
    QCOMPARE(line.name, QString());
    QVERIFY(line.kotOptions.isEmpty());
    // Nor does the cart's own map take the server's names for its keys.
    const OrderItemModel cart =
        OrderItemModel::fromMap(json(R"({"total":900,"discountAmount":50,"productName":"Tea","price":900})"));
    // Keys missing from a cart map read as 0 or empty text. Unlike a server line, they are not
    // refused.
    QCOMPARE(cart.lineTotal, 0.0);
    QCOMPARE(cart.discount, 0.0);
    QCOMPARE(cart.name, QString());
  }

  // An order the real server made and sends back reads with every figure the server's own, down
  // to the lines and the payment.
  void realServerAnswer() {
    test::TestServer server;
    QVERIFY2(server.start(), qPrintable(server.error()));
    const QJsonObject category = server.createCategory("Bakery");
    const QJsonObject product = server.createProduct("Flat white", category["id"].toString(), 1500);
    const QString variant = product["productVariants"].toArray().first()["id"].toString();
    // The shift has to be open before the order is posted, because the order and its payment both
    // carry the shift's id.
    const QJsonObject shift = server.openShift(test::DemoStaff::ownerId, "1111", 10000);
    const QJsonObject body{
        {"orderType", "in_shop"},
        {"orderChannel", "pos"},
        {"orderContext", "counter"},
        {"openedByUserId", test::DemoStaff::ownerId},
        {"shiftId", shift["id"]},
        {"discountAmount", 300},
        {"items", QJsonArray{QJsonObject{{"productId", product["id"]}, {"variantId", variant}, {"quantity", 3},
                                         {"price", 1500}}}},
        {"payments", QJsonArray{QJsonObject{{"amount", 4000},
                                            {"tenderAmount", 5000},
                                            {"paymentMethod", "cash"},
                                            {"shiftId", shift["id"]},
                                            {"takenByUserId", test::DemoStaff::ownerId}}}}};
    const test::ServerReply created = server.post("/v1/orders", body, server.ownerToken());
    QVERIFY2(created.status == 201, qPrintable(created.body));
    // The order is fetched again instead of using the reply to the POST, so the read is tested on
    // what GET answers.
    const QJsonObject sent =
        server.get("/v1/orders/" + created.data()["id"].toString(), server.ownerToken()).data().toObject();

    const auto read = OrderModel::fromMap(sent);
    QVERIFY2(read.has_value(), qPrintable(read.error()));
    // Refers into read, which must stay alive as long as o is used.
    const OrderModel& o = *read;
    const auto figure = [&sent](const char* key) { return sent.value(QLatin1String(key)).toDouble(); };
    QCOMPARE(o.subtotalAmount, figure("subtotalAmount"));
    QCOMPARE(o.discountOverall, 300.0);
    QCOMPARE(o.discountOverall, figure("discountAmount"));
    QCOMPARE(o.taxAmount, figure("taxAmount"));
    QCOMPARE(o.taxCollectedAmount, figure("taxCollectedAmount"));
    // Makes sure the order really bears tax, so the tax comparison is not just 0 against 0.
    QVERIFY(o.taxCollectedAmount > 0);
    QCOMPARE(o.grandTotal(), figure("grandTotal"));
    QCOMPARE(o.netTotal(), figure("netTotalAmount"));
    QCOMPARE(o.paidAmount, figure("paidAmount"));
    QCOMPARE(o.balanceAmount, figure("balanceAmount"));
    QCOMPARE(o.changeAmount, figure("changeAmount"));
    QCOMPARE(o.refundedAmount, figure("refundedAmount"));
    QCOMPARE(o.items.size(), 1);
    const QJsonObject line = sent["items"].toArray().first().toObject();
    QCOMPARE(o.items[0].lineTotal, line["total"].toDouble());
    // The record holds tax per unit, so it is multiplied by the 3 units ordered. QCOMPARE allows a
    // tiny relative difference between doubles, which absorbs rounding from the division.
    QCOMPARE(o.items[0].unitTax * 3, line["taxAmount"].toDouble());
    QCOMPARE(o.items[0].discount, line["discountAmount"].toDouble());
    QCOMPARE(o.items[0].name, QStringLiteral("Flat white"));
    QCOMPARE(o.payments.size(), 1);
    const QJsonObject payment = sent["payments"].toArray().first().toObject();
    QCOMPARE(o.payments[0].amount, payment["amount"].toDouble());
    QCOMPARE(o.payments[0].tenderAmount, payment["tenderAmount"].toDouble());
    QCOMPARE(o.payments[0].changeAmount, payment["changeAmount"].toDouble());
  }

  void refundable_data() {
    QTest::addColumn<QString>("payments");
    QTest::addColumn<double>("refundable");
    // 5000 - 2000 = 3000. The pending 1000 is left out, and "Completed" counts the same as
    // "completed".
    QTest::newRow("payment, refund, pending")
        << R"([{"amount":5000,"changeAmount":0,"status":"completed","kind":"payment"},
              {"amount":2000,"changeAmount":0,"status":"Completed","kind":"refund"},
              {"amount":1000,"changeAmount":0,"status":"pending","kind":"payment"}])"
        << 3000.0;
    // A payment without a kind counts as money taken. The void takes 3000 from 1000, and the
    // result is held at 0 instead of going to -2000.
    QTest::newRow("refund beyond payments")
        << R"([{"amount":1000,"changeAmount":0,"status":"completed"},
              {"amount":3000,"changeAmount":0,"status":"completed","kind":"void"}])"
        << 0.0;
    // If case were ignored in kind, as it is in status, this would give 1000.
    QTest::newRow("kind matched exactly")
        << R"([{"amount":1000,"changeAmount":0,"status":"completed","kind":"Payment"}])" << 0.0;
  }
  void refundable() {
    QFETCH(QString, payments);
    QFETCH(double, refundable);
    QJsonObject map;
    map.insert("payments", QJsonDocument::fromJson(payments.toUtf8()).array());
    QCOMPARE(order(map).refundableAmount(), refundable);
  }

  // A server line books the tax of the whole line; under the inclusive method its price holds the
  // tax. A cart line read back from the boxes keeps its price as written.
  void inclusivePriceCorrection_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<bool>("fromServer");
    QTest::addColumn<QString>("line");
    QTest::addColumn<double>("price");
    QTest::addColumn<double>("unitTax");
    // An empty method leaves tax_method unset, which means inclusive. 100 / 2 = 50 tax per unit,
    // and 1050 - 50 = 1000.
    QTest::newRow("server line, inclusive") << "" << true << R"({"price":1050,"taxAmount":100,"quantity":2})"
                                            << 1000.0 << 50.0;
    QTest::newRow("server line, exclusive") << "exclusive" << true
                                            << R"({"price":1050,"taxAmount":100,"quantity":2})" << 1050.0 << 50.0;
    // With no quantity the line is one unit, so its unit tax is 50; 10 - 50 would be -40 and is
    // held at 0.
    QTest::newRow("never below zero") << "" << true << R"({"price":10,"taxAmount":50})" << 0.0 << 50.0;
    // A quantity of 0 cannot divide the tax, so the unit tax is 0 and the price stays at 10.
    QTest::newRow("no tax without quantity")
        << "" << true << R"({"price":10,"taxAmount":5,"quantity":0})" << 10.0 << 0.0;
    // A cart map stores unit tax and a price already without it. Taking the tax off again would
    // lower the price on every reload.
    QTest::newRow("cart line keeps its price") << "" << false << R"({"price":1050,"unitTax":50,"quantity":2})"
                                               << 1050.0 << 50.0;
  }
  void inclusivePriceCorrection() {
    QFETCH(QString, method);
    QFETCH(bool, fromServer);
    QFETCH(QString, line);
    QFETCH(double, price);
    QFETCH(double, unitTax);
    // Must come before the read, because the tax method is applied while the line is being read,
    // not when its price is asked for.
    test::BoxFixture::set(method.isEmpty() ? QJsonObject{} : QJsonObject{{"tax_method", method}});
    const QJsonObject map = json(qPrintable(line));
    const OrderItemModel item = fromServer ? OrderItemModel::fromServer(serverLine(map)).value() : OrderItemModel::fromMap(map);
    QCOMPARE(item.price, price);
    QCOMPARE(item.unitTax, unitTax);
  }

  void lineReading_data() {
    QTest::addColumn<QString>("line");
    // QFETCH needs the same type as the column, hence the explicit qint64 in the rows.
    QTest::addColumn<qint64>("quantity");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("unit");
    // An unreadable quantity falls back to 1, whereas an unreadable money figure fails the whole
    // read.
    QTest::newRow("letters for quantity") << R"({"quantity":"abc","productName":"A"})" << qint64{1} << "A"
                                          << "pc";
    QTest::newRow("fraction rounds to whole") << R"({"quantity":2.5,"productName":"C"})" << qint64{3} << "C"
                                              << "pc";
    QTest::newRow("unit of the variant") << R"({"quantity":"4","variant":{"unit":"kg"}})" << qint64{4} << ""
                                         << "kg";
  }
  void lineReading() {
    QFETCH(QString, line);
    QFETCH(qint64, quantity);
    QFETCH(QString, name);
    QFETCH(QString, unit);
    // Qt Test fails a test whose announced message never arrives, so only the row that causes the
    // warning announces it. It has to be set up before the read, and the text must match exactly.
    if (QByteArray(QTest::currentDataTag()) == "fraction rounds to whole") {
      QTest::ignoreMessage(QtWarningMsg, "Order line quantity 2.5 is not a whole number; read as 3");
    }
    const OrderItemModel item = OrderItemModel::fromServer(serverLine(json(qPrintable(line)))).value();
    QCOMPARE(item.quantity, quantity);
    QCOMPARE(item.name, name);
    QCOMPARE(item.unit, unit);
  }

  void addons() {
    // A repeated add-on id keeps its first place with the later price; entries that are not
    // objects are passed over.
    const OrderItemModel line = OrderItemModel::fromServer(serverLine(json(
        R"({"addons":[{"addonId":"b","price":100,"addonName":"Shot"},{"addonId":"c","price":50},"junk",{"addonId":"b","price":120,"addonName":"Double shot"}]})"))).value();
    // Keys stay in the order they first appeared. "b" comes in at 100, "c" follows, then the
    // second "b" changes the price to 120 and the name without moving.
    QCOMPARE(line.kotOptions.keys(), (QStringList{"b", "c"}));
    QCOMPARE(line.kotOptions.value("b"), 120.0);
    QCOMPARE(line.kotOptionNames.value("b"), QStringLiteral("Double shot"));
    QCOMPARE(line.kotOptionNames.value("c"), QString());
    // Two sets of add-ons are the same when ids and prices agree, whatever their order; a missing
    // id or a price off by 1 makes them differ.
    QVERIFY(line.hasSameAddons({{"c", 50.0}, {"b", 120.0}}));
    QVERIFY(!line.hasSameAddons({{"b", 120.0}}));
    QVERIFY(!line.hasSameAddons({{"b", 120.0}, {"c", 51.0}}));
  }

  void dates_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("instant");  // invalid: now
    QTest::newRow("utc") << "2025-03-01T05:15:00Z" << QDateTime(QDate(2025, 3, 1), QTime(5, 15), Qt::UTC);
    QTest::newRow("offset") << "2025-03-01T09:15:00+04:00" << QDateTime(QDate(2025, 3, 1), QTime(5, 15), Qt::UTC);
    // The fraction is cut to milliseconds, not rounded: .987654321 gives 987, where rounding would
    // give 988.
    QTest::newRow("nanoseconds") << "2025-03-01T05:15:00.987654321Z"
                                 << QDateTime(QDate(2025, 3, 1), QTime(5, 15, 0, 987), Qt::UTC);
    // Text without a zone is taken as local time.
    QTest::newRow("space, no zone") << "2025-03-01 09:15:00"
                                    << QDateTime(QDate(2025, 3, 1), QTime(9, 15), Qt::LocalTime);
    QTest::newRow("null text") << "null" << QDateTime();
    QTest::newRow("not a date") << "yesterday" << QDateTime();
    QTest::newRow("impossible day") << "2025-02-30T00:00:00Z" << QDateTime();
  }
  void dates() {
    QFETCH(QString, text);
    QFETCH(QDateTime, instant);
    // Taken before the read so that a fallback to the current time can be checked as lying between
    // two clock readings.
    const QDateTime before = QDateTime::currentDateTime();
    const OrderModel o = order(QJsonObject{{"createdAt", text}});
    QCOMPARE(o.createdAt.timeSpec(), Qt::LocalTime);
    if (instant.isValid()) {
      QCOMPARE(o.createdAt, instant);
    } else {
      QVERIFY(o.createdAt >= before && o.createdAt <= QDateTime::currentDateTime());
    }
  }

  void refusedShapes_data() {
    QTest::addColumn<QString>("map");
    QTest::addColumn<QString>("key");
    QTest::newRow("items not a list") << R"({"items":{"a":1}})"
                                      << "items";
    QTest::newRow("payments not a list") << R"({"payments":"none"})"
                                         << "payments";
    QTest::newRow("refunds not a list") << R"({"refunds":5})"
                                        << "refunds";
    // A refund line's quantity must be a JSON number, though an order line accepts "4" as text.
    // totalAmount is given so that the quantity is the only cause of failure.
    QTest::newRow("refund line quantity as text") << R"({"refunds":[{"totalAmount":0,"lines":[{"quantity":"2"}]}]})"
                                                  << "quantity";
  }
  void refusedShapes() {
    QFETCH(QString, map);
    QFETCH(QString, key);
    // Calls fromMap directly, since order() would end the program on the refusal expected here.
    const auto o = OrderModel::fromMap(test::withOrderFigures(json(qPrintable(map))));
    QVERIFY(!o.has_value());
    QVERIFY2(o.error().contains("\"" + key + "\""), qPrintable(o.error()));
  }

  void toleratedShapes() {
    const OrderModel o = order(json(R"({"items":null,"payments":[1,"x",{"amount":5,"changeAmount":0}],
      "refunds":[{"totalAmount":"300","lines":[{"orderItemId":"li-1","quantity":2.9},{}]}],
      "customer":"not an object","table":[1]})"));
    QVERIFY(o.items.isEmpty());
    // The 1 and the "x" are not objects and are skipped, which leaves one payment.
    QCOMPARE(o.payments.size(), 1);
    QCOMPARE(o.payments[0].kind, QStringLiteral("payment"));
    QCOMPARE(o.refunds[0].totalAmount, 300.0);
    // A refund quantity is cut to a whole number, 2.9 to 2, while an order line rounds 2.5 to 3.
    QCOMPARE(o.refunds[0].lines[0].quantity, 2);
    // An empty refund line is kept, with quantity 0 and no item id, rather than dropped.
    QCOMPARE(o.refunds[0].lines[1].quantity, 0);
    QCOMPARE(o.refunds[0].lines[1].orderItemId, std::nullopt);
    QCOMPARE(o.customerName, std::nullopt);
    QCOMPARE(o.table.has_value(), false);
    // The status is not worked out from the refunds list: it stays "none" although a refund is
    // present.
    QCOMPARE(o.refundStatus, QStringLiteral("none"));
  }

  void copyWithKeepsWhatItCannotClear() {
    OrderItemModel line = OrderItemModel::fromProduct("123", "Tea", "p-1", "unit", "v-1", 500, 25, "Small");
    QCOMPARE(line.quantity, 1);
    QVERIFY(!line.id.isEmpty());
    // Each call makes a fresh id, even when every text passed in is empty.
    QVERIFY(line.id != OrderItemModel::fromProduct("", "", "", "", std::nullopt, 0, 0, std::nullopt).id);
    line.discount = 40;
    const OrderItemModel manual = line.copyWith({.quantity = 3, .manualPriceOverride = 450.0});
    // An empty optional means "leave as it is", so passing nullopt for variantId keeps "v-1";
    // copyWith cannot clear a field. Designated initializers must also follow the order in which
    // the fields are declared.
    const OrderItemModel next = manual.copyWith({.name = "Green tea", .variantId = std::nullopt});
    QCOMPARE(next.name, QStringLiteral("Green tea"));
    QCOMPARE(next.variantId, QStringLiteral("v-1"));
    QCOMPARE(next.manualPriceOverride, 450.0);
    QCOMPARE(next.quantity, 3);
    QCOMPARE(next.productId, QStringLiteral("p-1"));
    QCOMPARE(next.discount, 40.0);
    QCOMPARE(line.quantity, 1);  // the original is unchanged
  }

  void lineMapRoundTrip() {
    OrderItemModel line = OrderItemModel::fromProduct("123", "Tea", "p-1", "unit", "v-1", 952.38, 47.62, "Small");
    // The add-ons are entered as z then a, an order that a QJsonObject would not keep by itself,
    // because it sorts its keys.
    line = line.copyWith({.quantity = 2,
                          .manualPriceOverride = 900.0,
                          .kotOptions = records::OrderedMap<double>{{"z", 10.0}, {"a", 20.0}},
                          .kotOptionNames = records::OrderedMap<QString>{{"z", "Zest"}, {"a", "Anise"}}});
    line.discount = 15;
    // The result must be the same under both tax methods, since the inclusive correction belongs
    // to server lines and not to the cart's own map.
    for (const char* method : {"inclusive", "exclusive"}) {
      test::BoxFixture::set({{"tax_method", method}});
      QCOMPARE(OrderItemModel::fromMap(line.toMap()), line);
    }
  }
};

// The .moc include has to come after the class, because Q_OBJECT is used in a .cpp file and the
// generated code needs the full class definition.
NORVALE_TEST(TstOrderRecords)
#include "tst_order_records.moc"
