/*
 * Gives each test its own server whose store is seeded with a small shop, plus helpers to call the
 * order routes and read the rows they leave. SetUp writes settings, staff, catalogue and shifts
 * straight into the store, then logs the cashier in over HTTP, which needs the seeded staff and
 * PIN to be there first. Requests carry that cashier's token unless another is passed. Checks of
 * side effects skip HTTP and read the server's store through db(), so an answer can be compared
 * with what was really written.
 */
#pragma once
// The real application with a cashier on an open shift, and the order routes asked as any member.

#include <gtest/gtest.h>

#include <ctime>
#include <set>
#include <stdexcept>

#include "config/config_store.h"
#include "db/orm.h"
#include "model/audit.h"
#include "model/kitchen.h"
#include "model/orders.h"
#include "model/product.h"
#include "model/restaurant.h"
#include "model/shift.h"
#include "support/auth_fixtures.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace norvale::testing {
namespace {

using db::Json;

// Catalogue: "p-burger" 1500 (counted; default variant "v-burger" "Regular" with 10 in
// stock; routed to the grill) and "p-tea" 1000. Tax 5 % on top. Tables "t-1", "t-2".
// Staff "owner", "cashier" and "courier" (delivery person, no orders.write). The
// cashier's shift "sh-1" is open with 10000 opening cash; "sh-closed" is closed.
class OrderRoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(config::UpdateConfig(db(), config::kLicenseID, "1"));
    setting("enable_tax", "true");
    // With these two settings a sale of two burgers comes to 3000 + 3000 × 5 / 100 = 3150, the
    // amount the tests pay to settle it in full. Changing the rate or the burger's price means
    // changing those amounts too.
    setting("tax_rate", "5");
    seedStaff(db(), {.id = "owner", .role = "owner", .pin = "1111"});
    seedStaff(db(), {.id = "cashier", .role = "cashier", .pin = "2222"});
    seedStaff(db(), {.id = "courier", .role = "delivery_person", .pin = "3333"});
    insert(model::Product{.id = "p-burger",
                          .licenseId = 1,
                          .name = "Burger",
                          .basePrice = 1500,
                          .trackInventory = true,
                          .inventoryMode = model::InventoryModeTrack});
    insert(model::ProductVariant{.id = "v-burger",
                                 .licenseId = 1,
                                 .productId = "p-burger",
                                 .name = "Regular",
                                 .sellingPrice = 1500,
                                 .isDefault = true});
    insert(model::Inventory{.id = "inv-burger", .licenseId = 1, .variantId = "v-burger", .stock = 10});
    insert(model::Product{.id = "p-tea", .licenseId = 1, .name = "Tea", .basePrice = 1000});
    insert(model::Table{.id = "t-1", .licenseId = 1, .tableNumber = "T1", .capacity = 4, .status = "available"});
    insert(model::Table{.id = "t-2", .licenseId = 1, .tableNumber = "T2", .capacity = 2, .status = "available"});
    insert(model::KitchenStation{.id = "ks-grill", .licenseId = 1, .name = "Grill", .isActive = true});
    insert(model::KitchenRoutingRule{
        .id = "kr-1", .licenseId = 1, .stationId = "ks-grill", .productId = "p-burger", .isActive = true});
    insert(model::Shift{.id = "sh-1",
                        .staffId = "cashier",
                        .licenseId = 1,
                        .openedAt = Time::now(),
                        .openingCash = 10000,
                        .status = "open"});
    insert(model::Shift{
        .id = "sh-closed", .staffId = "cashier", .licenseId = 1, .openedAt = Time::now(), .status = "closed"});
    cashier_ = tokenOf("cashier", "2222");
  }

  db::Db db() { return server_.db(); }
  void setting(const std::string& key, const std::string& value) {
    ASSERT_TRUE(config::UpdateConfig(db(), key, value)) << key;
  }
  // A failed ASSERT leaves only this helper: the test is marked as failed, but the rest of SetUp
  // or of the calling test still runs.
  template <class R>
  void insert(R r) {
    auto st = db::insert(db(), r);
    ASSERT_TRUE(st) << st.error().message();
  }
  // Uses EXPECT because ASSERT needs a function that returns void, so after a refused login the
  // token is still looked up in the answer.
  std::string tokenOf(const std::string& staffId, const std::string& pin) {
    auto r = server_.post("/v1/auth/login", Json{{"staffId", staffId}, {"pin", pin}});
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json()["data"]["accessToken"].get<std::string>();
  }
  // Goes to the running application's service instead of a route. The list it hands over holds
  // this single deny, for the seeded licence 1.
  void deny(const std::string& staffId, const std::string& key) {
    ASSERT_TRUE(server_.app().permissionService().ReplaceStaffOverrides(1, staffId, {{key, "deny", ""}}));
  }

  // A sale of two burgers at table t-1 on the cashier's shift (3000 + 150 tax).
  static Json sale(Json payments = Json::array()) {
    // Each call builds a new object, so a test can change single keys before posting it. With the
    // default empty payments the order stays open and unpaid.
    return Json{{"orderType", "in_shop"},
                {"orderChannel", "pos"},
                {"orderContext", "table"},
                {"tableId", "t-1"},
                {"shiftId", "sh-1"},
                {"items", Json::array({Json{{"productId", "p-burger"}, {"quantity", 2}, {"price", 1500}}})},
                {"payments", std::move(payments)}};
  }
  // Without a tender the key is left out, not sent as null or 0. With one, the change follows from
  // it: 3150 paid from 5000 gives back 1850.
  static Json pay(const std::string& method, int64_t amount, std::optional<int64_t> tender = {}) {
    Json p{{"amount", amount}, {"paymentMethod", method}};
    if (tender) p["tenderAmount"] = *tender;
    return p;
  }

  // An empty token stands for the cashier, so a request without any login has to go through
  // server_ directly. cashier_ is read at the time of the call, so a test may replace it midway.
  HttpResult post(const std::string& path, const Json& body, const std::string& token = {}) {
    return server_.post(path, body, token.empty() ? cashier_ : token);
  }
  // Takes the body as raw text, which lets a test control spacing and key order or send something
  // that is not JSON.
  HttpResult send(const std::string& method, const std::string& path, const std::string& body,
                  const std::string& token = {}) {
    return server_.request(method, path, body, token.empty() ? cashier_ : token);
  }
  HttpResult get(const std::string& path, const std::string& token = {}) {
    return server_.get(path, token.empty() ? cashier_ : token);
  }
  // Creates an order and expects 201; gives its data.
  Json created(const Json& body, const std::string& token = {}) {
    // A refusal marks the test as failed but does not stop it; the caller then gets an empty
    // object without an id.
    auto r = post("/v1/orders", body, token);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.status == 201 ? r.json()["data"] : Json::object();
  }

  // The row must exist, as the result is dereferenced at once. Each call reads the store again, so
  // values from before and after a request can be compared.
  model::Shift shift(const std::string& id) { return *db::first<model::Shift>(db(), db::where("id = ?", id)); }
  model::Table table(const std::string& id) { return *db::first<model::Table>(db(), db::where("id = ?", id)); }
  int64_t stock() { return db::first<model::Inventory>(db(), db::where("id = ?", "inv-burger"))->stock; }
  std::vector<model::CashMovement> movements(const std::string& shiftId) {
    return *db::find<model::CashMovement>(db(), db::where("shift_id = ?", shiftId), "created_at ASC");
  }
  std::vector<model::AuditLog> audit(const std::string& route) {
    return *db::find<model::AuditLog>(db(), db::where("route = ?", route), "created_at ASC");
  }

  TestServer server_;
  std::string cashier_;
};

}  // namespace
}  // namespace norvale::testing
