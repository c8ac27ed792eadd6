// A sale saved on the billing screen is stored exactly once against the real server: double
// presses, creations retried after a late or cut answer, updates that fall back to a creation
// only when the order is not found, a printer that fails after the order is stored, and a
// refusal that keeps the dialog open.

#include "billing/sale_flows_fixture.h"
#include "support/scoped_env.h"

using namespace norvale;
using namespace norvale::test;

class TstSaleSaving : public SaleFlowsFixture {
  Q_OBJECT

 private slots:
  // Two presses on "Save" while the first save runs store one order.
  void doublePressOnSaveStoresOneOrder() {
    Billing* billing = openBilling();
    QVERIFY(billing);
    run(billing->addProduct(product(sconeId_)));
    CheckoutWidget* dialog = openCheckout();
    QVERIFY(dialog);
    auto* save = dialog->findChild<QPushButton*>("checkoutSave");
    const QStringList before = orderIds();
    dialog->save();
    QVERIFY(dialog->isBusy());
    QVERIFY(!save->isEnabled());
    dialog->save();  // what a second press would start
    QTRY_VERIFY_WITH_TIMEOUT(billing->items().isEmpty(), 10000);
    QVERIFY(settleScreen());  // a second save would have reached the server by now
    QVERIFY(!newOrder(before).isEmpty());
  }

  // A creation answered too late, or whose answer was cut short after its "201", was stored
  // all the same: the cashier's second press sends it again with the same sale key and the
  // server keeps one sale. The next sale has a new key.
  void retriedCreationStoresOneSale_data() {
    QTest::addColumn<bool>("cut");
    QTest::newRow("answered too late") << false;
    QTest::newRow("answer cut short") << true;
  }
  void retriedCreationStoresOneSale() {
    QFETCH(bool, cut);
    TimingGuard guard;
    timing().linkLimit = std::chrono::milliseconds(1500);
    FakeHttpServer relay;
    int creations = 0;
    relayThrough(
        relay,
        [&creations](const SeenRequest& r) { return r.method == "POST" && r.path() == "/v1/orders" && ++creations == 1; },
        cut);
    Billing* billing = openBilling();
    QVERIFY(billing);
    run(billing->addProduct(product(sconeId_)));
    const QString key = billing->scope().data.idempotencyKey;
    QVERIFY(!key.isEmpty());
    CheckoutWidget* dialog = openCheckout();
    QVERIFY(dialog);
    auto* save = dialog->findChild<QPushButton*>("checkoutSave");
    const QStringList before = orderIds();
    save->click();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog->isBusy(), 10000);
    QCOMPARE(currentSnackText(), QString("Order creation failed"));
    QCOMPARE(billing->items().size(), 1);
    save->click();
    QTRY_VERIFY_WITH_TIMEOUT(billing->items().isEmpty(), 10000);
    QStringList sent;
    for (const SeenRequest& r : relay.requestsTo("/v1/orders")) {
      if (r.method == "POST") sent.append(QJsonDocument::fromJson(r.body)["idempotencyKey"].toString());
    }
    QCOMPARE(sent, QStringList({key, key}));
    QVERIFY(!newOrder(before).isEmpty());
    QCOMPARE(orderIds().size(), before.size() + 1);

    run(billing->addProduct(product(sconeId_)));
    QVERIFY(!billing->scope().data.idempotencyKey.isEmpty());
    QVERIFY(billing->scope().data.idempotencyKey != key);
  }

  // A 404 for the order's id is the one answer after which the order is created instead, and
  // only when the caller allows it.
  void notFoundUpdateFallsBackToCreation() {
    SubmitOrderRequest request;
    POSProduct scone = run(PosProducts::getProduct(sconeId_)).value_or(POSProduct{});
    request.items = calculateOrder({}, scone, std::nullopt);
    request.apiOrderId = QStringLiteral("gone-order");
    FakeHttpServer relay;
    QVERIFY(relay.listen());
    relay.setHandler([this](const SeenRequest& r) {
      if (r.method == "PUT") return FakeHttpServer::json(404, refusal("record not found"));
      const QString token = QString::fromUtf8(r.header("authorization")).section(' ', 1);
      const ServerReply answer = server_.request(r.method, r.target, QJsonDocument::fromJson(r.body).object(), token);
      return FakeHttpServer::json(answer.status, answer.body);
    });
    const auto toRelay = clientServerPort(relay.port());
    const QStringList before = orderIds();
    const SubmitResult refused = run(OrderSubmissionService::submitOrder(request));
    QVERIFY(!refused);
    QCOMPARE(refused.error().message, QString("Order update failed"));
    QCOMPARE(orderIds(), before);
    request.allowCreateFallback = true;
    const SubmitResult created = run(OrderSubmissionService::submitOrder(request));
    QVERIFY2(created, qPrintable(created ? QString() : created.error().message));
    QCOMPARE(newOrder(before)["id"].toString(), created->id);
  }

  // An update answered too late may have been stored: it is an error, never a second sale.
  void lateUpdateIsAnErrorNotACreation() {
    SubmitOrderRequest request;
    POSProduct scone = run(PosProducts::getProduct(sconeId_)).value_or(POSProduct{});
    request.items = calculateOrder({}, scone, std::nullopt);
    const SubmitResult created = run(OrderSubmissionService::submitOrder(request));
    QVERIFY2(created, qPrintable(created ? QString() : created.error().message));
    TimingGuard guard;
    timing().linkLimit = std::chrono::milliseconds(1500);
    FakeHttpServer relay;
    relayThrough(relay, [](const SeenRequest& r) { return r.method == "PUT"; });
    const int before = serverOrders().size();
    request.apiOrderId = created->id;
    request.allowCreateFallback = true;
    const SubmitResult late = run(OrderSubmissionService::submitOrder(request));
    QVERIFY(!late);
    QCOMPARE(late.error().message, QString("Order update failed: no answer from the server"));
    QCOMPARE(relay.requestsTo("/v1/orders").size(), 0);
    QCOMPARE(serverOrders().size(), before);
  }

  // A printer that takes nothing after the order is stored: one order, the failure shown, the
  // sale complete.
  void printFailureAfterSaveKeepsOneOrder() {
    usePrinter(QStringLiteral("127.0.0.1:%1").arg(closedLoopbackPort()));
    Billing* billing = openBilling();
    QVERIFY(billing);
    run(billing->addProduct(product(flatWhiteId_)));
    CheckoutWidget* dialog = openCheckout();
    QVERIFY(dialog);
    const QStringList before = orderIds();
    QTest::mouseClick(dialog->findChild<QPushButton*>("markCompletePrint"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(billing->items().isEmpty(), 20000);
    QCOMPARE(currentSnackText(), QString("Checkout completed successfully"));
    // The failure stays on screen as a notice of its own until it is dismissed.
    QTRY_COMPARE_WITH_TIMEOUT(PrintNotices::instance().messages().size(), 1, 20000);
    QVERIFY2(PrintNotices::instance().messages().first().startsWith("Receipt of order "),
             qPrintable(PrintNotices::instance().messages().first()));
    QVERIFY(!newOrder(before).isEmpty());
    PrintNotices::instance().clear();
  }

  // A refused save keeps the dialog open with everything entered; nothing is stored.
  void refusalKeepsDialogOpen() {
    Billing* billing = openBilling();
    QVERIFY(billing);
    run(billing->addProduct(product(flatWhiteId_)));
    CheckoutWidget* dialog = openCheckout();
    QVERIFY(dialog);
    MainDB::setCurrentShiftId(std::nullopt);
    const int before = serverOrders().size();
    dialog->findChild<QPushButton*>("checkoutSave")->click();
    QTRY_COMPARE(currentSnackText(), QString("No active shift found"));
    QVERIFY(!dialog->isBusy());
    QCOMPARE(Navigator::instance().depth(), 1);
    QCOMPARE(billing->items().size(), 1);
    QCOMPARE(serverOrders().size(), before);
  }

  // A stored order handed over from the orders screen is updated, its id kept.
  void storedOrderIsUpdatedNotCreated() {
    SubmitOrderRequest request;
    POSProduct scone = run(PosProducts::getProduct(sconeId_)).value_or(POSProduct{});
    request.items = calculateOrder({}, scone, std::nullopt);
    const SubmitResult created = run(OrderSubmissionService::submitOrder(request));
    QVERIFY2(created, qPrintable(created ? QString() : created.error().message));
    const int before = serverOrders().size();

    ShellScreenContext context;
    context.pendingOrder = *created;
    bool loaded = false;
    context.onOrderLoaded = [&loaded] { loaded = true; };
    Billing* billing = openBilling(context);
    QVERIFY(billing);
    QTRY_VERIFY(loaded);
    QCOMPARE(billing->scope().data.apiOrderId, std::optional<QString>(created->id));
    QCOMPARE(drawer()->saveButton()->text(), QString("Update Order"));
    billing->setQuantity(billing->items().first().id, 3);
    QTest::mouseClick(drawer()->saveButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(currentSnackText(), QString("Order updated successfully"), 10000);
    QVERIFY(billing->items().isEmpty());
    QCOMPARE(serverOrders().size(), before);
    const QJsonObject stored = serverOrder(created->id);
    QCOMPARE(stored["items"].toArray().first()["quantity"].toInteger(), 3);
  }

  // An update falls back to a creation only after a 404 for that order: a refusal never creates.
  void updateFallsBackOnlyOnNotFound() {
    SubmitOrderRequest request;
    POSProduct scone = run(PosProducts::getProduct(sconeId_)).value_or(POSProduct{});
    request.items = calculateOrder({}, scone, std::nullopt);
    request.apiOrderId = QStringLiteral("no-such-order");
    const int before = serverOrders().size();
    const SubmitResult refused = run(OrderSubmissionService::submitOrder(request));
    QVERIFY(!refused);
    // The server answers the update of an order it does not know with 404 "Order not found":
    // without the fallback that is a failed update, and nothing is created.
    QCOMPARE(refused.error().message, QString("Order update failed"));
    QCOMPARE(serverOrders().size(), before);
    request.allowCreateFallback = true;
    const SubmitResult again = run(OrderSubmissionService::submitOrder(request));
    QVERIFY2(again.has_value(), again ? "" : qPrintable(again.error().message));
    QCOMPARE(serverOrders().size(), before + 1);
  }
};

NORVALE_TEST(TstSaleSaving)
#include "tst_sale_saving.moc"
