// A shop's day of sales through the client as a till runs it: the manager rings up a cash sale
// with change, a card sale, a part payment and later its balance, a discounted sale with a
// variant and an add-on, a table order saved, updated, reopened and paid, and a delivery; then
// corrects the day (a refund, a void of an order and of a payment), reads the day's reports and
// the VAT report, and closes the shift with the drawer as the sales say. Every figure of a sale
// is compared where it shows: the checkout, the printed receipt, the stored order, the order
// details, the shift sheet and the reports.

#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>

#include "app/shop_day_fixture.h"
#include "billing/cafeteria_layout.h"
#include "catalogue/export_logic.h"
#include "core/cache/table_db.h"
#include "orders/correction_dialogs.h"
#include "orders/delivery_index.h"
#include "orders/dialog_runs.h"
#include "orders/order_details_dialog.h"
#include "reports/sales_reports.h"
#include "reports/vat_report.h"
#include "shell/controls/buttons.h"
#include "shell/controls/file_chooser.h"
#include "support/scripted_chooser.h"
#include "xlsx/xlsx_reader.h"

using namespace norvale;
using namespace norvale::test;

namespace {

// A correction slip opens with the store's name and tax number, then its title.
bool titledBelowTheStore(const QStringList& slip, const QString& title) {
  const qsizetype at = slip.indexOf(title);
  static const QRegularExpression taxNumber(QStringLiteral("^TRN : \\d+$"));
  return at > 0 && slip.value(0).startsWith(QStringLiteral("Norvale Demo")) &&
         !slip.mid(0, at).filter(taxNumber).isEmpty();
}

}  // namespace

class TstShopDaySales : public QObject, ShopDayFixture {
  Q_OBJECT

  QString cashSale_, cardSale_, partSale_, discountedSale_, tableSale_, deliverySale_;

 private slots:
  void initTestCase() {
    openTheDay();
    // A takeaway saved and not yet paid when the day is reported: the reports count it among the
    // day's orders and its tax as not yet collected.
    QVERIFY(!saveThroughTheServer(QStringLiteral("Espresso"), 1, QStringLiteral("pickup")).isEmpty());
  }

  void cleanupTestCase() { closeTheDay(); }

  // Two flat whites in cash with 50.00 handed over: the change is on the screen, the receipt and
  // the stored payment alike.
  void aCashSaleWithChange() {
    openBilling();
    run(billing()->addProduct(product(QStringLiteral("Flat White"))));
    run(billing()->addProduct(product(QStringLiteral("Flat White"))));
    QTRY_COMPARE(billing()->items().size(), 1);
    CheckoutWidget* checkout = openCheckout();
    QVERIFY(checkout);
    QCOMPARE(checkout->netTotal(), 3570.0);  // 34.00 + 5 %
    checkout->findChild<QPushButton*>("quick50")->click();
    QCOMPARE(checkout->change(), 1430.0);
    const int jobs = printer_.closedJobs();
    const QJsonObject order = completeWith(checkout, "markCompletePrint");
    QVERIFY(!order.isEmpty());
    QCOMPARE(order["grandTotal"].toInteger(), 3570);
    const QJsonObject payment = order["payments"].toArray().first().toObject();
    QCOMPARE(payment["tenderAmount"].toInteger(), 5000);
    QCOMPARE(payment["changeAmount"].toInteger(), 1430);
    const QStringList receipt = lastReceipt(jobs + 1);
    receiptAgrees(receipt, order);
    cashSale_ = order["id"].toString();
  }

  // An espresso by card: no cash tendered, nothing given back.
  void aCardSale() {
    openBilling();
    run(billing()->addProduct(product(QStringLiteral("Espresso"))));
    CheckoutWidget* checkout = openCheckout();
    QVERIFY(checkout);
    QCOMPARE(checkout->netTotal(), 1260.0);
    checkout->setPaymentMethod(PaymentMethod::card);
    const QJsonObject order = completeWith(checkout, "checkoutSave");
    QVERIFY(!order.isEmpty());
    const QJsonArray payments = order["payments"].toArray();
    QCOMPARE(payments.size(), 1);
    QCOMPARE(payments[0]["paymentMethod"].toString(), QStringLiteral("card"));
    QCOMPARE(payments[0]["amount"].toInteger(), 1260);
    QCOMPARE(payments[0]["changeAmount"].toInteger(), 0);
    cardSale_ = order["id"].toString();
  }

  // 20.00 in cash on a 35.70 shakshuka: stored as handed over, with the rest as the balance;
  // the order brought back to billing asks for the balance only, and paying it settles it.
  void aPartPaymentAndThenItsBalance() {
    openBilling();
    run(billing()->addProduct(product(QStringLiteral("Shakshuka"))));
    CheckoutWidget* checkout = openCheckout();
    QVERIFY(checkout);
    QCOMPARE(checkout->netTotal(), 3570.0);
    checkout->setStatus(CheckoutWidget::Status::Partial);
    checkout->paidAmountField()->setText(QStringLiteral("20"));
    QJsonObject order = completeWith(checkout, "checkoutSave");
    QVERIFY(!order.isEmpty());
    QCOMPARE(order["paymentStatus"].toString(), QStringLiteral("partially_paid"));
    QCOMPARE(order["paidAmount"].toInteger(), 2000);
    QJsonObject payment = order["payments"].toArray().first().toObject();
    QCOMPARE(payment["amount"].toInteger(), 2000);
    QCOMPARE(payment["tenderAmount"].toInteger(), 2000);
    QCOMPARE(payment["changeAmount"].toInteger(), 0);
    partSale_ = order["id"].toString();

    app_.shell()->openOrderInBilling(OrderModel::fromMap(order).value());
    QTRY_VERIFY_WITH_TIMEOUT(billing() && billing()->items().size() == 1, 15000);
    checkout = openCheckout();
    QVERIFY(checkout);
    QCOMPARE(checkout->amountReceivedField()->text(), QStringLiteral("15.7"));
    checkout->setStatus(CheckoutWidget::Status::Paid);
    const QStringList before = orderIds();
    QTest::mouseClick(checkout->findChild<QPushButton*>("checkoutSave"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(stored(partSale_)["paymentStatus"].toString() == QStringLiteral("paid"), 15000);
    QCOMPARE(orderIds().size(), before.size());  // the same order, not a second one
    order = stored(partSale_);
    QCOMPARE(order["paidAmount"].toInteger(), 3570);
    QCOMPARE(order["grandTotal"].toInteger(), 3570);
    QCOMPARE(order["payments"].toArray().size(), 2);
  }

  // Two large cappuccinos with an extra shot each, 10 % off the order: the variant and the add-on
  // reach the stored lines, the discount the order, and the receipt's lines carry the add-on.
  void aDiscountedSaleWithAVariantAndAnAddOn() {
    openBilling();
    const POSProduct cappuccino = product(QStringLiteral("Cappuccino"));
    QVERIFY(!cappuccino.productVariants.isEmpty());
    billing()->addProduct(cappuccino);  // asks for the variant
    QTRY_VERIFY_WITH_TIMEOUT(AppFixture::topHas("variantDialog"), 5000);
    int large = -1;
    for (int i = 0; i < cappuccino.productVariants.size(); ++i) {
      if (cappuccino.productVariants[i].name == QStringLiteral("Large")) large = i;
    }
    QVERIFY(large >= 0);
    AppFixture::click(qPrintable(QStringLiteral("variant_%1").arg(large)));
    QTRY_COMPARE(billing()->items().size(), 1);
    QCOMPARE(billing()->items().first().variantName.value_or(QString()), QStringLiteral("Large"));

    auto* drawer = dynamic_cast<CafeteriaCartDrawer*>(billing()->drawerView());
    QVERIFY(drawer);
    QToolButton* addons = nullptr;
    QTRY_VERIFY((addons = drawer->findChild<QToolButton*>(QStringLiteral("addonButton"))) != nullptr);
    QTest::mouseClick(addons, Qt::LeftButton);
    QTRY_VERIFY(AppFixture::topHas("addon_0"));
    AppFixture::inTop<QPushButton>("addon_0")->setChecked(true);  // "Extra shot", 3.00
    AppFixture::click("addonApply");
    QTRY_COMPARE(billing()->items().first().kotOptions.size(), 1);
    billing()->setQuantity(billing()->items().first().id, 2);
    QCOMPARE(billing()->items().first().quantity, 2);

    CheckoutWidget* checkout = openCheckout();
    QVERIFY(checkout);
    QCOMPARE(checkout->subtotal(), 4600.0);  // 2 × (20.00 + 3.00)
    checkout->setDiscountText(QStringLiteral("4.60"));
    const double shown = checkout->netTotal();
    const QString shownTax = checkout->findChild<QLabel*>(QStringLiteral("taxValue"))->text();
    const QString discountShown = checkout->findChild<FigureRowButton*>(QStringLiteral("discountRow"))->value();
    const int jobs = printer_.closedJobs();
    const QJsonObject order = completeWith(checkout, "markCompletePrint");
    QVERIFY(!order.isEmpty());
    QCOMPARE(order["discountAmount"].toInteger(), 460);
    QCOMPARE(double(order["grandTotal"].toInteger()), shown);
    // The checkout's tax line said what the invoice says: the tax after the discount's share.
    const qint64 invoiced = order["taxCollectedAmount"].toInteger();
    QVERIFY(invoiced < order["taxAmount"].toInteger());
    QVERIFY2(shownTax.contains(toDisplayPrice(invoiced)), qPrintable(shownTax + " / " + toDisplayPrice(invoiced)));
    // The discount shows as the order stores it, taken off the items' total.
    QVERIFY2(discountShown.startsWith('-') && discountShown.contains(toDisplayPrice(460)), qPrintable(discountShown));
    const QJsonObject line = order["items"].toArray().first().toObject();
    QCOMPARE(line["variantName"].toString(), QStringLiteral("Large"));
    QCOMPARE(line["quantity"].toInteger(), 2);
    const QStringList receipt = lastReceipt(jobs + 1);
    QVERIFY2(receipt.join('\n').contains(QStringLiteral("Large")), qPrintable(receipt.join('\n')));
    receiptAgrees(receipt, order);
    discountedSale_ = order["id"].toString();

    // The details list the variant and the add-on of the line, and the tax invoiced.
    DialogRun details;
    auto task = runDetails(OrderModel::fromMap(order).value(), &details);
    OrderDetailsDialog* dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = topDialog<OrderDetailsDialog>()) && !dialog->isLoading(), 10000);
    QStringList lines;
    for (auto* label : dialog->findChildren<QLabel*>(QStringLiteral("itemVariant"))) lines << label->text();
    for (auto* label : dialog->findChildren<QLabel*>(QStringLiteral("itemAddon"))) lines << label->text();
    QVERIFY2(lines.join('|').contains(QStringLiteral("Large x 2")), qPrintable(lines.join('|')));
    QVERIFY2(lines.join('|').contains(QStringLiteral("+ Extra shot")), qPrintable(lines.join('|')));
    QString tax;
    for (auto* row : dialog->findChildren<CurrencyDetailRow*>()) {
      if (row->label() == QStringLiteral("Tax")) tax = row->amountText();
    }
    QCOMPARE(tax, toDisplayPrice(invoiced));
    Navigator::instance().closeAll();
    QTRY_VERIFY_WITH_TIMEOUT(details.done, 5000);
  }

  // A table's order saved with one line, reopened and updated with a second, reopened again and
  // paid: both lines are kept and the whole amount is charged, on the one order.
  void aTableOrderSavedUpdatedReopenedAndPaid() {
    run(TableDB::refresh());
    const QList<RestaurantTable> tables = TableDB::getAllTables();
    QVERIFY(!tables.isEmpty());
    const RestaurantTable table = tables.first();
    openBilling();
    run(billing()->addProduct(product(QStringLiteral("Karak Tea"))));
    billing()->setTable(table);
    const QStringList before = orderIds();
    auto* drawer = dynamic_cast<CafeteriaCartDrawer*>(billing()->drawerView());
    QTest::mouseClick(drawer->saveButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(billing()->items().isEmpty(), 15000);
    const QJsonObject saved = newOrder(before);
    QVERIFY(!saved.isEmpty());
    tableSale_ = saved["id"].toString();

    const auto reopen = [&](int lines) {
      const auto shadow = TableOrderDB::getOrder(tableSale_);
      QVERIFY(shadow);
      app_.shell()->openTableOrderInBilling(*shadow);
      QTRY_VERIFY_WITH_TIMEOUT(billing() && billing()->items().size() == lines, 15000);
      QTRY_COMPARE(billing()->scope().data.apiOrderId, std::optional<QString>(tableSale_));
    };
    reopen(1);
    run(billing()->addProduct(product(QStringLiteral("Butter Croissant"))));
    QCOMPARE(billing()->items().size(), 2);
    drawer = dynamic_cast<CafeteriaCartDrawer*>(billing()->drawerView());
    QTest::mouseClick(drawer->saveButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(billing()->items().isEmpty(), 15000);
    QCOMPARE(stored(tableSale_)["items"].toArray().size(), 2);

    reopen(2);
    CheckoutWidget* checkout = openCheckout();
    QVERIFY(checkout);
    QCOMPARE(checkout->netTotal(), 1785.0);  // (8.00 + 9.00) + 5 %
    QTest::mouseClick(checkout->findChild<QPushButton*>("checkoutSave"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(stored(tableSale_)["paymentStatus"].toString() == QStringLiteral("paid"), 15000);
    const QJsonObject paid = stored(tableSale_);
    QCOMPARE(paid["items"].toArray().size(), 2);
    QCOMPARE(paid["grandTotal"].toInteger(), 1785);
    QCOMPARE(paid["paidAmount"].toInteger(), 1785);
    QCOMPARE(orderIds().size(), before.size() + 1);
  }

  // A delivery saved from billing with its rider and its receipt printed, then marked delivered
  // from the active orders: asked how it was paid, it is paid by card, once, in full.
  void aDeliveryMarkedDelivered() {
    openBilling();
    run(billing()->addProduct(product(QStringLiteral("Avocado Toast"))));
    billing()->setOrderType(OrderType::delivery);
    const QStringList before = orderIds();
    const int jobs = printer_.closedJobs();
    auto* drawer = dynamic_cast<CafeteriaCartDrawer*>(billing()->drawerView());
    QTest::mouseClick(drawer->saveButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(AppFixture::topHas("driver_0"), 15000);
    AppFixture::click("driver_0");
    QTRY_VERIFY_WITH_TIMEOUT(AppFixture::inTop<QPushButton>("deliveryPrintSave")->isEnabled(), 15000);
    AppFixture::click("deliveryPrintSave");
    QTRY_VERIFY_WITH_TIMEOUT(newOrder(before).size() > 0, 15000);
    const QJsonObject saved = newOrder(before);
    deliverySale_ = saved["id"].toString();
    QCOMPARE(saved["deliveryPersonId"].toString(), DemoStaff::riderId);
    QCOMPARE(saved["paymentStatus"].toString(), QStringLiteral("unpaid"));
    receiptAgrees(lastReceipt(jobs + 1), saved);

    Navigator::instance().closeAll();
    auto* active = new ActiveOrdersTab;
    Navigator::instance().push(active);
    QTRY_VERIFY_WITH_TIMEOUT(active->cardOf(deliverySale_), 15000);
    QTest::mouseClick(active->cardOf(deliverySale_)->findChild<QPushButton*>("finishButton"), Qt::LeftButton);
    QTRY_VERIFY(AppFixture::topHas("methodCard"));
    AppFixture::click("methodCard");
    for (QPushButton* button : Navigator::instance().top()->findChildren<QPushButton*>()) {
      if (button->text() != QStringLiteral("Confirm")) continue;
      QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled(), 15000);  // once the server has said what is due
      QTest::mouseClick(button, Qt::LeftButton);
    }
    QTRY_VERIFY_WITH_TIMEOUT(stored(deliverySale_)["paymentStatus"].toString() == QStringLiteral("paid"), 15000);
    const QJsonObject paid = stored(deliverySale_);
    QCOMPARE(paid["payments"].toArray().size(), 1);
    QCOMPARE(paid["payments"][0]["paymentMethod"].toString(), QStringLiteral("card"));
    QCOMPARE(paid["payments"][0]["amount"].toInteger(), paid["grandTotal"].toInteger());
    QCOMPARE(orderIds().size(), before.size() + 1);
    // Paid on delivery: its receipt prints, with the card payment and nothing owed.
    const QStringList receipt = lastReceipt(jobs + 2);
    const QString total = toDisplayPrice(double(paid["grandTotal"].toInteger()));
    QCOMPARE(paymentLines(receipt), (QStringList{"Card " + total + " AED", "Total Paid " + total + " AED",
                                                 "Balance Due 0 AED"}));
    QCOMPARE(lineStarting(receipt, "Delivery By"), QStringLiteral("Delivery By: ") + paid["deliveryPerson"]["name"].toString());
    receiptAgrees(receipt, paid);
    Navigator::instance().closeAll();
  }

  // The card sale refunded in full, the cash sale voided, and the first part payment voided:
  // each through its dialog from the order's details.
  void theDayIsCorrected() {
    Navigator::instance().closeAll();
    // Refund of the espresso, by amount.
    {
      DialogRun outcome;
      auto task = runRefund(OrderModel::fromMap(stored(cardSale_)).value(), &outcome);
      auto* dialog = topDialog<RefundOrderDialog>();
      QVERIFY(dialog);
      dialog->setMode(RefundMode::amountOnly);
      dialog->amountField()->setText(QStringLiteral("12.6"));
      dialog->reasonField()->setText(QStringLiteral("Spilled"));
      const int jobs = printer_.closedJobs();
      QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
      QTRY_VERIFY_WITH_TIMEOUT(outcome.done, 20000);
      QVERIFY(outcome.result);
      QCOMPARE(stored(cardSale_)["refundedAmount"].toInteger(), 1260);
      // Its slip: what went back, how, and why; a card refund leaves the drawer shut.
      const QStringList slip = lastReceipt(jobs + 1);
      QVERIFY2(titledBelowTheStore(slip, QStringLiteral("REFUND")), qPrintable(slip.join('\n')));
      QCOMPARE(lineStarting(slip, "Card"), QStringLiteral("Card -12.6 AED"));
      QCOMPARE(lineStarting(slip, "Total Refunded"), QStringLiteral("Total Refunded 12.6 AED"));
      QCOMPARE(lineStarting(slip, "Reason"), QStringLiteral("Reason: Spilled"));
      QVERIFY(!printer_.jobs().at(jobs).contains(QByteArray::fromHex("1b70303330")));
    }
    // Void of the two flat whites.
    {
      DialogRun outcome;
      auto task = runVoidOrder(OrderModel::fromMap(stored(cashSale_)).value(), &outcome);
      auto* dialog = topDialog<VoidDialog>();
      QVERIFY(dialog);
      QCOMPARE(dialog->reasonField()->text(), QString());
      dialog->reasonField()->setText(QStringLiteral("Rung up twice"));
      // The drawer opens for the cash going back when the store has it open after a print.
      DB::main().put("openDrawerAfterPrint", true);
      const int jobs = printer_.closedJobs();
      QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
      QTRY_VERIFY_WITH_TIMEOUT(outcome.done, 20000);
      QVERIFY(outcome.result);
      QCOMPARE(stored(cashSale_)["status"].toString(), QStringLiteral("voided"));
      const QStringList slip = lastReceipt(jobs + 1);
      DB::main().remove("openDrawerAfterPrint");
      QVERIFY2(titledBelowTheStore(slip, QStringLiteral("VOID")), qPrintable(slip.join('\n')));
      QCOMPARE(lineStarting(slip, "Cash"), QStringLiteral("Cash -35.7 AED"));
      QCOMPARE(lineStarting(slip, "Total Voided"), QStringLiteral("Total Voided 35.7 AED"));
      QCOMPARE(lineStarting(slip, "Reason"), QStringLiteral("Reason: Rung up twice"));
      QVERIFY(printer_.jobs().at(jobs).contains(QByteArray::fromHex("1b70303330")));
    }
    // Void of the first payment of the shakshuka.
    {
      const QJsonObject order = stored(partSale_);
      const OrderModel model = OrderModel::fromMap(order).value();
      QVERIFY(!model.payments.isEmpty());
      DialogRun outcome;
      auto task = runVoidPayment(model, model.payments.first(), &outcome);
      auto* dialog = topDialog<VoidDialog>();
      QVERIFY(dialog);
      dialog->reasonField()->setText(QStringLiteral("Wrong amount"));
      const int jobs = printer_.closedJobs();
      QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
      QTRY_VERIFY_WITH_TIMEOUT(outcome.done, 20000);
      QVERIFY(outcome.result);
      QCOMPARE(stored(partSale_)["paidAmount"].toInteger(), 1570);
      // Only the payment voided is on its slip, not the one that stands.
      const QStringList slip = lastReceipt(jobs + 1);
      QVERIFY2(titledBelowTheStore(slip, QStringLiteral("PAYMENT VOID")), qPrintable(slip.join('\n')));
      QCOMPARE(lineStarting(slip, "Cash"), QStringLiteral("Cash -20 AED"));
      QCOMPARE(slip.filter(QRegularExpression(QStringLiteral("^Cash "))).size(), 1);
      QCOMPARE(lineStarting(slip, "Total Voided"), QStringLiteral("Total Voided 20 AED"));
    }
  }

  // The VAT report counts, for this month, the tax each sale that took payment collected (the
  // figure on its receipt), less the tax its refunds gave back; the sales spreadsheet has one
  // row per order with its stored total and whether it is finished.
  void theReportsAndExportsAgreeWithTheOrders() {
    qint64 vat = 0;
    QHash<QString, QJsonObject> orders;
    for (const QString& id : orderIds()) {
      const QJsonObject order = stored(id);
      orders.insert(QString::number(order["orderNumber"].toInteger()), order);
      const QString payment = order["paymentStatus"].toString();
      if (order["status"].toString() == QStringLiteral("voided") || payment == QStringLiteral("unpaid")) continue;
      vat += order["taxCollectedAmount"].toInteger();
      for (const QJsonValue& refund : order["refunds"].toArray()) {
        if (refund["status"].toString() == QStringLiteral("completed")) vat -= refund["taxAmount"].toInteger();
      }
    }
    // The Sales Overview counts the day's orders net of refunds, unpaid ones included and voided
    // ones left out, as its label says.
    qint64 daySales = 0;
    for (const QJsonObject& order : orders) {
      if (order["status"].toString() == QStringLiteral("voided")) continue;
      daySales += order["grandTotal"].toInteger() - order["refundedAmount"].toInteger();
    }
    {
      SalesReports reports;
      reports.resize(1366, 768);
      reports.show();
      QTRY_COMPARE_WITH_TIMEOUT(qRound64(reports.daySales()), daySales, 15000);
      if (const QString dir = qEnvironmentVariable("NORVALE_SHOT_DIR"); !dir.isEmpty()) {
        QVERIFY(settleScreen());
        QVERIFY(reports.grab().save(dir + QStringLiteral("/reports-after-the-day-1366x768.png")));
      }
    }
    {
      VatReportIndex vatScreen;
      vatScreen.resize(1366, 768);
      vatScreen.show();
      QTRY_VERIFY_WITH_TIMEOUT(vatScreen.figures().has_value(), 15000);
      QCOMPARE(qRound64(vatScreen.figures()->salesVAT), vat);
    }

    const QTemporaryDir folder;
    QString why;
    const auto rows =
        exportedSheet([] { return ExportLogic::exportSales(); }, folder.filePath(QStringLiteral("sales.xlsx")), &why);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QCOMPARE(int(rows.size()), orders.size() + 1);
    for (std::size_t i = 1; i < rows.size(); ++i) {
      const QString number = QString::fromStdString(rows[i].at(0));
      QVERIFY2(orders.contains(number), qPrintable(number));
      const QJsonObject& order = orders[number];
      QCOMPARE(qRound64(QString::fromStdString(rows[i].at(3)).toDouble() * 100), order["grandTotal"].toInteger());
      const bool finished = order["status"].toString() == QStringLiteral("completed");
      QCOMPARE(QString::fromStdString(rows[i].at(7)), finished ? QStringLiteral("Yes") : QStringLiteral("No"));
    }
  }

  // The drawer holds the opening cash and the cash of the day's payments that stand (voids
  // and cash refunds taken out, change never counted): the sheet expects exactly that, and
  // closing with it counted leaves no difference.
  void theShiftClosesWithNoDifference() {
    qint64 cash = 20000;
    for (const QString& id : orderIds()) {
      for (const QJsonValue& p : stored(id)["payments"].toArray()) {
        if (p["paymentMethod"].toString() != QStringLiteral("cash")) continue;
        const QString status = p["status"].toString();
        const qint64 amount = p["amount"].toInteger();
        if (status != QStringLiteral("completed")) continue;
        // Money taken in, and its reversals (a refund given back or a void) taken out.
        cash += p["kind"].toString() == QStringLiteral("payment") ? amount : -amount;
      }
    }
    Navigator::instance().closeAll();
    app_.openShiftSheet();
    // Nobody put cash in or took it out by hand: the change given and the voided payment are
    // neither.
    QCOMPARE(shownAmount("rowCashIn"), QStringLiteral("0"));
    QCOMPARE(shownAmount("rowCashOut"), QStringLiteral("0"));
    AppFixture::click("closeShiftButton");
    QTRY_VERIFY(AppFixture::topHas("closeShiftDialog"));
    auto* counted = AppFixture::inTop<QLineEdit>("countedCashField");
    QVERIFY(counted);
    QCOMPARE(counted->text(), toDisplayPrice(cash));
    const QString shiftId = MainDB::currentShiftId().value_or(QString());
    AppFixture::click("confirmCloseButton");
    QTRY_VERIFY_WITH_TIMEOUT(!MainDB::currentShiftId(), 15000);
    const QJsonObject shift = app_.server().get("/v1/shifts/" + shiftId, token_).data().toObject();
    QCOMPARE(shift["status"].toString(), QStringLiteral("closed"));
    QCOMPARE(shift["expectedCash"].toInteger(), cash);
    QCOMPARE(shift["difference"].toInteger(), 0);
  }
};

NORVALE_TEST(TstShopDaySales)
#include "tst_shop_day_sales.moc"
