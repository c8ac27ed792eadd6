// The order, shift, expense and staff clients against the real server: each operation's
// success and the way it reports a refusal or a missing server; a scripted server where a fault
// is needed.

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "core/api/pos_expenses.h"
#include "core/api/pos_orders.h"
#include "core/api/pos_shifts.h"
#include "core/api/pos_staff.h"
#include "core/session/auth_repository.h"
#include "core/storage/box.h"
#include "core/util/helpers.h"
#include "support/child_process.h"
#include "support/client_helpers.h"
#include "support/order_answers.h"
#include "support/fake_http_server.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/test_main.h"
#include "support/test_server.h"

using namespace norvale;
using namespace norvale::test;

namespace {

// An answer of orders as the fake server sends it, each order with the money figures the real
// server always sends.
QByteArray withFigures(const QByteArray& body) {
  // Text that does not parse gives an empty object here, so it has no "data" array and falls into
  // the early return below instead of being replaced by an empty answer.
  QJsonObject answer = QJsonDocument::fromJson(body).object();
  // A body without a list goes out byte for byte, which lets the refusal row of orderPages pass
  // through the same helper as the order lists.
  if (!answer.value("data").isArray()) return body;
  QJsonArray rows = answer.value("data").toArray();
  // Iterating a QJsonArray yields a reference proxy, so assigning to row writes into the array
  // itself. With a plain QJsonValue copy the figures would be lost.
  for (auto&& row : rows) {
    // An element that is not an object stays as it is. The row sending [1] depends on this,
    // because the client has to meet the malformed element itself.
    if (row.isObject()) row = withOrderFigures(row.toObject());
  }
  // toArray() gave a copy, so the changed rows must be put back. Other keys such as "nextCursor"
  // stay untouched, and paging depends on them.
  answer.insert("data", rows);
  return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

}  // namespace

// All tests share one real server, one scripted server and the owner's shift opened in
// initTestCase. Before each test init() points the client at the real server and signs the owner
// in; a test that needs a fault then redirects the client for itself. Data on the real server
// builds up from test to test, so list checks look for particular ids and not for totals.
class TstResourceClients : public QObject {
  Q_OBJECT

  QTemporaryDir boxes_;
  // Shared by the whole run: shifts, orders and expenses one test creates are still there for the
  // next.
  TestServer server_;
  FakeHttpServer fake_;
  // Filled once in initTestCase and sent with orders, payments, refunds and expenses. It has to
  // stay open for the whole run, which is why closingAShift uses the manager's shift instead.
  QString ownerShift_;
  QString productId_;
  QString variantId_;

  AuthRepository& auth() { return AuthRepository::instance(); }

  // A failed QVERIFY2 marks the test as failed but returns only from this helper, so the calling
  // test goes on running.
  void signIn(const QString& staffId, const QString& pin) {
    // Skips the login when this person is already signed in, so the call from init() costs a
    // request only after a test that changed the session.
    if (auth().currentStaff() && auth().currentStaff()->id == staffId) return;
    const auto session = run(auth().login(pin, staffId));
    // The text tests session again so that error() is read only after a failed login; QVERIFY2 may
    // evaluate its message on a pass too.
    QVERIFY2(session, qPrintable(session ? QString() : session.error().message));
  }

  // An in-shop order of two of the seeded product, paid in full when `paid`.
  QJsonObject orderBody(bool paid, const QString& orderType = QStringLiteral("in_shop")) const {
    // The price of 1500 is in hundredths and matches the price the product was seeded with. Items
    // and payments both name ids gathered in initTestCase, so this works only after that has run.
    QJsonObject body{
        {"orderType", orderType},
        {"orderChannel", "pos"},
        {"orderContext", "counter"},
        {"openedByUserId", DemoStaff::ownerId},
        {"shiftId", ownerShift_},
        {"items", QJsonArray{QJsonObject{
                      {"productId", productId_}, {"variantId", variantId_}, {"quantity", 2}, {"price", 1500}}}},
        {"payments", QJsonArray{}}};
    // The payment must cover the exact total: 2 × 1500 = 3000, plus 150 tax, gives 3150. Changing
    // the quantity, price or tax means changing this amount and the total expected in
    // createdOrderIsReadBack.
    if (paid) {
      // 2 × 15.00 with 5 % tax on top.
      body["payments"] = QJsonArray{QJsonObject{{"amount", 3150},
                                                {"paymentMethod", "cash"},
                                                {"shiftId", ownerShift_},
                                                {"takenByUserId", DemoStaff::ownerId}}};
    }
    return body;
  }

  // A refusal does not fail the test here. It logs the message and yields an empty OrderModel, so
  // the caller notices through an empty id or a later check that does not hold.
  OrderModel createOrder(bool paid, const QString& orderType = QStringLiteral("in_shop")) {
    const auto order = run(PosOrders::createOrder(orderBody(paid, orderType)));
    if (!order) qWarning() << "order not created:" << order.error().message;
    return order.value_or(OrderModel{});
  }

  // The caller has to keep the returned guard in a named local while its requests should reach the
  // fake. Dropping the result would end the redirection at once, hence the nodiscard.
  [[nodiscard]] ScopedEnv useFake() { return clientServerPort(fake_.port()); }

 private slots:
  void initTestCase() {
    // The client's local boxes live in a temporary directory that goes away with the test object,
    // so runs do not share stored state.
    DB::open(boxes_.path());
    QVERIFY2(server_.start(), qPrintable(server_.error()));
    QVERIFY(fake_.listen());
    const QJsonObject category = server_.createCategory(QStringLiteral("Hot drinks"));
    const QJsonObject product = server_.createProduct(QStringLiteral("Flat white"), category["id"].toString(), 1500);
    productId_ = product["id"].toString();
    // An answer without variants turns into an empty string here and not a crash, and the check
    // below stops the run before orders are built from it.
    variantId_ = product["productVariants"].toArray().first()["id"].toString();
    QVERIFY(!variantId_.isEmpty());
    // The session must exist before the shift is opened, since openShift below goes through the
    // client and not through the server helper.
    signIn(DemoStaff::ownerId, "1111");

    // The client opens the owner's shift.
    const auto shift = run(PosShifts::openShift({{"staffId", DemoStaff::ownerId},
                                                 {"openingCash", 10000},
                                                 {"deviceId", uuid()},
                                                 {"openingNotes", "float"}}));
    QVERIFY2(shift, qPrintable(shift ? QString() : shift.error().message));
    QCOMPARE(shift->status, ShiftStatus::open);
    QCOMPARE(shift->openingCash, 10000.0);
    ownerShift_ = shift->id;
  }

  // Qt Test runs this before each test function and each data row. Clearing the fake makes
  // requests().first() mean the first request of the current test, and the sign-in undoes a change
  // of user such as the one in closingAShift.
  void init() {
    server_.useForClient();
    fake_.clear();
    signIn(DemoStaff::ownerId, "1111");
  }

  // --- Orders ---

  void createdOrderIsReadBack() {
    const OrderModel created = createOrder(false);
    QVERIFY(!created.id.isEmpty());
    QCOMPARE(created.items.size(), 1);
    QCOMPARE(created.items.first().quantity, 2);
    // 2 × 1500 = 3000 plus 5 % tax of 150. The order sends no total, so the figure comes back from
    // the server.
    QCOMPARE(created.grandTotal(), 3150.0);
    QCOMPARE(created.status, QStringLiteral("open"));

    const auto read = run(PosOrders::getOrder(created.id));
    QVERIFY(read);
    QCOMPARE(read->id, created.id);
    QCOMPARE(read->orderNumber, created.orderNumber);
    // An unknown id is an empty optional here, without a message. PosShifts::getShift differs: it
    // reports an error with the server's text.
    QCOMPARE(run(PosOrders::getOrder(QStringLiteral("no-such-order"))), std::nullopt);
  }

  void orderRefusalsCarryTheServersMessage() {
    // Opened through the server helper and not the client, so the owner stays signed in while the
    // waiter gets a shift.
    const QJsonObject closedShift = server_.openShift(DemoStaff::waiterId, "4444");
    // Closing serves two ends: it gives the order below a shift that refuses it, and it leaves the
    // waiter without an active shift, which activeShiftLookUp relies on.
    QCOMPARE(
        server_
            .post("/v1/shifts/" + closedShift["id"].toString() + "/close", {{"closingCash", 0}}, server_.ownerToken())
            .status,
        200);
    QJsonObject body = orderBody(false);
    // Only the shift differs from a body that is otherwise accepted, so the refusal can be put
    // down to it.
    body["shiftId"] = closedShift["id"];
    const auto refused = run(PosOrders::createOrder(body));
    QVERIFY(!refused);
    QCOMPARE(refused.error().message, QStringLiteral("shift is not open"));

    // The refund body is complete, and its 100 is well below the total of 3150, so what stands in
    // the way is the missing payment.
    const OrderModel unpaid = createOrder(false);
    const auto refund = run(PosOrders::refundOrder(unpaid.id, {{"mode", "amount_only"},
                                                               {"shiftId", ownerShift_},
                                                               {"createdByUserId", DemoStaff::ownerId},
                                                               {"reason", "test"},
                                                               {"idempotencyKey", uuid()},
                                                               {"amount", 100}}));
    QVERIFY(!refund);
    QCOMPARE(refund.error().message, QStringLiteral("unpaid orders should be edited instead of refunded"));
  }

  void orderWritesWithoutAServer() {
    // A loopback port with no server behind it, so the requests get no answer and the client has
    // no server message to pass on.
    const auto nowhere = clientServerPort(freeLoopbackPort());
    LogCapture log;
    const auto created = run(PosOrders::createOrder(orderBody(false)));
    QVERIFY(!created);
    // Without a server message each write falls back to a fixed text of its own. The texts are
    // compared exactly, so rewording one in the client has to be matched here.
    QCOMPARE(created.error().message, QStringLiteral("Order creation failed"));
    QCOMPARE(run(PosOrders::voidOrder("x", {})).error().message, QStringLiteral("Voiding order failed"));
    QCOMPARE(run(PosOrders::voidPayment("x", "y", {})).error().message, QStringLiteral("Voiding payment failed"));
    QCOMPARE(run(PosOrders::refundOrder("x", {})).error().message, QStringLiteral("Refund failed"));
    // updateOrder returns an optional and so has no room for a message; the reason is found only
    // in the log line checked next.
    QCOMPARE(run(PosOrders::updateOrder("x", {})), std::nullopt);
    QCOMPARE(log.startingWith("Order update failed: ").size(), 1);
    // The list calls turn a failure into an empty list. A caller that must tell "no orders" from
    // "no server" needs getOrderPage, which reports an error.
    QVERIFY(run(PosOrders::getActiveOrders()).isEmpty());
  }

  void updateOrderYieldsNoneOnRefusal() {
    const OrderModel order = createOrder(false);
    const auto updated = run(PosOrders::updateOrder(order.id, {{"orderNotes", "no onions"}}));
    QVERIFY(updated);
    QCOMPARE(updated->notes, QStringLiteral("no onions"));

    LogCapture log;
    QCOMPARE(run(PosOrders::updateOrder(QStringLiteral("no-such-order"), {{"orderNotes", "x"}})), std::nullopt);
    QCOMPARE(log.startingWith("Order update failed: ").size(), 1);
  }

  void voidsAndRefunds() {
    const OrderModel unpaid = createOrder(false);
    // Each void or refund carries a newly made idempotency key. Reusing one between operations
    // could make the server take the second for a repeat of the first.
    const QJsonObject voidBody{{"shiftId", ownerShift_},
                               {"voidedByUserId", DemoStaff::ownerId},
                               {"reason", "rung up twice"},
                               {"idempotencyKey", uuid()}};
    const auto voided = run(PosOrders::voidOrder(unpaid.id, voidBody));
    QVERIFY2(voided, qPrintable(voided ? QString() : voided.error().message));
    QVERIFY(voided->isVoided());

    const OrderModel paid = createOrder(true);
    QCOMPARE(paid.paymentStatus, QStringLiteral("paid"));
    // A part refund: 500 of the 3150 paid. The refunded amount is read from the order that the
    // call returns.
    const auto refunded = run(PosOrders::refundOrder(paid.id, {{"mode", "amount_only"},
                                                               {"shiftId", ownerShift_},
                                                               {"createdByUserId", DemoStaff::ownerId},
                                                               {"reason", "cold"},
                                                               {"idempotencyKey", uuid()},
                                                               {"amount", 500}}));
    QVERIFY2(refunded, qPrintable(refunded ? QString() : refunded.error().message));
    QCOMPARE(refunded->refundedAmount, 500.0);

    // The order is real and only the payment id is unknown. The test asks for some message without
    // fixing its wording.
    const auto paymentVoid = run(PosOrders::voidPayment(paid.id, QStringLiteral("no-such-payment"),
                                                        {{"shiftId", ownerShift_},
                                                         {"voidedByUserId", DemoStaff::ownerId},
                                                         {"reason", "x"},
                                                         {"idempotencyKey", uuid()}}));
    QVERIFY(!paymentVoid);
    QVERIFY(!paymentVoid.error().message.isEmpty());
  }

  // Each list route gives the orders of its kind.
  void orderLists() {
    // The three orders differ in type and payment so that each list has one to include and one to
    // leave out: unpaid in-shop, paid pickup and unpaid delivery.
    const OrderModel inShop = createOrder(false);
    const OrderModel pickupPaid = createOrder(true, QStringLiteral("pickup"));
    const OrderModel delivery = createOrder(false, QStringLiteral("delivery"));
    // Compares by id in a set, because the lists also hold orders left by other tests and their
    // order and length are not fixed.
    auto ids = [](const QList<OrderModel>& orders) {
      QSet<QString> out;
      for (const auto& o : orders) out.insert(o.id);
      return out;
    };
    const auto active = ids(run(PosOrders::getActiveOrders()));
    // Being paid takes the pickup order out of the active list, while both unpaid orders stay in
    // it.
    QVERIFY(active.contains(inShop.id) && active.contains(delivery.id) && !active.contains(pickupPaid.id));
    const auto table = ids(run(PosOrders::getTableOrders()));
    QVERIFY(table.contains(inShop.id) && !table.contains(delivery.id));
    QVERIFY(ids(run(PosOrders::getDeliveryOrders())).contains(delivery.id));
    const auto takeaway = ids(run(PosOrders::getTakeawayOrders()));
    QVERIFY(takeaway.contains(pickupPaid.id) && !takeaway.contains(inShop.id));
    const auto sales = ids(run(PosOrders::getSalesOrders()));
    // The sales list is the counterpart of the active one: the paid pickup order is in and the
    // unpaid in-shop order is not.
    QVERIFY(sales.contains(pickupPaid.id) && !sales.contains(inShop.id));

    LogCapture log;
    const auto all = ids(run(PosOrders::getAllOrders()));
    QVERIFY(all.contains(inShop.id) && all.contains(pickupPaid.id) && all.contains(delivery.id));
    QCOMPARE(log.startingWith("Orders: ").size(), 1);
  }

  // The range goes out as RFC 3339 with the local offset, so the server really filters by it.
  void ordersByDateRange() {
    const OrderModel order = createOrder(false);
    const QDateTime now = QDateTime::currentDateTime();
    // An hour on either side leaves room for small clock differences while still holding the order
    // just created.
    const auto around = run(PosOrders::getOrdersByDateRange(now.addSecs(-3600), now.addSecs(3600)));
    QVERIFY(std::any_of(around.begin(), around.end(), [&](const OrderModel& o) { return o.id == order.id; }));

    LogCapture log;
    // Every order on this server was made during the run, so a window that closed two days ago
    // must be empty. Getting rows here would mean the range had been ignored.
    QVERIFY(run(PosOrders::getOrdersByDateRange(now.addDays(-3), now.addDays(-2))).isEmpty());
    QCOMPARE(log.startingWith("Orders date range get failed: ").size(), 1);
  }

  void rfc3339QueryText() {
    // A fixed offset of +04:00, given in seconds as 4 × 3600, so the moment tested is 05:30:15 UTC
    // wherever the test runs.
    const QDateTime at = QDateTime(QDate(2024, 5, 1), QTime(9, 30, 15), Qt::OffsetFromUTC, 4 * 3600);
    const QString text = rfc3339Local(at);
    QVERIFY2(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d)$)").match(text).hasMatch(),
             qPrintable(text));
    // QDateTime compares moments, not text, so the string may use another offset and still pass as
    // long as it names the same instant.
    QCOMPARE(QDateTime::fromString(text, Qt::ISODate), at);

    const auto toFake = useFake();
    fake_.setHandler([](const SeenRequest&) { return FakeHttpServer::json(200, R"({"success":true,"data":[]})"); });
    run(PosOrders::getOrdersByDateRange(at, at.addSecs(60)));
    const QString target = fake_.requests().first().target;
    QVERIFY2(target.startsWith("/v1/orders?startDate=2024-05-0"), qPrintable(target));
    // In a query a bare plus sign is commonly decoded as a space, which would spoil an offset such
    // as +04:00. Both it and the colons must therefore be sent percent-encoded.
    QVERIFY2(!target.contains('+') && !target.contains(':'), qPrintable(target));
  }

  // Ids go into paths percent-encoded: an id never reaches another route.
  void idsInPathsAreEncoded() {
    const auto toFake = useFake();
    fake_.setHandler([](const SeenRequest&) { return FakeHttpServer::json(404, refusal("Order not found")); });
    // Unencoded, the slash would add a path segment and the question mark would start a query. In
    // the next call the ampersand would add a second parameter, status=closed.
    run(PosOrders::getOrder(QStringLiteral("a/b?c d")));
    run(PosShifts::getActiveShift(QStringLiteral("x&status=closed")));
    QCOMPARE(fake_.requests()[0].target, QStringLiteral("/v1/orders/a%2Fb%3Fc%20d"));
    QCOMPARE(fake_.requests()[1].target, QStringLiteral("/v1/shifts/active?staffId=x%26status%3Dclosed&view=summary"));
  }

  void mostOrderedKeepsOnlyProductIds() {
    const auto toFake = useFake();
    // The second row has only a product id, which shows that the name and quantity are not
    // required for a row to be kept.
    fake_.setHandler([](const SeenRequest&) {
      return FakeHttpServer::json(
          200,
          R"({"success":true,"data":[{"productId":"p2","productName":"Tea","totalQuantity":9},{"productId":"p1"}]})");
    });
    const auto items = run(PosOrders::getMostOrderedItems());
    QCOMPARE(fake_.requests().first().target, QStringLiteral("/v1/orders/most-ordered?limit=24"));
    QCOMPARE(items.size(), 2);
    // p2 comes before p1 as in the answer, so the client keeps the server's ranking and does not
    // sort by id.
    QCOMPARE(items[0].productId, QStringLiteral("p2"));
    QCOMPARE(items[1].productId, QStringLiteral("p1"));
  }

  // --- Shifts ---

  void activeShiftLookUp() {
    const auto mine = run(PosShifts::getActiveShift(DemoStaff::ownerId));
    QVERIFY(mine);
    QCOMPARE(mine->id, ownerShift_);

    LogCapture log;
    // Having no active shift is an ordinary result, so it gives an empty optional and must not log
    // a server error, as the next check makes sure.
    QCOMPARE(run(PosShifts::getActiveShift(DemoStaff::waiterId)), std::nullopt);
    QVERIFY(log.startingWith("POS Server Error").isEmpty());

    const auto open = run(PosShifts::listShifts());
    QVERIFY(std::any_of(open.begin(), open.end(), [&](const ShiftModel& s) { return s.id == ownerShift_; }));
  }

  // When the look-up itself fails, the open shifts are searched: one GET of them.
  void activeShiftFallsBackToTheOpenShifts() {
    const auto toFake = useFake();
    fake_.setHandler([](const SeenRequest& r) {
      // Only the look-up by staff fails; other paths get the list below, which is what the
      // fallback reads.
      if (r.path() == "/v1/shifts/active") return FakeHttpServer::json(500, refusal("Internal server error"));
      // Each shift with the figures the server writes on every shift.
      const QByteArray figures = R"("openingCash":0,"expectedCash":0,"totalSales":0,"totalRefunds":0,
          "totalExpenses":0,"totalCashIn":0,"totalCashOut":0,"totalCardPayments":0,"cashSales":0,"cashPaidIn":0,
          "cashPaidOut":0,"cashRefunds":0,"cashVoids":0,"cardRefunds":0,"cardVoids":0)";
      // The fake ignores the status filter in the query. s1 is open but someone else's, s2 is the
      // right person's but closed, and s3 matches both, so the client has to check staff and
      // status itself.
      return FakeHttpServer::json(200, R"({"success":true,"data":[
          {"id":"s1","staffId":"other","status":"open",)" + figures + R"(},
          {"id":"s2","staffId":"me","status":"closed","closingCash":0,"difference":0,)" + figures + R"(},
          {"id":"s3","staffId":"me","status":"open",)" + figures + R"(}]})");
    });
    const auto found = run(PosShifts::getActiveShift(QStringLiteral("me")));
    QVERIFY(found);
    QCOMPARE(found->id, QStringLiteral("s3"));
    QCOMPARE(fake_.requestsTo("/v1/shifts").size(), 1);
    QCOMPARE(fake_.requestsTo("/v1/shifts").first().target, QStringLiteral("/v1/shifts?status=open&view=summary"));
  }

  void shiftReadsAndWritesReportRefusals() {
    const auto shift = run(PosShifts::getShift(ownerShift_));
    QVERIFY(shift);
    QCOMPARE(shift->staffId, DemoStaff::ownerId);

    QCOMPARE(run(PosShifts::getShift(QStringLiteral("no-such-shift"))).error().message,
             QStringLiteral("shift not found"));
    // The owner's shift from initTestCase is still open, and the server allows one active shift
    // for each staff member.
    QCOMPARE(run(PosShifts::openShift({{"staffId", DemoStaff::ownerId}, {"openingCash", 0}})).error().message,
             QStringLiteral("staff already has an active shift"));

    const auto movement = run(PosShifts::addCashMovement(
        ownerShift_,
        {{"type", "cash_in"}, {"purpose", "general"}, {"amount", 500}, {"createdById", DemoStaff::ownerId}}));
    QVERIFY2(movement, qPrintable(movement ? QString() : movement.error().message));
    QCOMPARE(movement->amount, 500.0);
    QCOMPARE(movement->type, CashMovementType::cashIn);
    QCOMPARE(run(PosShifts::addCashMovement(ownerShift_,
                                            {{"type", "cash_in"}, {"amount", 0}, {"createdById", DemoStaff::ownerId}}))
                 .error()
                 .message,
             QStringLiteral("amount must be greater than zero"));
  }

  void closingAShift() {
    // The manager has no shift yet, so one can be opened and closed without touching the owner's.
    // The session stays the manager's until init() switches it back.
    signIn(DemoStaff::managerId, "2222");
    const auto opened = run(PosShifts::openShift({{"staffId", DemoStaff::managerId}, {"openingCash", 2000}}));
    QVERIFY2(opened, qPrintable(opened ? QString() : opened.error().message));
    const auto closed = run(PosShifts::closeShift(opened->id, {{"closingCash", 2100}, {"closingNotes", "end"}}));
    QVERIFY2(closed, qPrintable(closed ? QString() : closed.error().message));
    QCOMPARE(closed->status, ShiftStatus::closed);
    // The shift has no sales or cash movements, so the cash expected is the opening 2000, and
    // counting 2100 leaves a difference of +100.
    QCOMPARE(closed->difference, 100.0);
    QCOMPARE(run(PosShifts::closeShift(opened->id, {{"closingCash", 0}})).error().message,
             QStringLiteral("shift is already closed"));
  }

  void shiftWithoutIdIsAFailure() {
    const auto toFake = useFake();
    fake_.setHandler([](const SeenRequest&) {
      // A successful status with a shift that lacks its id. The client must treat it as a failure,
      // since later calls address a shift by id.
      return FakeHttpServer::json(200, R"({"success":true,"data":{"staffId":"me","status":"open"}})");
    });
    QCOMPARE(run(PosShifts::getShift("s1")).error().message, QStringLiteral("Fetching shift failed"));
    // The same answer holds an object where a list is expected, and that gives no shifts.
    QVERIFY(run(PosShifts::listShifts()).size() == 0);
  }

  // --- Expenses ---

  void expensesAndTheirReport() {
    // Taken once so that the expense date and the report range are measured from the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    // Qt leaves the offset out of ISO text for a plain local time. Converting to a fixed offset
    // first makes the date unambiguous to the server.
    const auto expense =
        run(PosExpenses::createExpense({{"shiftId", ownerShift_},
                                        {"category", "utilities"},
                                        {"amount", 700},
                                        {"description", "Ice delivery"},
                                        {"supplierId", QJsonValue::Null},
                                        {"expenseDate", now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODate)},
                                        {"paidBy", DemoStaff::ownerId},
                                        {"attachments", QJsonArray{}}}));
    QVERIFY2(expense, qPrintable(expense ? QString() : expense.error().message));
    QCOMPARE(expense->amount, 700);
    // The request names no payment source, so this is the default that comes back.
    QCOMPARE(expense->paymentSource, QStringLiteral("cash"));

    QCOMPARE(run(PosExpenses::createExpense({{"shiftId", ownerShift_},
                                             {"category", "other"},
                                             {"amount", 100},
                                             {"description", ""},
                                             {"attachments", QJsonArray{}}}))
                 .error()
                 .message,
             QStringLiteral("expense description is required"));

    const auto today =
        run(PosExpenses::getExpenseReport(now.addSecs(-3600), now.addSecs(3600), QStringLiteral("utilities")));
    QVERIFY2(today, qPrintable(today ? QString() : today.error().message));
    QVERIFY(std::any_of(today->items.begin(), today->items.end(),
                        [](const ExpenseModel& e) { return e.description == "Ice delivery"; }));
    // Same range as the report above with another category, so an empty result comes from the
    // category filter alone.
    const auto otherCategory =
        run(PosExpenses::getExpenseReport(now.addSecs(-3600), now.addSecs(3600), QStringLiteral("rent")));
    QVERIFY(otherCategory && otherCategory->items.isEmpty());
    const auto lastWeek = run(PosExpenses::getExpenseReport(now.addDays(-8), now.addDays(-7)));
    QVERIFY(lastWeek && lastWeek->items.isEmpty());
  }

  void expenseReportQuery() {
    const QDateTime start(QDate(2024, 5, 1), QTime(0, 0), Qt::OffsetFromUTC, 0);
    // An empty category is left out just like a missing one, so no "category=" goes out. The
    // payment source is encoded because its ampersand would otherwise end the value after "cash".
    const QString query = PosExpenses::reportQuery(start, start.addDays(1), QString(), QStringLiteral("cash & co"));
    QVERIFY2(query.startsWith("paymentSource=cash%20%26%20co&startDate="), qPrintable(query));
    QVERIFY(query.contains("&endDate="));
    QVERIFY(!query.contains("category="));
    QVERIFY(PosExpenses::reportQuery(start, start, std::nullopt, std::nullopt).startsWith("startDate="));

    const auto nowhere = clientServerPort(freeLoopbackPort());
    QCOMPARE(run(PosExpenses::getExpenseReport(start, start)).error().message,
             QStringLiteral("Loading expense report failed"));
    QCOMPARE(run(PosExpenses::createExpense({})).error().message, QStringLiteral("Creating expense failed"));
  }

  // --- Staff ---

  void staffLists() {
    const auto staff = run(PosStaff::getAllStaff());
    QStringList names;
    for (const auto& member : staff) names << member.name;
    // Compares the whole list in order, so adding or renaming a seeded staff member means changing
    // it here. The extra parentheses keep the commas in the braces from splitting the macro's
    // arguments.
    QCOMPARE(names, (QStringList{"Layla Haddad", "Omar Farouk", "Sara Mendes", "Ravi Nair", "Karim Saeed"}));

    const auto riders = run(PosStaff::getDeliveryStaff());
    QCOMPARE(riders.size(), 1);
    QCOMPARE(riders.first().name, QStringLiteral("Karim Saeed"));
  }

  // The count is how many staff are read, and zero also means that one failure line is expected in
  // the log.
  void staffListShapes_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("count");
    QTest::newRow("under staff") << QByteArray(R"({"success":true,"data":{"staff":[{"id":"1","name":"A"}]}})") << 1;
    QTest::newRow("a plain list") << QByteArray(R"({"success":true,"data":[{"id":"1"},{"id":"2"}]})") << 2;
    QTest::newRow("empty staff") << QByteArray(R"({"success":true,"data":{"staff":[]}})") << 0;
    QTest::newRow("no data") << QByteArray(R"({"success":true,"data":{}})") << 0;
    // One bad element discards the whole list: the count is 0 and not 1, although the first entry
    // is usable.
    QTest::newRow("an element that is no object") << QByteArray(R"({"success":true,"data":[{"id":"1"},7]})") << 0;
  }
  void staffListShapes() {
    QFETCH(QByteArray, answer);
    QFETCH(int, count);
    const auto toFake = useFake();
    fake_.setHandler([&](const SeenRequest&) { return FakeHttpServer::json(200, answer); });
    LogCapture log;
    QCOMPARE(run(PosStaff::getAllStaff()).size(), count);
    QCOMPARE(log.startingWith("Staff get failed: ").size(), count == 0 ? 1 : 0);
    // The owner is signed in at this point, yet the staff list must be requested without the
    // session's token.
    QVERIFY(!fake_.requests().first().hasHeader("Authorization"));
  }

  // A page of a list as the server answers it: what is read, whether more follows and what the
  // next request asks for; a failure is an error, never an empty page.
  void orderPages_data() {
    // A row count of -1 marks a case that must fail; "next" then holds the start of the error text
    // and not a query.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("more");
    QTest::addColumn<QString>("next");  // the next request's query, or the error's start
    const QByteArray two = R"([{"id":"a","paymentStatus":"paid"},{"id":"b","paymentStatus":"paid"}])";
    // The slash in the cursor must be encoded as %2F, and a cursor takes the place of the offset
    // in the next query.
    QTest::newRow("a full page and its cursor")
        << 200 << QByteArray(R"({"success":true,"data":)" + two + R"(,"nextCursor":"c/2"})") << 2 << true
        << "limit=2&cursor=c%2F2";
    // The page is full, two rows for a limit of two, but an explicit null cursor is the server's
    // word that nothing follows and outweighs the row count.
    QTest::newRow("the last page: a null cursor") << 200 << QByteArray(R"({"success":true,"data":)" + two + R"(,"nextCursor":null})")
                                                   << 2 << false << "";
    // Without a cursor the count decides: two rows for a limit of two may have more behind them,
    // so the next request starts at offset 0 + 2 = 2.
    QTest::newRow("no cursor at all: a full page may have more")
        << 200 << QByteArray(R"({"success":true,"data":)" + two + "}") << 2 << true << "limit=2&offset=2";
    QTest::newRow("no cursor, a short page")
        << 200 << QByteArray(R"({"success":true,"data":[{"id":"a"}]})") << 1 << false << "";
    // Three rows for a limit of two mean the limit was not applied. Asking again with an offset
    // could bring the same rows back, so paging stops.
    QTest::newRow("the whole list despite the limit: nothing after it")
        << 200 << QByteArray(R"({"success":true,"data":[{"id":"a"},{"id":"b"},{"id":"c"}]})") << 3 << false << "";
    QTest::newRow("a refusal") << 500 << QByteArray(R"({"success":false,"error":{"message":"database is locked"}})")
                               << -1 << false << "database is locked";
    QTest::newRow("an element that is no order") << 200 << QByteArray(R"({"success":true,"data":[1]})") << -1 << false
                                                 << "Reading the orders failed: ";
  }
  void orderPages() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, rows);
    QFETCH(bool, more);
    QFETCH(QString, next);
    const auto toFake = useFake();
    // The figures are added to order rows only, so the refusal and the non-object element reach
    // the client as written in the table.
    fake_.setHandler([&](const SeenRequest&) { return FakeHttpServer::json(status, withFigures(body)); });
    const PageResult<OrderModel> page = run(PosOrders::getOrderPage(OrderList::table, PageQuery{.limit = 2}));
    QCOMPARE(fake_.requests().last().target, QStringLiteral("/v1/orders/table?limit=2&offset=0"));
    if (rows < 0) {
      QVERIFY(!page);
      QVERIFY2(page.error().startsWith(next), qPrintable(page.error()));
      return;
    }
    QVERIFY(page);
    QCOMPARE(page->rows.size(), rows);
    QCOMPARE(page->hasMore, more);
    // The next query has a meaning only when more rows follow; the last-page rows of the table
    // leave it empty.
    if (more) QCOMPARE(page->next.queryText(), next);
  }

  // No answer in time is an error that says so; the paid list leaves voided orders to their own.
  void orderPagesWithoutAnAnswerAndWithoutVoids() {
    const auto nowhere = clientServerPort(freeLoopbackPort());
    const PageResult<OrderModel> none = run(PosOrders::getOrderPage(OrderList::sales, PageQuery{}));
    QVERIFY(!none);
    QVERIFY2(none.error().contains("did not answer"), qPrintable(none.error()));
    // Takes over from the unreachable port for the rest of the test. Locals are destroyed in
    // reverse order, so this redirection ends before the earlier one.
    const auto toFake = useFake();
    fake_.setHandler([](const SeenRequest&) {
      return FakeHttpServer::json(200, withFigures(R"({"success":true,"data":[{"id":"p","paymentStatus":"paid"},)"
                                                   R"({"id":"v","status":"voided","paymentStatus":"voided"},)"
                                                   R"({"id":"r","paymentStatus":"refunded","refundStatus":"full"}]})"));
    });
    const PageResult<OrderModel> paid = run(PosOrders::getOrderPage(OrderList::sales, PageQuery{.limit = 3}));
    QVERIFY(paid);
    QStringList ids;
    for (const OrderModel& o : paid->rows) ids << o.id;
    // The voided order is dropped while the fully refunded one stays, since a refunded order was
    // still a sale.
    QCOMPARE(ids, (QStringList{"p", "r"}));
    QVERIFY2(paid->hasMore, "three rows were answered for a limit of three");
    // The offset counts the three rows answered, not the two kept. An offset of 2 would fetch "r"
    // a second time, because it was the third row.
    QCOMPARE(paid->next.offset, 3);
    (void)run(PosOrders::getOrderPage(OrderList::voided, PageQuery{.limit = 3}));
    // Voided orders come from the general route with a status filter, not from a route of their
    // own like the table list.
    QCOMPARE(fake_.requests().last().target, QStringLiteral("/v1/orders?status=voided&limit=3&offset=0"));
  }
};

// The test class is declared in a .cpp file, so moc's output has to be included after it for the
// Q_OBJECT code to be compiled.
NORVALE_TEST(TstResourceClients)
#include "tst_resource_clients.moc"
