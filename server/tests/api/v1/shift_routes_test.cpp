// The shift routes over real HTTP: shifts, their cash movements, the delivery staff,
// the permission key of every route, and the audit of the changes.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "db/orm.h"
#include "model/audit.h"
#include "model/product.h"
#include "model/shift.h"
#include "repository/shift_repository.h"
#include "service/permission_service.h"
#include "support/auth_fixtures.h"
#include "support/test_server.h"

namespace norvale::testing {
namespace {

using db::Json;

class ShiftRoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(config::UpdateConfig(server_.db(), config::kLicenseID, "1"));
    for (const auto& [id, role] : std::vector<std::pair<std::string, std::string>>{{"owner", "owner"},
                                                                                   {"manager", "manager"},
                                                                                   {"cashier", "cashier"},
                                                                                   {"cashier2", "cashier"},
                                                                                   {"waiter", "waiter"},
                                                                                   {"stock", "inventory"},
                                                                                   {"rider", "delivery_person"}}) {
      seedStaff(server_.db(), {.id = id, .role = role});
    }
  }

  const std::string& token(const std::string& staffId) { return server_.token(staffId); }
  HttpResult get(const std::string& path, const std::string& as) { return server_.get(path, token(as)); }
  HttpResult post(const std::string& path, const Json& body, const std::string& as) {
    return server_.post(path, body, token(as));
  }
  HttpResult postRaw(const std::string& path, const std::string& body, const std::string& as) {
    return server_.request("POST", path, body, token(as));
  }

  // Opens a shift for `as` and gives its id.
  std::string openShift(const std::string& as, int64_t openingCash = 10000) {
    auto r = post("/v1/shifts/open", Json{{"openingCash", openingCash}}, as);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json()["data"]["id"].get<std::string>();
  }
  int64_t countOf(const std::string& table) {
    int64_t n = -1;
    EXPECT_TRUE(server_.db().query("SELECT COUNT(*) FROM " + table, {}, [&](db::Row& row) -> Status {
      n = row.getInt(0);
      return ok();
    }));
    return n;
  }

  ScopedClock clock_;
  TestServer server_;
};

TEST_F(ShiftRoutesTest, AShiftRunsFromOpeningToClosing) {
  auto opened =
      post("/v1/shifts/open", Json{{"openingCash", 10000}, {"deviceId", "till-1"}, {"openingNotes", "float counted"}},
           "cashier");
  ASSERT_EQ(opened.status, 201) << opened.body;
  EXPECT_TRUE(opened.json()["success"].get<bool>());
  Json shift = opened.json()["data"];
  const std::string id = shift["id"];
  EXPECT_EQ(shift["staffId"], "cashier");
  EXPECT_EQ(shift["staff"]["id"], "cashier");
  EXPECT_FALSE(shift["staff"].contains("pin"));
  EXPECT_EQ(shift["licenseId"], 1);
  EXPECT_EQ(shift["deviceId"], "till-1");
  EXPECT_EQ(shift["openingNotes"], "float counted");
  EXPECT_EQ(shift["status"], "open");
  EXPECT_EQ(shift["openingCash"], 10000);
  EXPECT_EQ(shift["expectedCash"], 10000);
  for (const char* total :
       {"totalSales", "totalRefunds", "totalExpenses", "totalCashIn", "totalCashOut", "totalCardPayments"}) {
    EXPECT_EQ(shift[total], 0) << total;
  }
  EXPECT_FALSE(shift.contains("closedAt"));
  EXPECT_FALSE(shift.contains("cashMovements"));

  auto active = get("/v1/shifts/active?staffId=cashier", "cashier");
  ASSERT_EQ(active.status, 200) << active.body;
  EXPECT_EQ(active.json()["data"]["id"], id);

  // The manager books the drawer's manual movements; the purpose is settled by type.
  struct Case {
    Json body;
    std::string type, purpose;
  };
  const std::vector<Case> cases = {
      {{{"type", "cash_in"}, {"amount", 2000}, {"referenceId", "float-top-up"}, {"note", "from the safe"}},
       "cash_in",
       "general"},
      {{{"type", "cash_out"}, {"amount", 500}}, "cash_out", "drawer_withdrawal"},
      {{{"type", "cash_out"}, {"amount", 300}, {"purpose", "expense"}}, "cash_out", "expense"},
      {{{"type", "cash_out"}, {"amount", 100}, {"purpose", "tips"}}, "cash_out", "drawer_withdrawal"},
      {{{"type", "CASH_IN"}, {"amount", 50}, {"purpose", "tips"}}, "cash_in", "tips"},
      {{{"type", "expense"}, {"amount", 200}, {"purpose", "anything"}}, "expense", "expense"},
      {{{"type", "cash_in"}, {"amount", 25}, {"purpose", ""}}, "cash_in", "general"},
  };
  std::vector<std::string> movementIds;
  for (const auto& c : cases) {
    clock_.advanceSeconds(1);
    auto r = post("/v1/shifts/" + id + "/cash-movements", c.body, "manager");
    ASSERT_EQ(r.status, 201) << c.body.dump() << " " << r.body;
    const Json m = r.json()["data"];
    EXPECT_FALSE(m["id"].get<std::string>().empty());
    EXPECT_EQ(m["shiftId"], id);
    EXPECT_EQ(m["licenseId"], 1);
    EXPECT_EQ(m["type"], c.type) << c.body.dump();
    EXPECT_EQ(m["purpose"], c.purpose) << c.body.dump();
    EXPECT_EQ(m["amount"], c.body["amount"]);
    EXPECT_EQ(m["createdById"], "manager");  // filled from the session
    EXPECT_TRUE(m.contains("createdAt"));
    movementIds.push_back(m["id"]);
  }
  EXPECT_EQ(movementIds.size(), cases.size());

  // 10000 + 2000 + 50 + 25 in, 500 + 300 + 100 out, 200 expenses.
  auto read = get("/v1/shifts/" + id, "cashier");
  ASSERT_EQ(read.status, 200) << read.body;
  shift = read.json()["data"];
  EXPECT_EQ(shift["expectedCash"], 10975);
  EXPECT_EQ(shift["totalCashIn"], 2075);
  EXPECT_EQ(shift["totalCashOut"], 900);
  EXPECT_EQ(shift["totalExpenses"], 200);
  ASSERT_EQ(shift["cashMovements"].size(), cases.size());
  EXPECT_EQ(shift["cashMovements"][0]["referenceId"], "float-top-up");
  EXPECT_EQ(shift["cashMovements"][0]["note"], "from the safe");

  auto listed = get("/v1/shifts/" + id + "/cash-movements", "cashier");
  ASSERT_EQ(listed.status, 200) << listed.body;
  std::vector<std::string> listedIds;
  const Json movements = listed.json()["data"];
  for (const auto& m : movements) listedIds.push_back(m["id"]);
  EXPECT_EQ(listedIds, movementIds);  // oldest first

  auto closed =
      post("/v1/shifts/" + id + "/close", Json{{"closingCash", 10900}, {"closingNotes", "75 short"}}, "manager");
  ASSERT_EQ(closed.status, 200) << closed.body;
  shift = closed.json()["data"];
  EXPECT_EQ(shift["status"], "closed");
  EXPECT_EQ(shift["closingCash"], 10900);
  EXPECT_EQ(shift["expectedCash"], 10975);
  EXPECT_EQ(shift["difference"], -75);
  EXPECT_EQ(shift["closingNotes"], "75 short");
  EXPECT_TRUE(shift.contains("closedAt"));
  EXPECT_EQ(shift["cashMovements"], movements);  // every movement, as a read gives them

  auto again = post("/v1/shifts/" + id + "/close", Json{{"closingCash", 10900}}, "manager");
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(message(again), "shift is already closed");

  auto late = post("/v1/shifts/" + id + "/cash-movements", Json{{"type", "cash_in"}, {"amount", 10}}, "manager");
  EXPECT_EQ(late.status, 400);
  EXPECT_EQ(message(late), "cannot add cash movement to a closed shift");
  EXPECT_EQ(countOf("cash_movements"), static_cast<int64_t>(cases.size()));

  auto none = get("/v1/shifts/active?staffId=cashier", "cashier");
  EXPECT_EQ(none.status, 404);
  EXPECT_EQ(message(none), "active shift not found");

  // The closing is final, and the member may open a new shift.
  auto reread = get("/v1/shifts/" + id, "cashier");
  EXPECT_EQ(reread.json()["data"]["difference"], -75);
  EXPECT_NE(openShift("cashier"), id);
}

// A long shift is written a page of movements at a time; the answer is byte for byte the
// shift as its own read gives it, movements in the same order (ties in time kept in the
// order they were booked), with none, with a page's worth and with several pages.
TEST_F(ShiftRoutesTest, ALongShiftIsAnsweredAsItsOwnReadGivesIt) {
  auto repo = repository::NewShiftRepository(server_.db());
  const std::string id = openShift("cashier");
  auto expectSameAsRead = [&](const char* label) {
    SCOPED_TRACE(label);
    // The first read stores the totals the new movements make; the shift's own read then
    // gives them as the answer does.
    ASSERT_EQ(get("/v1/shifts/" + id, "cashier").status, 200);
    auto read = repo->GetByID(1, id);
    ASSERT_TRUE(read) << read.error().message();
    auto r = get("/v1/shifts/" + id, "cashier");
    ASSERT_EQ(r.status, 200);
    const std::string expected = "{\"success\":true,\"data\":" + db::toJson(*read).dump() + "}";
    EXPECT_EQ(r.body.size(), expected.size());
    EXPECT_TRUE(r.body == expected) << "first difference at byte "
                                    << std::mismatch(r.body.begin(), r.body.end(), expected.begin(), expected.end())
                                               .first -
                                           r.body.begin();
  };
  expectSameAsRead("no movement");
  int booked = 0;
  auto book = [&](int n) {
    ASSERT_TRUE(server_.db().Transaction([&](db::Db tx) -> Status {
      for (int i = 0; i < n; ++i, ++booked) {
        // Groups of seven share their time to the nanosecond.
        if (booked % 7 == 0) clock_.advanceNanos(1000);
        model::CashMovement m{.shiftId = id, .licenseId = 1, .type = booked % 2 ? "cash_in" : "cash_out",
                              .amount = booked, .createdById = "cashier"};
        m.note = "movement " + std::to_string(booked) + std::string(200, 'n');
        NV_TRY(db::insert(tx, m));
      }
      return ok();
    }));
  };
  book(1);
  expectSameAsRead("one movement");
  book(499);
  expectSameAsRead("a page");
  book(1301);
  expectSameAsRead("several pages");
}

TEST_F(ShiftRoutesTest, AShiftIsOpenedOnlyForTheSignedInMember) {
  // Another member's id is refused, the manager's included: nothing is stored.
  for (const auto& [as, named] : std::vector<std::pair<std::string, std::string>>{
           {"cashier", "cashier2"}, {"manager", "cashier"}, {"owner", "nobody"}, {"cashier", " cashier"}}) {
    auto r = post("/v1/shifts/open", Json{{"staffId", named}, {"openingCash", 100}}, as);
    EXPECT_EQ(r.status, 403) << as << " for " << named;
    EXPECT_EQ(message(r), "Forbidden") << as << " for " << named;
  }
  EXPECT_EQ(countOf("shifts"), 0);

  // Naming oneself, leaving the id out or sending null are the same.
  auto own = post("/v1/shifts/open", Json{{"staffId", "cashier"}, {"openingCash", 100}}, "cashier");
  ASSERT_EQ(own.status, 201) << own.body;
  EXPECT_EQ(own.json()["data"]["staffId"], "cashier");
  auto filled = post("/v1/shifts/open", Json{{"openingCash", 100}}, "manager");
  ASSERT_EQ(filled.status, 201) << filled.body;
  EXPECT_EQ(filled.json()["data"]["staffId"], "manager");
  auto null = post("/v1/shifts/open", Json{{"staffId", nullptr}, {"openingCash", 0}}, "cashier2");
  ASSERT_EQ(null.status, 201) << null.body;
  EXPECT_EQ(null.json()["data"]["staffId"], "cashier2");
  EXPECT_EQ(null.json()["data"]["expectedCash"], 0);

  auto second = post("/v1/shifts/open", Json{{"staffId", "cashier"}, {"openingCash", 100}}, "cashier");
  EXPECT_EQ(second.status, 400);
  EXPECT_EQ(message(second), "staff already has an active shift");

  auto negative = post("/v1/shifts/open", Json{{"openingCash", -1}}, "waiter");
  EXPECT_EQ(negative.status, 400);
  EXPECT_EQ(message(negative), "opening cash cannot be negative");
  EXPECT_EQ(countOf("shifts"), 3);
}

TEST_F(ShiftRoutesTest, AMovementIsBookedOnlyByTheSignedInMember) {
  const std::string id = openShift("cashier");
  const std::string path = "/v1/shifts/" + id + "/cash-movements";

  // The shift's own cashier is not the manager: naming them as the creator is refused.
  auto other = post(path, Json{{"type", "cash_out"}, {"amount", 500}, {"createdById", "cashier"}}, "manager");
  EXPECT_EQ(other.status, 403);
  EXPECT_EQ(message(other), "Forbidden");
  EXPECT_EQ(countOf("cash_movements"), 0);

  auto self = post(path, Json{{"type", "cash_out"}, {"amount", 500}, {"createdById", "manager"}}, "manager");
  ASSERT_EQ(self.status, 201) << self.body;
  EXPECT_EQ(self.json()["data"]["createdById"], "manager");

  struct Case {
    Json body;
    std::string error;
  };
  for (const auto& c : {Case{{{"type", "cash_in"}, {"amount", 0}}, "amount must be greater than zero"},
                        Case{{{"type", "cash_in"}, {"amount", -5}}, "amount must be greater than zero"},
                        Case{{{"type", "cash_in"}}, "amount must be greater than zero"},
                        Case{{{"type", ""}, {"amount", 5}}, "movement type is required"},
                        Case{{{"amount", 5}}, "movement type is required"}}) {
    auto r = post(path, c.body, "manager");
    EXPECT_EQ(r.status, 400) << c.body.dump();
    EXPECT_EQ(message(r), c.error) << c.body.dump();
  }
  EXPECT_EQ(countOf("cash_movements"), 1);
  EXPECT_EQ(get("/v1/shifts/" + id, "manager").json()["data"]["expectedCash"], 9500);
}

TEST_F(ShiftRoutesTest, ShiftsAreListedNewestFirstAndByStatus) {
  const std::string first = openShift("cashier");
  ASSERT_EQ(post("/v1/shifts/" + first + "/cash-movements", Json{{"type", "cash_in"}, {"amount", 5}}, "manager").status,
            201);
  ASSERT_EQ(post("/v1/shifts/" + first + "/close", Json{{"closingCash", 10005}}, "manager").status, 200);
  clock_.advanceSeconds(60);
  const std::string second = openShift("cashier2", 300);
  ASSERT_EQ(
      post("/v1/shifts/" + second + "/cash-movements", Json{{"type", "cash_out"}, {"amount", 100}}, "manager").status,
      201);

  auto ids = [&](const std::string& query) {
    auto r = get("/v1/shifts" + query, "cashier");
    EXPECT_EQ(r.status, 200) << query << " " << r.body;
    std::vector<std::string> out;
    const Json data = r.json()["data"];
    for (const auto& s : data) out.push_back(s["id"]);
    return std::pair{out, data};
  };
  auto [all, allShifts] = ids("");
  EXPECT_EQ(all, (std::vector<std::string>{second, first}));
  // Open shifts come recomputed with their movements, closed ones without movements.
  EXPECT_EQ(allShifts[0]["expectedCash"], 200);
  EXPECT_EQ(allShifts[0]["cashMovements"].size(), 1u);
  EXPECT_EQ(allShifts[0]["staff"]["id"], "cashier2");
  EXPECT_FALSE(allShifts[1].contains("cashMovements"));
  EXPECT_EQ(allShifts[1]["staff"]["id"], "cashier");

  EXPECT_EQ(ids("?status=open").first, std::vector<std::string>{second});
  EXPECT_EQ(ids("?status=closed").first, std::vector<std::string>{first});
  EXPECT_EQ(ids("?status=").first, (std::vector<std::string>{second, first}));
  auto [unknown, unknownJson] = ids("?status=paused");
  EXPECT_TRUE(unknown.empty());
  EXPECT_TRUE(unknownJson.is_array());
}

TEST_F(ShiftRoutesTest, RefusalsCarryTheirStatusAndText) {
  const std::string id = openShift("cashier");
  // A shift of another account is invisible to this one.
  seedStaff(server_.db(), {.id = "elsewhere", .licenseId = 2, .role = "owner"});
  model::Shift foreign;
  foreign.staffId = "elsewhere";
  foreign.licenseId = 2;
  foreign.openedAt = clock_.now();
  foreign.status = "open";
  foreign.expectedCash = 0;
  ASSERT_TRUE(db::insert(server_.db(), foreign));

  struct Case {
    std::string method, path, body;
    int status;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"GET", "/v1/shifts/active", "", 400, "staffId query parameter is required"},
      {"GET", "/v1/shifts/active?staffId=", "", 400, "staffId query parameter is required"},
      {"GET", "/v1/shifts/active?staffId=waiter", "", 404, "active shift not found"},
      {"GET", "/v1/shifts/active?staffId=elsewhere", "", 404, "active shift not found"},
      {"GET", "/v1/shifts/nope", "", 404, "shift not found"},
      {"GET", "/v1/shifts/" + foreign.id, "", 404, "shift not found"},
      {"GET", "/v1/shifts/nope/cash-movements", "", 400, "record not found"},
      {"GET", "/v1/shifts/" + foreign.id + "/cash-movements", "", 400, "record not found"},
      {"POST", "/v1/shifts/nope/close", R"({"closingCash":0})", 400, "record not found"},
      {"POST", "/v1/shifts/" + foreign.id + "/close", R"({"closingCash":0})", 400, "record not found"},
      {"POST", "/v1/shifts/" + id + "/close", R"({"closingCash":-1})", 400, "closing cash cannot be negative"},
      {"POST", "/v1/shifts/nope/cash-movements", R"({"type":"cash_in","amount":1})", 400, "record not found"},
  };
  for (const auto& c : cases) {
    auto r = server_.request(c.method, c.path, c.body, token("owner"));
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path << " " << r.body;
    EXPECT_EQ(message(r), c.error) << c.method << " " << c.path;
    EXPECT_FALSE(r.json().contains("data")) << c.path;
  }

  // Unreadable bodies, on each of the three changes.
  for (const std::string& path :
       {std::string("/v1/shifts/open"), "/v1/shifts/" + id + "/close", "/v1/shifts/" + id + "/cash-movements"}) {
    for (const char* bad : {"{", "", "[]", "\"text\"", R"({"openingCash":12.5,"closingCash":12.5,"amount":12.5})",
                            R"({"openingCash":"100","closingCash":"100","amount":"100"})",
                            R"({"staffId":5,"closingNotes":5,"type":5})"}) {
      auto r = postRaw(path, bad, "owner");
      EXPECT_EQ(r.status, 400) << path << " " << bad;
      EXPECT_EQ(message(r), "invalid request body") << path << " " << bad;
    }
    httplib::Client cli("127.0.0.1", server_.port());
    auto plain = cli.Post(path, httplib::Headers{{"Authorization", "Bearer " + token("owner")}},
                          R"({"openingCash":1,"closingCash":1,"type":"cash_in","amount":1})", "text/plain");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->status, 400) << path;
    EXPECT_EQ(plain->body, R"({"success":false,"error":{"message":"invalid request body"}})") << path;
  }
  // Nothing of the refused changes was stored.
  EXPECT_EQ(countOf("shifts"), 2);
  EXPECT_EQ(countOf("cash_movements"), 0);
  EXPECT_EQ(get("/v1/shifts/" + id, "owner").json()["data"]["status"], "open");
}

TEST_F(ShiftRoutesTest, EachRouteIsGuardedByItsOwnKey) {
  seedStaff(server_.db(), {.id = "keyed", .role = "manager"});
  const std::string id = openShift("cashier");
  struct RouteCase {
    std::string method, path, body, key;
  };
  const std::vector<RouteCase> routes = {
      {"GET", "/v1/shifts", "", "shifts.read"},
      {"GET", "/v1/shifts/active?staffId=cashier", "", "shifts.read"},
      {"GET", "/v1/shifts/" + id, "", "shifts.read"},
      {"POST", "/v1/shifts/open", R"({"openingCash":0})", "shifts.open.self"},
      {"POST", "/v1/shifts/" + id + "/cash-movements", R"({"type":"cash_in","amount":1})", "cash_movement.manage"},
      {"GET", "/v1/shifts/" + id + "/cash-movements", "", "cash_movement.read"},
      {"POST", "/v1/shifts/" + id + "/close", R"({"closingCash":0})", "shifts.close.any"},
      {"GET", "/v1/staff/delivery", "", "orders.read"},
  };
  auto& permissions = server_.app().permissionService();
  for (const auto& r : routes) {
    const std::string what = r.method + " " + r.path;
    auto anonymous = server_.request(r.method, r.path, r.body);
    EXPECT_EQ(anonymous.status, 401) << what;
    EXPECT_EQ(message(anonymous), "Missing bearer token") << what;

    // Denying exactly this key refuses the route, before the body is read.
    ASSERT_TRUE(permissions.ReplaceStaffOverrides(1, "keyed", {{r.key, "deny", ""}}));
    auto denied = server_.request(r.method, r.path, r.body, token("keyed"));
    EXPECT_EQ(denied.status, 403) << what;
    EXPECT_EQ(message(denied), "Forbidden") << what;
    auto deniedBadBody = server_.request(r.method, r.path, "{", token("keyed"));
    EXPECT_EQ(deniedBadBody.status, 403) << what;

    // Denying every other key of the routes lets it through.
    std::vector<service::PermissionAssignment> others;
    for (const auto& o : routes)
      if (o.key != r.key) others.push_back({o.key, "deny", ""});
    ASSERT_TRUE(permissions.ReplaceStaffOverrides(1, "keyed", others));
    auto allowed = server_.request(r.method, r.path, r.body, token("keyed"));
    EXPECT_TRUE(allowed.status == 200 || allowed.status == 201) << what << " " << allowed.body;
  }

  // Under the built-in defaults a cashier may open a shift and read its movements, but
  // neither book a manual movement nor close a shift.
  const std::string own = openShift("cashier2");
  EXPECT_EQ(get("/v1/shifts/" + own + "/cash-movements", "cashier2").status, 200);
  for (const auto& [path, body] : std::vector<std::pair<std::string, Json>>{
           {"/v1/shifts/" + own + "/cash-movements", {{"type", "cash_in"}, {"amount", 1}}},
           {"/v1/shifts/" + own + "/close", {{"closingCash", 0}}}}) {
    auto r = post(path, body, "cashier2");
    EXPECT_EQ(r.status, 403) << path;
    EXPECT_EQ(message(r), "Forbidden") << path;
  }
  EXPECT_EQ(get("/v1/shifts/" + own + "/cash-movements", "waiter").status, 403);
  EXPECT_EQ(get("/v1/staff/delivery", "stock").status, 403);
  EXPECT_EQ(get("/v1/shifts", "stock").status, 403);
}

TEST_F(ShiftRoutesTest, DeliveryStaffOfTheAccountWhateverTheirStatus) {
  seedStaff(server_.db(), {.id = "rider-off", .role = "delivery_person", .status = "inactive"});
  seedStaff(server_.db(), {.id = "rider-elsewhere", .licenseId = 2, .role = "delivery_person"});
  auto r = get("/v1/staff/delivery", "waiter");
  ASSERT_EQ(r.status, 200) << r.body;
  std::vector<std::string> ids;
  const Json staff = r.json()["data"];
  for (const auto& s : staff) {
    ids.push_back(s["id"]);
    EXPECT_EQ(s["role"], "delivery_person");
    EXPECT_FALSE(s.contains("pin"));
    EXPECT_FALSE(s.contains("password"));
  }
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"rider", "rider-off"}));
}

TEST_F(ShiftRoutesTest, StoreFailuresAnswerWithTheirOwnText) {
  openShift("cashier");
  ASSERT_TRUE(server_.db().exec("ALTER TABLE shifts RENAME TO shifts_away"));
  for (const char* path : {"/v1/shifts", "/v1/shifts/active?staffId=cashier"}) {
    auto r = get(path, "owner");
    EXPECT_EQ(r.status, 500) << path;
    EXPECT_NE(message(r), "Internal server error") << path;
    EXPECT_NE(message(r).find("shifts"), std::string::npos) << path << " " << message(r);
  }
  // One shift answers every failure as not found.
  auto one = get("/v1/shifts/anything", "owner");
  EXPECT_EQ(one.status, 404);
  EXPECT_EQ(message(one), "shift not found");
}

TEST_F(ShiftRoutesTest, ChangesAreAuditedReadsAreNot) {
  auto step = [&] { clock_.advanceSeconds(1); };
  const std::string id = openShift("cashier");
  step();
  EXPECT_EQ(postRaw("/v1/shifts/open", "{", "cashier").status, 400);
  step();
  EXPECT_EQ(post("/v1/shifts/" + id + "/cash-movements", Json{{"type", "cash_in"}, {"amount", 10}}, "manager").status,
            201);
  step();
  EXPECT_EQ(get("/v1/shifts/" + id, "manager").status, 200);
  EXPECT_EQ(get("/v1/shifts/" + id + "/cash-movements", "manager").status, 200);
  EXPECT_EQ(get("/v1/staff/delivery", "manager").status, 200);
  step();
  EXPECT_EQ(post("/v1/shifts/" + id + "/close", Json{{"closingCash", 0}}, "cashier").status, 403);
  step();
  EXPECT_EQ(post("/v1/shifts/" + id + "/close", Json{{"closingCash", 10010}}, "manager").status, 200);

  struct Row {
    std::string staffId, action, route;
    std::optional<std::string> resourceId;
    int64_t status;
    bool success;
    bool operator==(const Row&) const = default;
  };
  std::vector<Row> rows;
  auto logged = db::find<model::AuditLog>(server_.db(), db::Query{.order = "created_at ASC"});
  ASSERT_TRUE(logged);
  for (const auto& a : *logged) {
    if (a.route == "/v1/auth/login") continue;
    EXPECT_EQ(a.resource, "shifts") << a.route;
    EXPECT_EQ(a.method, "POST") << a.route;
    rows.push_back({a.staffId, a.action, a.route, a.resourceId, a.statusCode, a.success});
  }
  const std::vector<Row> expected = {
      {"cashier", "create", "/v1/shifts/open", std::nullopt, 201, true},
      {"cashier", "create", "/v1/shifts/open", std::nullopt, 400, false},
      {"manager", "create", "/v1/shifts/:id/cash-movements", id, 201, true},
      {"cashier", "create", "/v1/shifts/:id/close", id, 403, false},
      {"manager", "create", "/v1/shifts/:id/close", id, 200, true},
  };
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_TRUE(rows[i] == expected[i]) << "row " << i << ": " << rows[i].route << " " << rows[i].status << " by "
                                        << rows[i].staffId;
  }
}

// Two members, two drawers: each sheet counts its own sales; the change goes back with the
// tender and is no cash-out; a payment voided from another shift leaves the books of the
// shift that took it; a refund of another shift's sale is paid out of the refunding
// drawer and leaves the sale where it was sold. Both shifts, their drawers holding what
// their figures say, close with difference 0.
TEST_F(ShiftRoutesTest, TwoMembersShiftsKeepTheirOwnBooks) {
  ASSERT_TRUE(config::UpdateConfig(server_.db(), "enable_tax", "true"));
  ASSERT_TRUE(config::UpdateConfig(server_.db(), "tax_rate", "5"));
  for (auto [id, price] : {std::pair{"p-meal", 2000}, std::pair{"p-cake", 1500}}) {
    model::Product p{.id = id, .licenseId = 1, .name = id, .basePrice = price};
    ASSERT_TRUE(db::insert(server_.db(), p));
  }
  const std::string cashierShift = openShift("cashier", 10000);
  const std::string ownerShift = openShift("owner", 5000);
  // A counter sale of one product on the member's own shift; gives the stored order.
  auto sell = [&](const std::string& as, const std::string& shift, const std::string& product, Json payment) {
    auto r = post("/v1/orders",
                  Json{{"orderType", "pickup"},
                       {"orderChannel", "pos"},
                       {"orderContext", "counter"},
                       {"shiftId", shift},
                       {"items", Json::array({Json{{"productId", product}, {"quantity", 1}}})},
                       {"payments", Json::array({std::move(payment)})}},
                  as);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.status == 201 ? r.json()["data"] : Json::object();
  };
  auto idOf = [](const Json& j) { return j.value("id", std::string()); };
  auto reverse = [&](const std::string& path, Json body) {
    body["shiftId"] = ownerShift;
    body["reason"] = "customer";
    auto r = post(path, body, "owner");
    EXPECT_EQ(r.status, 200) << path << " " << r.body;
  };

  // The cashier: 21.00 paid with 50.00 handed over (29.00 back with the tender).
  const Json withChange =
      sell("cashier", cashierShift, "p-meal", Json{{"amount", 2100}, {"paymentMethod", "cash"}, {"tenderAmount", 5000}});
  EXPECT_EQ(withChange["payments"][0]["changeAmount"], 2900);
  // 15.75 by card, the card payment voided by the owner from her own till.
  const Json card = sell("cashier", cashierShift, "p-cake", Json{{"amount", 1575}, {"paymentMethod", "card"}});
  reverse("/v1/orders/" + idOf(card) + "/payments/" + idOf(card["payments"][0]) + "/void",
          Json{{"idempotencyKey", "void-card"}});
  // 21.00 in cash, voided by the owner as well: it never happened in the cashier's drawer.
  const Json misrung = sell("cashier", cashierShift, "p-meal", Json{{"amount", 2100}, {"paymentMethod", "cash"}});
  reverse("/v1/orders/" + idOf(misrung) + "/payments/" + idOf(misrung["payments"][0]) + "/void",
          Json{{"idempotencyKey", "void-cash"}});
  // 21.00 in cash, refunded later by the owner out of her drawer.
  const Json returned = sell("cashier", cashierShift, "p-meal", Json{{"amount", 2100}, {"paymentMethod", "cash"}});
  reverse("/v1/orders/" + idOf(returned) + "/refunds",
          Json{{"mode", "amount_only"}, {"amount", 2100}, {"idempotencyKey", "refund-1"}});
  // The owner's own sale: 15.75 in cash.
  sell("owner", ownerShift, "p-cake", Json{{"amount", 1575}, {"paymentMethod", "cash"}});

  struct Want {
    std::string shift, as;
    int64_t sales, card, cashIn, cashOut, refunds, expected;
  };
  const std::vector<Want> wants = {
      // Sold: 21.00 + 21.00 in cash (the refunded sale stays as sold); the voided ones are gone.
      {cashierShift, "cashier", 4200, 0, 4200, 0, 0, 10000 + 2100 + 2100},
      // Her own 15.75; the refund she paid out of her drawer is a refund, not less of her sales.
      {ownerShift, "owner", 1575, 0, 1575, 0, 2100, 5000 + 1575 - 2100},
  };
  for (const auto& w : wants) {
    SCOPED_TRACE(w.as);
    auto r = get("/v1/shifts/" + w.shift, w.as);
    ASSERT_EQ(r.status, 200) << r.body;
    const Json s = r.json()["data"];
    EXPECT_EQ(s["totalSales"], w.sales);
    EXPECT_EQ(s["totalCardPayments"], w.card);
    EXPECT_EQ(s["totalCashIn"], w.cashIn);
    EXPECT_EQ(s["totalCashOut"], w.cashOut);
    EXPECT_EQ(s["totalRefunds"], w.refunds);
    EXPECT_EQ(s["expectedCash"], w.expected);
    int64_t changeOut = 0;
    for (const auto& m : s["cashMovements"])
      if (m["type"] == "cash_out" && m["purpose"] != "payment_void") changeOut += m["amount"].get<int64_t>();
    EXPECT_EQ(changeOut, 0);
  }

  // Each drawer holds what its figures say: both close square.
  for (const auto& w : wants) {
    SCOPED_TRACE(w.as);
    auto closed = post("/v1/shifts/" + w.shift + "/close", Json{{"closingCash", w.expected}}, "owner");
    ASSERT_EQ(closed.status, 200) << closed.body;
    EXPECT_EQ(closed.json()["data"]["difference"], 0);
    EXPECT_EQ(closed.json()["data"]["expectedCash"], w.expected);
  }

  // A closed shift's books are final: its payment is refunded, not voided, from another shift.
  const std::string laterShift = openShift("manager", 0);
  auto late = post("/v1/orders/" + idOf(withChange) + "/payments/" + idOf(withChange["payments"][0]) + "/void",
                   Json{{"shiftId", laterShift}, {"reason", "late"}, {"idempotencyKey", "void-late"}}, "manager");
  EXPECT_EQ(late.status, 400) << late.body;
  EXPECT_EQ(message(late), "the payment was taken in a shift that is closed: refund it instead");
}

// The figures a sheet shows of a shift: each drawer figure is a term of the expected cash,
// refunds and voids come apart by cash and card, and an order voided by another member while
// the shift that took it is open leaves every total of that shift.
TEST_F(ShiftRoutesTest, TheDrawerFiguresAddUpToTheExpectedCash) {
  for (auto [id, price] : {std::pair{"p-meal", 2000}, std::pair{"p-cake", 1500}}) {
    model::Product p{.id = id, .licenseId = 1, .name = id, .basePrice = price};
    ASSERT_TRUE(db::insert(server_.db(), p));
  }
  const std::string managerShift = openShift("manager", 10000);
  const std::string ownerShift = openShift("owner", 5000);
  auto sell = [&](const std::string& as, const std::string& shift, const std::string& product, Json payment) {
    auto r = post("/v1/orders",
                  Json{{"orderType", "pickup"},
                       {"orderChannel", "pos"},
                       {"orderContext", "counter"},
                       {"shiftId", shift},
                       {"items", Json::array({Json{{"productId", product}, {"quantity", 1}}})},
                       {"payments", Json::array({std::move(payment)})}},
                  as);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.status == 201 ? r.json()["data"] : Json::object();
  };
  auto idOf = [](const Json& j) { return j.value("id", std::string()); };
  auto as = [&](const std::string& member, const std::string& shift, const std::string& path, Json body) {
    body["shiftId"] = shift;
    body["reason"] = "customer";
    auto r = post(path, body, member);
    EXPECT_EQ(r.status, 200) << path << " " << r.body;
  };
  auto movement = [&](const std::string& member, const std::string& shift, const char* type, int64_t amount) {
    auto r = post("/v1/shifts/" + shift + "/cash-movements",
                  Json{{"type", type}, {"amount", amount}, {"createdById", member}}, member);
    EXPECT_EQ(r.status, 201) << r.body;
  };

  // The manager: 20.00 in cash with 50.00 handed over, 15.00 by card, a paid-in of 5.00 and
  // a withdrawal of 3.00; a cash sale refunded in part from her own drawer; a card sale
  // refunded in part.
  sell("manager", managerShift, "p-meal", Json{{"amount", 2000}, {"paymentMethod", "cash"}, {"tenderAmount", 5000}});
  sell("manager", managerShift, "p-cake", Json{{"amount", 1500}, {"paymentMethod", "card"}});
  movement("manager", managerShift, "cash_in", 500);
  movement("manager", managerShift, "cash_out", 300);
  const Json cashReturned = sell("manager", managerShift, "p-meal", Json{{"amount", 2000}, {"paymentMethod", "cash"}});
  as("manager", managerShift, "/v1/orders/" + idOf(cashReturned) + "/refunds",
     Json{{"mode", "amount_only"}, {"amount", 700}, {"idempotencyKey", "refund-cash"}});
  const Json cardReturned = sell("manager", managerShift, "p-cake", Json{{"amount", 1500}, {"paymentMethod", "card"}});
  as("manager", managerShift, "/v1/orders/" + idOf(cardReturned) + "/refunds",
     Json{{"mode", "amount_only"}, {"amount", 400}, {"idempotencyKey", "refund-card"}});
  // The owner voids, from her own till, a card order and a cash order of the manager, and a
  // cash payment the manager rang up by mistake.
  const Json cardVoided = sell("manager", managerShift, "p-cake", Json{{"amount", 1500}, {"paymentMethod", "card"}});
  as("owner", ownerShift, "/v1/orders/" + idOf(cardVoided) + "/void", Json{{"idempotencyKey", "void-card-order"}});
  const Json cashVoided = sell("manager", managerShift, "p-meal", Json{{"amount", 2000}, {"paymentMethod", "cash"}});
  as("owner", ownerShift, "/v1/orders/" + idOf(cashVoided) + "/void", Json{{"idempotencyKey", "void-cash-order"}});
  const Json misrung = sell("manager", managerShift, "p-cake", Json{{"amount", 1500}, {"paymentMethod", "cash"}});
  as("owner", ownerShift, "/v1/orders/" + idOf(misrung) + "/payments/" + idOf(misrung["payments"][0]) + "/void",
     Json{{"idempotencyKey", "void-misrung"}});
  // The owner's own: a cash sale of 15.00.
  sell("owner", ownerShift, "p-cake", Json{{"amount", 1500}, {"paymentMethod", "cash"}});

  struct Want {
    std::string shift, as;
    int64_t cashSales, paidIn, paidOut, cashRefunds, cashVoids, cardRefunds, cardVoids, card, sales, expected;
  };
  const std::vector<Want> wants = {
      // Cash taken: 20 + 20 + 20 + 15 (the voided ones taken back out as voids); card kept:
      // 15 + 15 - 4 (the voided 15 is gone); received: cash 20 + 20 - 7, card 26.
      {managerShift, "manager", 7500, 500, 300, 700, 3500, 400, 1500, 2600, 5900,
       10000 + 7500 + 500 - 300 - 700 - 3500},
      // The owner's sheet holds her own sale and nothing of the manager's voids.
      {ownerShift, "owner", 1500, 0, 0, 0, 0, 0, 0, 0, 1500, 5000 + 1500},
  };
  for (const auto& w : wants) {
    SCOPED_TRACE(w.as);
    auto r = get("/v1/shifts/" + w.shift, w.as);
    ASSERT_EQ(r.status, 200) << r.body;
    const Json s = r.json()["data"];
    EXPECT_EQ(s["cashSales"], w.cashSales);
    EXPECT_EQ(s["cashPaidIn"], w.paidIn);
    EXPECT_EQ(s["cashPaidOut"], w.paidOut);
    EXPECT_EQ(s["cashRefunds"], w.cashRefunds);
    EXPECT_EQ(s["cashVoids"], w.cashVoids);
    EXPECT_EQ(s["cardRefunds"], w.cardRefunds);
    EXPECT_EQ(s["cardVoids"], w.cardVoids);
    EXPECT_EQ(s["totalCardPayments"], w.card);
    EXPECT_EQ(s["totalSales"], w.sales);
    EXPECT_EQ(s["expectedCash"], w.expected);
    const int64_t sum = s["openingCash"].get<int64_t>() + s["cashSales"].get<int64_t>() +
                        s["cashPaidIn"].get<int64_t>() - s["cashPaidOut"].get<int64_t>() -
                        s["cashRefunds"].get<int64_t>() - s["cashVoids"].get<int64_t>() -
                        s["totalExpenses"].get<int64_t>();
    EXPECT_EQ(sum, s["expectedCash"].get<int64_t>());
  }

  // Once the manager's shift is closed its books are final: a card order of it voided later
  // is a void of the voiding shift.
  const Json lateCard = sell("manager", managerShift, "p-cake", Json{{"amount", 1500}, {"paymentMethod", "card"}});
  auto closed = post("/v1/shifts/" + managerShift + "/close", Json{{"closingCash", 0}}, "owner");
  ASSERT_EQ(closed.status, 200) << closed.body;
  EXPECT_EQ(closed.json()["data"]["totalCardPayments"], 2600 + 1500);
  as("owner", ownerShift, "/v1/orders/" + idOf(lateCard) + "/void", Json{{"idempotencyKey", "void-late-card"}});
  auto owner = get("/v1/shifts/" + ownerShift, "owner");
  ASSERT_EQ(owner.status, 200) << owner.body;
  EXPECT_EQ(owner.json()["data"]["cardVoids"], 1500);
  EXPECT_EQ(owner.json()["data"]["cardRefunds"], 0);
  EXPECT_EQ(owner.json()["data"]["expectedCash"], 6500);
  auto manager = get("/v1/shifts/" + managerShift, "owner");
  EXPECT_EQ(manager.json()["data"]["totalCardPayments"], 2600 + 1500);
}

// An edit that lowers the total of an order already paid in part in cash: the drawer hands
// the difference back. That is change, not a cash-out: the shift's cash in is what the drawer
// kept, its cash out stays 0, and the drawer closes square.
TEST_F(ShiftRoutesTest, ChangeHandedBackAfterAnEditIsNoCashOut) {
  model::Product meal{.id = "p-meal", .licenseId = 1, .name = "p-meal", .basePrice = 2000};
  ASSERT_TRUE(db::insert(server_.db(), meal));
  const std::string shift = openShift("cashier", 10000);
  auto lines = [](int quantity) { return Json::array({Json{{"productId", "p-meal"}, {"quantity", quantity}}}); };
  auto made = post("/v1/orders",
                   Json{{"orderType", "pickup"},
                        {"orderChannel", "pos"},
                        {"orderContext", "counter"},
                        {"shiftId", shift},
                        {"items", lines(2)},
                        {"payments", Json::array({Json{{"amount", 3000}, {"paymentMethod", "cash"}}})}},
                   "cashier");
  ASSERT_EQ(made.status, 201) << made.body;
  EXPECT_EQ(made.json()["data"]["balanceAmount"], 1000);
  const std::string order = made.json()["data"]["id"];

  auto edited = server_.request("PUT", "/v1/orders/" + order, Json{{"items", lines(1)}}.dump(), token("cashier"));
  ASSERT_EQ(edited.status, 200) << edited.body;
  EXPECT_EQ(edited.json()["data"]["grandTotal"], 2000);
  EXPECT_EQ(edited.json()["data"]["changeAmount"], 1000);
  EXPECT_EQ(edited.json()["data"]["paymentStatus"], "paid");

  auto read = get("/v1/shifts/" + shift, "cashier");
  ASSERT_EQ(read.status, 200) << read.body;
  const Json s = read.json()["data"];
  EXPECT_EQ(s["totalCashIn"], 2000);
  EXPECT_EQ(s["totalCashOut"], 0);
  EXPECT_EQ(s["expectedCash"], 12000);
  // The drawer's own record still shows the 10.00 handed back for the order.
  int64_t handedBack = 0;
  for (const auto& m : s["cashMovements"])
    if (m["purpose"] == "order_change" && m["type"] == "cash_out") handedBack += m["amount"].get<int64_t>();
  EXPECT_EQ(handedBack, 1000);

  auto closed = post("/v1/shifts/" + shift + "/close", Json{{"closingCash", 12000}}, "owner");
  ASSERT_EQ(closed.status, 200) << closed.body;
  EXPECT_EQ(closed.json()["data"]["difference"], 0);
  EXPECT_EQ(closed.json()["data"]["totalCashOut"], 0);
}

// Every movement booked by hand counts in exactly one of the shift's totals, so a sheet
// that rebuilds the drawer from them (opening + cash in - cash out - refunds - expenses)
// finds the server's expected cash, whatever the type and the purpose, beside a sale whose
// change the server booked itself; the purposes the server books with its sales are refused
// and change nothing.
TEST_F(ShiftRoutesTest, EveryMovementByHandCountsInExactlyOneTotal) {
  auto read = [&](const std::string& shift) {
    auto r = get("/v1/shifts/" + shift, "cashier");
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json()["data"];
  };
  auto rebuilt = [](const Json& s) {
    return s["openingCash"].get<int64_t>() + s["totalCashIn"].get<int64_t>() - s["totalCashOut"].get<int64_t>() -
           s["totalRefunds"].get<int64_t>() - s["totalExpenses"].get<int64_t>();
  };
  auto book = [&](const std::string& shift, const std::string& type, const std::string& purpose, int64_t amount) {
    Json body{{"type", type}, {"amount", amount}};
    if (!purpose.empty()) body["purpose"] = purpose;
    return post("/v1/shifts/" + shift + "/cash-movements", body, "manager");
  };

  // The drawer as it was seen to go wrong: 1,000 opening, an expense of 300, a withdrawal of
  // 200, then a change of 999 booked by hand.
  const std::string small = openShift("cashier2", 1000);
  ASSERT_EQ(book(small, "expense", "", 300).status, 201);
  ASSERT_EQ(book(small, "cash_out", "drawer_withdrawal", 200).status, 201);
  auto change = book(small, "cash_out", "order_change", 999);
  EXPECT_EQ(change.status, 400);
  EXPECT_EQ(message(change),
            "purpose order_change is booked by the server with its sale and cannot be recorded by hand");
  Json s = read(small);
  EXPECT_EQ(s["expectedCash"], 500);
  EXPECT_EQ(rebuilt(s), 500);

  // A sale whose change the server hands back after an edit lowered the order.
  model::Product meal{.id = "p-meal", .licenseId = 1, .name = "p-meal", .basePrice = 2000};
  ASSERT_TRUE(db::insert(server_.db(), meal));
  const std::string shift = openShift("cashier", 100000);
  auto lines = [](int quantity) { return Json::array({Json{{"productId", "p-meal"}, {"quantity", quantity}}}); };
  auto made = post("/v1/orders",
                   Json{{"orderType", "pickup"},
                        {"orderChannel", "pos"},
                        {"orderContext", "counter"},
                        {"shiftId", shift},
                        {"items", lines(2)},
                        {"payments", Json::array({Json{{"amount", 3000}, {"paymentMethod", "cash"}}})}},
                   "cashier");
  ASSERT_EQ(made.status, 201) << made.body;
  auto edited = server_.request("PUT", "/v1/orders/" + made.json()["data"]["id"].get<std::string>(),
                                Json{{"items", lines(1)}}.dump(), token("cashier"));
  ASSERT_EQ(edited.status, 200) << edited.body;
  s = read(shift);
  ASSERT_EQ(s["expectedCash"], 102000);
  EXPECT_EQ(rebuilt(s), 102000);
  EXPECT_EQ(s["totalSales"], 2000);

  // What each type does to the drawer, whatever its purpose; a type of its own does nothing.
  const std::map<std::string, int> sign = {{"cash_in", 1}, {"sale", 1},     {"cash_out", -1}, {"CASH_OUT", -1},
                                           {"refund", -1}, {"expense", -1}, {"tip", 0}};
  const std::vector<std::string> purposes = {
      "", "general", "expense", "drawer_withdrawal", "order_change", "payment_void", "sale", "refund", "tips"};
  int64_t expected = 102000, amount = 10, booked = 0;
  for (const auto& [type, direction] : sign) {
    for (const auto& purpose : purposes) {
      SCOPED_TRACE(type + " / " + (purpose.empty() ? "no purpose" : purpose));
      // The purpose is kept as sent by a cash in, a cash out (of its four) and a type of
      // its own; a sale, a refund and an expense take their own.
      const bool keepsPurpose = type != "sale" && type != "refund" && type != "expense";
      const bool reserved = keepsPurpose && (purpose == "order_change" || purpose == "payment_void");
      auto r = book(shift, type, purpose, ++amount);
      if (reserved) {
        EXPECT_EQ(r.status, 400) << r.body;
        EXPECT_EQ(message(r),
                  "purpose " + purpose + " is booked by the server with its sale and cannot be recorded by hand");
      } else {
        EXPECT_EQ(r.status, 201) << r.body;
        expected += direction * amount;
        ++booked;
      }
      s = read(shift);
      EXPECT_EQ(s["expectedCash"], expected);
      EXPECT_EQ(rebuilt(s), expected);
    }
  }
  EXPECT_EQ(s["cashMovements"].size(), static_cast<size_t>(booked) + 2);  // and the sale and its change
  EXPECT_EQ(s["totalSales"], 2000) << "a movement is no sale";
  auto closed = post("/v1/shifts/" + shift + "/close", Json{{"closingCash", expected}}, "owner");
  ASSERT_EQ(closed.status, 200) << closed.body;
  EXPECT_EQ(closed.json()["data"]["difference"], 0);
  EXPECT_EQ(rebuilt(closed.json()["data"]), expected);
}

// An order paid in part is edited to a lower total, and what was paid beyond it goes back to
// the customer; then it is left, voided, refunded or edited up again. Whatever followed, the
// shift's figures, its closing, the order's figures and the reports agree with what the
// drawer (and the card) really did.
TEST(EditedOrderBooks, TheChangeOfAnEditIsBookedAgainstThePaymentItCameFrom) {
  struct Want {
    int64_t drawer;  // what the drawer really holds (opening 10000)
    int64_t sales, cashIn, cashOut, refunds, card;
    int64_t paid, balance;
    std::string paymentStatus;
    int64_t vatSales;  // the VAT report's sales total
  };
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, int64_t>> payments;  // method and amount, on 2 meals (4000)
    int meals, sides;                                        // the lines the edit leaves (meal 2000, side 500)
    std::string then;  // "", "void", "void, edit up", "refund" or "void order"
    Want want;
  };
  const std::vector<Case> cases{
      // 30.00 in cash, the order cut to 20.00: 10.00 back over the counter.
      {"cash: nothing more", {{"cash", 3000}}, 1, 0, "", {12000, 2000, 2000, 0, 0, 0, 2000, 0, "paid", 2000}},
      // The void takes out what the payment still left in the drawer, 20.00, not 30.00.
      {"cash: the payment voided", {{"cash", 3000}}, 1, 0, "void", {10000, 0, 0, 0, 0, 0, 0, 2000, "unpaid", 0}},
      {"cash: the order refunded", {{"cash", 3000}}, 1, 0, "refund", {10000, 0, 2000, 0, 2000, 0, 0, 0, "refunded", 0}},
      {"cash: the order voided", {{"cash", 3000}}, 1, 0, "void order", {10000, 0, 2000, 0, 2000, 0, 0, 0, "voided", 0}},
      // Paid in full, the order is completed and takes no edit; once the void reopens it, it
      // goes back to 40.00 and the customer pays all of it: the 10.00 went back and the 20.00
      // came out with the void.
      {"cash: voided, edited up and paid",
       {{"cash", 3000}},
       1,
       0,
       "void, edit up",
       {14000, 4000, 4000, 0, 0, 0, 4000, 0, "paid", 4000}},
      // Two cash payments cut to 5.00: the newer one goes back whole, the older keeps 5.00.
      {"cash: one payment handed back whole",
       {{"cash", 1000}, {"cash", 2000}},
       0,
       1,
       "",
       {10500, 500, 500, 0, 0, 0, 500, 0, "paid", 500}},
      // By card the difference goes back to the card: a refund of the sale.
      {"card: nothing more", {{"card", 3000}}, 1, 0, "", {10000, 2000, 0, 0, 1000, 2000, 2000, 0, "paid", 2000}},
      {"card: the payment voided", {{"card", 3000}}, 1, 0, "void", {10000, 2000, 0, 0, 1000, 2000, 2000, 0, "paid", 2000}},
      {"card: the order refunded", {{"card", 3000}}, 1, 0, "refund", {10000, 0, 0, 0, 3000, 0, 0, 0, "refunded", 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedClock clock;
    TestServer server;
    ASSERT_TRUE(config::UpdateConfig(server.db(), config::kLicenseID, "1"));
    seedStaff(server.db(), {.id = "owner", .role = "owner"});
    for (auto [id, price] : {std::pair{"p-meal", 2000}, std::pair{"p-side", 500}}) {
      model::Product product{.id = id, .licenseId = 1, .name = id, .basePrice = price};
      ASSERT_TRUE(db::insert(server.db(), product));
    }
    auto call = [&](const std::string& method, const std::string& path, const Json& body) {
      clock.advanceSeconds(1);
      return server.request(method, path, body.is_null() ? std::string() : body.dump(), server.token("owner"));
    };
    auto lines = [](int meals, int sides) {
      Json items = Json::array();
      if (meals > 0) items.push_back(Json{{"productId", "p-meal"}, {"quantity", meals}});
      if (sides > 0) items.push_back(Json{{"productId", "p-side"}, {"quantity", sides}});
      return items;
    };
    auto opened = call("POST", "/v1/shifts/open", Json{{"openingCash", 10000}});
    ASSERT_EQ(opened.status, 201) << opened.body;
    const std::string shift = opened.json()["data"]["id"];

    Json payments = Json::array();
    for (const auto& [method, amount] : c.payments) payments.push_back(Json{{"amount", amount}, {"paymentMethod", method}});
    auto made = call("POST", "/v1/orders",
                     Json{{"orderType", "pickup"},
                          {"orderChannel", "pos"},
                          {"orderContext", "counter"},
                          {"shiftId", shift},
                          {"items", lines(2, 0)},
                          {"payments", payments}});
    ASSERT_EQ(made.status, 201) << made.body;
    const std::string order = made.json()["data"]["id"];

    auto edited = call("PUT", "/v1/orders/" + order, Json{{"items", lines(c.meals, c.sides)}});
    ASSERT_EQ(edited.status, 200) << edited.body;
    Json o = edited.json()["data"];
    const int64_t total = 2000 * c.meals + 500 * c.sides;
    EXPECT_EQ(o["paidAmount"], total);
    EXPECT_EQ(o["balanceAmount"], 0);
    // What went back in cash: the change of the payments that stand, and the payments given
    // back whole (voided). By card it went back as a refund.
    int64_t paidIn = 0, change = 0, voided = 0;
    for (const auto& [method, amount] : c.payments) paidIn += amount;
    for (const auto& p : o["payments"]) {
      if (p["paymentMethod"] != "cash") continue;
      if (p["kind"] == "void") voided += p["amount"].get<int64_t>();
      if (p["kind"] == "payment") change += p["changeAmount"].get<int64_t>();
    }
    if (c.payments.front().first == "cash") {
      EXPECT_EQ(change + voided, paidIn - total);
      EXPECT_EQ(o["changeAmount"], paidIn - total - voided);
    }

    const Json cashPayment = o["payments"][0];
    if (c.then == "void order") {
      auto r = call("POST", "/v1/orders/" + order + "/void",
                    Json{{"shiftId", shift}, {"reason", "customer left"}, {"idempotencyKey", "void-order"}});
      ASSERT_EQ(r.status, 200) << r.body;
      // What the customer still had paid in comes back: 20.00, not 30.00.
      EXPECT_EQ(r.json()["data"]["refundedAmount"], total);
    } else if (c.then.starts_with("void")) {
      auto r = call("POST", "/v1/orders/" + order + "/payments/" + cashPayment["id"].get<std::string>() + "/void",
                    Json{{"shiftId", shift}, {"reason", "rung up in error"}, {"idempotencyKey", "void-1"}});
      if (cashPayment["paymentMethod"] == "cash") {
        ASSERT_EQ(r.status, 200) << r.body;
      } else {
        // A card payment that already gave some back is refunded, not voided.
        EXPECT_EQ(r.status, 400) << r.body;
        EXPECT_EQ(message(r), "payment already has a refund or void reversal");
      }
    } else if (c.then == "refund") {
      // No more than the customer still has paid in comes back.
      auto over = call("POST", "/v1/orders/" + order + "/refunds",
                       Json{{"mode", "amount_only"}, {"amount", total + 1}, {"shiftId", shift},
                            {"reason", "returned"}, {"idempotencyKey", "refund-over"}});
      EXPECT_EQ(over.status, 400) << over.body;
      EXPECT_EQ(message(over), "refund amount exceeds refundable balance");
      auto r = call("POST", "/v1/orders/" + order + "/refunds",
                    Json{{"mode", "amount_only"}, {"amount", total}, {"shiftId", shift}, {"reason", "returned"},
                         {"idempotencyKey", "refund-1"}});
      ASSERT_EQ(r.status, 200) << r.body;
    }
    if (c.then.ends_with("edit up")) {
      auto up = call("PUT", "/v1/orders/" + order, Json{{"items", lines(2, 0)}});
      ASSERT_EQ(up.status, 200) << message(up);
      EXPECT_EQ(up.json()["data"]["balanceAmount"], 4000);
      auto r = call("POST", "/v1/orders/" + order + "/payments",
                    Json{{"amount", 4000}, {"paymentMethod", c.payments.front().first}, {"shiftId", shift}});
      ASSERT_EQ(r.status, 200) << r.body;
    }

    auto read = call("GET", "/v1/orders/" + order, nullptr);
    ASSERT_EQ(read.status, 200) << read.body;
    o = read.json()["data"];
    EXPECT_EQ(o["paidAmount"], c.want.paid);
    EXPECT_EQ(o["balanceAmount"], c.want.balance);
    EXPECT_EQ(o["paymentStatus"], c.want.paymentStatus);

    auto sheet = call("GET", "/v1/shifts/" + shift, nullptr);
    ASSERT_EQ(sheet.status, 200) << sheet.body;
    const Json s = sheet.json()["data"];
    EXPECT_EQ(s["totalSales"], c.want.sales);
    EXPECT_EQ(s["totalCashIn"], c.want.cashIn);
    EXPECT_EQ(s["totalCashOut"], c.want.cashOut);
    EXPECT_EQ(s["totalRefunds"], c.want.refunds);
    EXPECT_EQ(s["totalCardPayments"], c.want.card);
    EXPECT_EQ(s["expectedCash"], c.want.drawer);

    // The reports of the day: cash sold net of what went back, the drawers' movements, VAT.
    const std::string day = clock.now().inLocal().dateText();
    auto get = [&](const std::string& path) {
      auto r = server.get(path, server.token("owner"));
      EXPECT_EQ(r.status, 200) << path << " " << r.body;
      return r.status == 200 ? r.json()["data"] : Json::object();
    };
    const Json recon = get("/v1/reports/reconciliation?startDate=" + day + "&endDate=" + day);
    int64_t cashNet = 0;
    for (const auto& entry : recon["paymentBreakdown"])
      if (entry["paymentMethod"] == "cash") cashNet = entry["netTotal"].get<int64_t>();
    EXPECT_EQ(cashNet, c.want.sales - c.want.card);
    EXPECT_EQ(recon["expectedCash"], c.want.drawer - 10000);
    EXPECT_EQ(recon["cashIn"], 0);
    EXPECT_EQ(recon["cashOut"], 0);
    const Json shiftReport = get("/v1/reports/shift?date=" + day);
    EXPECT_EQ(shiftReport["expectedCash"], c.want.drawer);
    // No money was put in or taken out by hand: the sales' cash is the shift's cash in.
    EXPECT_EQ(shiftReport["cashMovements"]["sales"], c.want.cashIn);
    EXPECT_EQ(shiftReport["cashMovements"]["cashOut"], 0);
    EXPECT_EQ(shiftReport["cashMovements"]["refunds"], c.payments.front().first == "cash" ? c.want.refunds : 0);
    EXPECT_EQ(get("/v1/reports/vat?startDate=" + day + "&endDate=" + day)["salesTotal"], c.want.vatSales);

    // The drawer holds what the sheet says: it closes square.
    auto closed = call("POST", "/v1/shifts/" + shift + "/close", Json{{"closingCash", c.want.drawer}});
    ASSERT_EQ(closed.status, 200) << closed.body;
    EXPECT_EQ(closed.json()["data"]["difference"], 0);
    EXPECT_EQ(closed.json()["data"]["totalSales"], c.want.sales);
  }
}

TEST_F(ShiftRoutesTest, TheRoutesAreDocumented) {
  auto doc = server_.get("/v1/swagger/doc.json");
  ASSERT_EQ(doc.status, 200);
  const Json paths = doc.json()["paths"];
  for (const auto& [path, method] :
       std::vector<std::pair<std::string, std::string>>{{"/shifts", "get"},
                                                        {"/shifts/active", "get"},
                                                        {"/shifts/{id}", "get"},
                                                        {"/shifts/open", "post"},
                                                        {"/shifts/{id}/close", "post"},
                                                        {"/shifts/{id}/cash-movements", "post"},
                                                        {"/shifts/{id}/cash-movements", "get"},
                                                        {"/staff/delivery", "get"}}) {
    ASSERT_TRUE(paths.contains(path) && paths[path].contains(method)) << method << " " << path;
    EXPECT_TRUE(paths[path][method].contains("security")) << method << " " << path;
  }
  EXPECT_TRUE(docs::swaggerDocument().unresolvedReferences().empty());
}

}  // namespace
}  // namespace norvale::testing
