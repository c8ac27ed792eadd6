// Receipts of sales the real server stored, read back through the client's link and printed on a
// network printer: an add-on's tax in its line, the lines adding up to the totals, the tax
// printed equal to what the server's VAT report counts, the store's invoice prefix and footer,
// table, note, cash tendered and change, a part payment's balance, and an Arabic customer name.
#include <QJsonArray>
#include <QTest>

#include "core/api/pos_orders.h"
#include "escpos_golden.h"
#include "orders/orders_fixture.h"
#include "printing/print_configs.h"
#include "printing/receipt_controller.h"
#include "support/fake_tcp_printer.h"
#include "support/test_main.h"

using namespace norvale;
using namespace norvale::test;

class TstSaleReceipt : public QObject {
  Q_OBJECT

  OrdersFixture f_;
  FakeTcpPrinter printer_;
  QString latte_, latteVariant_, platter_, platterVariant_, syrup_, tableId_;

  // The stored order as the client reads it, printed; its receipt input and printed lines.
  struct Printed {
    ReceiptInput input;
    QStringList lines;
    QByteArray bytes;
  };
  Printed printStored(const QString& orderId, const QString& customerName = {}) {
    Printed out;
    const auto order = run(PosOrders::getOrder(orderId));
    if (!order) return out;
    out.input = receiptInputFromOrder(*order, "Layla", customerName.isEmpty() ? std::nullopt
                                                                              : std::optional<QString>(customerName));
    const int before = printer_.closedJobs();
    const auto printed = run(printReceipt(out.input));
    if (!printed || !printer_.waitForClosedJobs(before + 1)) return out;
    out.bytes = printer_.jobs().last();
    out.lines = escposLines(out.bytes);
    return out;
  }

  static QString lineWith(const QStringList& lines, const QString& start) {
    for (const QString& line : lines) {
      if (line.startsWith(start)) return line.simplified();
    }
    return {};
  }

 private slots:
  void initTestCase() {
    QVERIFY(f_.setUp());
    const QString category = f_.server.createCategory("Coffee")["id"].toString();
    const QJsonObject latte = f_.server.createProduct("Iced Latte", category, 1800);
    latte_ = latte["id"].toString();
    latteVariant_ = latte["productVariants"].toArray().first()["id"].toString();
    const QJsonObject platter = f_.server.createProduct("Platter", category, 12500);
    platter_ = platter["id"].toString();
    platterVariant_ = platter["productVariants"].toArray().first()["id"].toString();
    syrup_ = f_.server.post("/v1/products/" + latte_ + "/addons", {{"name", "Syrup"}, {"price", 200}},
                            f_.server.ownerToken())
                 .data()["id"]
                 .toString();
    QVERIFY(!syrup_.isEmpty());
    tableId_ = f_.server.createTable("T7")["id"].toString();
    QVERIFY(!tableId_.isEmpty());
    DB::main().put("defaultPrinter",
                   QJsonObject{{"name", "Counter"}, {"connectionType", "network"}, {"address", printer_.address()}});
  }

  // An Iced Latte 18.00 with a 2.00 syrup at a table, paid in cash: its line is 21 (the syrup's
  // tax in it), the lines add up to the net total, and the receipt names the table, the note,
  // the money handed over and the change, with the store's prefix and footer.
  void aLineHoldsItsAddonAndItsTax() {
    QJsonObject line = f_.line(latte_, latteVariant_, 1, 1800);
    line.insert("addons", QJsonArray{QJsonObject{{"addonId", syrup_}, {"quantity", 1}, {"price", 200}}});
    QJsonObject pay = f_.payment(2100);
    pay.insert("tenderAmount", 5000);
    const QJsonObject stored =
        f_.createOrder(QJsonArray{line}, QJsonArray{pay}, "in_shop", {{"tableId", tableId_}, {"orderNotes", "Less ice"}});
    QVERIFY(!stored.isEmpty());
    const Printed r = printStored(stored["id"].toString());
    QVERIFY(!r.lines.isEmpty());
    // The checkout prints from the creation's answer: the same receipt as from the order read back.
    const auto answered = OrderModel::fromMap(stored);
    QVERIFY(answered);
    const ReceiptInput fromAnswer = receiptInputFromOrder(*answered, "Layla");
    QCOMPARE(fromAnswer.items, r.input.items);
    QCOMPARE(fromAnswer.tableNumber, r.input.tableNumber);
    QCOMPARE(fromAnswer.payments.size(), r.input.payments.size());
    QCOMPARE(fromAnswer.paid, r.input.paid);

    QCOMPARE(lineWith(r.lines, "Iced Latte"), QString("Iced Latte 18.9 1 21"));
    QCOMPARE(lineWith(r.lines, "  (Syrup"), QString("(Syrup +2.1)"));
    QCOMPARE(r.input.netTotal, 2100.0);
    QCOMPARE(r.input.taxAmount, 100.0);
    QCOMPARE(r.input.subtotal, 2000.0);
    QCOMPARE(lineWith(r.lines, "Table: "), QString("Table: T7"));
    QCOMPARE(lineWith(r.lines, "Note: "), QString("Note: Less ice"));
    QCOMPARE(lineWith(r.lines, "Cash"), QString("Cash 21 AED"));
    QCOMPARE(lineWith(r.lines, "  Tendered"), QString("Tendered 50 AED"));
    QCOMPARE(lineWith(r.lines, "  Change"), QString("Change 29 AED"));
    QCOMPARE(lineWith(r.lines, "Total Paid"), QString("Total Paid 21 AED"));
    QCOMPARE(lineWith(r.lines, "Balance Due"), QString("Balance Due 0 AED"));
    QVERIFY2(lineWith(r.lines, "INV#: ").startsWith("INV#: NDC-"), qPrintable(lineWith(r.lines, "INV#: ")));
    // The back office's footer, broken between words on 72 mm paper.
    const qsizetype footer = r.lines.indexOf("Thank you for visiting Norvale Demo");
    QVERIFY(footer > 0);
    QCOMPARE(r.lines.value(footer + 1), QString("Caf\u00e9"));
  }

  // 125.00 with 6.25 tax, 13.13 off, 50.00 paid by card: the tax printed is the 5.62 collected
  // (what the VAT report counts, not the 6.25 before the discount), and the rest is owed. The
  // receipts' taxes add up to the server's VAT report for the month.
  void theTaxIsTheTaxCollected() {
    const QJsonObject stored = f_.createOrder(QJsonArray{f_.line(platter_, platterVariant_, 1, 12500)},
                                              QJsonArray{f_.payment(5000, "card")}, "pickup", {{"discountAmount", 1313}});
    QVERIFY(!stored.isEmpty());
    const Printed r = printStored(stored["id"].toString());
    QVERIFY(!r.lines.isEmpty());
    QCOMPARE(lineWith(r.lines, "Platter"), QString("Platter 131.25 1 131.25"));
    QCOMPARE(r.input.discount, 1313.0);
    QCOMPARE(r.input.netTotal, 11812.0);
    QCOMPARE(r.input.taxAmount, 562.0);
    QCOMPARE(r.input.subtotal, 11250.0);
    QCOMPARE(lineWith(r.lines, "Card"), QString("Card 50 AED"));
    QCOMPARE(lineWith(r.lines, "Total Paid"), QString("Total Paid 50 AED"));
    QCOMPARE(lineWith(r.lines, "Balance Due"), QString("Balance Due 68.12 AED"));
    QVERIFY(lineWith(r.lines, "  Tendered").isEmpty());

    // Every sale of this run, receipt by receipt, against the server's count.
    double printedTax = 0;
    for (const QJsonValue& order : f_.server.get("/v1/orders", f_.server.ownerToken()).data().toArray()) {
      const auto read = run(PosOrders::getOrder(order["id"].toString()));
      QVERIFY(read);
      printedTax += receiptInputFromOrder(*read, "Layla").taxAmount;
    }
    const QDate today = QDate::currentDate();
    const QJsonObject vat =
        f_.server.get(QString("/v1/reports/vat?year=%1&month=%2").arg(today.year()).arg(today.month()),
                      f_.server.ownerToken())
            .data()
            .toObject();
    QCOMPARE(printedTax, vat["salesVAT"].toDouble());
  }

  // An Iced Latte of 18.90 paid 10.00 in cash (20.00 handed over) and 8.90 by card: both payments
  // print, the cash one with its tender and change, and the methods read "Cash + Card". Once
  // the card payment is voided it leaves the receipt, and what it paid is owed again.
  void everyPaymentThatStandsIsPrinted() {
    DB::configs().put("show_pay_method", "true");
    QJsonObject cash = f_.payment(1000);
    cash.insert("tenderAmount", 2000);
    const QJsonObject stored = f_.createOrder(QJsonArray{f_.line(latte_, latteVariant_, 1, 1800)},
                                              QJsonArray{cash, f_.payment(890, "card")}, "pickup");
    QVERIFY(!stored.isEmpty());
    const QString id = stored["id"].toString();
    Printed r = printStored(id);
    QVERIFY(!r.lines.isEmpty());
    const auto block = [](const QStringList& lines) {
      QStringList out;
      for (const QString& start : QStringList{"Cash", "  Tendered", "  Change", "Card", "Total Paid", "Balance Due", "Payment Method"}) {
        if (const QString line = lineWith(lines, start); !line.isEmpty()) out << line;
      }
      return out;
    };
    QCOMPARE(block(r.lines), (QStringList{"Cash 10 AED", "Tendered 20 AED", "Change 10 AED", "Card 8.9 AED",
                                          "Total Paid 18.9 AED", "Balance Due 0 AED", "Payment Method: Cash + Card"}));

    QString card;
    for (const QJsonValue& payment : stored["payments"].toArray()) {
      if (payment["paymentMethod"].toString() == "card") card = payment["id"].toString();
    }
    const ServerReply voided = f_.server.post(
        "/v1/orders/" + id + "/payments/" + card + "/void",
        {{"shiftId", f_.shiftId}, {"voidedByUserId", DemoStaff::ownerId}, {"reason", "Wrong card"}, {"idempotencyKey", "v-1"}},
        f_.server.ownerToken());
    QVERIFY2(voided.status / 100 == 2, qPrintable(voided.body));
    r = printStored(id);
    QCOMPARE(block(r.lines), (QStringList{"Cash 10 AED", "Tendered 20 AED", "Change 10 AED", "Total Paid 10 AED",
                                          "Balance Due 8.9 AED", "Payment Method: Cash"}));
    DB::configs().remove("show_pay_method");
  }

  // A customer's Arabic name prints as a picture of its line, never as question marks.
  void anArabicCustomerNamePrintsAsWritten() {
    const QString name = QString::fromUtf8("\u0645\u0631\u064a\u0645 \u0627\u0644\u0639\u0644\u064a");
    const QString customer =
        f_.server.post("/v1/customers", {{"name", name}, {"phone", "0507"}}, f_.server.ownerToken()).data()["id"].toString();
    QVERIFY(!customer.isEmpty());
    const QJsonObject stored = f_.createOrder(QJsonArray{f_.line(latte_, latteVariant_, 1, 1800)},
                                              QJsonArray{f_.payment(1890)}, "pickup", {{"customerId", customer}});
    QVERIFY(!stored.isEmpty());
    const Printed r = printStored(stored["id"].toString());
    QVERIFY(!r.lines.isEmpty());
    QCOMPARE(r.input.customerName, std::optional<QString>(name));
    for (const QString& line : r.lines) QVERIFY2(!line.contains('?'), qPrintable(line));
    QVERIFY(lineWith(r.lines, "Customer").isEmpty());
    // The store header, tax header, column titles, the customer's line and the totals.
    QCOMPARE(r.lines.count("[picture]"), 5);
  }
};

NORVALE_TEST(TstSaleReceipt)
#include "tst_sale_receipt.moc"
