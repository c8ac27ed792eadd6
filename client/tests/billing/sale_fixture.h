#pragma once
// What the billing tests against the real server share: the demo store signed in as its owner
// with an open shift, the billing screen opened as the main shell opens it, its cart panel and
// checkout reached through their buttons, and reads of the stored orders straight from the
// server.

#include <QJsonArray>
#include <QJsonObject>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include "billing/billing_screen.h"
#include "billing/cafeteria_layout.h"
#include "billing/checkout_dialog.h"
#include "billing/classic_layout.h"
#include "billing/sale_printing.h"
#include "core/api/pos_orders.h"
#include "core/box_fixture.h"
#include "core/cache/app_cache_service.h"
#include "core/cache/table_db.h"
#include "core/session/auth_repository.h"
#include "core/storage/box.h"
#include "core/storage/main_db.h"
#include "core/storage/pos_configs.h"
#include "shell/controls/snack.h"
#include "shell/navigator.h"
#include "shell/shell_screens.h"
#include "support/client_helpers.h"
#include "support/stored_orders.h"
#include "support/test_server.h"
#include "support/waits.h"

namespace norvale::test {

class SaleFixture {
 public:
  BoxFixture boxes;
  TestServer server;
  QString shiftId;
  QPointer<Billing> billing;

  // Starts the server, signs the owner in, takes the store's settings and opens a shift.
  bool start(QString* error) {
    if (!server.start()) return fail(error, server.error());
    auto session = run(AuthRepository::instance().login("1111", DemoStaff::ownerId));
    if (!session) return fail(error, session.error().message);
    const PosConfigSnapshot snapshot = run(PosConfigs::getConfigs());
    if (!snapshot.hasPairs()) return fail(error, "no settings from the server");
    MainDB::setLicenseData(snapshot.configs);
    DB::configs().put("shop_type", "cafe");
    DB::configs().put("layout_type", "default");
    MainDB::setCurrentUserId(DemoStaff::ownerId);
    shiftId = server.openShift(DemoStaff::ownerId, "1111", 10000)["id"].toString();
    if (shiftId.isEmpty()) return fail(error, "no shift");
    MainDB::setCurrentShiftId(shiftId);
    RootWindow* window = Navigator::instance().window();
    window->resize(1366, 768);
    window->show();
    return true;
  }

  // Between cases: the real server again, no printer, no cart kept from the case before.
  void reset() {
    server.useForClient();
    Navigator::instance().closeAll();
    DB::main().remove("defaultPrinter");
    DB::main().remove("printerList");
    DB::main().remove("openDrawerAfterPrint");
    DB::main().remove(QString::fromLatin1(Billing::kSavedCartKey));
    DB::configs().put("layout_type", "default");
    MainDB::setCurrentShiftId(shiftId);
    AppCacheService::invalidateProducts();
    PrintNotices::instance().clear();
  }

  QString token() { return server.ownerToken(); }

  QJsonObject category(const QString& name, const QJsonObject& extra = {}) {
    QJsonObject body{{"name", name}, {"isActive", true}};
    for (auto it = extra.begin(); it != extra.end(); ++it) body.insert(it.key(), it.value());
    return server.post("/v1/categories", body, token()).data().toObject();
  }

  QJsonArray serverOrders() { return server.get("/v1/orders", token()).data().toArray(); }
  QJsonObject serverOrder(const QString& id) { return server.get("/v1/orders/" + id, token()).data().toObject(); }
  QStringList orderIds() { return storedOrderIds(server, token()); }
  // The one order stored since `before` was taken (empty unless exactly one).
  QJsonObject newOrder(const QStringList& before) { return orderStoredSince(server, token(), before); }
  // The client's record of a stored order, as the orders screen hands it to billing.
  std::optional<OrderModel> clientOrder(const QString& id) { return run(PosOrders::getOrder(id)); }

  // The billing screen as the shell opens it (the layout from the settings), with its catalogue.
  Billing* openBilling(const ShellScreenContext& context = {}) {
    auto* screen = new Billing(context);
    Navigator::instance().setRoot(screen);
    billing = screen;
    if (!QTest::qWaitFor([screen] { return !screen->products().isEmpty(); }, 10000)) return nullptr;
    return screen;
  }
  // Leaves billing for another screen: the billing screen is gone.
  void leaveBilling() {
    Navigator::instance().setRoot(new QWidget);
    QTRY_VERIFY_WITH_TIMEOUT(!billing, kWaitMs);
  }

  POSProduct product(const QString& id) {
    for (const POSProduct& p : billing->products()) {
      if (p.id && *p.id == id) return p;
    }
    return {};
  }

  CafeteriaCartDrawer* drawer() { return dynamic_cast<CafeteriaCartDrawer*>(billing->drawerView()); }
  ClassicLayout* classic() { return dynamic_cast<ClassicLayout*>(billing->mainView()); }

  template <class T = QWidget>
  T* top() {
    Route* route = Navigator::instance().top();
    return route ? qobject_cast<T*>(route->content()) : nullptr;
  }
  // The checkout of the current layout, opened by its button.
  CheckoutWidget* openCheckout() {
    QPushButton* button = classic() ? classic()->checkoutButton() : drawer()->checkoutButton();
    QTest::mouseClick(button, Qt::LeftButton);
    return top<CheckoutWidget>();
  }
  QPushButton* saveButton() { return classic() ? classic()->saveButton() : drawer()->saveButton(); }

  // A tap on the tile of a product in the cafeteria grid ("All Products").
  bool tapTile(const QString& productId) {
    auto* area = billing->findChild<CafeteriaProductArea*>();
    if (!area) return false;
    if (!QTest::qWaitFor([area] { return area->chipIds().contains("all_products"); }, 10000)) return false;
    if (area->selectedChip() != "all_products") area->selectChip("all_products");
    if (!QTest::qWaitFor([area] { return !area->shownProducts().isEmpty(); }, 10000)) return false;
    int row = -1;
    const QList<POSProduct> shown = area->shownProducts();
    for (int i = 0; i < shown.size(); ++i) {
      if (shown[i].id == productId) row = i;
    }
    if (row < 0) return false;
    QListView* grid = area->grid();
    grid->scrollTo(grid->model()->index(row, 0));
    if (!settleLayouts()) return false;
    const QRect rect = grid->visualRect(grid->model()->index(row, 0));
    if (!rect.isValid()) return false;
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
    return true;
  }

  static bool fail(QString* error, const QString& message) {
    if (error) *error = message;
    return false;
  }
};

}  // namespace norvale::test
