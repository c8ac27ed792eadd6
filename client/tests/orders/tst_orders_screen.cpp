// The orders screen against the real server: the five lists, the cards' chips and Edit, the
// details of an order with two payments and a refund, and voids made from the details with
// their effect on the order, the list and the shift's figures.

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QToolButton>
#include <QJsonDocument>
#include <QScrollBar>

#include "support/printouts.h"
#include "core/money/business_terms.h"
#include "orders/correction_dialogs.h"
#include "orders/order_chips.h"
#include "orders/order_details_dialog.h"
#include "orders/orders_fixture.h"
#include "orders/dialog_runs.h"
#include "orders/orders_index.h"
#include "orders/orders_screens.h"
#include "shell/controls/buttons.h"
#include "orders/screen_host.h"
#include "shell/controls/snack.h"
#include "shell/navigator.h"
#include "shell/shell_screens.h"
#include "shell/shift/shift_service.h"
#include "core/storage/box.h"
#include "support/fake_http_server.h"
#include "support/fake_tcp_printer.h"
#include "shell/controls/currency.h"
#include "core/timing.h"
#include "core/money/money.h"
#include "support/scoped_env.h"
#include "support/test_main.h"
#include "support/waits.h"

using namespace norvale;
using namespace norvale::test;

namespace {


QStringList chipTexts(QWidget* widget) {
  QStringList out;
  for (const OrderChip* chip : widget->findChildren<OrderChip*>()) out << chip->shownText();
  return out;
}

OrderCard* cardOf(OrdersListView* list, const QString& orderId) {
  for (OrderCard* card : list->grid()->cards()) {
    if (card->order().id == orderId) return card;
  }
  return nullptr;
}

}  // namespace

class TstOrdersScreen : public QObject {
  Q_OBJECT

  OrdersFixture f_;
  QJsonObject openTable_, delivery_, paidTakeaway_, partlyPaid_;

  OrdersListView* show(OrdersIndex& index, OrdersTab tab) {
    index.selectTab(tab);
    OrdersListView* list = index.currentList();
    if (!QTest::qWaitFor([&] { return !list->isLoading(); }, 10000)) return nullptr;
    return list;
  }

  OrderModel readBack(const QString& id) { return OrderModel::fromMap(f_.readOrder(id)).value(); }

 private slots:
  void initTestCase() {
    QVERIFY(f_.setUp());
    const QJsonObject table = f_.server.createTable("7");
    openTable_ = f_.createOrder(QJsonArray{f_.flatWhites(2)}, {}, "in_shop", {{"tableId", table["id"]}});
    delivery_ = f_.createOrder(QJsonArray{f_.croissants(1)}, {}, "delivery");
    paidTakeaway_ = f_.createOrder(QJsonArray{f_.croissants(2)}, QJsonArray{f_.payment(1680)}, "pickup");
    partlyPaid_ = f_.createOrder(QJsonArray{f_.flatWhites(1)}, QJsonArray{f_.payment(500)}, "pickup");
    QVERIFY(!openTable_.isEmpty() && !delivery_.isEmpty() && !paidTakeaway_.isEmpty() && !partlyPaid_.isEmpty());
  }

  void init() {
    f_.server.useForClient();
    f_.holdShift();
    MainDB::setCurrentUserId(DemoStaff::ownerId);
    Navigator::instance().window()->resize(1280, 800);
    Navigator::instance().window()->show();
    // A message stays until the next one replaces it: the checks for it poll, and a busy machine
    // may let more than the usual 1.8 s pass between two looks.
    snackTimings().shown = std::chrono::minutes(1);
  }
  void cleanup() {
    Navigator::instance().closeAll();
    snackTimings() = {};
  }

  void listsShowTheServersOrders_data() {
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("hidden");
    QTest::addColumn<bool>("editable");
    const QString table = openTable_["id"].toString();
    const QString delivery = delivery_["id"].toString();
    const QString takeaway = paidTakeaway_["id"].toString();
    QTest::newRow("active") << int(OrdersTab::active) << "Active Orders" << QStringList{table, delivery}
                            << QStringList{takeaway} << true;
    QTest::newRow("table") << int(OrdersTab::table) << BusinessTerms::tableFor() + " Orders" << QStringList{table}
                           << QStringList{delivery, takeaway} << true;
    QTest::newRow("delivery") << int(OrdersTab::delivery) << "Delivery Orders" << QStringList{delivery}
                              << QStringList{table, takeaway} << true;
    QTest::newRow("takeaway") << int(OrdersTab::takeaway) << BusinessTerms::pickupFor() + " Orders"
                              << QStringList{takeaway} << QStringList{table, delivery} << true;
    QTest::newRow("paid") << int(OrdersTab::sales) << "Paid Orders" << QStringList{takeaway}
                          << QStringList{table, delivery} << false;
  }

  void listsShowTheServersOrders() {
    QFETCH(int, tab);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, hidden);
    QFETCH(bool, editable);
    OrdersIndex& index = *host(new OrdersIndex([](const OrderModel&) {}));
    OrdersListView* list = show(index, OrdersTab(tab));
    QVERIFY(list);
    QTEST(index.sidebarItem(OrdersTab(tab))->text(), "title");
    QVERIFY(index.sidebarItem(OrdersTab(tab))->isSelected());
    for (const QString& id : shown) {
      OrderCard* card = cardOf(list, id);
      QVERIFY2(card, qPrintable(id));
      // "Completed" counts as not finalized: only the paid list never edits.
      QCOMPARE(card->editButton() != nullptr, editable);
    }
    for (const QString& id : hidden) QVERIFY(!cardOf(list, id));
    QCOMPARE(list->countText(),
             QString::number(list->orders().size()) + (list->orders().size() == 1 ? " order" : " orders"));
    for (int i = 1; i < list->orders().size(); ++i)
      QVERIFY(list->orders()[i - 1].createdAt >= list->orders()[i].createdAt);
  }

  void cardsTellTypeStatusPaymentAndTable() {
    OrdersIndex& index = *host(new OrdersIndex([](const OrderModel&) {}));
    OrdersListView* list = show(index, OrdersTab::active);
    OrderCard* table = cardOf(list, openTable_["id"].toString());
    QVERIFY(table);
    shoot("orders-active");
    const QStringList chips = chipTexts(table);
    QVERIFY2(chips.contains("OPEN") && chips.contains("UNPAID") && chips.contains("7"), qPrintable(chips.join(',')));
    // Stored keys are shown as words.
    OrderCard* part = cardOf(list, partlyPaid_["id"].toString());
    QVERIFY(part);
    QVERIFY2(chipTexts(part).contains("PARTIALLY PAID"), qPrintable(chipTexts(part).join(',')));
    QCOMPARE(orderContextLabel(table->order()), QStringLiteral("Table 7"));

    OrderCard* delivery = cardOf(list, delivery_["id"].toString());
    QCOMPARE(orderContextLabel(delivery->order()), QStringLiteral("Delivery order"));
    QStringList metas;
    for (const OrderMeta* meta : delivery->findChildren<OrderMeta*>()) metas << meta->text();
    QVERIFY(metas.contains("Unassigned driver"));
    QVERIFY(metas.contains("Walk-in customer"));
  }

  // At every width the screen gets on a till (in the shell, beside its side menu: from a
  // 1024 wide window up to 1920) each card is tall enough for all its chips, a second row of
  // them included, above its buttons.
  void cardsShowEveryChipAtTillWidths() {
    // In the client's own fonts and style, which decide where the chips wrap.
    registerFonts();
    applyTheme(*qApp);
    const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    // A table's order paid in part: four chips, the longest labels there are.
    const QJsonObject terrace = f_.server.createTable("Terrace 12");
    const QJsonObject busy = f_.createOrder(QJsonArray{f_.flatWhites(1)}, QJsonArray{f_.payment(500)}, "in_shop",
                                            {{"tableId", terrace["id"]}});
    QVERIFY(!busy.isEmpty());
    OrdersIndex& index = *host(new OrdersIndex([](const OrderModel&) {}));
    OrdersListView* list = show(index, OrdersTab::active);
    QVERIFY(list && cardOf(list, busy["id"].toString()));
    for (int width = 1024 - 136; width <= 1920 - 136; width += 16) {
      QVERIFY(resizeWindow(Navigator::instance().window(), QSize(width, 700)));
      for (OrderCard* card : list->grid()->cards()) {
        const int buttonsTop = card->viewButton()->geometry().top();
        for (OrderChip* chip : card->findChildren<OrderChip*>()) {
          const QRect shown(chip->mapTo(card, QPoint(0, 0)), chip->size());
          QVERIFY2(card->rect().contains(shown) && shown.bottom() < buttonsTop,
                   qPrintable(QStringLiteral("%1 wide: %2 on #%3 at y %4..%5, card %6 high, buttons at %7")
                                  .arg(width)
                                  .arg(chip->shownText(), card->order().orderLabel())
                                  .arg(shown.top()).arg(shown.bottom()).arg(card->height()).arg(buttonsTop)));
        }
      }
    }
  }

  void editHandsTheOrderToTheShell() {
    registerOrdersScreens();
    std::optional<OrderModel> handed;
    ShellScreenContext context;
    context.openOrderInBilling = [&](const OrderModel& order) { handed = order; };
    QWidget* screen = host(ShellScreens::create(shell_screen_keys::kOrders, "Orders", context));
    auto* index = qobject_cast<OrdersIndex*>(screen);
    QVERIFY(index);
    QTRY_VERIFY_WITH_TIMEOUT(!index->currentList()->isLoading(), 20000);
    OrderCard* card = cardOf(index->currentList(), openTable_["id"].toString());
    QVERIFY(card && card->editButton());
    QTest::mouseClick(card->editButton(), Qt::LeftButton);
    QVERIFY(handed);
    QCOMPARE(handed->id, openTable_["id"].toString());
  }

  void gridColumnsFollowTheWidth() {
    QCOMPARE(ordersGridColumns(1800), 5);
    QCOMPARE(ordersGridColumns(1801), 6);
    QCOMPARE(ordersGridColumns(480), 1);
    QCOMPARE(ordersGridColumns(481), 2);
    QCOMPARE(orderCountText(1), QStringLiteral("1 order"));
    QCOMPARE(orderCountText(0), QStringLiteral("0 orders"));
  }

  // Two payments, one refund: the details list both, the refund, and offer "Void Payment" only
  // on what is left to void.
  void detailsOfAnOrderWithTwoPaymentsAndARefund() {
    const QJsonObject created =
        f_.createOrder(QJsonArray{f_.flatWhites(2)}, QJsonArray{f_.payment(1000), f_.payment(2150, "card")});
    const QString id = created["id"].toString();
    const ServerReply refund = f_.server.post(
        "/v1/orders/" + id + "/refunds",
        {{"mode", "item_return"},
         {"shiftId", f_.shiftId},
         {"createdByUserId", DemoStaff::ownerId},
         {"reason", "Spilled"},
         {"idempotencyKey", "01JYYYYYYYYYYYYYYYYYYYYYYY"},
         {"items", QJsonArray{QJsonObject{{"orderItemId", created["items"][0]["id"]}, {"quantity", 1}}}}},
        f_.server.ownerToken());
    QCOMPARE(refund.status, 200);
    const OrderModel order = readBack(id);

    DialogRun outcome;
    auto task = runDetails(order, &outcome);
    auto* details = topDialog<OrderDetailsDialog>();
    QVERIFY(details);
    QTRY_VERIFY_WITH_TIMEOUT(!details->isLoading(), 20000);
    QStringList labels;
    for (const QLabel* label : details->findChildren<QLabel*>()) labels << label->text();
    QVERIFY(labels.contains("Refund History"));
    QVERIFY(labels.contains("Returned items"));
    QVERIFY(labels.contains("Refunded qty: 1"));
    QVERIFY(labels.contains("Payment History"));
    QVERIFY(labels.contains("Order Items (1)"));
    QVERIFY2(chipTexts(details).contains("PARTIALLY REFUNDED"), qPrintable(chipTexts(details).join(",")));
    // The overview's "Type" names the order type, not the customer.
    const int typeAt = static_cast<int>(labels.indexOf("Type"));
    QVERIFY(typeAt >= 0);
    QCOMPARE(labels.value(typeAt + 1), deliveryTypeToString(DeliveryType::inShop));
    shoot("order-details");

    // A payment the refund was drawn from can no longer be voided; an untouched one can;
    // refund rows never can.
    const auto& payments = details->order().payments;
    int untouched = 0;
    for (const auto& payment : payments) {
      const bool reversed = std::any_of(payments.begin(), payments.end(), [&](const OrderPaymentInfo& row) {
        return row.reversedPaymentId == payment.id;
      });
      if (payment.kind == "payment" && !reversed) ++untouched;
      QCOMPARE(details->voidPaymentButton(payment.id) != nullptr, payment.kind == "payment" && !reversed);
    }
    QCOMPARE(payments.size(), untouched == 1 ? 3 : 4);
    QVERIFY(details->voidOrderButton() && !details->voidOrderButton()->isEnabled());
    QVERIFY(details->refundButton() && details->refundButton()->isEnabled());

    QTest::mouseClick(details->closeButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(outcome.done, 20000);
    QVERIFY(!outcome.result);
  }

  // Escape closes the details as it closes every dialog, also after the details read the order
  // again and rebuilt themselves under the keyboard's focus.
  void escapeClosesTheDetails() {
    DialogRun outcome;
    auto task = runDetails(readBack(paidTakeaway_["id"].toString()), &outcome);
    auto* details = topDialog<OrderDetailsDialog>();
    QVERIFY(details);
    QTRY_VERIFY_WITH_TIMEOUT(!details->isLoading(), 20000);
    QTest::keyClick(Navigator::instance().window()->windowHandle(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(outcome.done, 5000);
    QVERIFY(!Navigator::instance().top());
  }

  // "Print again" sends the order's receipt to the default printer and says so in the details;
  // without a printer the details say what to do.
  void printAgainFromTheDetails() {
    const QJsonObject created = f_.createOrder(QJsonArray{f_.croissants(2)}, QJsonArray{f_.payment(1680, "card")});
    DialogRun outcome;
    auto task = runDetails(readBack(created["id"].toString()), &outcome);
    auto* details = topDialog<OrderDetailsDialog>();
    QTRY_VERIFY_WITH_TIMEOUT(!details->isLoading(), 20000);

    DB::main().put("defaultPrinter", QJsonValue());
    QTest::mouseClick(details->printAgainButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!details->message().isEmpty(), 20000);
    QVERIFY(details->messageIsError());
    QCOMPARE(details->message(), QStringLiteral("No receipt printer is set up. Add one in Settings, then print again."));

    FakeTcpPrinter printer;
    DB::main().put("defaultPrinter",
                   QJsonObject{{"name", "Counter"}, {"connectionType", "NETWORK"}, {"address", printer.address()}});
    QTest::mouseClick(details->printAgainButton(), Qt::LeftButton);
    QVERIFY(printer.waitForClosedJobs(1, 20000));
    QTRY_COMPARE_WITH_TIMEOUT(details->message(), QStringLiteral("Receipt printed."), 20000);
    const QByteArray job = printer.jobs().first();
    QVERIFY(job.contains("Croissant"));
    QVERIFY(job.contains(readBack(created["id"].toString()).orderLabel().toLatin1()));
    test::keepPrintout(QStringLiteral("print-again"), job);
    DB::main().put("defaultPrinter", QJsonValue());
    Navigator::instance().closeAll();
    QTRY_VERIFY_WITH_TIMEOUT(outcome.done, 20000);
    QVERIFY(!outcome.result);  // printing changes nothing of the order
  }

  void withoutAShiftNothingCanBeCorrected() {
    f_.dropShift();
    const QJsonObject created = f_.createOrder(QJsonArray{f_.flatWhites(1)}, QJsonArray{f_.payment(1575)});
    DialogRun outcome;
    auto task = runDetails(readBack(created["id"].toString()), &outcome);
    auto* details = topDialog<OrderDetailsDialog>();
    QTRY_VERIFY_WITH_TIMEOUT(!details->isLoading(), 20000);
    QVERIFY(details->notices().contains("Open a shift before processing refunds or voids."));
    QVERIFY(!details->refundButton()->isEnabled());
    QVERIFY(!details->voidOrderButton()->isEnabled());
    QVERIFY(!details->voidPaymentButton(details->order().payments.first().id));
    Navigator::instance().closeTop();
    QTRY_VERIFY_WITH_TIMEOUT(outcome.done, 20000);
  }

  // Voiding one payment, then the whole order, from the details: the order, the dialog's result
  // and the shift's figures follow.
  void voidsFromTheDetailsReachTheServer() {
    const QJsonObject created =
        f_.createOrder(QJsonArray{f_.flatWhites(2)}, QJsonArray{f_.payment(1150), f_.payment(2000, "card")});
    const QString id = created["id"].toString();
    const QJsonObject shiftBefore = f_.readShift();
    DialogRun outcome;
    auto task = runDetails(readBack(id), &outcome);
    auto* details = topDialog<OrderDetailsDialog>();
    QTRY_VERIFY_WITH_TIMEOUT(!details->isLoading(), 20000);

    QString cashPayment;
    for (const auto& payment : details->order().payments) {
      if (payment.paymentMethod == PaymentMethod::cash) cashPayment = payment.id;
    }
    QPushButton* voidPayment = details->voidPaymentButton(cashPayment);
    QVERIFY(voidPayment);
    QTest::mouseClick(voidPayment, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(topDialog<VoidDialog>(), 20000);
    auto* paymentDialog = topDialog<VoidDialog>();
    // The reason starts empty: what the cashier types is the whole reason.
    QCOMPARE(paymentDialog->reasonField()->text(), QString());
    paymentDialog->reasonField()->setFocus();
    QTest::keyClicks(paymentDialog->reasonField(), "Swiped twice");
    QCOMPARE(paymentDialog->reasonField()->text(), QStringLiteral("Swiped twice"));
    shoot("void-payment");
    QTest::mouseClick(paymentDialog->submitButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!topDialog<VoidDialog>(), 20000);
    // The message stays in the details' own bar, also after the order is read again.
    QTRY_COMPARE_WITH_TIMEOUT(details->message(), QStringLiteral("Payment voided."), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!details->isRefreshing(), 20000);
    QCOMPARE(details->message(), QStringLiteral("Payment voided."));
    QVERIFY(!details->messageIsError());
    QVERIFY(details->isChanged());
    QVERIFY(!details->voidPaymentButton(cashPayment));
    QCOMPARE(details->order().paidAmount, 2000.0);
    // The voided cash leaves the drawer's expected cash; the device's current shift is read again
    // and shows the server's figures.
    const QJsonObject shiftAfterPayment = f_.readShift();
    QCOMPARE(shiftAfterPayment["totalSales"].toInteger(), shiftBefore["totalSales"].toInteger() - 1150);
    QCOMPARE(shiftAfterPayment["expectedCash"].toInteger(), shiftBefore["expectedCash"].toInteger() - 1150);
    QCOMPARE(ShiftService::currentShift().value().expectedCash, shiftAfterPayment["expectedCash"].toDouble());
    QCOMPARE(MainDB::currentShiftData().value()["expectedCash"].toDouble(),
             shiftAfterPayment["expectedCash"].toDouble());

    // The whole order.
    QTRY_VERIFY_WITH_TIMEOUT(details->voidOrderButton()->isEnabled(), 20000);
    QTest::mouseClick(details->voidOrderButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(topDialog<VoidDialog>(), 20000);
    auto* orderDialog = topDialog<VoidDialog>();
    orderDialog->reasonField()->setText("Customer left");
    QTest::mouseClick(orderDialog->submitButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!topDialog<VoidDialog>(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(details->message(), QStringLiteral("Order voided."), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!details->isRefreshing(), 20000);
    QCOMPARE(details->order().status, QStringLiteral("voided"));
    shoot("voided-order");
    // Voided once: no second "voided" chip for the payment state, no "refunded" for the void's
    // own reversal, and the rows that gave the card money back are labelled as the void.
    const QStringList chips = chipTexts(details);
    QCOMPARE(chips.count("VOIDED"), 1);
    QVERIFY2(!chips.contains("REFUNDED"), qPrintable(chips.join(',')));
    QStringList headings;
    for (const auto& payment : details->order().payments) {
      if (payment.kind != QLatin1String("payment")) headings << paymentRowHeading(details->order(), payment);
    }
    QVERIFY(!headings.isEmpty());
    QCOMPARE(headings.count("Void"), headings.size());
    QTest::mouseClick(details->dismissMessageButton(), Qt::LeftButton);
    QCOMPARE(details->message(), QString());
    QVERIFY(!details->voidOrderButton()->isEnabled());
    QVERIFY(!details->refundButton()->isEnabled());
    const QJsonObject stored = f_.readOrder(id);
    QCOMPARE(stored["status"].toString(), QStringLiteral("voided"));
    // The card payment left the sales but never was in the drawer.
    const QJsonObject shiftAfterOrder = f_.readShift();
    QCOMPARE(shiftAfterOrder["totalSales"].toInteger(), shiftBefore["totalSales"].toInteger() - 3150);
    QCOMPARE(shiftAfterOrder["expectedCash"].toInteger(), shiftAfterPayment["expectedCash"].toInteger());

    // Closed by Escape, the details still report the change.
    Navigator::instance().closeTop();
    QTRY_VERIFY_WITH_TIMEOUT(outcome.done, 20000);
    QVERIFY(outcome.result);
    QCOMPARE(outcome.result->status, QStringLiteral("voided"));
  }

  // The list shows the state after a void or a refund however the details were closed: with
  // their close button once all was done, the moment the correction's dialog closed (before its
  // answer has reached the details), or dismissed together with the correction's dialog while its
  // request was still on its way. Closing them without a change reads nothing again.
  void listShowsTheChangeHoweverTheDetailsClose_data() {
    QTest::addColumn<QString>("correction");  // "void", "refund" or "none"
    QTest::addColumn<QString>("closing");     // "settled", "atOnce" or "inFlight"
    QTest::newRow("void, closed when all is done") << "void"
                                                   << "settled";
    QTest::newRow("void, closed as its dialog closes") << "void"
                                                       << "atOnce";
    QTest::newRow("void, both dismissed in flight") << "void"
                                                    << "inFlight";
    QTest::newRow("refund, closed as its dialog closes") << "refund"
                                                         << "atOnce";
    QTest::newRow("refund, both dismissed in flight") << "refund"
                                                      << "inFlight";
    QTest::newRow("nothing changed") << "none"
                                     << "settled";
  }

  void listShowsTheChangeHoweverTheDetailsClose() {
    QFETCH(QString, correction);
    QFETCH(QString, closing);
    const QJsonObject created = f_.createOrder(QJsonArray{f_.croissants(1)}, QJsonArray{f_.payment(840)}, "pickup");
    const QString id = created["id"].toString();
    OrdersIndex& index = *host(new OrdersIndex([](const OrderModel&) {}));
    OrdersListView* list = show(index, OrdersTab::sales);
    QVERIFY(list);
    OrderCard* card = cardOf(list, id);
    QVERIFY(card);
    const int loadsBefore = list->refreshCounter();
    QTest::mouseClick(card->viewButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(topDialog<OrderDetailsDialog>(), 20000);
    QPointer<OrderDetailsDialog> details = topDialog<OrderDetailsDialog>();
    QTRY_VERIFY_WITH_TIMEOUT(!details->isLoading(), 20000);

    if (correction == "none") {
      QTest::mouseClick(details->closeButton(), Qt::LeftButton);
      QTRY_VERIFY_WITH_TIMEOUT(!details, 20000);
      QVERIFY(settleScreen());  // whatever the close set going has run
      QCOMPARE(list->refreshCounter(), loadsBefore);
      return;
    }

    SubmitButton* submit = nullptr;
    QString message;
    if (correction == "void") {
      QTest::mouseClick(details->voidOrderButton(), Qt::LeftButton);
      QTRY_VERIFY_WITH_TIMEOUT(topDialog<VoidDialog>(), 20000);
      topDialog<VoidDialog>()->reasonField()->setText("Test");
      submit = topDialog<VoidDialog>()->submitButton();
      message = QStringLiteral("Order voided.");
    } else {
      QTest::mouseClick(details->refundButton(), Qt::LeftButton);
      QTRY_VERIFY_WITH_TIMEOUT(topDialog<RefundOrderDialog>(), 20000);
      auto* refund = topDialog<RefundOrderDialog>();
      refund->setMode(RefundMode::amountOnly);
      refund->amountField()->setText("2");
      refund->reasonField()->setText("Goodwill");
      submit = refund->submitButton();
      message = QStringLiteral("Refund recorded.");
    }

    // The details are closed in the same turn as the correction's dialog, before its answer has
    // travelled on to them.
    QMetaObject::Connection atOnce;
    if (closing == "atOnce") {
      atOnce = connect(&Navigator::instance(), &Navigator::routesChanged, this, [&] {
        if (Navigator::instance().depth() == 1 &&
            Navigator::instance().top()->content()->findChild<OrderDetailsDialog*>()) {
          disconnect(atOnce);
          QTest::mouseClick(details->closeButton(), Qt::LeftButton);
        }
      });
    }
    QTest::mouseClick(submit, Qt::LeftButton);
    if (closing == "inFlight") Navigator::instance().closeAll();
    if (closing == "settled") {
      QTRY_VERIFY_WITH_TIMEOUT(details->isChanged(), 20000);
      QTRY_VERIFY_WITH_TIMEOUT(!details->isRefreshing(), 20000);
      // Told in the details, which are still open.
      QTRY_COMPARE_WITH_TIMEOUT(details->message(), message, 20000);
      QTest::mouseClick(details->closeButton(), Qt::LeftButton);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!details, 20000);
    disconnect(atOnce);

    // Closed before the answer came: told in the window's message bar. Either way the list reads
    // the order as the server now holds it.
    if (closing != "settled") QTRY_COMPARE_WITH_TIMEOUT(currentSnackText(), message, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(list->refreshCounter() > loadsBefore, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!list->isLoading(), 20000);
    const OrderModel stored = readBack(id);
    if (correction == "void") {
      // A voided order leaves the paid list for its own.
      QCOMPARE(stored.status, QStringLiteral("voided"));
      QVERIFY(!cardOf(list, id));
      OrdersListView* voided = show(index, OrdersTab::voided);
      QVERIFY(voided);
      OrderCard* there = cardOf(voided, id);
      QVERIFY(there);
      QCOMPARE(there->order().status, stored.status);
      QVERIFY2(chipTexts(there).contains("VOIDED"), qPrintable(chipTexts(there).join(",")));
      return;
    }
    OrderCard* after = cardOf(list, id);
    QVERIFY(after);
    QCOMPARE(after->order().status, stored.status);
    QCOMPARE(after->order().refundedAmount, stored.refundedAmount);
    QCOMPARE(after->order().paymentStatus, stored.paymentStatus);
    QCOMPARE(stored.refundedAmount, 200.0);
  }

  // A refunded sale shows what the shop kept, marked with what went back; a voided one is not
  // among the paid orders but under "Voided Orders".
  void refundsShowNetAndVoidsHaveTheirOwnList() {
    const QJsonObject refunded =
        f_.createOrder(QJsonArray{f_.flatWhites(3), f_.croissants(1)}, QJsonArray{f_.payment(5565)}, "pickup");
    const QString refundedId = refunded["id"].toString();
    const ServerReply refund = f_.server.post("/v1/orders/" + refundedId + "/refunds",
                                              {{"mode", "amount_only"},
                                               {"amount", 1785},
                                               {"shiftId", f_.shiftId},
                                               {"createdByUserId", DemoStaff::ownerId},
                                               {"reason", "Cold"},
                                               {"idempotencyKey", "refund-net-" + refundedId}},
                                              f_.server.ownerToken());
    QCOMPARE(refund.status, 200);
    const QJsonObject voided = f_.createOrder(QJsonArray{f_.croissants(1)}, QJsonArray{f_.payment(840)}, "pickup");
    const QString voidedId = voided["id"].toString();
    const ServerReply cancel = f_.server.post(
        "/v1/orders/" + voidedId + "/void",
        {{"reason", "Wrong order"}, {"shiftId", f_.shiftId}, {"idempotencyKey", "void-list-" + voidedId}},
        f_.server.ownerToken());
    QCOMPARE(cancel.status, 200);

    OrdersIndex& index = *host(new OrdersIndex([](const OrderModel&) {}));
    OrdersListView* paid = show(index, OrdersTab::sales);
    QVERIFY(paid);
    OrderCard* card = cardOf(paid, refundedId);
    QVERIFY(card);
    QCOMPARE(card->findChild<Currency*>("orderCardTotal")->amountText(), toDisplayPrice(3780.0));
    QCOMPARE(card->findChild<Currency*>("orderCardRefunded")->amountText(), toDisplayPrice(1785.0));
    QVERIFY2(chipTexts(card).join(",").contains("REFUNDED"), qPrintable(chipTexts(card).join(",")));
    QVERIFY(!cardOf(paid, voidedId));
    for (const OrderModel& o : paid->orders()) QVERIFY2(!o.isVoided(), qPrintable(o.id));
    shoot("orders-paid-refunded");

    OrdersListView* voids = show(index, OrdersTab::voided);
    QVERIFY(voids);
    QCOMPARE(index.sidebarItem(OrdersTab::voided)->text(), QStringLiteral("Voided Orders"));
    QVERIFY(cardOf(voids, voidedId));
    QVERIFY(!cardOf(voids, refundedId));
    for (const OrderModel& o : voids->orders()) QVERIFY2(o.isVoided(), qPrintable(o.id));
    QVERIFY(!cardOf(voids, voidedId)->editButton());
  }

  // More paid orders than one read brings: the first page, newest first, "30+ orders", cards only
  // for what is in sight; scrolling to the end reads the rest, each order once.
  void paidOrdersAreReadAPageAtATimeAsTheGridScrolls() {
    for (int i = 0; i < kOrdersPageSize + 7; ++i) {
      QVERIFY(!f_.createOrder(QJsonArray{f_.croissants(1)}, QJsonArray{f_.payment(840)}, "pickup").isEmpty());
    }
    QStringList expected;
    for (const QJsonValue& o : f_.server.get("/v1/orders/sales", f_.server.ownerToken()).data().toArray()) {
      if (o["status"].toString() != "voided" && o["paymentStatus"].toString() != "voided") expected << o["id"].toString();
    }
    QVERIFY(expected.size() > kOrdersPageSize);

    OrdersIndex& index = *host(new OrdersIndex([](const OrderModel&) {}));
    OrdersListView* list = show(index, OrdersTab::sales);
    QVERIFY(list);
    QVERIFY(list->hasMore());
    QVERIFY(list->orders().size() <= kOrdersPageSize);
    QCOMPARE(list->countText(), QString::number(list->orders().size()) + "+ orders");
    QCOMPARE(list->orders().first().id, expected.first());
    QVERIFY2(list->grid()->cards().size() < list->orders().size(),
             qPrintable(QString::number(list->grid()->cards().size())));
    shoot("orders-paid-first-page");

    QScrollBar* bar = list->grid()->verticalScrollBar();
    for (int reads = 0; list->hasMore() && reads < 50; ++reads) {
      bar->setValue(bar->maximum());
      QTRY_VERIFY_WITH_TIMEOUT(!list->isLoadingMore(), 20000);
      QVERIFY(!list->moreError());
      QVERIFY(settleLayouts());  // the scroll bar's range takes in the new cards
    }
    QVERIFY(!list->hasMore());
    QStringList shown;
    for (const OrderModel& o : list->orders()) shown << o.id;
    QCOMPARE(shown, expected);
    QCOMPARE(list->countText(), orderCountText(expected.size()));
    // Still only the cards in sight, now at the end of the list.
    bar->setValue(bar->maximum());
    QVERIFY(list->grid()->cards().size() < expected.size());
    QVERIFY(cardOf(list, expected.last()));
    shoot("orders-paid-end");
  }

  // The server that does not answer within the link's limit: while it is asked the list says it
  // is loading (no "0 orders"), then that it could not read the orders (never "No paid orders
  // found"), and "Retry" reads them; a later page that fails
  // keeps the cards and offers its own "Retry".
  void aFailedReadIsShownWithRetryNotAsAnEmptyList() {
    // More paid orders than a page, so that there is a later page to fail.
    const qsizetype paid = f_.server.get("/v1/orders/sales", f_.server.ownerToken()).data().toArray().size();
    for (qsizetype i = paid; i < kOrdersPageSize + 5; ++i) {
      QVERIFY(!f_.createOrder(QJsonArray{f_.croissants(1)}, QJsonArray{f_.payment(840)}, "pickup").isEmpty());
    }
    FakeHttpServer proxy;
    QVERIFY(proxy.listen());
    bool firstFails = true;
    bool moreFails = true;
    proxy.setHandler([&](const SeenRequest& request) {
      const QString token = QString::fromUtf8(request.header("authorization")).section(' ', 1);
      const ServerReply real =
          f_.server.request(request.method, request.target, QJsonDocument::fromJson(request.body).object(), token);
      FakeReply reply{real.status, real.body};
      const bool first = request.target.contains("offset=0");
      if (request.path() == "/v1/orders/sales" && ((first && firstFails) || (!first && moreFails))) {
        reply.delayMs = 1500;  // past the link's limit
      }
      return reply;
    });
    TimingGuard timings;
    timing().linkLimit = std::chrono::milliseconds(500);
    const auto toProxy = clientServerPort(proxy.port());

    OrdersIndex& index = *host(new OrdersIndex([](const OrderModel&) {}));
    index.selectTab(OrdersTab::sales);
    // While the server has not answered, the header says so rather than counting no orders.
    QCOMPARE(index.currentList()->countText(), QStringLiteral("Loading orders…"));
    shoot("orders-loading");
    OrdersListView* list = show(index, OrdersTab::sales);
    QVERIFY(list);
    QVERIFY(list->errorText());
    QVERIFY(list->messageState());
    QStringList labels;
    for (const QLabel* l : list->messageState()->findChildren<QLabel*>()) labels << l->text();
    QVERIFY2(labels.contains("Failed to load orders"), qPrintable(labels.join("|")));
    QCOMPARE(list->countText(), QString());  // not "0 orders": nothing is known
    QVERIFY(!labels.contains("No paid orders found"));
    QVERIFY2(list->errorText()->contains("did not answer"), qPrintable(*list->errorText()));
    shoot("orders-failed");

    firstFails = false;
    QPushButton* retry = nullptr;
    for (QPushButton* b : list->messageState()->findChildren<QPushButton*>()) {
      if (b->text() == "Retry") retry = b;
    }
    QVERIFY(retry);
    QTest::mouseClick(retry, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!list->isLoading(), 20000);
    QVERIFY(!list->errorText());
    QVERIFY(list->hasMore());
    const qsizetype held = list->orders().size();

    list->grid()->verticalScrollBar()->setValue(list->grid()->verticalScrollBar()->maximum());
    QTRY_VERIFY_WITH_TIMEOUT(list->moreError(), 20000);
    QCOMPARE(list->orders().size(), held);
    QTRY_VERIFY(list->moreRetryButton()->isVisible());
    moreFails = false;
    QTest::mouseClick(list->moreRetryButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(list->orders().size() > held, 20000);
    QVERIFY(!list->moreError());
  }
};

NORVALE_TEST(TstOrdersScreen)
#include "tst_orders_screen.moc"
