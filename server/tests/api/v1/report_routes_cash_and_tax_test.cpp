// The report routes over real HTTP that count money: the shift and its expenses, the
// reconciliation of the drawers, the VAT report and the tax each order answers with.

#include "api/v1/report_routes_fixture.h"

namespace norvale::testing {
namespace {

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
            Json({{"cashIn", 0}, {"cashOut", 0}, {"sales", 1050}, {"refunds", 0}, {"voids", 0}, {"expenses", 0}}));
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

// A payment of a shift that has closed is voided on the open shift of the member who voids it:
// the void is that shift's (one of its voids, less of what it received and of its card
// payments, as a refund it paid out of another shift's sale would be), the cash it gives back
// is a cash void of its drawer (in its cash out, not less of its cash in, which it never took
// in), the closed shift keeps every figure it closed with, and the shift report of each
// member, the day's and the reconciliation add up to what the drawers hold.
TEST_F(ReportRoutesTest, APaymentOfAClosedShiftIsVoidedOnTheVoidingShift) {
  at(local(2025, 3, 5, 8));
  const std::string cashierShift = openShift("cashier", 5000);
  at(local(2025, 3, 5, 9));
  // 1050 in cash with 2000 handed over, 1575 by card, and 1050 in cash that stays sold.
  const Json cashSale =
      sell("cashier", cashierShift, Json::array({line("p-tea", 1, 1000)}), Json::array({pay("cash", 1050, 2000)}));
  const Json cardSale =
      sell("cashier", cashierShift, Json::array({line("p-burger", 1, 1500)}), Json::array({pay("card", 1575)}));
  sell("cashier", cashierShift, Json::array({line("p-tea", 1, 1000)}), Json::array({pay("cash", 1050)}));
  at(local(2025, 3, 5, 12));
  auto closed = post("/v1/shifts/" + cashierShift + "/close", Json{{"closingCash", 5000 + 2100}}, "owner");
  ASSERT_EQ(closed.status, 200) << closed.body;
  ASSERT_EQ(closed.json()["data"]["difference"], 0);
  // The figures of a shift as its sheet shows them.
  const std::vector<std::string> figures = {
      "totalSales", "totalCardPayments", "totalCashIn", "totalCashOut", "totalRefunds", "expectedCash", "cashSales",
      "cashPaidIn", "cashPaidOut",       "cashRefunds", "cashVoids",    "cardRefunds",  "cardVoids",    "difference"};
  auto movements = [&](const std::string& shift) {
    auto r = get("/v1/shifts/" + shift + "/cash-movements", "owner");
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json()["data"];
  };
  auto sheet = [&](const std::string& shift) {
    auto r = get("/v1/shifts/" + shift, "owner");
    EXPECT_EQ(r.status, 200) << r.body;
    Json out = Json::object();
    for (const auto& key : figures) out[key] = r.json()["data"].value(key, Json());
    out["movements"] = movements(shift);
    return out;
  };
  const Json closedFigures = sheet(cashierShift);

  at(local(2025, 3, 5, 13));
  const std::string managerShift = openShift("manager", 3000);
  // The manager's own sales: 1050 in cash, 1575 by card.
  sell("manager", managerShift, Json::array({line("p-tea", 1, 1000)}), Json::array({pay("cash", 1050)}));
  sell("manager", managerShift, Json::array({line("p-burger", 1, 1500)}), Json::array({pay("card", 1575)}));
  at(local(2025, 3, 5, 14));
  for (const auto& [order, key] : {std::pair{cashSale, "void-late-cash"}, std::pair{cardSale, "void-late-card"}}) {
    auto r = post("/v1/orders/" + order["id"].get<std::string>() + "/payments/" +
                      order["payments"][0]["id"].get<std::string>() + "/void",
                  Json{{"shiftId", managerShift},
                       {"voidedByUserId", "manager"},
                       {"reason", "rung up twice"},
                       {"idempotencyKey", key}},
                  "manager");
    ASSERT_EQ(r.status, 200) << r.body;
    const Json voided = r.json()["data"];
    EXPECT_EQ(voided["paymentStatus"], "unpaid");
    EXPECT_EQ(voided["status"], "open");
    int voids = 0;
    for (const auto& row : voided["payments"]) {
      if (row["kind"] != "void") continue;
      ++voids;
      EXPECT_EQ(row["shiftId"], managerShift);
      EXPECT_EQ(row["takenByUserId"], "manager");
    }
    EXPECT_EQ(voids, 1);
  }

  // The manager's drawer gave back the cash payment's 1050 (not the tender: the change went
  // back with it); its own cash sales and cash in stand, and what it received and its card
  // payments are its own 1050 + 1575 and 1575 less the two voids booked on it.
  std::vector<std::pair<std::string, int64_t>> voidMovements;
  for (const auto& m : movements(managerShift))
    if (m["purpose"] == "payment_void") voidMovements.emplace_back(m["type"], m["amount"].get<int64_t>());
  EXPECT_EQ(voidMovements, (std::vector<std::pair<std::string, int64_t>>{{"cash_out", 1050}}));
  const Json manager = sheet(managerShift);
  const Json want = {{"totalSales", 0},   {"totalCardPayments", 0}, {"totalCashIn", 1050}, {"totalCashOut", 1050},
                     {"totalRefunds", 0}, {"expectedCash", 3000},   {"cashSales", 1050},   {"cashPaidIn", 0},
                     {"cashPaidOut", 0},  {"cashRefunds", 0},       {"cashVoids", 1050},   {"cardRefunds", 0},
                     {"cardVoids", 1575}};
  for (const auto& [key, value] : want.items()) EXPECT_EQ(manager[key], value) << key;
  EXPECT_EQ(sheet(cashierShift), closedFigures);

  // Each member's shift report adds up to the expected cash of that member's drawer, and the
  // day's to both: the 1050 given back is the manager's cash void, as on his sheet, and no
  // cash taken out by hand.
  struct Report {
    std::string query;
    int64_t sales, voids, opening, expected, received;
  };
  for (const auto& r : std::vector<Report>{{"&staffId=cashier", 2100, 0, 5000, 7100, 2100 + 1575},
                                           {"&staffId=manager", 1050, 1050, 3000, 3000, 0},
                                           {"", 3150, 1050, 8000, 10100, 2100 + 1575}}) {
    SCOPED_TRACE(r.query);
    const Json day = report("/v1/reports/shift?date=2025-03-05" + r.query, "owner");
    const Json& cash = day["cashMovements"];
    EXPECT_EQ(cash["sales"], r.sales);
    EXPECT_EQ(cash["voids"], r.voids);
    EXPECT_EQ(cash["cashOut"], 0);
    EXPECT_EQ(day["openingCash"], r.opening);
    EXPECT_EQ(day["expectedCash"], r.expected);
    EXPECT_EQ(day["totalSales"], r.received);
    EXPECT_EQ(day["openingCash"].get<int64_t>() + cash["sales"].get<int64_t>() + cash["cashIn"].get<int64_t>() -
                  cash["cashOut"].get<int64_t>() - cash["refunds"].get<int64_t>() - cash["voids"].get<int64_t>() -
                  cash["expenses"].get<int64_t>(),
              day["expectedCash"].get<int64_t>());
  }
  // What the drawers took in over the day, net: the cashier's 2100, the manager's 1050 given
  // back out.
  const Json recon =
      report("/v1/reports/reconciliation?startDate=2025-03-05T00:00:00Z&endDate=2025-03-06T00:00:00Z", "owner");
  EXPECT_EQ(recon["cashSales"], 3150);
  EXPECT_EQ(recon["cashRefunds"], 1050);
  EXPECT_EQ(recon["expectedCash"], 2100);

  // The manager's drawer holds what its figures say.
  auto managerClosed = post("/v1/shifts/" + managerShift + "/close", Json{{"closingCash", 3000}}, "owner");
  ASSERT_EQ(managerClosed.status, 200) << managerClosed.body;
  EXPECT_EQ(managerClosed.json()["data"]["difference"], 0);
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

}  // namespace
}  // namespace norvale::testing
