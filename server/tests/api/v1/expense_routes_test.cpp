// The expense routes over real HTTP: recording an expense as the signed-in member, the
// list and the single expense, the permission keys, and the expense report with its
// drawer withdrawals and summary.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "api/dto/expense_dto.h"
#include "config/config_store.h"
#include "db/orm.h"
#include "model/audit.h"
#include "model/finance.h"
#include "model/shift.h"
#include "support/auth_fixtures.h"
#include "support/test_server.h"
#include "support/time_form.h"

namespace norvale::testing {
namespace {

using db::Json;

// Gives each test its own server with three seeded members whose id and role are the same word, so
// a token for "cashier" is a cashier's token. The helpers send requests as the manager unless told
// otherwise, and create() and openShift() hand back what later steps need, an expense or a shift
// id. Requests go through HTTP; countOf() and the direct inserts in some tests go to the server's
// database instead, to see or store what the routes do not offer.
class ExpenseRoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The license is set before any member is seeded or request sent. Rows that tests insert
    // directly carry licenseId 1 to match it.
    ASSERT_TRUE(config::UpdateConfig(server_.db(), config::kLicenseID, "1"));
    for (const auto& [id, role] : std::vector<std::pair<std::string, std::string>>{
             {"owner", "owner"}, {"manager", "manager"}, {"cashier", "cashier"}}) {
      seedStaff(server_.db(), {.id = id, .role = role});
    }
  }

  const std::string& token(const std::string& staffId) { return server_.token(staffId); }
  HttpResult get(const std::string& path, const std::string& as = "manager") { return server_.get(path, token(as)); }
  HttpResult post(const std::string& path, const Json& body, const std::string& as = "manager") {
    return server_.post(path, body, token(as));
  }

  // The opening cash of 10000 is the figure drawer checks start from: a cash expense of 1500 must
  // leave 8500 expected.
  std::string openShift(const std::string& as = "manager") {
    auto r = post("/v1/shifts/open", Json{{"openingCash", 10000}}, as);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json()["data"]["id"].get<std::string>();
  }
  // Records an expense and gives the answer's data.
  Json create(const Json& body, const std::string& as = "manager") {
    auto r = post("/v1/expenses", body, as);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json()["data"];
  }
  // Takes cash out of the drawer by hand, without recording an expense. Keys in extra are merged
  // last, so they add to the body or replace its type and amount.
  void withdraw(const std::string& shiftId, int64_t amount, const Json& extra = Json::object()) {
    Json body = {{"type", "cash_out"}, {"amount", amount}};
    body.update(extra);
    auto r = post("/v1/shifts/" + shiftId + "/cash-movements", body);
    EXPECT_EQ(r.status, 201) << r.body;
  }
  int64_t countOf(const std::string& table) {
    // Starts at -1 so that a query that gives no row cannot pass for an empty table.
    int64_t n = -1;
    EXPECT_TRUE(server_.db().query("SELECT COUNT(*) FROM " + table, {}, [&](db::Row& row) -> Status {
      n = row.getInt(0);
      return ok();
    }));
    return n;
  }
  // The query is appended as it stands, so a caller passes it with its leading question mark.
  Json report(const std::string& query = "") {
    auto r = get("/v1/expenses/report" + query);
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json()["data"];
  }

  // Declared before the server, so the clock is in place when the server is built and is still
  // there when the server is torn down.
  ScopedClock clock_;
  TestServer server_;
};

// Only the exact word "credit" is credit; any other text sent here, even "Credit" or an empty one,
// becomes cash. With the key missing or null the shift decides: cash when there is one, credit
// when there is none. The status follows the source, paid for cash and credit for credit.
TEST_F(ExpenseRoutesTest, PaymentSourceOfARequest) {
  const std::string shift = openShift();
  struct Case {
    const char* name;
    Json body;
    std::string source, status;
  };
  const std::vector<Case> cases = {
      {"Credit in capitals is cash", {{"shiftId", shift}, {"paymentSource", "Credit"}}, "cash", "paid"},
      {"an empty source is cash", {{"paymentSource", ""}}, "cash", "paid"},
      {"missing, on a shift", {{"shiftId", shift}}, "cash", "paid"},
      {"missing, no shift", Json::object(), "credit", "credit"},
      {"null, no shift", {{"paymentSource", nullptr}}, "credit", "credit"},
      {"credit on a shift", {{"shiftId", shift}, {"paymentSource", "credit"}}, "credit", "credit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json body = {{"category", "supplies"}, {"description", "paper rolls"}, {"amount", 700}};
    // The merge writes a null in as a value, so the null case sends an explicit null and the
    // missing cases send no key at all.
    body.update(c.body);
    Json e = create(body);
    EXPECT_EQ(e["paymentSource"], c.source);
    EXPECT_EQ(e["paymentStatus"], c.status);
    EXPECT_EQ(e["entryType"], "expense");
    // Cash gets its payment time from the service; credit keeps none.
    EXPECT_EQ(e["paidAt"].is_null(), c.source == "credit");
  }
}

TEST_F(ExpenseRoutesTest, CreatedExpenseAnswersItsStoredFields) {
  Json e = create({{"category", "repairs"},
                   {"description", "fridge door"},
                   {"amount", 4200},
                   {"expenseDate", "2025-03-01T10:15:00+04:00"},
                   {"attachments", {"r1.jpg", "r2.jpg"}}});
  EXPECT_EQ(e["category"], "repairs");
  EXPECT_EQ(e["description"], "fridge door");
  EXPECT_EQ(e["amount"], 4200);
  // The time comes back with milliseconds added and the offset it was sent with, not turned into
  // UTC.
  EXPECT_EQ(e["expenseDate"], "2025-03-01T10:15:00.000+04:00");
  EXPECT_EQ(e["attachments"], Json({"r1.jpg", "r2.jpg"}));
  // With neither a shift nor a payment source the expense is on credit, which is why paidAt is
  // null here.
  for (const char* key : {"shiftId", "supplierId", "invoiceRef", "paidAt"}) EXPECT_TRUE(e[key].is_null()) << key;
  // Without a shift id the nested shift object is left out altogether rather than sent as null.
  EXPECT_FALSE(e.contains("shift"));
  // The payer is the signed-in member.
  EXPECT_EQ(e["paidBy"], "manager");
  EXPECT_EQ(e["paidByStaff"], Json({{"id", "manager"}, {"name", "Member manager"}, {"role", "manager"}}));
  EXPECT_TRUE(inTimeForm(e["createdAt"])) << e["createdAt"];
  EXPECT_TRUE(inTimeForm(e["updatedAt"])) << e["updatedAt"];

  // A date that does not read is the time of the call; a payment time that does not
  // read is absent, so a cash expense takes the time of the call too.
  Json unread = create({{"category", "repairs"},
                        {"description", "tap"},
                        {"amount", 100},
                        {"paymentSource", "cash"},
                        {"expenseDate", "yesterday"},
                        {"paidAt", "01/03/2025"}});
  EXPECT_TRUE(inTimeForm(unread["expenseDate"])) << unread["expenseDate"];
  // An exact match is possible because the clock stands still until a test advances it.
  EXPECT_EQ(Time::parseRFC3339(unread["expenseDate"].get<std::string>()), clock_.now());
  EXPECT_EQ(Time::parseRFC3339(unread["paidAt"].get<std::string>()), clock_.now());
  EXPECT_EQ(unread["attachments"], Json::array());

  // The change is audited.
  int64_t audited = 0;
  ASSERT_TRUE(server_.db().query("SELECT COUNT(*) FROM audit_logs WHERE route = '/v1/expenses' AND method = 'POST'", {},
                                 [&](db::Row& r) -> Status {
                                   audited = r.getInt(0);
                                   return ok();
                                 }));
  // One row for each of the two create() calls above.
  EXPECT_EQ(audited, 2);
}

// A shift with no payment source means cash, so the expense must also appear as a movement in that
// shift's drawer: 10000 opening cash less 1500 leaves 8500. The movement has type "expense" and
// points back to the expense through referenceId, which sets it apart from a withdrawal made by
// hand.
TEST_F(ExpenseRoutesTest, CashExpenseOnAShiftLeavesTheDrawer) {
  const std::string shift = openShift();
  Json e = create({{"shiftId", shift}, {"category", "cleaning"}, {"description", "mop"}, {"amount", 1500}});
  EXPECT_EQ(e["shift"]["id"], shift);
  EXPECT_EQ(e["shift"]["status"], "open");
  EXPECT_FALSE(e["shift"].contains("closedAt"));
  EXPECT_EQ(e["shift"]["staff"]["id"], "manager");

  auto r = get("/v1/shifts/" + shift);
  ASSERT_EQ(r.status, 200) << r.body;
  const Json s = r.json()["data"];
  EXPECT_EQ(s["totalExpenses"], 1500);
  EXPECT_EQ(s["expectedCash"], 8500);
  // The opening cash is not listed as a movement, so the expense's own is the only one.
  ASSERT_EQ(s["cashMovements"].size(), 1u);
  EXPECT_EQ(s["cashMovements"][0]["type"], "expense");
  EXPECT_EQ(s["cashMovements"][0]["referenceId"], e["id"]);
  EXPECT_EQ(s["cashMovements"][0]["createdById"], "manager");
}

TEST_F(ExpenseRoutesTest, RefusedRequestsStoreNothing) {
  const std::string shift = openShift();
  // The owner's shift is opened only to be closed, which leaves the manager's shift open for the
  // valid body.
  auto closed = openShift("owner");
  ASSERT_EQ(post("/v1/shifts/" + closed + "/close", {{"closingCash", 10000}}, "owner").status, 200);
  Json existing = create({{"category", "rent"}, {"description", "March"}, {"amount", 900}});
  // Counted after the setup, so each refused request can be held against the same two numbers.
  // Movements count too, because the valid body is a cash expense on a shift and would write one.
  const int64_t expenses = countOf("expenses"), movements = countOf("cash_movements");

  const Json valid = {{"shiftId", shift}, {"category", "rent"}, {"description", "April"}, {"amount", 900}};
  // Changes one field of a body that would otherwise be accepted, so the refusal can only come
  // from that field. For example, an amount of 1.5 replaces 900 and the rest stays valid.
  auto with = [&](const Json& change) {
    Json b = valid;
    b.update(change);
    return b.dump();
  };
  struct Case {
    const char* name;
    // Kept as text, not as Json, so that a body that does not parse can be sent too.
    std::string body;
    int status;
    std::string message;
  };
  // The last two cases pass the request checks and are refused by the database's own constraints,
  // whose text becomes the message. Even that late, neither an expense nor a movement may remain.
  const std::vector<Case> cases = {
      {"not JSON", "{", 400, "invalid request body"},
      {"fraction of an amount", with({{"amount", 1.5}}), 400, "invalid request body"},
      {"attachments not a list", with({{"attachments", "r1.jpg"}}), 400, "invalid request body"},
      {"another member as payer", with({{"paidBy", "cashier"}}), 403, "Forbidden"},
      {"no description", with({{"description", ""}}), 400, "expense description is required"},
      {"no amount", with({{"amount", 0}}), 400, "expense amount must be greater than zero"},
      {"closed shift", with({{"shiftId", closed}}), 400, "cannot record expense on a closed shift"},
      {"unknown shift", with({{"shiftId", "nope"}}), 400, "record not found"},
      {"unknown vendor", with({{"supplierId", "nope"}}), 400, "FOREIGN KEY constraint failed"},
      {"existing id", with({{"id", existing["id"]}}), 400, "UNIQUE constraint failed: expenses.id"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = server_.request("POST", "/v1/expenses", c.body, token("manager"));
    EXPECT_EQ(r.status, c.status) << r.body;
    EXPECT_EQ(message(r), c.message);
    EXPECT_EQ(countOf("expenses"), expenses);
    EXPECT_EQ(countOf("cash_movements"), movements);
  }
}

// Without a token the answer is 401; with the token of a member who lacks the permission it is
// 403. The expense "x" does not exist, yet the cashier gets 403 and not 404, so the permission is
// checked before the lookup.
TEST_F(ExpenseRoutesTest, EveryRouteNeedsItsKey) {
  for (const auto& [method, path] : std::vector<std::pair<std::string, std::string>>{{"GET", "/v1/expenses"},
                                                                                     {"GET", "/v1/expenses/report"},
                                                                                     {"GET", "/v1/expenses/x"},
                                                                                     {"POST", "/v1/expenses"}}) {
    SCOPED_TRACE(method + " " + path);
    // A complete body, so that a refused POST is refused for the caller and not for what it sends.
    const std::string body = method == "POST" ? R"({"category":"a","description":"b","amount":1})" : "";
    EXPECT_EQ(server_.request(method, path, body).status, 401);
    auto r = server_.request(method, path, body, token("cashier"));
    EXPECT_EQ(r.status, 403) << r.body;
    EXPECT_EQ(message(r), "Forbidden");
  }
  EXPECT_EQ(countOf("expenses"), 0);
}

TEST_F(ExpenseRoutesTest, OneExpenseAndTheReportPathAreApart) {
  Json e = create({{"category", "rent"}, {"description", "March"}, {"amount", 900}});
  auto one = get("/v1/expenses/" + e["id"].get<std::string>());
  ASSERT_EQ(one.status, 200) << one.body;
  // Reading the expense back gives the same answer, field for field, as creating it did.
  EXPECT_EQ(one.json()["data"], e);

  auto missing = get("/v1/expenses/no-such-expense");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(message(missing), "record not found");

  // Were "report" taken for an expense id, this would answer 404 like the unknown id above instead
  // of a list of items.
  Json r = report();
  ASSERT_TRUE(r.contains("items")) << r;
  EXPECT_EQ(r["items"].size(), 1u);
}

// Three expenses a month apart, each differing in what the filters look at: "a" is cash with a
// capital in its category, "b" is cash through its shift, and "c" is on credit and paid by the
// owner.
TEST_F(ExpenseRoutesTest, ListFilters) {
  const std::string shift = openShift();
  create({{"category", "Rent"},
          {"description", "a"},
          {"amount", 100},
          {"paymentSource", "cash"},
          {"expenseDate", "2025-01-10T09:00:00Z"}});
  create({{"category", "rent"},
          {"description", "b"},
          {"amount", 200},
          {"shiftId", shift},
          {"expenseDate", "2025-02-10T09:00:00Z"}});
  create({{"category", "rent"},
          {"description", "c"},
          {"amount", 300},
          {"paymentSource", "credit"},
          {"expenseDate", "2025-03-10T09:00:00Z"}},
         "owner");

  struct Case {
    std::string query;
    std::vector<std::string> descriptions;
  };
  // The expected order is newest expense date first. Category matches by exact case, so "rent"
  // leaves out "a", stored as "Rent". The end bound is inclusive: it equals the date of "b" to the
  // second, and "b" is still listed.
  const std::vector<Case> cases = {
      {"", {"c", "b", "a"}},
      {"?category=rent", {"c", "b"}},
      {"?paymentSource=credit", {"c"}},
      {"?shiftId=" + shift, {"b"}},
      {"?staffId=owner", {"c"}},
      {"?startDate=2025-02-01T00:00:00Z", {"c", "b"}},
      {"?endDate=2025-02-10T09:00:00Z", {"b", "a"}},
      {"?startDate=2025-02-01T00:00:00Z&endDate=2025-02-28T00:00:00Z", {"b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    auto r = get("/v1/expenses" + c.query);
    ASSERT_EQ(r.status, 200) << r.body;
    const Json data = r.json()["data"];
    std::vector<std::string> got;
    for (const auto& e : data) got.push_back(e["description"]);
    EXPECT_EQ(got, c.descriptions);
  }

  // A bound that does not read is refused rather than dropped: dropping it would answer
  // every expense as if it were the asked period.
  for (const char* path : {"/v1/expenses?startDate=last-week", "/v1/expenses/report?endDate=13/13/2025"}) {
    auto r = get(path);
    EXPECT_EQ(r.status, 400) << path;
    EXPECT_NE(message(r).find("Invalid "), std::string::npos) << message(r);
  }
}

TEST_F(ExpenseRoutesTest, ReportJoinsExpensesAndDrawerWithdrawals) {
  const std::string shift = openShift();
  // Moving the clock between the steps gives the expense and the withdrawal different times, so
  // which one is newer is certain.
  clock_.advanceSeconds(60);
  Json e = create({{"shiftId", shift}, {"category", "cleaning"}, {"description", "mop"}, {"amount", 300}});
  clock_.advanceSeconds(60);
  withdraw(shift, 200);  // no note
  const std::string openedAt = e["shift"]["openedAt"];

  Json r = report();
  ASSERT_EQ(r["items"].size(), 2u) << r;
  const Json& w = r["items"][0];  // the newer entry first
  EXPECT_EQ(w["entryType"], "drawer_withdrawal");
  EXPECT_EQ(w["category"], "drawer_withdrawal");
  // A withdrawal without a note gets this fixed description; one with a note shows the note.
  EXPECT_EQ(w["description"], "Drawer withdrawal");
  EXPECT_EQ(w["paymentSource"], "cash");
  EXPECT_EQ(w["paymentStatus"], "paid");
  EXPECT_EQ(w["amount"], 200);
  EXPECT_EQ(w["paidBy"], "manager");
  EXPECT_EQ(w["paidByStaff"]["name"], "Member manager");
  EXPECT_EQ(w["shift"]["id"], shift);
  EXPECT_TRUE(w["supplierId"].is_null());
  EXPECT_EQ(w["attachments"], Json::array());
  EXPECT_TRUE(inTimeForm(w["expenseDate"]));
  EXPECT_EQ(w["expenseDate"], w["createdAt"]);
  EXPECT_EQ(r["items"][1]["id"], e["id"]);

  const Json& s = r["summary"];
  EXPECT_EQ(s["totalCount"], 2);
  // 300 of expense and 200 of withdrawal. Both are cash, so cashAmount is the full 500 and
  // creditAmount stays 0.
  EXPECT_EQ(s["totalAmount"], 500);
  EXPECT_EQ(s["expenseAmount"], 300);
  EXPECT_EQ(s["withdrawalAmount"], 200);
  EXPECT_EQ(s["cashAmount"], 500);
  EXPECT_EQ(s["creditAmount"], 0);
  EXPECT_EQ(
      s["byShift"],
      Json::array({{{"key", shift}, {"label", "Member manager \u2022 " + openedAt}, {"amount", 500}, {"count", 2}}}));
  // Buckets run from the largest amount down, so expense with 300 comes before the withdrawal's
  // 200.
  EXPECT_EQ(s["byEntryType"][0]["key"], "expense");
  // The day key is the first ten characters of the date text, so the day is the one in the entry's
  // own offset.
  EXPECT_EQ(s["byDay"][0]["key"], w["expenseDate"].get<std::string>().substr(0, 10));

  // The filters apply to the withdrawals as to the expenses.
  create({{"category", "drawer_withdrawal"}, {"description", "named so"}, {"amount", 50}});  // credit
  struct Case {
    std::string query;
    std::vector<std::string> types;
  };
  const std::vector<Case> cases = {
      {"?paymentSource=credit", {"expense"}},
      {"?paymentSource=cash", {"drawer_withdrawal", "expense"}},
      {"?category=drawer_withdrawal", {"drawer_withdrawal", "expense"}},
      {"?category=cleaning", {"expense"}},
      {"?staffId=manager", {"drawer_withdrawal", "expense", "expense"}},
      {"?staffId=owner", {}},
      {"?shiftId=" + shift, {"drawer_withdrawal", "expense"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    const Json items = report(c.query)["items"];
    std::vector<std::string> types;
    for (const auto& item : items) types.push_back(item["entryType"]);
    // Only which entries are found matters here, so both sides are in alphabetical order and the
    // report's own order is set aside.
    std::sort(types.begin(), types.end());
    EXPECT_EQ(types, c.types);
  }
}

// A cash_out is listed when its purpose is drawer_withdrawal or empty and it refers to nothing. An
// empty purpose with a reference, such as "order-1", belongs to something else and stays out, as
// do the other purposes.
TEST_F(ExpenseRoutesTest, OnlyManualWithdrawalsCountAsWithdrawals) {
  const std::string shift = openShift();
  struct Case {
    std::string purpose;
    std::optional<std::string> reference;
    bool listed;
  };
  const std::vector<Case> cases = {
      {"drawer_withdrawal", std::nullopt, true}, {"", std::nullopt, true},     {"", "order-1", false},
      {"order_change", "order-1", false},        {"payment_void", "p", false}, {"expense", "x", false},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    // Inserted directly, since these mixes of purpose and reference are set by hand here rather
    // than through a route.
    model::CashMovement m;
    m.shiftId = shift;
    m.licenseId = 1;
    m.type = "cash_out";
    m.purpose = cases[i].purpose;
    m.amount = 10 + static_cast<int64_t>(i);
    m.referenceId = cases[i].reference;
    // The note comes back as the entry's description, so "m0" to "m5" tell which case was listed.
    m.note = "m" + std::to_string(i);
    m.createdById = "manager";
    ASSERT_TRUE(db::insert(server_.db(), m));
    // A movement stored without a purpose (the store fills one in on insert).
    if (cases[i].purpose.empty()) {
      ASSERT_TRUE(server_.db().exec("UPDATE cash_movements SET purpose = '' WHERE id = ?", db::params(m.id)));
    }
  }
  const Json items = report()["items"];
  std::vector<std::string> listed;
  for (const auto& item : items) listed.push_back(item["description"]);
  // With single digits, text order is also case order, so the sorted list can be compared with one
  // built by index.
  std::sort(listed.begin(), listed.end());
  std::vector<std::string> expected;
  for (size_t i = 0; i < cases.size(); ++i)
    if (cases[i].listed) expected.push_back("m" + std::to_string(i));
  EXPECT_EQ(listed, expected);
}

// A report longer than the pages it is read in: expenses and withdrawals interleaved in
// time, the two lists merged into one order across their pages. Entries of one millisecond
// follow the report's order of texts (creation next), not the store's finer stamps.
TEST_F(ExpenseRoutesTest, LongReportKeepsItsOrderAcrossPages) {
  const std::string shift = openShift();
  const Time base = Time::fromUnix(1767225600, 0, 4 * 3600);  // 2026-01-01 04:00 at +04:00
  // Grows with each insert below, so the report's totals are checked against what was stored:
  // 253572 in the end, 147126 of expenses and 106446 of withdrawals.
  int64_t expected = 0;
  auto addExpense = [&](int i, const Time& date, const Time& created) {
    model::Expense e{.licenseId = 1, .category = i % 3 ? "rent" : "water", .description = "e" + std::to_string(i)};
    e.amount = 100 + i;
    e.expenseDate = date;
    // Even numbers are credit and odd ones cash, which the count under the credit filter relies
    // on.
    e.paymentSource = i % 2 ? "cash" : "credit";
    e.attachments = "[]";
    e.createdAt = e.updatedAt = created;
    ASSERT_TRUE(db::insert(server_.db(), e));
    expected += e.amount;
  };
  auto addWithdrawal = [&](int i, const Time& at) {
    model::CashMovement m{.shiftId = shift, .licenseId = 1, .type = "cash_out", .purpose = "drawer_withdrawal"};
    m.amount = 10 + i;
    m.note = "w" + std::to_string(i);
    m.createdById = "manager";
    m.createdAt = at;
    ASSERT_TRUE(db::insert(server_.db(), m));
    expected += m.amount;
  };
  constexpr int kEach = 450;  // two pages and more of each list
  for (int i = 0; i < kEach; ++i) {
    const Time t = base.addSeconds(60 * i);
    addExpense(i, t, t);
    // Odd withdrawals fall 30 seconds after their expense and even ones 30 seconds before. So e1
    // is at 60 s, w1 and w2 are both at 90 s, and e2 is at 120 s: the merge has to switch lists
    // again and again and also meets equal times.
    addWithdrawal(i, t.addSeconds(i % 2 ? 30 : -30));
  }
  // Two milliseconds of two entries each, a withdrawal stamped 0.4 ms after an expense's
  // date: by their texts the expense created later is the newer, the one created earlier the
  // older.
  const Time tie = base.addSeconds(60 * kEach).addNanos(123'000'000);
  addExpense(kEach, tie, tie.addSeconds(5));
  addWithdrawal(kEach, tie.addNanos(400'000));
  addExpense(kEach + 1, tie.addSeconds(60), tie.addSeconds(-60));
  addWithdrawal(kEach + 1, tie.addSeconds(60).addNanos(400'000));

  const Json r = report();
  const Json& items = r["items"];
  ASSERT_EQ(items.size(), 2u * (kEach + 2));
  std::vector<std::string> newest;
  for (size_t i = 0; i < 4; ++i) newest.push_back(items[i]["description"]);
  // At the later tie w451 was created after e451 and comes first. At the earlier one e450 was
  // created five seconds after w450 and comes first, though w450 has the finer, later stamp;
  // ordering by that stamp would swap the two.
  EXPECT_EQ(newest, (std::vector<std::string>{"w451", "e451", "e450", "w450"}));
  std::set<std::string> ids;
  int64_t sum = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    ids.insert(items[i]["id"].get<std::string>());
    sum += items[i]["amount"].get<int64_t>();
    if (i == 0) continue;
    // Date first, then creation, compared as text. The times share one form and offset, so text
    // order is time order.
    const std::pair<std::string, std::string> before{items[i - 1]["expenseDate"], items[i - 1]["createdAt"]};
    const std::pair<std::string, std::string> here{items[i]["expenseDate"], items[i]["createdAt"]};
    // Equal neighbours are allowed, because pairs such as w1 and w2 have the same date and
    // creation time.
    EXPECT_GE(before, here) << "entry " << i;
  }
  // As many different ids as entries means no page boundary repeated one; with the size checked
  // above, none was lost either.
  EXPECT_EQ(ids.size(), items.size());
  EXPECT_EQ(sum, expected);
  EXPECT_EQ(r["summary"]["totalCount"], items.size());
  EXPECT_EQ(r["summary"]["totalAmount"], expected);
  // Filters that leave the withdrawals out, or narrow both, hold across pages too.
  EXPECT_EQ(report("?paymentSource=credit")["items"].size(), size_t{kEach / 2 + 1});
  // Expenses here are only "rent" or "water", so this leaves exactly the 452 withdrawals.
  EXPECT_EQ(report("?category=drawer_withdrawal")["items"].size(), size_t{kEach + 2});
}

// With nothing recorded, each list is an empty array rather than null and each amount a zero, so a
// reader needs no special case.
TEST_F(ExpenseRoutesTest, EmptyReportHasEmptyListsAndZeros) {
  Json r = report();
  EXPECT_EQ(r["items"], Json::array());
  for (const char* n : {"totalCount", "totalAmount", "cashAmount", "creditAmount", "expenseAmount", "withdrawalAmount"})
    EXPECT_EQ(r["summary"][n], 0) << n;
  for (const char* l : {"byCategory", "byEntryType", "byStaff", "byShift", "byDay"})
    EXPECT_EQ(r["summary"][l], Json::array()) << l;
}

// The summary's fallbacks and the order of its buckets.
TEST(ExpenseSummary, BucketsFallBackAndSortByAmountThenLabel) {
  auto entry = [](std::string category, int64_t amount, std::string date) {
    service::ExpenseResponse e;
    e.entryType = "expense";
    e.category = std::move(category);
    e.amount = amount;
    e.paymentSource = "credit";
    e.expenseDate = std::move(date);
    return e;
  };
  std::vector<service::ExpenseResponse> entries = {entry("rent", 100, "2025-03-02T10:00:00.000+04:00"),
                                                   entry("cleaning", 100, "2025-03-01T23:30:00.000+04:00"),
                                                   entry("water", 50, "2025-03-01T08:00:00.000+04:00")};
  // Only the water entry has a payer and a shift; the other two must fall into the fallback
  // buckets.
  entries[2].paidBy = "s9";
  entries[2].shiftId = "shift-9";

  const auto s = service::buildExpenseSummary(entries);
  std::vector<std::string> categories;
  for (const auto& b : s.byCategory) categories.push_back(b.label);
  EXPECT_EQ(categories, (std::vector<std::string>{"cleaning", "rent", "water"}));

  ASSERT_EQ(s.byStaff.size(), 2u);
  // The two entries without a payer share one bucket, 100 + 100 = 200, which puts it ahead of s9
  // with 50.
  EXPECT_EQ(s.byStaff[0].key, "unknown");
  EXPECT_EQ(s.byStaff[0].label, "Unknown staff");
  EXPECT_EQ(s.byStaff[0].count, 2);
  // The entry has a payer id but no staff details, so the id itself serves as the label.
  EXPECT_EQ(s.byStaff[1].label, "s9");
  ASSERT_EQ(s.byShift.size(), 2u);
  EXPECT_EQ(s.byShift[0].key, "no-shift");
  EXPECT_EQ(s.byShift[0].label, "No shift");
  EXPECT_EQ(s.byShift[1].key, "shift-9");

  // Days in the offset of the stored time.
  ASSERT_EQ(s.byDay.size(), 2u);
  EXPECT_EQ(s.byDay[0].key, "2025-03-01");
  // Cleaning at 100 and water at 50 fall on the same day; rent is alone on the next.
  EXPECT_EQ(s.byDay[0].amount, 150);
  EXPECT_EQ(s.creditAmount, 250);
  EXPECT_EQ(s.cashAmount, 0);
}

}  // namespace
}  // namespace norvale::testing
