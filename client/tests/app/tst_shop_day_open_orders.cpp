// The takeaway and delivery orders this till lists as open ("Delivery Orders", "Active Orders")
// follow what the server holds, through the client against the real server: an order edited
// until nothing is left to pay leaves the list, as does one paid or voided elsewhere or from
// its details here; "Mark as Done" collects only what the server says is still due, and never
// collects on an order the server holds as settled.

#include <QLabel>
#include <QUuid>

#include "app/shop_day_fixture.h"
#include "billing/cafeteria_layout.h"
#include "billing/delivery_dialog.h"
#include "core/cache/table_db.h"
#include "orders/active_orders_tab.h"
#include "orders/dialog_runs.h"
#include "shell/controls/snack.h"
#include "support/taps.h"

using namespace norvale;
using namespace norvale::test;

namespace {

QPushButton* buttonIn(QWidget* root, const QString& label) {
  if (!root) return nullptr;
  for (QPushButton* button : root->findChildren<QPushButton*>()) {
    if (button->text() == label) return button;
  }
  return nullptr;
}

QWidget* topContent() {
  Route* top = Navigator::instance().top();
  return top ? top->content() : nullptr;
}

}  // namespace

class TstShopDayOpenOrders : public QObject, ShopDayFixture {
  Q_OBJECT

  // Billing's "Delivery Orders", once it has read the server's open orders.
  ActiveOrdersTab* openDeliveryOrders() {
    Navigator::instance().closeAll();
    showDeliveryOrders();
    ActiveOrdersTab* list = topContent() ? topContent()->findChild<ActiveOrdersTab*>() : nullptr;
    if (!list || !QTest::qWaitFor([&] { return !list->isLoading(); }, 15000)) return nullptr;
    return list;
  }

  // Flat White and Shakshuka as a takeaway, 53.55, of which 50.00 is paid in cash at checkout.
  QString partPaidTakeaway() {
    openBilling();
    run(billing()->addProduct(product(QStringLiteral("Flat White"))));
    run(billing()->addProduct(product(QStringLiteral("Shakshuka"))));
    billing()->setOrderType(OrderType::takeaway);
    CheckoutWidget* checkout = openCheckout();
    if (!checkout || checkout->netTotal() != 5355.0) return {};
    checkout->setStatus(CheckoutWidget::Status::Partial);
    checkout->paidAmountField()->setText(QStringLiteral("50"));
    const QJsonObject order = completeWith(checkout, "checkoutSave");
    return order["paidAmount"].toInteger() == 5000 ? order["id"].toString() : QString();
  }

  int payThroughTheServer(const QString& id) {
    const QJsonObject order = stored(id);
    return app_.server()
        .post("/v1/orders/" + id + "/payments",
              QJsonObject{{"amount", order["grandTotal"].toInteger() - order["paidAmount"].toInteger()},
                          {"paymentMethod", "card"},
                          {"shiftId", MainDB::currentShiftId().value_or(QString())},
                          {"takenByUserId", DemoStaff::managerId}},
              token_)
        .status;
  }

  // Each till size, kept in NORVALE_SHOT_DIR when it is set.
  void screenshots(const QString& name) {
    if (qEnvironmentVariable("NORVALE_SHOT_DIR").isEmpty()) return;
    for (const QSize size : {QSize(1024, 768), QSize(1366, 768), QSize(1920, 1080)}) {
      app_.resize(size);
      shoot(name);
    }
    app_.resize(QSize(1366, 768));
  }

 private slots:
  void initTestCase() {
    openTheDay();
    // The checks for a message poll; a busy machine may let its 1.8 s pass between two looks.
    snackTimings().shown = std::chrono::minutes(1);
  }

  void cleanupTestCase() {
    snackTimings() = {};
    closeTheDay();
  }

  void cleanup() { Navigator::instance().closeAll(); }

  // A part-paid takeaway listed under "Delivery Orders", then brought back to billing: lowered
  // below what was paid (the rest handed back) or raised and paid off in the checkout, it is
  // settled on the server and no longer offered for collection.
  void anEditThatSettlesTheOrderTakesItOffTheList_data() {
    QTest::addColumn<bool>("lowered");
    QTest::newRow("a line taken off, money given back") << true;
    QTest::newRow("a line added, the rest paid") << false;
  }
  void anEditThatSettlesTheOrderTakesItOffTheList() {
    QFETCH(bool, lowered);
    const QString id = partPaidTakeaway();
    QVERIFY(!id.isEmpty());
    ActiveOrdersTab* list = openDeliveryOrders();
    QVERIFY(list);
    QTRY_VERIFY_WITH_TIMEOUT(list->cardOf(id), 15000);
    Navigator::instance().closeAll();

    editInBilling(id, 2);
    auto* drawer = dynamic_cast<CafeteriaCartDrawer*>(billing()->drawerView());
    QVERIFY(drawer);
    if (lowered) {
      for (const OrderItemModel& line : billing()->items()) {
        if (line.name == QStringLiteral("Shakshuka")) billing()->removeLine(line.id);
      }
      tapOnScreen(drawer->saveButton());
      QTRY_VERIFY_WITH_TIMEOUT(AppFixture::topHas("giveBackDialog"), 15000);
      // The amount to hand back carries the currency's mark, as every amount does.
      QCOMPARE(AppFixture::inTop<QLabel>("giveBackAmount")->text(), QStringLiteral("Give back ") + moneyText(3215));
      screenshots(QStringLiteral("give-back-takeaway"));
      AppFixture::click("giveBackDone");
      QTRY_VERIFY(!AppFixture::topHas("giveBackDialog"));
    } else {
      run(billing()->addProduct(product(QStringLiteral("Espresso"))));
      tapOnScreen(drawer->saveButton());
      CheckoutWidget* checkout = nullptr;
      QTRY_VERIFY_WITH_TIMEOUT((checkout = qobject_cast<CheckoutWidget*>(topContent())), 15000);
      QTest::mouseClick(checkout->findChild<QPushButton*>("checkoutSave"), Qt::LeftButton);
    }
    QTRY_COMPARE_WITH_TIMEOUT(stored(id)["paymentStatus"].toString(), QStringLiteral("paid"), 15000);

    list = openDeliveryOrders();
    QVERIFY(list);
    QVERIFY(!list->cardOf(id));
    const auto shadow = TableOrderDB::getOrder(id);
    QVERIFY(!shadow || shadow->status == TableOrderStatus::completed);
  }

  // The list was read while the order was open; then another till paid or voided it, or it was
  // voided from its details here. "Mark as Done" asks the server first and collects nothing; the
  // card goes, and the cashier is told why in words. A list opened afresh does not show it.
  void anOrderSettledElsewhereIsNotCollectedAgain_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("message");
    QTest::newRow("paid by another till") << "pay"
                                          << " is already paid. Nothing is left to collect.";
    QTest::newRow("voided by another till") << "void"
                                            << " was voided. Nothing is left to collect.";
    QTest::newRow("paid while the confirmation was open") << "pay on confirm"
                                                          << " is already paid. Nothing is left to collect.";
    QTest::newRow("voided from its details here") << "void here" << QString();
  }
  void anOrderSettledElsewhereIsNotCollectedAgain() {
    QFETCH(QString, how);
    QFETCH(QString, message);
    openBilling();
    const QJsonObject order = saveThroughTheServer(QStringLiteral("Espresso"), 1, QStringLiteral("pickup"));
    QVERIFY(!order.isEmpty());
    const QString id = order["id"].toString();
    ActiveOrdersTab* list = openDeliveryOrders();
    QVERIFY(list);
    QTRY_VERIFY_WITH_TIMEOUT(list->cardOf(id), 15000);
    const QPointer<ActiveOrdersTab> shown(list);

    if (how == QLatin1String("void here")) {
      DialogRun outcome;
      auto task = runVoidOrder(OrderModel::fromMap(stored(id)).value(), &outcome);
      auto* dialog = topDialog<VoidDialog>();
      QVERIFY(dialog);
      dialog->reasonField()->setText(QStringLiteral("Customer left"));
      QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
      QTRY_VERIFY_WITH_TIMEOUT(outcome.done, 15000);
      QVERIFY(outcome.result);
      // The list beneath lets the card go at once, without reading the server again.
      QVERIFY(shown);
      QTRY_VERIFY(!shown->cardOf(id));
      QVERIFY(!TableOrderDB::getOrder(id));
    } else {
      if (how == QLatin1String("pay")) QCOMPARE(payThroughTheServer(id), 200);
      if (how == QLatin1String("void")) QCOMPARE(voidThroughTheServer(id, QStringLiteral("Customer left")), 200);
      snack(QStringLiteral("marking"));  // no message of an earlier row stays up
      tapOnScreen(shown->cardOf(id)->findChild<QPushButton*>("finishButton"));
      if (how == QLatin1String("pay on confirm")) {
        QTRY_VERIFY_WITH_TIMEOUT(topContent() && topContent()->findChild<QPushButton*>("methodCash"), 5000);
        QTest::mouseClick(topContent()->findChild<QPushButton*>("methodCash"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(buttonIn(topContent(), "Confirm")->isEnabled(), 15000);
        QCOMPARE(payThroughTheServer(id), 200);
        QTest::mouseClick(buttonIn(topContent(), "Confirm"), Qt::LeftButton);
      }
      const QString label = OrderModel::fromMap(order).value().orderLabel();
      QTRY_COMPARE_WITH_TIMEOUT(currentSnackText(), QStringLiteral("Order #") + label + message, 15000);
      QVERIFY(!Navigator::instance().top() || !topContent()->findChild<QLabel*>("deliveryProblem"));
      QVERIFY(shown);
      QVERIFY(!shown->cardOf(id));
      // This till took no money: the one payment, if any, is the other till's card.
      for (const QJsonValue& payment : stored(id)["payments"].toArray()) {
        QCOMPARE(payment["paymentMethod"].toString(), QStringLiteral("card"));
      }
    }
    list = openDeliveryOrders();
    QVERIFY(list);
    QVERIFY(!list->cardOf(id));
  }

  // The part-paid takeaway finished from the list: the confirmation asks for what is still due,
  // 3.55, and the server then holds the order paid with the two payments, nothing over.
  void markAsDoneCollectsWhatIsStillDue() {
    const QString id = partPaidTakeaway();
    QVERIFY(!id.isEmpty());
    ActiveOrdersTab* list = openDeliveryOrders();
    QVERIFY(list);
    QTRY_VERIFY_WITH_TIMEOUT(list->cardOf(id), 15000);
    tapOnScreen(list->cardOf(id)->findChild<QPushButton*>("finishButton"));
    QTRY_VERIFY_WITH_TIMEOUT(topContent() && topContent()->findChild<QPushButton*>("methodCash"), 5000);
    QTest::mouseClick(topContent()->findChild<QPushButton*>("methodCash"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(buttonIn(topContent(), "Confirm")->isEnabled(), 15000);
    QCOMPARE(topContent()->findChild<Currency*>("amountToCollect")->amountText(), toDisplayPrice(355.0));
    screenshots(QStringLiteral("confirm-done-part-paid"));
    QTest::mouseClick(buttonIn(topContent(), "Confirm"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(stored(id)["paymentStatus"].toString(), QStringLiteral("paid"), 15000);
    const QJsonObject paid = stored(id);
    QCOMPARE(paid["paidAmount"].toInteger(), 5355);
    const QJsonArray payments = paid["payments"].toArray();
    QCOMPARE(payments.size(), 2);
    QCOMPARE(payments[1]["amount"].toInteger(), 355);
    QTRY_VERIFY(!list->cardOf(id));
  }
};

NORVALE_TEST(TstShopDayOpenOrders)
#include "tst_shop_day_open_orders.moc"
