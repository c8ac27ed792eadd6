// The report routes over real HTTP: the figures come from sales made through the order
// routes on a fixed clock; expenses and purchases are stored rows with known dates. Here
// the sales reports by day, week, month, member and product, the queries refused, the key
// of every route and the documentation.

#include "api/v1/report_routes_fixture.h"

namespace norvale::testing {
namespace {

// Orders are placed by the day they were created and payments and reversals by the day they
// happened. The test shows this first within one day, then with a refund made on the day after the
// sale.
TEST_F(ReportRoutesTest, DailyReportCountsOrdersByCreationAndPaymentsByTheirOwnTime) {
  const std::string cashierShift = openShift("cashier");
  const std::string managerShift = openShift("manager");
  // The customer hands over 3000 for an order of 2100. The cash figures below show 2100, so the
  // change is not counted as income.
  Json paidCash =
      sell("cashier", cashierShift, Json::array({line("p-tea", 2, 1000)}), Json::array({pay("cash", 2100, 3000)}));
  sell("cashier", cashierShift, Json::array({line("p-burger", 1, 1500, "v-regular")}));  // open, unpaid: counts
  Json voided =
      sell("cashier", cashierShift, Json::array({line("p-tea", 1, 1000)}), Json::array({pay("card", 1050)}), "pickup");
  voidOrder(voided, cashierShift, "v-1");  // never counted; its void is a reversal of the day
  sell("manager", managerShift, Json::array({line("p-tea", 1, 1000)}), Json::array({pay("card", 1050)}), "pickup");

  Json day = report("/v1/reports/daily?date=2025-03-05");
  EXPECT_EQ(day["businessDate"], "2025-03-05");
  EXPECT_FALSE(day.contains("staffId"));
  EXPECT_EQ(day["orderCount"], 3);
  // Three orders count: 2000, 1500 and 1000 plus 5 % tax, 4725 together. With nothing refunded
  // yet, gross and net are equal.
  EXPECT_EQ(day["grossSales"], 2100 + 1575 + 1050);
  EXPECT_EQ(day["netSales"], 2100 + 1575 + 1050);
  EXPECT_EQ(day["taxAmount"], 100 + 75 + 50);
  // The void does not show here, because refundAmount covers the counted orders and the voided one
  // is not among them. It shows in the card entry below instead.
  EXPECT_EQ(day["refundAmount"], 0);
  EXPECT_EQ(entry(day["paymentBreakdown"], "cash"),
            Json({{"paymentMethod", "cash"}, {"paymentsTotal", 2100}, {"refundsTotal", 0}, {"netTotal", 2100}}));
  // Both card payments stay in paymentsTotal, 1050 + 1050, and the void is set against them as
  // 1050 in refundsTotal.
  EXPECT_EQ(entry(day["paymentBreakdown"], "card"),
            Json({{"paymentMethod", "card"}, {"paymentsTotal", 2100}, {"refundsTotal", 1050}, {"netTotal", 1050}}));
  // The counted orders by type, largest first: the voided pickup is left out.
  EXPECT_EQ(day["orderTypeBreakdown"],
            Json::array({{{"key", "in_shop"}, {"label", "In Shop"}, {"amount", 2100 + 1575}, {"count", 2}},
                         {{"key", "pickup"}, {"label", "Pickup"}, {"amount", 1050}, {"count", 1}}}));

  // A staff filter: orders by their opener, payments by the opener of their order.
  Json mine = report("/v1/reports/daily?date=2025-03-05&staffId=manager");
  EXPECT_EQ(mine["staffId"], "manager");
  EXPECT_EQ(mine["orderCount"], 1);
  // The voided card sale was the cashier's, so neither its payment nor its reversal reaches the
  // manager's figures.
  EXPECT_EQ(
      mine["paymentBreakdown"],
      Json::array({{{"paymentMethod", "card"}, {"paymentsTotal", 1050}, {"refundsTotal", 0}, {"netTotal", 1050}}}));
  EXPECT_EQ(mine["orderTypeBreakdown"],
            Json::array({{{"key", "pickup"}, {"label", "Pickup"}, {"amount", 1050}, {"count", 1}}}));

  // Refunded the next day: the order's day carries the refund, the next day the reversal.
  at(local(2025, 3, 6, 9));
  // The shift opened the day before is still open and takes the refund.
  refund(paidCash, cashierShift, 700, "r-1");
  day = report("/v1/reports/daily?date=2025-03-05");
  EXPECT_EQ(day["refundAmount"], 700);
  // The refunded order drops from 2100 to 1400, which makes the net 4025. Gross sales stay at
  // 4725.
  EXPECT_EQ(day["netSales"], 1400 + 1575 + 1050);
  EXPECT_EQ(day["grossSales"], 2100 + 1575 + 1050);
  EXPECT_EQ(day["orderTypeBreakdown"][0]["amount"], 1400 + 1575);  // net of the refund, as netSales
  Json next = report("/v1/reports/daily");  // today
  EXPECT_EQ(next["businessDate"], "2025-03-06");
  EXPECT_EQ(next["orderCount"], 0);
  EXPECT_EQ(next["grossSales"], 0);
  // The refund request names no payment method; it is booked under cash, the method the order was
  // paid with.
  EXPECT_EQ(entry(next["paymentBreakdown"], "cash")["refundsTotal"], 700);

  // A day without activity is a normal answer. The two breakdowns differ when empty: payments give
  // an empty array, order types give null.
  Json empty = report("/v1/reports/daily?date=2025-03-07");
  EXPECT_EQ(empty["orderCount"], 0);
  EXPECT_EQ(empty["paymentBreakdown"], Json::array());
  EXPECT_TRUE(empty["orderTypeBreakdown"].is_null());
}

// Weeks here are blocks counted from the first of the month, not calendar weeks: 1-7, 8-14, 15-21,
// 22-28 and the rest. February 2024 has 29 days, so its fifth block is a single day. Both sales
// sit on the last day of a block, which shows that endDate is included.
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
  // An ASSERT, because the checks below index into the array.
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

  // 28 days fill exactly four blocks, and no empty fifth one is added.
  Json feb2023 = report("/v1/reports/monthly?month=2023-02");
  ASSERT_EQ(feb2023["weeklySales"].size(), 4u);
  EXPECT_EQ(feb2023["weeklySales"][3]["startDate"], "2023-02-22");
  EXPECT_EQ(feb2023["weeklySales"][3]["endDate"], "2023-02-28");
  EXPECT_EQ(feb2023["orderCount"], 0);
  EXPECT_EQ(feb2023["paymentBreakdown"], Json::array());

  // Without a month: this month. The first day of March has none of February's orders.
  at(local(2024, 3, 1, 0, 0));
  // The clock stands at the first minute of March, half an hour after the last sale. That sale
  // must stay in February.
  Json march = report("/v1/reports/monthly");
  EXPECT_EQ(march["month"], "2024-03");
  EXPECT_EQ(march["orderCount"], 0);
}

// A member who is not an owner or a manager reads only their own figures from the sales
// reports, whatever the query asks for; owners and managers get what they ask.
TEST_F(ReportRoutesTest, SalesReportsGiveOtherMembersOnlyTheirOwnFigures) {
  // The cashier is given the keys of the monthly and product reports so that the requests get past
  // the permission check and the narrowing to their own figures is what gets tested. The daily
  // report needs no override here.
  ASSERT_TRUE(server_.app().permissionService().ReplaceStaffOverrides(
      1, "cashier", {{"reports.monthly.read", "allow", ""}, {"reports.audit.read", "allow", ""}}));
  const std::string cashierShift = openShift("cashier");
  const std::string managerShift = openShift("manager");
  // With tax the cashier sells 1050 and the manager 3150 twice, so the expected net sales are
  // 1050, 6300 and, for everyone, 7350.
  sell("cashier", cashierShift, Json::array({line("p-tea", 1, 1000)}), Json::array({pay("cash", 1050)}));
  sell("manager", managerShift, Json::array({line("p-burger", 2, 1500, "v-regular")}),
       Json::array({pay("card", 3150)}));
  sell("manager", managerShift, Json::array({line("p-tea", 3, 1000)}), Json::array({pay("card", 3150)}));

  // The query is appended to a path that already has a parameter, so it starts with "&". The
  // products are listed in the order the report must give them.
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
    // The sales were all made on 5 March, so the daily and the monthly report must give the same
    // figures.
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
      // Each order was paid in full and nothing was refunded, so the payments must add up to net
      // sales. A staff filter applied to orders but not to payments would break this.
      EXPECT_EQ(paid, c.netSales);
    }
    Json products = report("/v1/reports/products?month=2025-03" + c.query, c.as);
    std::vector<std::string> ids;
    for (const auto& item : products["items"]) ids.push_back(item["productId"].get<std::string>());
    // Product sales are before tax. For everyone, tea comes to 4000 and burgers to 3000. For the
    // manager alone both come to 3000, with three teas against two burgers, and tea is still
    // expected first.
    EXPECT_EQ(ids, c.products);
  }
}

// The week runs from Monday to Sunday and is found from any date inside it. Sales are made on its
// first and last day, so a week cut short at either end would lose some.
TEST_F(ReportRoutesTest, WeeklyReportOfTheSignedInMember) {
  at(local(2025, 3, 3, 9));  // Monday
  const std::string shift = openShift("cashier");
  sell("cashier", shift, Json::array({line("p-tea", 1, 1000)}), Json::array({pay("cash", 1050)}));
  sell("cashier", shift, Json::array({line("p-tea", 2, 1000)}), Json::array({pay("card", 2100)}), "pickup");
  at(local(2025, 3, 9, 20));  // Sunday
  sell("cashier", shift, Json::array({line("p-tea", 1, 1000)}), Json::array({pay("card", 1050)}), "pickup");
  // Left unpaid but still a countable order; if it leaked into the cashier's week, orderCount
  // would be 4.
  sell("manager", openShift("manager"), Json::array({line("p-tea", 1, 1000)}));  // another member's

  // The last day, the first day and one in the middle must lead to the same week.
  for (const char* date : {"2025-03-09", "2025-03-03", "2025-03-05"}) {
    SCOPED_TRACE(date);
    Json week = report(std::string("/v1/reports/weekly/current-user?date=") + date, "cashier");
    EXPECT_EQ(week["startDate"], "2025-03-03");
    EXPECT_EQ(week["endDate"], "2025-03-09");
    EXPECT_EQ(week["staff"], Json({{"id", "cashier"}, {"name", "Member cashier"}, {"role", "cashier"}}));
    EXPECT_EQ(week["orderCount"], 3);
    // 1050 and 2100 on Monday plus 1050 on Sunday.
    EXPECT_EQ(week["netSales"], 4200);
    // Days without sales have their own entry, so an index is a weekday: 0 is Monday, 2 Wednesday
    // and 6 Sunday.
    ASSERT_EQ(week["dailySales"].size(), 7u);
    EXPECT_EQ(week["dailySales"][0],
              Json({{"label", "Mon 03"}, {"date", "2025-03-03"}, {"orderCount", 2}, {"salesTotal", 3150}}));
    EXPECT_EQ(week["dailySales"][2]["label"], "Wed 05");
    EXPECT_EQ(week["dailySales"][6],
              Json({{"label", "Sun 09"}, {"date", "2025-03-09"}, {"orderCount", 1}, {"salesTotal", 1050}}));
    // Pickup comes first because its two orders total 3150 against 1050 in the shop, although the
    // shop sale was made earlier.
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

// A row stands for one product and variant across orders, with sales before tax and the largest
// total first.
TEST_F(ReportRoutesTest, ProductReportGroupsLinesByProductNameAndVariant) {
  const std::string shift = openShift("cashier");
  // No payment is given, so this order stays open; its lines are expected in the report all the
  // same.
  sell("cashier", shift,
       Json::array(
           {line("p-tea", 3, 1000), line("p-burger", 1, 1500, "v-regular"), line("p-burger", 1, 2000, "v-large")}));
  // The second large burger falls into the same row as the first: quantity 2, total 4000. The 2100
  // paid includes the tax, which the report leaves out.
  Json refunded =
      sell("cashier", shift, Json::array({line("p-burger", 1, 2000, "v-large")}), Json::array({pay("card", 2100)}));
  refund(refunded, shift, 2100, "r-1");  // refunded lines stay in full
  Json voided = sell("cashier", shift, Json::array({line("p-tea", 5, 1000)}), Json::array({pay("card", 5250)}));
  voidOrder(voided, shift, "v-1");  // lines of voided orders are left out

  Json r = report("/v1/reports/products?month=2025-03");
  EXPECT_EQ(r["month"], "2025-03");
  // The two burger variants are separate rows with the tea between them, as rows are ordered by
  // sales and not kept together by product. Tea was sold without a variant, so its row has no
  // variantName field at all.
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
  // Counts rows, not distinct products: two products give 3 because the burger has two variants.
  // The sum of 8500 is 4000 + 3000 + 1500.
  EXPECT_EQ(r["totalProducts"], 3);
  EXPECT_EQ(r["totalQuantity"], 6);
  EXPECT_EQ(r["totalSales"], 8500);

  Json empty = report("/v1/reports/products?month=2025-02");
  EXPECT_EQ(empty["items"], Json::array());
  EXPECT_EQ(empty["totalSales"], 0);
}

// Dates must be written as YYYY-MM-DD and months as YYYY-MM, zeros included, and must exist in the
// calendar: 30 February and month 13 have the right shape and are still refused.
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
    // Asked as the manager, whose role may read these reports, so the refusal comes from the query
    // (400) and not from the permission check (403).
    auto r = get(c.path);
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.errorMessage(), c.message);
  }
}

TEST_F(ReportRoutesTest, EveryRouteIsGuardedByItsKey) {
  struct Case {
    std::string path, key;
  };
  // Several routes share the daily key. The last two paths carry their parameters so that the
  // permitted request can end in 200.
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
    // Without a token the answer is 401; 403 is for a signed-in member who lacks the key.
    EXPECT_EQ(server_.get(c.path).status, 401);
    // cashier2 holds exactly this route's key, with every other report key denied.
    std::vector<service::PermissionAssignment> overrides;
    // For the monthly route this gives "allow" to reports.monthly.read and "deny" to the other
    // five, so a route guarded by a different key would answer 403. The comparison is by text,
    // since c.key is a std::string.
    for (const char* key : {"reports.daily.read", "reports.monthly.read", "reports.audit.read", "reports.vat.read",
                            "reports.reconciliation.read", "expenses.read"})
      overrides.push_back({key, key == c.key ? "allow" : "deny", ""});
    ASSERT_TRUE(permissions.ReplaceStaffOverrides(1, "cashier2", overrides));
    // The second request only runs when the check fails, to show the body.
    EXPECT_EQ(get(c.path, "cashier2").status, 200) << get(c.path, "cashier2").body;
    // The session from the request above is used again, so the denial must take effect without a
    // new sign-in.
    ASSERT_TRUE(permissions.ReplaceStaffOverrides(1, "cashier2", {{c.key, "deny", ""}}));
    auto denied = get(c.path, "cashier2");
    EXPECT_EQ(denied.status, 403);
    EXPECT_EQ(denied.errorMessage(), "Forbidden");
  }
}

TEST_F(ReportRoutesTest, TheRoutesAreDocumented) {
  // Fetched without a token: the documentation is open to callers who are not signed in.
  auto doc = server_.get("/v1/swagger/doc.json");
  ASSERT_EQ(doc.status, 200);
  const Json paths = doc.json()["paths"];
  for (const char* path :
       {"/v1/reports/daily", "/v1/reports/shift", "/v1/reports/shift-expenses", "/v1/reports/weekly/current-user",
        "/v1/reports/monthly", "/v1/reports/products", "/v1/reports/vat", "/v1/reports/reconciliation"}) {
    // The path is looked up only after contains() has found it, because indexing a const object
    // does not add a missing key.
    ASSERT_TRUE(paths.contains(path) && paths[path].contains("get")) << path;
    EXPECT_TRUE(paths[path]["get"].contains("security")) << path;
  }
  // Asks the document in the process directly, not the copy fetched over HTTP.
  EXPECT_TRUE(docs::swaggerDocument().unresolvedReferences().empty());
}

// The service's own refusals, which no route reaches with a signed-in member, and the
// label form of keys.
TEST_F(ReportRoutesTest, WeeklyReportNeedsAKnownStaffMember) {
  // Built on the fixture's database and called without HTTP, so no sign-in supplies the staff ID.
  auto reports = service::NewReportService(db());
  auto none = reports->GetWeeklyCurrentUserReport(Time::now(), "");
  // Stops the test before error() is read from a result that succeeded.
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "staff ID is required");
  auto unknown = reports->GetWeeklyCurrentUserReport(Time::now(), "nobody");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message(), "staff not found");

  // Blank keys become "Unknown". Otherwise the ends are trimmed, underscores and hyphens separate
  // words, and a word gets one capital and the rest in lower case: " office-SUPPLIES " becomes
  // "Office Supplies". Two separators in a row still give one space, as "a__b" shows.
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
