// Paid orders of a shop's day brought back to billing and changed, through the client against
// the real server: a part payment paid off by card, a paid order lowered (the money given back
// is told and printed) and a paid order raised (the rest asked for in the checkout), each on the
// one order, with its receipt's payments block as the stored payments say.

#include <QLabel>

#include "app/shop_day_fixture.h"
#include "billing/cafeteria_layout.h"

using namespace norvale;
using namespace norvale::test;

class TstShopDayEdits : public QObject, ShopDayFixture {
  Q_OBJECT

  // The window at the three till sizes, kept in NORVALE_SHOT_DIR when it is set.
  void screenshots(const QString& name) {
    const QString dir = qEnvironmentVariable("NORVALE_SHOT_DIR");
    if (dir.isEmpty()) return;
    for (const QSize size : {QSize(1024, 768), QSize(1366, 768), QSize(1920, 1080)}) {
      app_.resize(size);
      QVERIFY(settleScreen());
      Navigator::instance().window()->grab().save(
          QStringLiteral("%1/%2-%3x%4.png").arg(dir, name).arg(size.width()).arg(size.height()));
    }
    app_.resize(QSize(1366, 768));
  }

 private slots:
  void initTestCase() { openTheDay(); }

  void cleanupTestCase() { closeTheDay(); }

  // A takeaway of 48.30 paid 30.00 in cash, then brought back from the orders and paid off by
  // card: the second receipt lists both payments, the cash one with what was handed over and
  // the change, the total paid and no balance, and names both methods.
  void aPartPaymentPaidOffByCard() {
    DB::configs().put("show_pay_method", "true");
    openBilling();
    run(billing()->addProduct(product(QStringLiteral("Shakshuka"))));
    run(billing()->addProduct(product(QStringLiteral("Espresso"))));
    billing()->setOrderType(OrderType::takeaway);
    CheckoutWidget* checkout = openCheckout();
    QVERIFY(checkout);
    QCOMPARE(checkout->netTotal(), 4830.0);  // (34.00 + 12.00) + 5 %
    checkout->setStatus(CheckoutWidget::Status::Partial);
    checkout->paidAmountField()->setText(QStringLiteral("30"));
    int jobs = printer_.closedJobs();
    const QJsonObject order = completeWith(checkout, "markCompletePrint");
    QVERIFY(!order.isEmpty());
    QCOMPARE(order["paidAmount"].toInteger(), 3000);
    QStringList receipt = lastReceipt(jobs + 1);
    QCOMPARE(paymentLines(receipt), (QStringList{"Cash 30 AED", "Tendered 30 AED", "Change 0 AED", "Total Paid 30 AED",
                                                 "Balance Due 18.3 AED"}));
    QCOMPARE(lineStarting(receipt, "Payment Method"), QStringLiteral("Payment Method: Cash"));

    const QString id = order["id"].toString();
    editInBilling(id, 2);
    checkout = openCheckout();
    QVERIFY(checkout);
    QCOMPARE(checkout->balanceDue(), 1830.0);
    QCOMPARE(checkout->amountReceivedField()->text(), QStringLiteral("18.3"));
    checkout->setPaymentMethod(PaymentMethod::card);
    jobs = printer_.closedJobs();
    QTest::mouseClick(checkout->findChild<QPushButton*>("markCompletePrint"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(stored(id)["paymentStatus"].toString() == QStringLiteral("paid"), 15000);
    const QJsonObject paid = stored(id);
    QCOMPARE(paid["paidAmount"].toInteger(), 4830);
    QCOMPARE(paid["payments"].toArray().size(), 2);
    QCOMPARE(paid["payments"][1]["paymentMethod"].toString(), QStringLiteral("card"));
    QCOMPARE(paid["payments"][1]["amount"].toInteger(), 1830);
    receipt = lastReceipt(jobs + 1);
    QCOMPARE(paymentLines(receipt), (QStringList{"Cash 30 AED", "Tendered 30 AED", "Change 0 AED", "Card 18.3 AED",
                                                 "Total Paid 48.3 AED", "Balance Due 0 AED"}));
    QCOMPARE(lineStarting(receipt, "Payment Method"), QStringLiteral("Payment Method: Cash + Card"));
    receiptAgrees(receipt, paid);
    DB::configs().remove("show_pay_method");
  }

  // 50.00 in cash on 53.55, then the shakshuka taken off and the order updated: the server gives
  // 32.15 back, and the cashier is told so before the screen closes; the drawer opens and the
  // changed order's receipt prints with the cash handed over and the change.
  void aLoweredPaidOrder() {
    openBilling();
    run(billing()->addProduct(product(QStringLiteral("Flat White"))));
    run(billing()->addProduct(product(QStringLiteral("Shakshuka"))));
    CheckoutWidget* checkout = openCheckout();
    QVERIFY(checkout);
    QCOMPARE(checkout->netTotal(), 5355.0);
    checkout->setStatus(CheckoutWidget::Status::Partial);
    checkout->paidAmountField()->setText(QStringLiteral("50"));
    const QJsonObject order = completeWith(checkout, "checkoutSave");
    QVERIFY(!order.isEmpty());
    QCOMPARE(order["paidAmount"].toInteger(), 5000);
    const QString id = order["id"].toString();

    editInBilling(id, 2);
    for (const OrderItemModel& line : billing()->items()) {
      if (line.name == QStringLiteral("Shakshuka")) billing()->removeLine(line.id);
    }
    QCOMPARE(billing()->items().size(), 1);
    auto* drawer = dynamic_cast<CafeteriaCartDrawer*>(billing()->drawerView());
    QVERIFY(drawer);
    QCOMPARE(drawer->saveButton()->text(), QStringLiteral("Update Order"));
    const int jobs = printer_.closedJobs();
    QTest::mouseClick(drawer->saveButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(AppFixture::topHas("giveBackDialog"), 15000);
    QCOMPARE(AppFixture::inTop<QLabel>("giveBackAmount")->text(), QStringLiteral("Give back ") + moneyText(3215));

    const QJsonObject lowered = stored(id);
    QCOMPARE(lowered["grandTotal"].toInteger(), 1785);
    QCOMPARE(lowered["paidAmount"].toInteger(), 1785);
    QCOMPARE(lowered["payments"][0]["changeAmount"].toInteger(), 3215);
    QVERIFY(printer_.waitForClosedJobs(jobs + 1, 15000));
    const QByteArray job = printer_.jobs().at(jobs);
    QVERIFY2(job.contains(QByteArray::fromHex("1b70303330")), "the drawer was not opened for the change");
    const QStringList receipt = lastReceipt(jobs + 1);
    QCOMPARE(paymentLines(receipt), (QStringList{"Cash 17.85 AED", "Tendered 50 AED", "Change 32.15 AED",
                                                 "Total Paid 17.85 AED", "Balance Due 0 AED"}));
    receiptAgrees(receipt, lowered);
    screenshots(QStringLiteral("give-back"));
    AppFixture::click("giveBackDone");
    QTRY_VERIFY(!AppFixture::topHas("giveBackDialog"));
  }

  // 10.00 paid in cash on a 12.60 espresso, then a flat white added: "Update Order" asks for the
  // rest of the raised total in the checkout (nothing is stored before), and paying it there
  // settles the one order.
  void aRaisedPaidOrder() {
    openBilling();
    run(billing()->addProduct(product(QStringLiteral("Espresso"))));
    CheckoutWidget* checkout = openCheckout();
    QVERIFY(checkout);
    checkout->setStatus(CheckoutWidget::Status::Partial);
    checkout->paidAmountField()->setText(QStringLiteral("10"));
    const QPointer<CheckoutWidget> first(checkout);
    const QJsonObject order = completeWith(checkout, "checkoutSave");
    QVERIFY2(!order.isEmpty(), qPrintable(refusal(first)));
    QCOMPARE(order["paidAmount"].toInteger(), 1000);
    const QString id = order["id"].toString();

    editInBilling(id, 1);
    run(billing()->addProduct(product(QStringLiteral("Flat White"))));
    QCOMPARE(billing()->items().size(), 2);
    auto* drawer = dynamic_cast<CafeteriaCartDrawer*>(billing()->drawerView());
    QVERIFY(drawer);
    QTest::mouseClick(drawer->saveButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT((checkout = qobject_cast<CheckoutWidget*>(Navigator::instance().top()->content())), 5000);
    QCOMPARE(checkout->netTotal(), 3045.0);
    QCOMPARE(checkout->alreadyPaid(), 1000.0);
    QCOMPARE(checkout->balanceDue(), 2045.0);
    QCOMPARE(checkout->findChild<QLabel*>("totalValue")->text(), moneyText(2045));
    QCOMPARE(checkout->amountReceivedField()->text(), QStringLiteral("20.45"));
    QCOMPARE(stored(id)["grandTotal"].toInteger(), 1260);  // nothing stored yet
    screenshots(QStringLiteral("raised-order-checkout"));
    const QStringList before = orderIds();
    const QPointer<CheckoutWidget> second(checkout);
    QTest::mouseClick(checkout->findChild<QPushButton*>("checkoutSave"), Qt::LeftButton);
    QTRY_VERIFY2_WITH_TIMEOUT(stored(id)["grandTotal"].toInteger() == 3045, qPrintable(refusal(second)), 15000);
    const QJsonObject raised = stored(id);
    QCOMPARE(raised["paymentStatus"].toString(), QStringLiteral("paid"));
    QCOMPARE(raised["paidAmount"].toInteger(), 3045);
    QCOMPARE(raised["payments"].toArray().size(), 2);
    QCOMPARE(raised["payments"][1]["amount"].toInteger(), 2045);
    QCOMPARE(orderIds().size(), before.size());
  }
};

NORVALE_TEST(TstShopDayEdits)
#include "tst_shop_day_edits.moc"
