// The report routes over real HTTP: the figures come from sales made through the order
// routes on a fixed clock; expenses and purchases are stored rows with known dates.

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
    ASSERT_TRUE(config::UpdateConfig(db(), config::kLicenseID, "1"));
    ASSERT_TRUE(config::UpdateConfig(db(), "enable_tax", "true"));
    ASSERT_TRUE(config::UpdateConfig(db(), "tax_rate", "5"));
    for (const auto& [id, role] : std::vector<std::pair<std::string, std::string>>{
             {"owner", "owner"}, {"manager", "manager"}, {"cashier", "cashier"}, {"cashier2", "cashier"}})
      seedStaff(db(), {.id = id, .role = role});
    insert(model::Supplier{.id = "vendor", .licenseId = 1, .name = "Vendor"});
    insert(model::Product{.id = "p-tea", .licenseId = 1, .name = "Tea", .basePrice = 1000});
    insert(model::Product{.id = "p-burger", .licenseId = 1, .name = "Burger", .basePrice = 1500});
    insert(model::ProductVariant{
        .id = "v-regular", .licenseId = 1, .productId = "p-burger", .name = "Regular", .sellingPrice = 1500});
    insert(model::ProductVariant{
        .id = "v-large", .licenseId = 1, .productId = "p-burger", .name = "Large", .sellingPrice = 2000});
  }

  db::Db db() { return server_.db(); }
  template <class R>
  void insert(R r) {
    auto st = db::insert(db(), r);
    ASSERT_TRUE(st) << st.error().message();
  }
  // Moving the clock lets the sessions of the old time run out: members sign in anew.
  void at(const Time& t) {
    clock_.set(t);
    tokens_.clear();
  }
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
    auto r = get(path, as);
    EXPECT_EQ(r.status, 200) << path << " " << r.body;
    return r.status == 200 ? r.json()["data"] : Json::object();
  }

  std::string openShift(const std::string& as, int64_t openingCash = 10000) {
    auto r = post("/v1/shifts/open", Json{{"openingCash", openingCash}}, as);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.status == 201 ? r.json()["data"]["id"].get<std::string>() : std::string();
  }
  static Json line(const std::string& productId, int64_t quantity, int64_t price, const std::string& variantId = {}) {
    Json l{{"productId", productId}, {"quantity", quantity}, {"price", price}};
    if (!variantId.empty()) l["variantId"] = variantId;
    return l;
  }
  static Json pay(const std::string& method, int64_t amount, std::optional<int64_t> tender = {}) {
    Json p{{"amount", amount}, {"paymentMethod", method}};
    if (tender) p["tenderAmount"] = *tender;
    return p;
  }
  // A counter sale on the member's shift; gives the stored order.
  Json sell(const std::string& as, const std::string& shiftId, Json items, Json payments = Json::array(),
            const std::string& orderType = "in_shop") {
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
    auto r = post("/v1/orders/" + order["id"].get<std::string>() + "/void",
                  Json{{"shiftId", shiftId}, {"reason", "mistake"}, {"idempotencyKey", key}}, "owner");
    EXPECT_EQ(r.status, 200) << r.body;
  }
  void refund(const Json& order, const std::string& shiftId, int64_t amount, const std::string& key) {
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

  static Json entry(const Json& breakdown, const std::string& method) {
    for (const auto& e : breakdown)
      if (e["paymentMethod"] == method) return e;
    return Json();
  }

  ScopedClock clock_;
  TestServer server_;
  std::map<std::string, std::string> tokens_;
};

TEST_F(ReportRoutesTest, DailyReportCountsOrdersByCreationAndPaymentsByTheirOwnTime) {
  const std::string cashierShift = openShift("cashier");
  const std::string managerShift = openShift("manager");
  Json paidCash =
      sell("cashier", cashierShift, Json::array({line("p-tea", 2, 1000)}), Json::array({pay("cash", 2100, 3000)}));
  sell("cashier", cashierShift, Json::array({line("p-burger", 1, 1500, "v-regular")}));  // open, unpaid: counts
  Json voided = sell("cashier", cashierShift, Json::array({line("p-tea", 1, 1000)}), Json::array({pay("card", 1050)}));
  voidOrder(voided, cashierShift, "v-1");  // never counted; its void is a reversal of the day
  sell("manager", managerShift, Json::array({line("p-tea", 1, 1000)}), Json::array({pay("card", 1050)}));

  Json day = report("/v1/reports/daily?date=2025-03-05");
  EXPECT_EQ(day["businessDate"], "2025-03-05");
  EXPECT_FALSE(day.contains("staffId"));
  EXPECT_EQ(day["orderCount"], 3);
  EXPECT_EQ(day["grossSales"], 2100 + 1575 + 1050);
  EXPECT_EQ(day["netSales"], 2100 + 1575 + 1050);
  EXPECT_EQ(day["taxAmount"], 100 + 75 + 50);
  EXPECT_EQ(day["refundAmount"], 0);
  EXPECT_EQ(entry(day["paymentBreakdown"], "cash"),
            Json({{"paymentMethod", "cash"}, {"paymentsTotal", 2100}, {"refundsTotal", 0}, {"netTotal", 2100}}));
  EXPECT_EQ(entry(day["paymentBreakdown"], "card"),
            Json({{"paymentMethod", "card"}, {"paymentsTotal", 2100}, {"refundsTotal", 1050}, {"netTotal", 1050}}));

  // A staff filter: orders by their opener, payments by the opener of their order.
  Json mine = report("/v1/reports/daily?date=2025-03-05&staffId=manager");
  EXPECT_EQ(mine["staffId"], "manager");
  EXPECT_EQ(mine["orderCount"], 1);
  EXPECT_EQ(
      mine["paymentBreakdown"],
      Json::array({{{"paymentMethod", "card"}, {"paymentsTotal", 1050}, {"refundsTotal", 0}, {"netTotal", 1050}}}));

  // Refunded the next day: the order's day carries the refund, the next day the reversal.
  at(local(2025, 3, 6, 9));
  refund(paidCash, cashierShift, 700, "r-1");
  day = report("/v1/reports/daily?date=2025-03-05");
  EXPECT_EQ(day["refundAmount"], 700);
  EXPECT_EQ(day["netSales"], 1400 + 1575 + 1050);
  EXPECT_EQ(day["grossSales"], 2100 + 1575 + 1050);
  Json next = report("/v1/reports/daily");  // today
  EXPECT_EQ(next["businessDate"], "2025-03-06");
  EXPECT_EQ(next["orderCount"], 0);
  EXPECT_EQ(next["grossSales"], 0);
  EXPECT_EQ(entry(next["paymentBreakdown"], "cash")["refundsTotal"], 700);

  Json empty = report("/v1/reports/daily?date=2025-03-07");
  EXPECT_EQ(empty["orderCount"], 0);
  EXPECT_EQ(empty["paymentBreakdown"], Json::array());
}

TEST_F(ReportRoutesTest, MonthlyBlocksOfSevenDaysFromTheFirst) {
  at(local(2024, 2, 7, 12));
  const std::string shift = openShift("cashier");
  sell("cashier", shift, Json::array({line("p-tea", 1, 1000)}), Json::array({pay("card", 1050)}));
  at(local(2024, 2, 29, 23, 30));
  sell("cashier", shift, Json::array({line("p-tea", 2, 1000)}), Json::array({pay("card", 2100)}));

  Json leap = report("/v1/reports/monthly?month=2024-02");
  EXPECT_EQ(leap["month"], "2024-02");
  EXPECT_EQ(leap["orderCount"], 2);
  EXPECT_EQ(leap["netSales"], 3150);
  ASSERT_EQ(leap["weeklySales"].size(), 5u);
  EXPECT_EQ(leap["weeklySales"][0], Json({{"label", "Week 1"},
                                          {"startDate", "2024-02-01"},
                                          {"endDate", "2024-02-07"},
                                          {"orderCount", 1},
                                          {"salesTotal", 1050}}));
  EXPECT_EQ(leap["weeklySales"][4], Json({{"label", "Week 5"},
                                          {"startDate", "2024-02-29"},
                                          {"endDate", "2024-02-29"},
                                          {"orderCount", 1},
                                          {"salesTotal", 2100}}));

  Json feb2023 = report("/v1/reports/monthly?month=2023-02");
  ASSERT_EQ(feb2023["weeklySales"].size(), 4u);
  EXPECT_EQ(feb2023["weeklySales"][3]["startDate"], "2023-02-22");
  EXPECT_EQ(feb2023["weeklySales"][3]["endDate"], "2023-02-28");
  EXPECT_EQ(feb2023["orderCount"], 0);
  EXPECT_EQ(feb2023["paymentBreakdown"], Json::array());

  // Without a month: this month. The first day of March has none of February's orders.
  at(local(2024, 3, 1, 0, 0));
  Json march = report("/v1/reports/monthly");
  EXPECT_EQ(march["month"], "2024-03");
  EXPECT_EQ(march["orderCount"], 0);
}

// A member who is not an owner or a manager reads only their own figures from the sales
// reports, whatever the query asks for; owners and managers get what they ask.
TEST_F(ReportRoutesTest, SalesReportsGiveOtherMembersOnlyTheirOwnFigures) {
  ASSERT_TRUE(server_.app().permissionService().ReplaceStaffOverrides(
      1, "cashier", {{"reports.monthly.read", "allow", ""}, {"reports.audit.read", "allow", ""}}));
  const std::string cashierShift = openShift("cashier");
  const std::string managerShift = openShift("manager");
  sell("cashier", cashierShift, Json::array({line("p-tea", 1, 1000)}), Json::array({pay("cash", 1050)}));
  sell("manager", managerShift, Json::array({line("p-burger", 2, 1500, "v-regular")}),
       Json::array({pay("card", 3150)}));
  sell("manager", managerShift, Json::array({line("p-tea", 3, 1000)}), Json::array({pay("card", 3150)}));

  struct Case {
    const char* name;
    std::string as, query;
    std::string staffId;  // as the answer names it; empty: none
    int64_t orderCount, netSales;
    std::vector<std::string> products;
  };
  const std::vector<Case> cases = {
      {"a cashier without a filter gets their own", "cashier", "", "cashier", 1, 1050, {"p-tea"}},
      {"a cashier asking for a manager gets their own", "cashier", "&staffId=manager", "cashier", 1, 1050, {"p-tea"}},
      {"a cashier asking for an empty filter gets their own", "cashier", "&staffId=", "cashier", 1, 1050, {"p-tea"}},
      {"a manager without a filter gets everyone", "manager", "", "", 3, 7350, {"p-tea", "p-burger"}},
      {"a manager asking for the cashier gets the cashier",
       "manager",
       "&staffId=cashier",
       "cashier",
       1,
       1050,
       {"p-tea"}},
      {"an owner asking for the manager gets the manager",
       "owner",
       "&staffId=manager",
       "manager",
       2,
       6300,
       {"p-tea", "p-burger"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string path : {"/v1/reports/daily?date=2025-03-05", "/v1/reports/monthly?month=2025-03"}) {
      SCOPED_TRACE(path);
      Json r = report(path + c.query, c.as);
      if (c.staffId.empty())
        EXPECT_FALSE(r.contains("staffId"));
      else
        EXPECT_EQ(r["staffId"], c.staffId);
      EXPECT_EQ(r["orderCount"], c.orderCount);
      EXPECT_EQ(r["netSales"], c.netSales);
      int64_t paid = 0;
      for (const auto& e : r["paymentBreakdown"]) paid += e["netTotal"].get<int64_t>();
      EXPECT_EQ(paid, c.netSales);
    }
    Json products = report("/v1/reports/products?month=2025-03" + c.query, c.as);
    std::vector<std::string> ids;
    for (const auto& item : products["items"]) ids.push_back(item["productId"].get<std::string>());
    EXPECT_EQ(ids, c.products);
  }
}

TEST_F(ReportRoutesTest, WeeklyReportOfTheSignedInMember) {
  at(local(2025, 3, 3, 9));  // Monday
  const std::string shift = openShift("cashier");
  sell("cashier", shift, Json::array({line("p-tea", 1, 1000)}), Json::array({pay("cash", 1050)}));
  sell("cashier", shift, Json::array({line("p-tea", 2, 1000)}), Json::array({pay("card", 2100)}), "pickup");
  at(local(2025, 3, 9, 20));  // Sunday
  sell("cashier", shift, Json::array({line("p-tea", 1, 1000)}), Json::array({pay("card", 1050)}), "pickup");
  sell("manager", openShift("manager"), Json::array({line("p-tea", 1, 1000)}));  // another member's

  for (const char* date : {"2025-03-09", "2025-03-03", "2025-03-05"}) {
    SCOPED_TRACE(date);
    Json week = report(std::string("/v1/reports/weekly/current-user?date=") + date, "cashier");
    EXPECT_EQ(week["startDate"], "2025-03-03");
    EXPECT_EQ(week["endDate"], "2025-03-09");
    EXPECT_EQ(week["staff"], Json({{"id", "cashier"}, {"name", "Member cashier"}, {"role", "cashier"}}));
    EXPECT_EQ(week["orderCount"], 3);
    EXPECT_EQ(week["netSales"], 4200);
    ASSERT_EQ(week["dailySales"].size(), 7u);
    EXPECT_EQ(week["dailySales"][0],
              Json({{"label", "Mon 03"}, {"date", "2025-03-03"}, {"orderCount", 2}, {"salesTotal", 3150}}));
    EXPECT_EQ(week["dailySales"][2]["label"], "Wed 05");
    EXPECT_EQ(week["dailySales"][6],
              Json({{"label", "Sun 09"}, {"date", "2025-03-09"}, {"orderCount", 1}, {"salesTotal", 1050}}));
    EXPECT_EQ(week["orderTypeBreakdown"],
              Json::array({{{"key", "pickup"}, {"label", "Pickup"}, {"amount", 3150}, {"count", 2}},
                           {{"key", "in_shop"}, {"label", "In Shop"}, {"amount", 1050}, {"count", 1}}}));
  }

  // The week after: no orders, no shift; the member is read from the directory.
  Json quiet = report("/v1/reports/weekly/current-user?date=2025-03-10", "cashier");
  EXPECT_EQ(quiet["staff"]["id"], "cashier");
  EXPECT_EQ(quiet["orderCount"], 0);
  EXPECT_TRUE(quiet["orderTypeBreakdown"].is_null());
  EXPECT_EQ(quiet["dailySales"].size(), 7u);
}

TEST_F(ReportRoutesTest, ShiftReportScopesStaffAndGatesItsExpensePart) {
  at(local(2025, 3, 5, 8));
  const std::string cashierShift = openShift("cashier", 5000);
  const std::string managerShift = openShift("manager", 2000);
  at(local(2025, 3, 5, 11));
  sell("cashier", cashierShift, Json::array({line("p-tea", 1, 1000)}), Json::array({pay("cash", 1050, 2000)}));
  sell("manager", managerShift, Json::array({line("p-tea", 2, 1000)}), Json::array({pay("card", 2100)}));
  expense("e-rent", cashierShift, "rent", 500, "credit", "manager",
          local(2025, 3, 5, 12));  // manager pays on cashier's shift
  expense("e-own", std::nullopt, "supplies", 200, "cash", "cashier", local(2025, 3, 5, 13));  // no shift

  struct Case {
    const char* name;
    std::string as, query;
    std::vector<std::string> staff;
    int64_t orderCount;
  };
  const std::vector<Case> cases = {
      {"a cashier asking for another member sees themselves", "cashier", "&staffId=manager", {"cashier"}, 1},
      {"a manager without a filter sees everyone", "manager", "", {"cashier", "manager"}, 2},
      {"a manager with a filter sees that member", "manager", "&staffId=cashier", {"cashier"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json r = report("/v1/reports/shift?date=2025-03-05" + c.query, c.as);
    std::vector<std::string> ids;
    for (const auto& s : r["staff"]) ids.push_back(s["id"].get<std::string>());
    EXPECT_EQ(ids, c.staff);
    EXPECT_EQ(r["orderCount"], c.orderCount);
    EXPECT_EQ(r["shiftCount"], c.staff.size());
  }

  // The cashier's own figures; no expenses.read: the empty expense part.
  Json mine = report("/v1/reports/shift?date=2025-03-05", "cashier");
  EXPECT_EQ(mine["openingCash"], 5000);
  EXPECT_EQ(mine["expectedCash"], 5000 + 1050);
  EXPECT_EQ(mine["cashMovements"],
            Json({{"cashIn", 0}, {"cashOut", 0}, {"sales", 1050}, {"refunds", 0}, {"expenses", 0}}));
  EXPECT_EQ(mine["expenseSummary"], Json({{"available", false},
                                          {"totalCount", 0},
                                          {"totalAmount", 0},
                                          {"cashAmount", 0},
                                          {"creditAmount", 0},
                                          {"byCategory", nullptr}}));

  // With expenses.read the part is there, filtered by payer: the expense without a
  // shift counts, the one the manager paid on the cashier's shift does not.
  ASSERT_TRUE(server_.app().permissionService().ReplaceStaffOverrides(1, "cashier", {{"expenses.read", "allow", ""}}));
  Json withExpenses = report("/v1/reports/shift?date=2025-03-05", "cashier");
  EXPECT_EQ(withExpenses["expenseSummary"],
            Json({{"available", true},
                  {"totalCount", 1},
                  {"totalAmount", 200},
                  {"cashAmount", 200},
                  {"creditAmount", 0},
                  {"byCategory",
                   Json::array({{{"key", "supplies"}, {"label", "supplies"}, {"amount", 200}, {"count", 1}}})}}));
  Json managers = report("/v1/reports/shift?date=2025-03-05&staffId=manager");
  EXPECT_EQ(managers["expenseSummary"]["creditAmount"], 500);
  EXPECT_EQ(managers["expenseSummary"]["totalCount"], 1);

  // A day on which nobody opened a shift: no staff, its orders still count.
  at(local(2025, 3, 6, 9));
  sell("cashier", cashierShift, Json::array({line("p-tea", 1, 1000)}));
  Json nextDay = report("/v1/reports/shift?date=2025-03-06");
  EXPECT_TRUE(nextDay["staff"].is_null());
  EXPECT_EQ(nextDay["shiftCount"], 0);
  EXPECT_EQ(nextDay["orderCount"], 1);
}

TEST_F(ReportRoutesTest, ShiftExpenseReportListsExpensesOfShiftsByTheirOwner) {
  at(local(2025, 3, 5, 8));
  const std::string cashierShift = openShift("cashier");
  expense("e-1", cashierShift, "rent", 500, "credit", "manager", local(2025, 3, 5, 9));
  expense("e-2", cashierShift, "rent", 300, "cash", "cashier", local(2025, 3, 5, 10));
  expense("e-3", cashierShift, "", 40, "cash", "cashier", local(2025, 3, 5, 11));
  expense("e-none", std::nullopt, "rent", 999, "cash", "cashier", local(2025, 3, 5, 12));     // no shift
  expense("e-old", cashierShift, "rent", 999, "cash", "cashier", local(2025, 3, 4, 23, 59));  // the day before

  Json r = report("/v1/reports/shift-expenses?date=2025-03-05&staffId=cashier");
  EXPECT_EQ(r["businessDate"], "2025-03-05");
  EXPECT_EQ(r["shiftCount"], 1);
  EXPECT_EQ(r["totalCount"], 3);
  EXPECT_EQ(r["totalAmount"], 840);
  EXPECT_EQ(r["creditAmount"], 500);
  EXPECT_EQ(r["cashAmount"], 340);
  ASSERT_EQ(r["items"].size(), 3u);
  EXPECT_EQ(r["items"][0]["id"], "e-1");
  EXPECT_EQ(r["items"][0]["paidByName"], "Member manager");
  EXPECT_EQ(r["items"][0]["shiftStaff"], "Member cashier");
  EXPECT_EQ(r["items"][0]["shiftId"], cashierShift);
  EXPECT_EQ(Time::parseRFC3339(r["items"][0]["expenseDate"].get<std::string>()), local(2025, 3, 5, 9));
  EXPECT_EQ(r["items"][0]["expenseDate"].get<std::string>().find('.'), std::string::npos);
  EXPECT_FALSE(r["items"][0].contains("invoiceRef"));
  std::map<std::string, Json> buckets;
  for (const auto& b : r["byCategory"]) buckets[b["key"].get<std::string>()] = b;
  EXPECT_EQ(buckets["rent"], Json({{"key", "rent"}, {"label", "Rent"}, {"amount", 800}, {"count", 2}}));
  EXPECT_EQ(buckets[""], Json({{"key", ""}, {"label", "Other"}, {"amount", 40}, {"count", 1}}));

  // Filtered by the payer of e-1 rather than the shift's owner: none of them.
  Json byPayer = report("/v1/reports/shift-expenses?date=2025-03-05&staffId=manager");
  EXPECT_EQ(byPayer["items"], Json::array());
  EXPECT_EQ(byPayer["byCategory"], Json::array());
  EXPECT_EQ(byPayer["staff"], Json::array({{{"id", "manager"}, {"name", "Member manager"}, {"role", "manager"}}}));
}

TEST_F(ReportRoutesTest, ReconciliationCountsTheCashTheDrawersTookIn) {
  const std::string shift = openShift("cashier", 10000);
  // 1050 paid with 2000 tendered: 950 change handed back with the tender, the drawer keeps
  // 1050 and no cash-out is made of the change.
  sell("cashier", shift, Json::array({line("p-tea", 1, 1000)}), Json::array({pay("cash", 1050, 2000)}));
  sell("cashier", shift, Json::array({line("p-tea", 2, 1000)}), Json::array({pay("card", 2100)}));
  expense("e-1", std::nullopt, "rent", 300, "credit", "manager", local(2025, 3, 5, 12));
  purchase("pu-received", "received", 4000, 200, local(2025, 3, 5, 9));
  purchase("pu-pending", "pending", 1000, 50, local(2025, 3, 5, 9));
  purchase("pu-before", "received", 1000, 50, local(2025, 2, 28, 9));

  const std::string range = "/v1/reports/reconciliation?startDate=2025-03-01T00:00:00%2B04:00&endDate=2025-03-31";
  Json r = report(range);
  EXPECT_EQ(r["startDate"], "2025-03-01T00:00:00+04:00");
  EXPECT_EQ(r["orderCount"], 2);
  EXPECT_EQ(r["grossSales"], 3150);
  EXPECT_EQ(r["expensesTotal"], 300);
  EXPECT_EQ(r["purchasesTotal"], 4200);
  EXPECT_EQ(r["cashSales"], 1050);
  EXPECT_EQ(r["cashOut"], 0);
  EXPECT_EQ(r["cashIn"], 0);
  EXPECT_EQ(r["expectedCash"], 1050);

  // A withdrawal from the drawer comes off the expected cash.
  auto w = post("/v1/shifts/" + shift + "/cash-movements", Json{{"type", "cash_out"}, {"amount", 500}}, "manager");
  ASSERT_EQ(w.status, 201) << w.body;
  r = report(range);
  EXPECT_EQ(r["cashOut"], 500);
  EXPECT_EQ(r["expectedCash"], 550);

  // A cash payment taken in error and voided gives its cash back out of the drawer: it leaves
  // the expected cash as it was before the payment, and it is no cash-out a person made.
  Json wrong = sell("cashier", shift, Json::array({line("p-tea", 1, 1000)}), Json::array({pay("cash", 1050)}));
  auto voided = post("/v1/orders/" + wrong["id"].get<std::string>() + "/payments/" +
                         wrong["payments"][0]["id"].get<std::string>() + "/void",
                     Json{{"shiftId", shift}, {"reason", "wrong order"}, {"idempotencyKey", "pv-recon"}}, "owner");
  ASSERT_EQ(voided.status, 200) << voided.body;
  r = report(range);
  EXPECT_EQ(r["cashOut"], 500);
  EXPECT_EQ(r["cashIn"], 0);
  EXPECT_EQ(r["expectedCash"], 550);

  struct Case {
    std::string query;
    std::string message;
  };
  const std::vector<Case> refusals = {
      {"?startDate=2025-03-01T00:00:00Z", "startDate and endDate are required"},
      {"?endDate=2025-03-01T00:00:00Z", "startDate and endDate are required"},
  };
  for (const auto& c : refusals) {
    auto res = get("/v1/reports/reconciliation" + c.query);
    EXPECT_EQ(res.status, 400);
    EXPECT_EQ(res.errorMessage(), c.message);
  }
  auto unread = get("/v1/reports/reconciliation?startDate=yesterday&endDate=2025-03-31");
  EXPECT_EQ(unread.status, 400);
  EXPECT_NE(unread.errorMessage().find("yesterday"), std::string::npos) << unread.errorMessage();
  EXPECT_NE(unread.errorMessage().find("RFC 3339"), std::string::npos) << unread.errorMessage();
}

TEST_F(ReportRoutesTest, VATReportSetsSalesLessRefundsAgainstReceivedPurchases) {
  const std::string shift = openShift("cashier");
  sell("cashier", shift, Json::array({line("p-tea", 1, 1000)}), Json::array({pay("card", 1050)}));
  sell("cashier", shift, Json::array({line("p-tea", 1, 1000)}));  // unpaid: not in the VAT report
  purchase("pu-1", "received", 40, 2, local(2025, 3, 10));
  purchase("pu-2", "pending", 1000, 50, local(2025, 3, 10));

  const Json expected = {{"salesAmount", 1000},   {"salesVAT", 50},    {"salesTotal", 1050},
                         {"purchasesAmount", 40}, {"purchasesVAT", 2}, {"purchasesTotal", 42},
                         {"netSalesAmount", 960}, {"netVAT", 48},      {"netTotal", 1008}};
  // The month wins over any dates.
  EXPECT_EQ(report("/v1/reports/vat?year=2025&month=3&startDate=junk&endDate=junk"), expected);
  EXPECT_EQ(report("/v1/reports/vat?startDate=2025-03-01&endDate=2025-03-31"), expected);

  // A voided sale with tax on top nets to nothing: its refund takes off its full base.
  Json voided = sell("cashier", shift, Json::array({line("p-tea", 1, 1000)}), Json::array({pay("card", 1050)}));
  voidOrder(voided, shift, "v-1");
  EXPECT_EQ(report("/v1/reports/vat?year=2025&month=3"), expected);

  // Refunded the next month: the sale stays in March, the refund comes off April.
  Json sale = sell("cashier", shift, Json::array({line("p-tea", 2, 1000)}), Json::array({pay("card", 2100)}));
  at(local(2025, 4, 2, 10));
  refund(sale, shift, 1050, "r-1");
  Json april = report("/v1/reports/vat?year=2025&month=4");
  EXPECT_EQ(april["salesTotal"], -1050);
  EXPECT_EQ(april["salesAmount"].get<int64_t>() + april["salesVAT"].get<int64_t>(), -1050);
  EXPECT_EQ(report("/v1/reports/vat?year=2025&month=3")["salesTotal"], 1050 + 2100);

  struct Case {
    std::string query;
    std::string message;
  };
  const std::vector<Case> refusals = {
      {"?year=2025&month=13", "year/month or startDate/endDate is required"},
      {"?year=x&month=3", "year/month or startDate/endDate is required"},
      {"?startDate=2025-03-01", "year/month or startDate/endDate is required"},
      {"?startDate=someday&endDate=2025-03-31", "invalid startDate"},
      {"?startDate=2025-03-01&endDate=someday", "invalid endDate"},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.query);
    auto res = get("/v1/reports/vat" + c.query);
    EXPECT_EQ(res.status, 400);
    EXPECT_EQ(res.errorMessage(), c.message);
  }
}

// One sale, one VAT figure: the tax an order answers with as `taxCollectedAmount` (in the
// answer of the sale, of the order and of the lists) is the tax the VAT report and the
// sales reports count for it. An order discount is taken off the sale with its tax, so it
// takes its share off the tax collected too; a void gives back just that.
TEST_F(ReportRoutesTest, ReportsCountTheTaxEachOrderAnswersWith) {
  insert(model::Product{.id = "p-meal", .licenseId = 1, .name = "Meal", .basePrice = 12500});
  const std::string shift = openShift("owner");
  struct Case {
    std::string name;
    int64_t discount;
    int64_t grandTotal;
    int64_t collected;
  };
  // 125.00 with 6.25 VAT on top.
  const std::vector<Case> cases = {
      {"no discount", 0, 13125, 625},
      {"a discount of 13.13", 1313, 11812, 562},  // 6.25 × 118.12 / 131.25
      {"a discount of a cent", 1, 13124, 625},
      {"the whole sale given away", 13125, 0, 0},
  };
  int64_t collected = 0;
  std::map<std::string, std::string> ids;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json body{{"orderType", "pickup"},
              {"orderChannel", "pos"},
              {"orderContext", "counter"},
              {"shiftId", shift},
              {"items", Json::array({line("p-meal", 1, 0)})}};
    if (c.discount > 0) body["discountAmount"] = c.discount;
    if (c.grandTotal > 0) body["payments"] = Json::array({pay("card", c.grandTotal)});
    auto r = post("/v1/orders", body, "owner");
    ASSERT_EQ(r.status, 201) << r.body;
    const Json order = r.json()["data"];
    EXPECT_EQ(order["paymentStatus"], "paid");
    EXPECT_EQ(order["grandTotal"], c.grandTotal);
    EXPECT_EQ(order["taxAmount"], 625);  // the lines' tax, as stored
    EXPECT_EQ(order["taxCollectedAmount"], c.collected);
    const std::string id = order["id"].get<std::string>();
    EXPECT_EQ(report("/v1/orders/" + id)["taxCollectedAmount"], c.collected);
    ids[id] = c.name;
    collected += c.collected;
  }
  int64_t listed = 0;
  for (const Json& o : report("/v1/orders?status=completed")) {
    ASSERT_TRUE(o.contains("taxCollectedAmount")) << o.dump();
    if (ids.count(o["id"].get<std::string>())) listed += o["taxCollectedAmount"].get<int64_t>();
  }
  EXPECT_EQ(listed, collected);

  Json vat = report("/v1/reports/vat?year=2025&month=3");
  EXPECT_EQ(vat["salesVAT"], collected);
  EXPECT_EQ(vat["salesAmount"].get<int64_t>() + vat["salesVAT"].get<int64_t>(), vat["salesTotal"].get<int64_t>());
  EXPECT_EQ(report("/v1/reports/daily?date=2025-03-05")["taxAmount"], collected);
  EXPECT_EQ(report("/v1/reports/monthly?month=2025-03")["taxAmount"], collected);

  // The API document describes the figure with the order.
  auto doc = server_.get("/v1/swagger/doc.json");
  ASSERT_EQ(doc.status, 200);
  EXPECT_EQ(doc.json()["definitions"]["model.Order"]["properties"]["taxCollectedAmount"]["type"], "integer");

  // Voiding the discounted sale gives back the tax it collected, no more.
  for (const auto& [id, name] : ids)
    if (name == "a discount of 13.13") voidOrder(Json{{"id", id}}, shift, "void-discounted");
  EXPECT_EQ(report("/v1/reports/vat?year=2025&month=3")["salesVAT"], collected - 562);
}

TEST_F(ReportRoutesTest, ProductReportGroupsLinesByProductNameAndVariant) {
  const std::string shift = openShift("cashier");
  sell("cashier", shift,
       Json::array(
           {line("p-tea", 3, 1000), line("p-burger", 1, 1500, "v-regular"), line("p-burger", 1, 2000, "v-large")}));
  Json refunded =
      sell("cashier", shift, Json::array({line("p-burger", 1, 2000, "v-large")}), Json::array({pay("card", 2100)}));
  refund(refunded, shift, 2100, "r-1");  // refunded lines stay in full
  Json voided = sell("cashier", shift, Json::array({line("p-tea", 5, 1000)}), Json::array({pay("card", 5250)}));
  voidOrder(voided, shift, "v-1");  // lines of voided orders are left out

  Json r = report("/v1/reports/products?month=2025-03");
  EXPECT_EQ(r["month"], "2025-03");
  EXPECT_EQ(r["items"],
            Json::array({{{"productId", "p-burger"},
                          {"productName", "Burger"},
                          {"variantName", "Large"},
                          {"totalQuantity", 2},
                          {"salesTotal", 4000}},
                         {{"productId", "p-tea"}, {"productName", "Tea"}, {"totalQuantity", 3}, {"salesTotal", 3000}},
                         {{"productId", "p-burger"},
                          {"productName", "Burger"},
                          {"variantName", "Regular"},
                          {"totalQuantity", 1},
                          {"salesTotal", 1500}}}));
  EXPECT_EQ(r["totalProducts"], 3);
  EXPECT_EQ(r["totalQuantity"], 6);
  EXPECT_EQ(r["totalSales"], 8500);

  Json empty = report("/v1/reports/products?month=2025-02");
  EXPECT_EQ(empty["items"], Json::array());
  EXPECT_EQ(empty["totalSales"], 0);
}

TEST_F(ReportRoutesTest, QueriesThatDoNotReadAreRefused) {
  struct Case {
    std::string path, message;
  };
  const std::vector<Case> cases = {
      {"/v1/reports/daily?date=2025-3-5", "invalid date"},
      {"/v1/reports/daily?date=2025-02-30", "invalid date"},
      {"/v1/reports/shift?date=05/03/2025", "invalid date"},
      {"/v1/reports/shift-expenses?date=2025-03-05T10:00:00Z", "invalid date"},
      {"/v1/reports/weekly/current-user?date=tomorrow", "invalid date"},
      {"/v1/reports/monthly?month=2025-13", "invalid month"},
      {"/v1/reports/products?month=2025-3", "invalid month"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto r = get(c.path);
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.errorMessage(), c.message);
  }
}

TEST_F(ReportRoutesTest, EveryRouteIsGuardedByItsKey) {
  struct Case {
    std::string path, key;
  };
  const std::vector<Case> routes = {
      {"/v1/reports/daily", "reports.daily.read"},
      {"/v1/reports/shift", "reports.daily.read"},
      {"/v1/reports/shift-expenses", "expenses.read"},
      {"/v1/reports/weekly/current-user", "reports.daily.read"},
      {"/v1/reports/monthly", "reports.monthly.read"},
      {"/v1/reports/products", "reports.audit.read"},
      {"/v1/reports/vat?year=2025&month=3", "reports.vat.read"},
      {"/v1/reports/reconciliation?startDate=2025-03-01&endDate=2025-03-02", "reports.reconciliation.read"},
  };
  auto& permissions = server_.app().permissionService();
  for (const auto& c : routes) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(server_.get(c.path).status, 401);
    // cashier2 holds exactly this route's key, with every other report key denied.
    std::vector<service::PermissionAssignment> overrides;
    for (const char* key : {"reports.daily.read", "reports.monthly.read", "reports.audit.read", "reports.vat.read",
                            "reports.reconciliation.read", "expenses.read"})
      overrides.push_back({key, key == c.key ? "allow" : "deny", ""});
    ASSERT_TRUE(permissions.ReplaceStaffOverrides(1, "cashier2", overrides));
    EXPECT_EQ(get(c.path, "cashier2").status, 200) << get(c.path, "cashier2").body;
    ASSERT_TRUE(permissions.ReplaceStaffOverrides(1, "cashier2", {{c.key, "deny", ""}}));
    auto denied = get(c.path, "cashier2");
    EXPECT_EQ(denied.status, 403);
    EXPECT_EQ(denied.errorMessage(), "Forbidden");
  }
}

TEST_F(ReportRoutesTest, TheRoutesAreDocumented) {
  auto doc = server_.get("/v1/swagger/doc.json");
  ASSERT_EQ(doc.status, 200);
  const Json paths = doc.json()["paths"];
  for (const char* path :
       {"/reports/daily", "/reports/shift", "/reports/shift-expenses", "/reports/weekly/current-user",
        "/reports/monthly", "/reports/products", "/reports/vat", "/reports/reconciliation"}) {
    ASSERT_TRUE(paths.contains(path) && paths[path].contains("get")) << path;
    EXPECT_TRUE(paths[path]["get"].contains("security")) << path;
  }
  EXPECT_TRUE(docs::swaggerDocument().unresolvedReferences().empty());
}

// The service's own refusals, which no route reaches with a signed-in member, and the
// label form of keys.
TEST_F(ReportRoutesTest, WeeklyReportNeedsAKnownStaffMember) {
  auto reports = service::NewReportService(db());
  auto none = reports->GetWeeklyCurrentUserReport(Time::now(), "");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "staff ID is required");
  auto unknown = reports->GetWeeklyCurrentUserReport(Time::now(), "nobody");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message(), "staff not found");

  for (const auto& [key, label] :
       std::vector<std::pair<std::string, std::string>>{{"", "Unknown"},
                                                        {"   ", "Unknown"},
                                                        {"in_shop", "In Shop"},
                                                        {"third_party", "Third Party"},
                                                        {"RENT", "Rent"},
                                                        {" office-SUPPLIES ", "Office Supplies"},
                                                        {"a__b", "A B"}})
    EXPECT_EQ(service::humanizeKey(key), label) << key;
}

}  // namespace
}  // namespace norvale::testing
