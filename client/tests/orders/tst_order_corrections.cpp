// Corrections of a recorded sale: what may still be returned and where a refund is drawn from,
// the gates of the actions, the void and refund dialogs against the real server (the preview
// is what the server then books), and one refund booked once when its answer is lost.

#include <QAbstractButton>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>

#include "core/api/pos_orders.h"
#include "core/money/money.h"
#include "core/timing.h"
#include "orders/correction_dialogs.h"
#include "orders/order_details_dialog.h"
#include "orders/order_corrections.h"
#include "orders/orders_fixture.h"
#include "orders/dialog_runs.h"
#include "orders/screen_host.h"
#include "shell/controls/numeric_keypad.h"
#include "shell/navigator.h"
#include "support/fake_http_server.h"
#include "support/order_answers.h"
#include "support/scoped_env.h"
#include "support/test_main.h"
#include "support/waits.h"

using namespace norvale;
using namespace norvale::test;

namespace {

// Lets a test write only the fields it is about: the map passes through withOrderFigures before it
// is read as an order.
OrderModel orderFrom(const QJsonObject& map) { return OrderModel::fromMap(withOrderFigures(map)).value(); }

// A completed payment row as the server lists it. A void is a row of its own that names the
// payment it takes back in reversedPaymentId; the key is left out when `reverses` is empty, so an
// ordinary payment points at nothing.
QJsonObject paymentRow(const QString& id, qint64 amount, const QString& kind, const QString& paidAt,
                       const QString& reverses = {}, const QString& method = QStringLiteral("cash")) {
  QJsonObject row{{"id", id},         {"amount", amount},       {"kind", kind}, {"status", "completed"},
                  {"paidAt", paidAt}, {"paymentMethod", method}};
  if (!reverses.isEmpty()) row["reversedPaymentId"] = reverses;
  return row;
}


}  // namespace

// The tests share one server and one open shift through `f_`, and what a test books stays there
// for the next one. So each test that needs an order makes its own, and shift figures are compared
// before and after, not with fixed totals.
class TstOrderCorrections : public QObject {
  Q_OBJECT

  OrdersFixture f_;

  // A paid order of three flat whites and two croissants with 5.00 off the order.
  OrderModel paidOrder() {
    // Created unpaid first because the server works out the total: the lines come to 3 × 1500 + 2
    // × 800 = 6100 before discount and tax. The payment can then be made for exactly the
    // grandTotal it answered.
    const QJsonObject created =
        f_.createOrder(QJsonArray{f_.flatWhites(3), f_.croissants(2)}, {}, "in_shop", {{"discountAmount", 500}});
    const qint64 total = created["grandTotal"].toInteger();
    // The PUT repeats the lines and the discount along with the payment, so the order keeps the
    // total that was just read.
    const ServerReply paid = f_.server.request("PUT", "/v1/orders/" + created["id"].toString(),
                                               QJsonObject{{"orderType", "in_shop"},
                                                           {"orderChannel", "pos"},
                                                           {"orderContext", "counter"},
                                                           {"openedByUserId", DemoStaff::ownerId},
                                                           {"shiftId", f_.shiftId},
                                                           {"discountAmount", 500},
                                                           {"items", QJsonArray{f_.flatWhites(3), f_.croissants(2)}},
                                                           {"payments", QJsonArray{f_.payment(total)}}},
                                               f_.server.ownerToken());
    if (paid.status != 200) qWarning() << paid.body;
    // Read again after paying, so the model holds the line ids, payments and status as the server
    // stored them.
    return orderFrom(f_.readOrder(created["id"].toString()));
  }

  // Asks the server each time, so a check sees what was booked and not what a dialog believes.
  QJsonArray refundsOf(const QString& orderId) { return f_.readOrder(orderId)["refunds"].toArray(); }

 private slots:
  void initTestCase() { QVERIFY(f_.setUp()); }

  // Puts back what a test may have changed: the server the client talks to, the current shift and
  // user, and the window size. Without this, a test that drops the shift would make the next one
  // fail on its shift check.
  void init() {
    f_.server.useForClient();
    f_.holdShift();
    MainDB::setCurrentUserId(DemoStaff::ownerId);
    Navigator::instance().window()->resize(1280, 800);
    Navigator::instance().window()->show();
  }
  // Closes dialogs a failed test left open, since topDialog would otherwise look into the old one
  // in the next test.
  void cleanup() { Navigator::instance().closeAll(); }

  // --- arithmetic ---

  void returnedUnitsAddUpOverRefunds() {
    const OrderModel order = orderFrom(
        {{"id", "o1"},
         {"items",
          QJsonArray{QJsonObject{{"id", "l1"}, {"quantity", 3}}, QJsonObject{{"id", "l2"}, {"quantity", 2.5}}}},
         {"refunds",
          QJsonArray{QJsonObject{{"lines", QJsonArray{QJsonObject{{"orderItemId", "l1"}, {"quantity", 1}}}}},
                     QJsonObject{{"lines", QJsonArray{QJsonObject{{"orderItemId", "l1"}, {"quantity", 2}}}}}}}});
    // The two refunds of l1 add up, 1 + 2 = 3, and 3 were sold, so nothing of that line is left to
    // return.
    QCOMPARE(refundedQuantityForItem(order, "l1"), 3);
    QCOMPARE(remainingQuantity(order, order.items[0]), 0);
    // 2.5 units count as 3.
    QCOMPARE(remainingQuantity(order, order.items[1]), 3);
  }

  void allocationDrawsNewestPaymentsFirst() {
    const OrderModel order =
        orderFrom({{"id", "o1"},
                   {"payments", QJsonArray{paymentRow("old", 3000, "payment", "2025-03-05T09:00:00Z", {}, "card"),
                                           paymentRow("new", 5000, "payment", "2025-03-05T10:00:00Z"),
                                           paymentRow("gone", 700, "payment", "2025-03-05T11:00:00Z"),
                                           paymentRow("v1", 700, "void", "2025-03-05T11:05:00Z", "gone")}}});
    // "gone" is the newest payment, but v1 reverses it, so neither row is drawn on. Of the 6000,
    // the cash payment of 10:00 gives its full 5000 and the older card payment the last 1000 of
    // its 3000.
    const auto rows = previewAllocations(order, 6000);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].amount, 5000.0);
    QCOMPARE(rows[0].methodName, QStringLiteral("Cash"));
    QCOMPARE(rows[1].amount, 1000.0);
    QCOMPARE(rows[1].methodName, QStringLiteral("Card"));
  }

  // The rows start from one paid order and change a single thing, the shift or one field of the
  // order, so a changed result points at the rule behind it. The last three columns are the
  // expected answers for voiding the order, refunding it and voiding its first payment.
  void gates_data() {
    QTest::addColumn<QJsonObject>("order");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<bool>("voidOrder");
    QTest::addColumn<bool>("refund");
    QTest::addColumn<bool>("voidFirstPayment");
    const QJsonArray paid{paymentRow("p1", 3150, "payment", "2025-03-05T09:00:00Z")};
    const QJsonObject paidOrder{{"id", "o"}, {"status", "completed"}, {"paymentStatus", "paid"}, {"payments", paid}};
    QTest::newRow("paid, shift open") << paidOrder << true << true << true << true;
    QTest::newRow("no open shift") << paidOrder << false << false << false << false;
    // A partial refund bars only the void of the whole order; the rest can still be refunded and
    // the payment voided.
    QJsonObject refunded = paidOrder;
    refunded["refundStatus"] = "partial";
    QTest::newRow("refunded: no void") << refunded << true << false << true << true;
    // The payment row is still there, so this shows that the refund gate goes by paymentStatus
    // while the payment void does not.
    QJsonObject unpaid = paidOrder;
    unpaid["paymentStatus"] = "unpaid";
    QTest::newRow("unpaid: no refund") << unpaid << true << true << false << true;
    // The void row "v" names p1, so p1 cannot be voided twice and leaves nothing to refund, though
    // the order still says paid. The order itself can still be voided.
    QJsonObject reversed = paidOrder;
    reversed["payments"] = QJsonArray{paid[0], paymentRow("v", 3150, "void", "2025-03-05T09:10:00Z", "p1")};
    QTest::newRow("payment reversed") << reversed << true << true << false << false;
    QJsonObject voided = paidOrder;
    voided["status"] = "voided";
    QTest::newRow("voided") << voided << true << false << false << false;
    // "Payment" with a capital is not taken for a payment, so there is nothing to refund or void
    // in it. The void of the order does not depend on the kind.
    QJsonObject upper = paidOrder;
    upper["payments"] = QJsonArray{paymentRow("p1", 3150, "Payment", "2025-03-05T09:00:00Z")};
    QTest::newRow("kind compared exactly") << upper << true << true << false << false;
  }

  void gates() {
    QFETCH(QJsonObject, order);
    QFETCH(bool, shift);
    const OrderModel model = orderFrom(order);
    // Both permissions are granted throughout, so only the order and the shift decide the outcome
    // of a row.
    const CorrectionContext context{
        .canVoidOrders = true, .canRefundOrders = true, .refreshing = false, .hasOpenShift = shift};
    QTEST(canVoidOrderAction(model, context), "voidOrder");
    QTEST(canRefundAction(model, context), "refund");
    QTEST(canVoidPayment(model, model.payments.first(), context), "voidFirstPayment");
    // A read in flight holds the two order actions back, not the payment void.
    CorrectionContext busy = context;
    busy.refreshing = true;
    QVERIFY(!canVoidOrderAction(model, busy));
    QVERIFY(!canRefundAction(model, busy));
    QCOMPARE(canVoidPayment(model, model.payments.first(), busy),
             canVoidPayment(model, model.payments.first(), context));
  }

  // --- dialogs against the server ---

  void voidDialogChecksBeforeSending_data() {
    QTest::addColumn<bool>("shift");
    QTest::addColumn<bool>("user");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("error");
    // Each row lacks exactly one thing, so the message expected cannot come from another check.
    QTest::newRow("no shift") << false << true << "Mistake"
                              << "No open shift found.";
    QTest::newRow("no user") << true << false << "Mistake"
                             << "Current user not found.";
    QTest::newRow("blank reason") << true << true << "   "
                                  << "Reason is required.";
  }

  void voidDialogChecksBeforeSending() {
    QFETCH(bool, shift);
    QFETCH(bool, user);
    QFETCH(QString, reason);
    // Paid in full: 1500 plus 5 % tax is 1575.
    const QJsonObject created = f_.createOrder(QJsonArray{f_.flatWhites(1)}, QJsonArray{f_.payment(1575)});
    // Clears only the shift the client holds. The shift stays open on the server, so a request
    // sent by mistake could go through and would show in the status check below.
    if (!shift) f_.dropShift();
    if (!user) MainDB::setCurrentUserId(std::nullopt);

    DialogRun outcome;
    // The task starts running at once and stops where it waits for the dialog's answer, so the
    // dialog is already the top route on the next line. It writes to `outcome` when the dialog
    // closes, so `outcome` has to live until then.
    auto task = runVoidOrder(orderFrom(created), &outcome);
    auto* dialog = topDialog<VoidDialog>();
    QVERIFY(dialog);
    dialog->reasonField()->setText(reason);
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    // Read straight after the click, with no waiting: the refusal comes from the dialog itself,
    // not from an answer of the server.
    QTEST(dialog->errorText(), "error");
    QVERIFY(dialog->submitButton()->isEnabled());
    QCOMPARE(f_.readOrder(created["id"].toString())["status"].toString(), created["status"].toString());
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(outcome.done, 20000);
    // Cancelling ends the task with no order, which tells the caller that nothing changed.
    QVERIFY(!outcome.result);
  }

  void refundOfLinesBooksThePreviewedAmount() {
    const OrderModel order = paidOrder();
    QCOMPARE(order.paymentStatus, QStringLiteral("paid"));
    DialogRun outcome;
    auto task = runRefund(order, &outcome);
    auto* dialog = topDialog<RefundOrderDialog>();
    QVERIFY(dialog);
    QCOMPARE(dialog->previewRow("Refund amount")->amountText(), QStringLiteral("0"));

    // One flat white and one croissant back: each carries its tax and its share of the
    // order's discount.
    const QString flatWhiteLine = order.items[0].id;
    const QString croissantLine = order.items[1].id;
    QTest::mouseClick(dialog->selector(flatWhiteLine)->plusButton(), Qt::LeftButton);
    QTest::mouseClick(dialog->selector(croissantLine)->plusButton(), Qt::LeftButton);
    const double previewed = dialog->selectedRefundAmount();
    QVERIFY(previewed > 0);
    // 2415 is the price of both units with tax. The preview has to stay below it, because the
    // returned units give back their part of the 5.00 discount too.
    QVERIFY(previewed < 1500 * 1.05 + 800 * 1.05);
    shoot("refund-items");
    QCOMPARE(dialog->previewRow("Resulting net total")->amountText(), toDisplayPrice(order.netTotal() - previewed));

    // Nothing is sent without a reason.
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    QCOMPARE(dialog->errorText(), QStringLiteral("Reason is required."));
    QVERIFY(refundsOf(order.id).isEmpty());

    dialog->reasonField()->setText("  Returned cold  ");
    // The note is left as blanks only, and the refund still goes through: unlike the reason, it is
    // not required.
    dialog->noteField()->setPlainText("   ");
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(outcome.done, 20000);
    QVERIFY(outcome.result);
    const QJsonArray refunds = refundsOf(order.id);
    QCOMPARE(refunds.size(), 1);
    const QJsonObject refund = refunds.first().toObject();
    // The point of the test: the amount the cashier saw before submitting is the amount the server
    // booked, to the minor unit.
    QCOMPARE(refund["totalAmount"].toDouble(), previewed);
    // The blanks typed around the reason are trimmed before it is sent.
    QCOMPARE(refund["reason"].toString(), QStringLiteral("Returned cold"));
    QCOMPARE(refund["mode"].toString(), QStringLiteral("item_return"));
    QCOMPARE(outcome.result->refundedAmount, previewed);
  }

  // At every till size the tab area is 280 high on both tabs with the keypad inside it, and
  // typing a reason, a note or an amount never changes the dialog's size or brings up a scroll
  // bar: the cashier's field does not jump while typing.
  void refundDialogKeepsItsShapeWhileTyping_data() {
    QTest::addColumn<QSize>("window");
    QTest::newRow("1024x768") << QSize(1024, 768);
    QTest::newRow("1366x768") << QSize(1366, 768);
    QTest::newRow("1920x1080") << QSize(1920, 1080);
  }
  void refundDialogKeepsItsShapeWhileTyping() {
    QFETCH(QSize, window);
    QVERIFY(resizeWindow(Navigator::instance().window(), window));
    DialogRun outcome;
    // The order is passed by value, so the task keeps its own copy and the temporary from
    // paidOrder() may go at the end of this line.
    auto task = runRefund(paidOrder(), &outcome);
    // Closed before `outcome` goes, whichever way the test ends.
    const auto closeFirst = qScopeGuard([&] {
      // A failed QVERIFY returns from the test at once, with the dialog still open and the task
      // holding a pointer to `outcome`. The guard is declared after `outcome`, so it runs first
      // and waits up to 5 seconds for the task to finish.
      Navigator::instance().closeAll();
      (void)QTest::qWaitFor([&] { return outcome.done; }, 5000);
    });
    auto* dialog = topDialog<RefundOrderDialog>();
    QVERIFY(dialog);
    QVERIFY(settleScreen());
    auto* tabArea = dialog->findChild<QWidget*>(QStringLiteral("refundTabArea"));
    QVERIFY(tabArea);
    QWidget* card = Navigator::instance().top()->content();
    QVERIFY(card->geometry().height() <= window.height());
    const QList<QScrollBar*> bars = dialog->findChildren<QScrollBar*>();
    // Puts the card's size, the tab area's height and each scroll bar's visibility into one text,
    // so a single comparison covers them all and a failure prints what moved. A hidden vertical
    // bar adds "2 0", a shown one "2 1".
    const auto shape = [&] {
      QStringList state{QStringLiteral("%1x%2").arg(card->width()).arg(card->height()),
                        QStringLiteral("tabs %1").arg(tabArea->height())};
      for (QScrollBar* bar : bars) state << QStringLiteral("%1 %2").arg(bar->orientation()).arg(bar->isVisible());
      return state.join(QLatin1Char(';'));
    };

    for (const RefundMode mode : {RefundMode::itemReturn, RefundMode::amountOnly}) {
      dialog->setMode(mode);
      QVERIFY(settleLayouts());
      QCOMPARE(tabArea->height(), 280);
      if (mode == RefundMode::amountOnly) {
        // The keypad's corner is mapped into the tab area's coordinates, because its own position
        // is relative to its direct parent and could not be compared with the area's rect.
        const QRect keypad(dialog->keypad()->mapTo(tabArea, QPoint(0, 0)), dialog->keypad()->size());
        QVERIFY2(tabArea->rect().contains(keypad), qPrintable(QStringLiteral("keypad %1,%2 %3x%4")
                                                                 .arg(keypad.x()).arg(keypad.y())
                                                                 .arg(keypad.width()).arg(keypad.height())));
      }
      // Taken afresh for each tab: the shape must hold while typing.
      const QString before = shape();
      const auto typeInto = [&](QWidget* field, const QString& typed) {
        // One key at a time with the layouts settled in between, so a jump that a later key would
        // undo is caught as well.
        for (const QChar c : typed) {
          QTest::keyClicks(field, QString(c));
          QVERIFY(settleLayouts());  // as they would between two key presses
          QCOMPARE(shape(), before);
        }
      };
      typeInto(dialog->reasonField(), QStringLiteral("Customer changed their mind"));
      typeInto(dialog->findChild<QPlainTextEdit*>(), QStringLiteral("Asked at the counter"));
      if (mode == RefundMode::amountOnly) typeInto(dialog->amountField(), QStringLiteral("12.5"));
      // Emptied so that the second tab also starts from blank fields and goes through the same
      // growth of text.
      dialog->reasonField()->clear();
      dialog->findChild<QPlainTextEdit*>()->clear();
    }
  }

  void refundOfAnAmountSendsMinorUnits() {
    const OrderModel order = paidOrder();
    // Earlier tests have already moved cash in this shift, so the refund is measured as a
    // difference from here.
    const QJsonObject shiftBefore = f_.readShift();
    DialogRun outcome;
    auto task = runRefund(order, &outcome);
    auto* dialog = topDialog<RefundOrderDialog>();
    QVERIFY(dialog);
    // A line picked before switching stays picked, but the amount tab decides.
    QTest::mouseClick(dialog->selector(order.items[0].id)->plusButton(), Qt::LeftButton);
    dialog->setMode(RefundMode::amountOnly);
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    QVERIFY(dialog->errorText().isEmpty() || dialog->errorText() == QStringLiteral("Reason is required."));
    dialog->reasonField()->setText("Goodwill");
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    // With the reason given, the empty amount is what stops the request. The line picked on the
    // other tab does not count as an amount.
    QCOMPARE(dialog->errorText(), QStringLiteral("Enter a refund amount greater than zero."));

    // Read in whole currency units, so this is 99999.00, far more than the order was paid.
    QTest::keyClicks(dialog->amountField(), "99999");
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    QCOMPARE(dialog->errorText(), QStringLiteral("Refund amount exceeds the remaining refundable balance."));
    // From the keyboard too a third decimal cannot be typed.
    dialog->amountField()->clear();
    QTest::keyClicks(dialog->amountField(), "12.345");
    QCOMPARE(dialog->amountField()->text(), QStringLiteral("12.34"));

    // Typed again on the on-screen keypad, which keeps to the same input rule: a third decimal
    // and a second point are refused.
    dialog->amountField()->clear();
    // Seven keys, five taken: the "5" would be a third decimal and the last "." a second point,
    // which leaves "12.34".
    for (const QString key : {"1", "2", ".", "3", "4", "5", "."}) {
      QAbstractButton* button = dialog->keypad()->key(key);
      QVERIFY2(button, qPrintable(key));
      QTest::mouseClick(button, Qt::LeftButton);
    }
    QCOMPARE(dialog->amountField()->text(), QStringLiteral("12.34"));
    QTest::mouseClick(dialog->keypad()->key("backspace"), Qt::LeftButton);
    QCOMPARE(dialog->amountField()->text(), QStringLiteral("12.3"));
    // The field holds currency units and the refund minor units: 12.3 becomes 1230. The preview
    // shows it without a trailing zero.
    QCOMPARE(dialog->selectedRefundAmount(), 1230.0);
    QCOMPARE(dialog->previewRow("Refund amount")->amountText(), QStringLiteral("12.3"));
    shoot("refund-amount");
    QCOMPARE(dialog->selector(order.items[0].id)->selected(), 1);
    const auto allocations = dialog->allocations();
    // The order was paid with a single payment, so the whole refund is drawn from that one.
    QCOMPARE(allocations.size(), 1);
    QCOMPARE(allocations.first().amount, 1230.0);
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(outcome.done, 20000);
    const QJsonArray refunds = refundsOf(order.id);
    QCOMPARE(refunds.size(), 1);
    QCOMPARE(refunds.first()["totalAmount"].toInteger(), 1230);
    QCOMPARE(refunds.first()["mode"].toString(), QStringLiteral("amount_only"));
    // Paid in cash: the refund leaves the drawer.
    QCOMPARE(f_.readShift()["expectedCash"].toInteger(), shiftBefore["expectedCash"].toInteger() - 1230);
  }

  // The answer of the first attempt is lost after the server booked it: the retry carries the
  // same key and the order is refunded once. Changing the amount makes a new request.
  void refundRetriedAfterATimeOutIsBookedOnce() {
    const OrderModel order = paidOrder();
    FakeHttpServer proxy;
    QVERIFY(proxy.listen());
    int refundPosts = 0;
    QStringList keys;
    // Every request of the client is passed on to the real server and its answer handed back, so
    // the dialog works on real data while the test counts refunds and decides when an answer
    // arrives.
    proxy.setHandler([&](const SeenRequest& request) {
      // The header holds a scheme and the token with a space between them; the part after the
      // first space is the token, which the request to the real server takes by itself.
      const QString token = QString::fromUtf8(request.header("authorization")).section(' ', 1);
      const QJsonObject body = QJsonDocument::fromJson(request.body).object();
      const ServerReply real = f_.server.request(request.method, request.target, body, token);
      FakeReply reply{real.status, real.body};
      if (request.path().endsWith("/refunds")) {
        keys << body["idempotencyKey"].toString();
        // The real server has already answered by this point, so the refund is booked; only the
        // reply is held back. Later refund posts are answered without delay.
        if (++refundPosts == 1) reply.delayMs = 3000;  // past the link's limit
      }
      return reply;
    });
    TimingGuard timings;
    // Well under the 3000 ms the first reply is held, so the client gives up on an attempt that
    // did succeed.
    timing().linkLimit = std::chrono::milliseconds(800);
    const auto toProxy = clientServerPort(proxy.port());

    DialogRun outcome;
    auto task = runRefund(order, &outcome);
    auto* dialog = topDialog<RefundOrderDialog>();
    QVERIFY(dialog);
    dialog->setMode(RefundMode::amountOnly);
    QTest::keyClicks(dialog->amountField(), "5");
    dialog->reasonField()->setText("Overcharged");
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    // Off while the request is under way, so a second click cannot send another refund.
    QVERIFY(!dialog->submitButton()->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(dialog->errorText(), QStringLiteral("Refund failed"), 5000);
    QVERIFY(dialog->submitButton()->isEnabled());
    QCOMPARE(refundsOf(order.id).size(), 1);  // booked although the answer never came

    // The retry is answered in time (the proxy forwards it while the client waits, so a short
    // limit could lapse on a busy machine before the answer is read).
    timing().linkLimit = std::chrono::seconds(20);
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(outcome.done, 20000);
    // Two requests reached the server with one key between them, and the checks below find one
    // refund of 500, the "5" typed as 5.00.
    QCOMPARE(refundPosts, 2);
    QCOMPARE(keys[0], keys[1]);
    QCOMPARE(refundsOf(order.id).size(), 1);
    QCOMPARE(outcome.result->refundedAmount, 500.0);
  }

  void changedAmountIsANewRequest() {
    // The key belongs to what is being asked, given here as a text. The same text gets the same
    // key again, which makes a retry recognisable to the server; another text gets a new key, so a
    // changed amount is not mistaken for the earlier refund.
    IntentKey keys;
    const QString first = keys.keyFor("amount:500");
    QCOMPARE(keys.keyFor("amount:500"), first);
    const QString second = keys.keyFor("amount:600");
    QVERIFY(second != first);
    QCOMPARE(second.size(), 26);
    QCOMPARE(keys.keyFor("amount:600"), second);
  }

  void voidAfterRefusalKeepsDialogOpen() {
    const OrderModel order = paidOrder();
    // A refund first: the server then refuses to void the order.
    const ServerReply refund = f_.server.post("/v1/orders/" + order.id + "/refunds",
                                              {{"mode", "amount_only"},
                                               {"shiftId", f_.shiftId},
                                               {"createdByUserId", DemoStaff::ownerId},
                                               {"reason", "test"},
                                               {"idempotencyKey", "01JZZZZZZZZZZZZZZZZZZZZZZZ"},
                                               {"amount", 100}},
                                              f_.server.ownerToken());
    QCOMPARE(refund.status, 200);
    // `order` was read before the refund, so the dialog works from a copy without one and lets the
    // void through. The refusal therefore has to come from the server.
    DialogRun outcome;
    auto task = runVoidOrder(order, &outcome);
    auto* dialog = topDialog<VoidDialog>();
    dialog->reasonField()->setText("Wrong table");
    QTest::mouseClick(dialog->submitButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(dialog->errorText(), QStringLiteral("Cannot void an order that already has refunds."),
                              20000);
    QVERIFY(dialog->submitButton()->isEnabled());
    // What the member typed is still there after the refusal and the button is on again, so they
    // can try once more or cancel.
    QCOMPARE(dialog->reasonField()->text(), QStringLiteral("Wrong table"));
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(outcome.done, 20000);
    QVERIFY(!outcome.result);
  }

  // A payment another member took in a shift since closed can still be voided from the
  // details: the void is booked on the shift of this device, which voids it, and the closed
  // shift keeps the figures it closed with.
  void aPaymentOfAClosedShiftIsVoidedOnTheVoidingShift() {
    // A second shift, opened by the manager with no cash in it, next to the owner's shift that
    // this device holds.
    const QJsonObject other = f_.server.openShift(DemoStaff::managerId, QStringLiteral("2222"), 0);
    const QString otherShift = other["id"].toString();
    QVERIFY(!otherShift.isEmpty());
    const QString managerToken = f_.server.signIn(DemoStaff::managerId, QStringLiteral("2222"))["accessToken"].toString();
    const ServerReply sold = f_.server.post(
        "/v1/orders",
        QJsonObject{{"orderType", "pickup"},
                    {"orderChannel", "pos"},
                    {"orderContext", "counter"},
                    {"shiftId", otherShift},
                    {"items", QJsonArray{f_.croissants(1)}},
                    {"payments", QJsonArray{QJsonObject{{"amount", 800}, {"paymentMethod", "card"}, {"shiftId", otherShift},
                                                     {"takenByUserId", DemoStaff::managerId}}}}},
        managerToken);
    QCOMPARE(sold.status, 201);
    const OrderModel order = OrderModel::fromMap(sold.data().toObject()).value();
    QCOMPARE(order.payments.size(), 1);
    QCOMPARE(order.payments.first().shiftId, otherShift);
    // Closed only after the sale, which needs an open shift to be booked on. The sale was paid by
    // card, so the drawer closes with 0.
    QCOMPARE(f_.server.post("/v1/shifts/" + otherShift + "/close", {{"closingCash", 0}}, f_.server.ownerToken()).status,
             200);
    const auto shiftRead = [&](const QString& id) {
      return f_.server.get("/v1/shifts/" + id, f_.server.ownerToken()).data().toObject();
    };
    const QStringList figures{"totalSales", "totalCardPayments", "cardVoids", "cashVoids", "expectedCash"};
    // Read after closing, so these are the figures the shift closed with and the ones that must
    // not move.
    const QJsonObject closedBefore = shiftRead(otherShift);
    const QJsonObject ownBefore = f_.readShift();

    DialogRun details;
    auto task = runDetails(order, &details);
    OrderDetailsDialog* dialog = nullptr;
    // The dialog is looked up inside the condition because it is tried again and again until the
    // dialog is there and has read its order. Its buttons are used only after that.
    QTRY_VERIFY_WITH_TIMEOUT((dialog = topDialog<OrderDetailsDialog>()) && !dialog->isLoading(), 10000);
    QPushButton* voidPayment = dialog->voidPaymentButton(order.payments.first().id);
    QVERIFY(voidPayment);
    QVERIFY(voidPayment->isVisible());
    shoot(QStringLiteral("details-closed-shift-payment"));
    QTest::mouseClick(voidPayment, Qt::LeftButton);
    // The void dialog opens over the details, so topDialog finds it now, while `dialog` still
    // points to the details underneath.
    QTRY_VERIFY_WITH_TIMEOUT(topDialog<VoidDialog>(), 20000);
    auto* voiding = topDialog<VoidDialog>();
    voiding->reasonField()->setFocus();
    QTest::keyClicks(voiding->reasonField(), "Rung up twice");
    QTest::mouseClick(voiding->submitButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(dialog->message(), QStringLiteral("Payment voided."), 20000);
    QVERIFY(!dialog->messageIsError());
    // The message appears before the order has been read again; the payments below are only up to
    // date once that read is over.
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isRefreshing(), 20000);
    // The payment now has a void row against it, so the details no longer offer to void it.
    QVERIFY(!dialog->voidPaymentButton(order.payments.first().id));
    QString voidShift;
    // The void is stored as a payment row of its own with its own shift, which is how it can be
    // told apart from the shift that took the money.
    for (const auto& row : dialog->order().payments)
      if (row.kind == QLatin1String("void")) voidShift = row.shiftId;
    QCOMPARE(voidShift, f_.shiftId);

    // The void is this device's shift's: one of its card voids, and less of what it received and
    // of its card payments, as a refund it paid of another shift's sale would be.
    const QJsonObject ownAfter = f_.readShift();
    // The payment was 800 by card: the voids of this shift rise by 800, while its sales and card
    // payments fall by 800, although it never took that payment.
    QCOMPARE(ownAfter["cardVoids"].toInteger(), ownBefore["cardVoids"].toInteger() + 800);
    QCOMPARE(ownAfter["totalSales"].toInteger(), ownBefore["totalSales"].toInteger() - 800);
    QCOMPARE(ownAfter["totalCardPayments"].toInteger(), ownBefore["totalCardPayments"].toInteger() - 800);
    const QJsonObject closedAfter = shiftRead(otherShift);
    for (const QString& key : figures) QCOMPARE(closedAfter[key], closedBefore[key]);
    Navigator::instance().closeAll();
    // The task still points to `details`, so the test waits for it to finish before that goes out
    // of scope.
    QTRY_VERIFY_WITH_TIMEOUT(details.done, 5000);
  }
};

NORVALE_TEST(TstOrderCorrections)
#include "tst_order_corrections.moc"
