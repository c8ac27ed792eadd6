/*
 * Runs the application behind a test server whose database holds one licence's staff, tax settings
 * and products, and gives tests short calls to make sales and read reports. A call such as sell()
 * goes through post(), which gets a session from token(), and on to the server; insert(),
 * expense() and purchase() write rows straight to the database instead. Calls share the clock and
 * the cached tokens, so a test moves time with at(). A shift must be open before sell() can name
 * it, and voidOrder() and refund() take the order that sell() returned.
 */
#pragma once
// The real application with a day of sales at a known hour, and the report routes asked as any member.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "db/orm.h"
#include "docs/openapi.h"
#include "model/finance.h"
#include "model/product.h"
#include "service/report_service.h"
#include "support/auth_fixtures.h"
#include "support/test_server.h"

namespace norvale::testing {
namespace {

using db::Json;

// Hour and minute default to zero, so local(2025, 3, 5) is the midnight that starts 5 March.
Time local(int y, int mo, int d, int h = 0, int mi = 0) {
  return Time::fromLocalCivil(CivilTime{.year = y, .month = mo, .day = d, .hour = h, .minute = mi});
}

// Staff "owner", "manager", "cashier" and "cashier2"; tax 5 % on top; "p-tea" 1000,
// "p-burger" 1500 with the variants "Regular" and "Large". The clock stands at
// 10:00 on Wednesday 2025-03-05, local time.
class ReportRoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_.set(local(2025, 3, 5, 10));
    // The configured licence is the one the rows below carry as licenseId = 1; the two have to
    // agree.
    ASSERT_TRUE(config::UpdateConfig(db(), config::kLicenseID, "1"));
    ASSERT_TRUE(config::UpdateConfig(db(), "enable_tax", "true"));
    ASSERT_TRUE(config::UpdateConfig(db(), "tax_rate", "5"));
    // "cashier2" has the same role as "cashier" but its own ID, so a test can change the
    // permissions of one and leave the other alone.
    for (const auto& [id, role] : std::vector<std::pair<std::string, std::string>>{
             {"owner", "owner"}, {"manager", "manager"}, {"cashier", "cashier"}, {"cashier2", "cashier"}})
      seedStaff(db(), {.id = id, .role = role});
    insert(model::Supplier{.id = "vendor", .licenseId = 1, .name = "Vendor"});
    insert(model::Product{.id = "p-tea", .licenseId = 1, .name = "Tea", .basePrice = 1000});
    insert(model::Product{.id = "p-burger", .licenseId = 1, .name = "Burger", .basePrice = 1500});
    // "Regular" costs the same as the plain burger and "Large" 500 more, so the variants can be
    // told apart in sales totals.
    insert(model::ProductVariant{
        .id = "v-regular", .licenseId = 1, .productId = "p-burger", .name = "Regular", .sellingPrice = 1500});
    insert(model::ProductVariant{
        .id = "v-large", .licenseId = 1, .productId = "p-burger", .name = "Large", .sellingPrice = 2000});
  }

  db::Db db() { return server_.db(); }
  template <class R>
  void insert(R r) {
    // A failed ASSERT leaves only this helper: the test is marked as failed but its body goes on.
    auto st = db::insert(db(), r);
    ASSERT_TRUE(st) << st.error().message();
  }
  // Moving the clock lets the sessions of the old time run out: members sign in anew.
  void at(const Time& t) {
    clock_.set(t);
    // Only the cached sessions go. Shifts and orders stay in the database, so a shift ID from
    // before the move can still be used. References handed out by token() end here.
    tokens_.clear();
  }
  // Signs the member in on first use and then answers from the map. A failed login is recorded as
  // a test failure and cached as an empty string, so it is not tried again until at() clears the
  // map. The returned reference stays good while other members are added, as std::map does not
  // move its entries.
  const std::string& token(const std::string& staffId) {
    auto it = tokens_.find(staffId);
    if (it != tokens_.end()) return it->second;
    auto r = server_.post("/v1/auth/login", Json{{"staffId", staffId}, {"pin", "1234"}});
    EXPECT_EQ(r.status, 200) << r.body;
    return tokens_[staffId] = r.status == 200 ? r.json()["data"]["accessToken"].get<std::string>() : std::string();
  }

  HttpResult get(const std::string& path, const std::string& as = "manager") { return server_.get(path, token(as)); }
  HttpResult post(const std::string& path, const Json& body, const std::string& as) {
    return server_.post(path, body, token(as));
  }
  // The report's data; expects 200.
  Json report(const std::string& path, const std::string& as = "manager") {
    // After a failed request the caller gets an empty object, so the checks that follow run
    // against missing fields.
    auto r = get(path, as);
    EXPECT_EQ(r.status, 200) << path << " " << r.body;
    return r.status == 200 ? r.json()["data"] : Json::object();
  }

  std::string openShift(const std::string& as, int64_t openingCash = 10000) {
    auto r = post("/v1/shifts/open", Json{{"openingCash", openingCash}}, as);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.status == 201 ? r.json()["data"]["id"].get<std::string>() : std::string();
  }
  // The price is for one unit and before tax: two teas at 1000 make 2000, and the order comes to
  // 2100. Without a variant the field is left out instead of being sent empty.
  static Json line(const std::string& productId, int64_t quantity, int64_t price, const std::string& variantId = {}) {
    Json l{{"productId", productId}, {"quantity", quantity}, {"price", price}};
    if (!variantId.empty()) l["variantId"] = variantId;
    return l;
  }
  // The amount is what the payment settles, tax included; the tender is what the customer hands
  // over and may be more.
  static Json pay(const std::string& method, int64_t amount, std::optional<int64_t> tender = {}) {
    Json p{{"amount", amount}, {"paymentMethod", method}};
    if (tender) p["tenderAmount"] = *tender;
    return p;
  }
  // A counter sale on the member's shift; gives the stored order.
  Json sell(const std::string& as, const std::string& shiftId, Json items, Json payments = Json::array(),
            const std::string& orderType = "in_shop") {
    // The order belongs to the member in "as". An empty payments array leaves it open and unpaid,
    // which the reports still count.
    auto r = post("/v1/orders",
                  Json{{"orderType", orderType},
                       {"orderChannel", "pos"},
                       {"orderContext", "counter"},
                       {"shiftId", shiftId},
                       {"items", std::move(items)},
                       {"payments", std::move(payments)}},
                  as);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.status == 201 ? r.json()["data"] : Json::object();
  }
  void voidOrder(const Json& order, const std::string& shiftId, const std::string& key) {
    // Sent as the owner whoever made the sale. The key is the request's idempotency key, so
    // separate reversals in one test should have different ones.
    auto r = post("/v1/orders/" + order["id"].get<std::string>() + "/void",
                  Json{{"shiftId", shiftId}, {"reason", "mistake"}, {"idempotencyKey", key}}, "owner");
    EXPECT_EQ(r.status, 200) << r.body;
  }
  void refund(const Json& order, const std::string& shiftId, int64_t amount, const std::string& key) {
    // Names an amount and no lines. The amount includes tax: a burger sold at 2000 is refunded in
    // full with 2100.
    auto r = post("/v1/orders/" + order["id"].get<std::string>() + "/refunds",
                  Json{{"mode", "amount_only"},
                       {"shiftId", shiftId},
                       {"reason", "cold"},
                       {"idempotencyKey", key},
                       {"amount", amount}},
                  "owner");
    EXPECT_EQ(r.status, 200) << r.body;
  }
  void expense(const std::string& id, const std::optional<std::string>& shiftId, const std::string& category,
               int64_t amount, const std::string& source, const std::string& paidBy, const Time& date) {
    // Stored directly, so the test picks the date and the payer freely. An empty shiftId makes an
    // expense that belongs to no shift.
    insert(model::Expense{.id = id,
                          .licenseId = 1,
                          .shiftId = shiftId,
                          .category = category,
                          .description = "for " + category,
                          .amount = amount,
                          .expenseDate = date,
                          .paymentSource = source,
                          .paidBy = paidBy});
  }
  void purchase(const std::string& id, const std::string& status, int64_t subtotal, int64_t tax,
                const Time& createdAt) {
    // The total is worked out here: subtotal 1000 and tax 50 store 1050. The vendor is the
    // supplier inserted by SetUp().
    insert(model::Purchase{.id = id,
                           .licenseId = 1,
                           .purchaseNo = id,
                           .vendorId = "vendor",
                           .vendorName = "Vendor",
                           .subtotal = subtotal,
                           .taxAmount = tax,
                           .totalAmount = subtotal + tax,
                           .status = status,
                           .createdAt = createdAt});
  }

  // Gives null when the method is absent, which keeps "no entry" apart from an entry with zero
  // totals.
  static Json entry(const Json& breakdown, const std::string& method) {
    for (const auto& e : breakdown)
      if (e["paymentMethod"] == method) return e;
    return Json();
  }

  // Declared before the server, so the clock is in place when the server is built and is released
  // after the server is gone.
  ScopedClock clock_;
  TestServer server_;
  std::map<std::string, std::string> tokens_;
};

}  // namespace
}  // namespace norvale::testing
