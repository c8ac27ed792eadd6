#pragma once
// The sale-flow tests share this: the real server with a café's products and an open shift, the
// owner signed in, the billing screen and its checkout opened, and the stored orders read back.

#include <QAbstractButton>
#include <QJsonDocument>
#include <QJsonArray>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include "billing/billing_screen.h"
#include "billing/cafeteria_layout.h"
#include "billing/checkout_dialog.h"
#include "billing/line_dialogs.h"
#include "billing/pickers.h"
#include "billing/sale_printing.h"
#include "billing/shift_ranking.h"
#include "billing/order_submission.h"
#include "core/api/pos_catalogue.h"
#include "core/api/pos_orders.h"
#include "core/box_fixture.h"
#include "core/cache/app_cache_service.h"
#include "core/cache/table_db.h"
#include "core/cart/cart_pricing.h"
#include "core/money/money.h"
#include "core/session/auth_repository.h"
#include "core/storage/box.h"
#include "core/storage/main_db.h"
#include "core/storage/pos_configs.h"
#include "shell/controls/snack.h"
#include "shell/navigator.h"
#include "shell/shell_screens.h"
#include "support/client_helpers.h"
#include "support/fake_http_server.h"
#include "support/fake_tcp_printer.h"
#include "support/scoped_env.h"
#include "support/stored_orders.h"
#include "support/test_main.h"
#include "support/test_server.h"
#include "support/waits.h"

using namespace norvale;
using namespace norvale::test;

class SaleFlowsFixture : public QObject {
  Q_OBJECT

 protected:
  BoxFixture boxes_;
  TestServer server_;
  QString flatWhiteId_;
  QString sconeId_;
  QString shiftId_;
  QPointer<Billing> billing_;
  QHash<QString, QString> extraProducts_;
  std::optional<ScopedEnv> toRelay_;  // while a test's requests go through a relay

  QJsonArray serverOrders() { return server_.get("/v1/orders", server_.ownerToken()).data().toArray(); }

  QJsonObject serverOrder(const QString& id) {
    return server_.get("/v1/orders/" + id, server_.ownerToken()).data().toObject();
  }

  QStringList orderIds() { return storedOrderIds(server_, server_.ownerToken()); }

  // The one order stored since `before` was taken (empty unless exactly one).
  QJsonObject newOrder(const QStringList& before) { return orderStoredSince(server_, server_.ownerToken(), before); }

  Billing* openBilling(const ShellScreenContext& context = {}) {
    auto* billing = new Billing(context);
    Navigator::instance().setRoot(billing);
    billing_ = billing;
    if (!QTest::qWaitFor([billing] { return !billing->products().isEmpty(); }, 10000)) return nullptr;
    return billing;
  }

  POSProduct product(const QString& id) {
    for (const POSProduct& p : billing_->products()) {
      if (p.id && *p.id == id) return p;
    }
    return {};
  }

  CafeteriaCartDrawer* drawer() { return dynamic_cast<CafeteriaCartDrawer*>(billing_->drawerView()); }

  CheckoutWidget* openCheckout() {
    QTest::mouseClick(drawer()->checkoutButton(), Qt::LeftButton);
    Route* top = Navigator::instance().top();
    return top ? qobject_cast<CheckoutWidget*>(top->content()) : nullptr;
  }

  // Points the client at `relay`, which passes every request on to the real server and records
  // it; the answers `late` picks reach the client only after its time limit, when the server
  // has long done the work.
  // `spoilt` requests are answered too late (after three times the link's limit), or with
  // `cut` their answer's connection breaks after the status line and a few bytes.
  void relayThrough(FakeHttpServer& relay, std::function<bool(const SeenRequest&)> spoilt, bool cut = false) {
    QVERIFY(relay.listen());
    relay.setHandler([this, spoilt, cut](const SeenRequest& r) {
      const QString token = QString::fromUtf8(r.header("authorization")).section(' ', 1);
      const ServerReply answer = server_.request(r.method, r.target, QJsonDocument::fromJson(r.body).object(), token);
      FakeReply reply = FakeHttpServer::json(answer.status, answer.body);
      if (spoilt(r)) {
        if (cut)
          reply.cutAfter = 12;
        else
          reply.delayMs = static_cast<int>(3 * timing().linkLimit.count());
      }
      return reply;
    });
    toRelay_.emplace("NORVALE_SERVER_PORT", QByteArray::number(relay.port()));
  }

  // Sets the store's tax on the server (in its own table, as a synchronisation would) and takes
  // the server's settings again, as the client does after a refresh.
  bool setServerTax(const QString& method, const QString& rate) {
    if (!server_.setTax(method, rate)) return false;
    const PosConfigSnapshot snapshot = run(PosConfigs::getConfigs());
    MainDB::setLicenseData(snapshot.configs);
    return snapshot.configs.value("tax_method") == method && snapshot.configs.value("tax_rate") == rate;
  }

  // The id of a product of that name and price, created on first use.
  QString productPriced(const QString& name, qint64 price) {
    if (!extraProducts_.contains(name)) {
      const QString category = server_.createCategory("Bakery " + name)["id"].toString();
      extraProducts_[name] = server_.createProduct(name, category, price)["id"].toString();
    }
    return extraProducts_[name];
  }

  void usePrinter(const QString& address) {
    DB::main().put("defaultPrinter",
                   QJsonObject{{"name", "Counter"}, {"connectionType", "NETWORK"}, {"address", address}});
  }

 private slots:
  void initTestCase() {
    QVERIFY2(server_.start(), qPrintable(server_.error()));
    const QString category = server_.createCategory("Coffee")["id"].toString();
    flatWhiteId_ = server_.createProduct("Flat white", category, 1500)["id"].toString();
    sconeId_ = server_
                   .post("/v1/products",
                         {{"name", "Scone"},
                          {"categoryId", category},
                          {"price", 1050},
                          {"stock", 100000},
                          {"barcode", "4006381333931"},
                          {"metadata", QJsonObject{{"barcode", "4006381333931"}}}},
                         server_.ownerToken())
                   .data()
                   .toObject()["id"]
                   .toString();
    QVERIFY(!flatWhiteId_.isEmpty() && !sconeId_.isEmpty());
    auto session = run(AuthRepository::instance().login("1111", DemoStaff::ownerId));
    QVERIFY2(session, qPrintable(session ? QString() : session.error().message));
    const PosConfigSnapshot snapshot = run(PosConfigs::getConfigs());
    QVERIFY(snapshot.hasPairs());
    MainDB::setLicenseData(snapshot.configs);
    QCOMPARE(DB::configs().get("tax_method").toString(), QString("exclusive"));
    DB::configs().put("shop_type", "cafe");
    DB::configs().put("layout_type", "default");
    MainDB::setCurrentUserId(DemoStaff::ownerId);
    shiftId_ = server_.openShift(DemoStaff::ownerId, "1111", 10000)["id"].toString();
    QVERIFY(!shiftId_.isEmpty());
    MainDB::setCurrentShiftId(shiftId_);
    RootWindow* window = Navigator::instance().window();
    window->resize(1280, 800);
    window->show();
  }

  void init() {
    server_.useForClient();
    DB::main().remove("defaultPrinter");
    DB::main().remove(QString::fromLatin1(Billing::kSavedCartKey));
    MainDB::setCurrentShiftId(shiftId_);
    AppCacheService::invalidateProducts();
  }

  void cleanup() {
    toRelay_.reset();
    Navigator::instance().closeAll();
    QVERIFY(settleScreen());
  }
};
