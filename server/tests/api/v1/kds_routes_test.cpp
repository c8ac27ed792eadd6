// The kitchen routes over real HTTP: stations, routing rules, the ticket list and the
// bump of a ticket by the signed-in member, and the permission key of every route.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "db/orm.h"
#include "model/kitchen.h"
#include "service/permission_service.h"
#include "support/auth_fixtures.h"
#include "support/test_server.h"

namespace norvale::testing {
namespace {

using db::Json;

// GoogleTest builds a new fixture for each TEST_F, so every test starts with its own server, the
// staff seeded in SetUp and no stations. Requests go through call, while seedTicket writes
// straight to the database behind the same server.
class KDSRoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The same license number is written into seeded tickets, expected in the station answers and
    // passed to ReplaceStaffOverrides, so it cannot be changed here alone.
    ASSERT_TRUE(config::UpdateConfig(server_.db(), config::kLicenseID, "1"));
    // Each pair is a staff id and its role. "keyed" is an owner whose overrides the permission
    // test rewrites route by route, so a 403 there can be traced to the denied key and not to the
    // role.
    for (const auto& [id, role] : std::vector<std::pair<std::string, std::string>>{
             {"manager", "manager"}, {"cook", "cook"}, {"cashier", "cashier"}, {"keyed", "owner"}}) {
      seedStaff(server_.db(), {.id = id, .role = role});
    }
  }

  const std::string& token(const std::string& staffId) { return server_.token(staffId); }
  // A body as raw text or as JSON.
  struct Body {
    // Needed because the other constructors suppress the implicit default one; call's default
    // argument `{}` uses it and sends an empty text.
    Body() = default;
    // The constructors are deliberately usable as implicit conversions. A string literal needs
    // this one: going through std::string first would take two user-defined conversions, which C++
    // does not do implicitly.
    Body(const char* text) : text(text) {}
    Body(std::string text) : text(std::move(text)) {}
    // JSON is serialised here, while the text constructors pass their input untouched, which is
    // how the tests send broken bodies such as "{".
    Body(const Json& json) : text(json.dump()) {}
    std::string text;
  };
  // Requests are made as the manager unless a test names another member. A request without any
  // token has to go to server_.request directly.
  HttpResult call(const std::string& method, const std::string& path, const Body& body = {},
                  const std::string& as = "manager") {
    return server_.request(method, path, body.text, token(as));
  }

  // Creates a station through the API and returns its id. ASSERT_* works only in functions
  // returning void, so a wrong status is recorded with EXPECT_EQ and the test goes on.
  std::string createStation(const std::string& name) {
    auto r = call("POST", "/v1/kds/stations", Json{{"name", name}});
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json()["data"]["id"];
  }

  // A ticket as the order sync fires it.
  std::string seedTicket(const std::string& stationId, const std::string& status, int64_t firedAt,
                         std::optional<std::string> notes = std::nullopt) {
    // The ticket is inserted through the ORM, so none of the HTTP checks apply to it and the
    // status is stored exactly as the test gives it.
    model::KitchenTicket t;
    t.licenseId = 1;
    t.stationId = stationId;
    t.orderId = "order-1";
    // All seeded tickets share "order-1", but the counter gives each its own line: "line-1", then
    // "line-2" and so on.
    t.orderItemId = "line-" + std::to_string(++lines_);
    t.status = status;
    t.quantity = 1;
    t.productId = "p1";
    t.productName = "Burger";
    t.orderType = "in_shop";
    t.orderNotes = std::move(notes);
    // firedAt is in whole Unix seconds. It is set explicitly because the ticket list is ordered by
    // it within a status.
    t.firedAt = Time::fromUnix(firedAt, 0, 0);
    EXPECT_TRUE(db::insert(server_.db(), t));
    // The id is never set above; it is the one db::insert left in t, and callers build ticket
    // paths from it.
    return t.id;
  }

  // Members are constructed in declaration order and destroyed in reverse, so the clock is in
  // place before the server starts and outlives it. Keep it above server_.
  ScopedClock clock_;
  TestServer server_;
  int lines_ = 0;
};

// The steps build on each other: the ids collected at creation are edited, listed and deleted
// further down, so a step moved or dropped changes the counts expected later.
TEST_F(KDSRoutesTest, StationsFromCreationToDeletion) {
  struct CreateCase {
    Json body;
    std::string name;
    bool active;
    int64_t displayOrder;
  };
  // The first body holds just a padded name and shows the trimming and the defaults, active and
  // display order 0. The second sets those fields explicitly, and its "blue" is checked again
  // after the update.
  const std::vector<CreateCase> creates = {
      {{{"name", "  Grill  "}}, "Grill", true, 0},
      {{{"name", "Bar"}, {"isActive", false}, {"displayOrder", 3}, {"color", "blue"}}, "Bar", false, 3},
  };
  std::vector<std::string> ids;
  for (const auto& c : creates) {
    auto r = call("POST", "/v1/kds/stations", c.body);
    ASSERT_EQ(r.status, 201) << c.body.dump() << " " << r.body;
    Json s = r.json()["data"];
    EXPECT_EQ(s["name"], c.name);
    EXPECT_EQ(s["isActive"], c.active);
    EXPECT_EQ(s["displayOrder"], c.displayOrder);
    EXPECT_EQ(s["licenseId"], 1);
    // Keeps creation order: ids[0] is Grill and ids[1] is Bar, renamed to Cocktails below.
    ids.push_back(s["id"]);
  }

  // A name of spaces is readable JSON and gets its own message, while a number as name and a
  // cut-off body share the general one.
  for (const auto& [body, text] :
       std::vector<std::pair<std::string, std::string>>{{R"({"name":"   "})", "station name is required"},
                                                        {R"({"name":4})", "invalid request body"},
                                                        {R"({"name":)", "invalid request body"}}) {
    auto r = call("POST", "/v1/kds/stations", body);
    EXPECT_EQ(r.status, 400) << body;
    EXPECT_EQ(message(r), text) << body;
  }

  // The body is read before the station is looked up.
  auto brokenUnknown = call("PUT", "/v1/kds/stations/no-such", std::string("{"));
  EXPECT_EQ(brokenUnknown.status, 400);
  EXPECT_EQ(message(brokenUnknown), "invalid request body");
  auto unknown = call("PUT", "/v1/kds/stations/no-such", Json{{"name", "x"}});
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(message(unknown), "Kitchen station not found");

  // Absent and null keys leave their fields; the name is trimmed and may not be blank.
  auto changed = call("PUT", "/v1/kds/stations/" + ids[1],
                      Json{{"name", " Cocktails "}, {"isActive", true}, {"color", nullptr}, {"description", ""}});
  ASSERT_EQ(changed.status, 200) << changed.body;
  Json s = changed.json()["data"];
  EXPECT_EQ(s["name"], "Cocktails");
  EXPECT_EQ(s["isActive"], true);
  EXPECT_EQ(s["color"], "blue");
  // Unlike null, an empty text counts as a value and comes back as an empty text.
  EXPECT_EQ(s["description"], "");
  EXPECT_EQ(s["displayOrder"], 3);
  auto blank = call("PUT", "/v1/kds/stations/" + ids[1], Json{{"name", " "}});
  EXPECT_EQ(blank.status, 400);
  EXPECT_EQ(message(blank), "station name is required");

  auto list = call("GET", "/v1/kds/stations", "", "cook");
  ASSERT_EQ(list.status, 200) << list.body;
  Json stations = list.json()["data"];
  // Two rows also show that the refused creations above stored nothing.
  ASSERT_EQ(stations.size(), 2u);
  EXPECT_EQ(stations[0]["name"], "Grill");
  EXPECT_EQ(stations[1]["name"], "Cocktails");

  // Deleting a station takes its rules with it; an unknown id is no error.
  ASSERT_EQ(call("POST", "/v1/kds/routes", Json{{"stationId", ids[0]}, {"productId", "p1"}}).status, 201);
  auto deleted = call("DELETE", "/v1/kds/stations/" + ids[0]);
  ASSERT_EQ(deleted.status, 200) << deleted.body;
  EXPECT_EQ(deleted.json()["data"]["message"], "Kitchen station deleted");
  // The rule just created was the sole one, so an empty list proves it went with its station.
  // Comparing with Json::array() also demands an array rather than null.
  EXPECT_EQ(call("GET", "/v1/kds/routes").json()["data"], Json::array());
  EXPECT_EQ(call("GET", "/v1/kds/stations").json()["data"].size(), 1u);
  EXPECT_EQ(call("DELETE", "/v1/kds/stations/no-such").status, 200);
}

TEST_F(KDSRoutesTest, RoutingRulesFromCreationToDeletion) {
  const std::string grill = createStation("Grill");
  const std::string bar = createStation("Bar");

  // The padded station id must be trimmed to match the station. With no priority or isActive in
  // the body, the rule gets 100 and true.
  auto created = call("POST", "/v1/kds/routes", Json{{"stationId", " " + grill + " "}, {"categoryId", "burgers"}});
  ASSERT_EQ(created.status, 201) << created.body;
  Json rule = created.json()["data"];
  EXPECT_EQ(rule["stationId"], grill);
  EXPECT_EQ(rule["priority"], 100);
  EXPECT_EQ(rule["isActive"], true);
  // The creation answer carries just the station's id; the update and the list below embed the
  // station itself.
  EXPECT_FALSE(rule.contains("station"));
  const std::string id = rule["id"];

  // Zero and false are the values easily mistaken for absent ones, so they must survive instead of
  // turning into the defaults 100 and true.
  auto explicitValues = call("POST", "/v1/kds/routes",
                             Json{{"stationId", bar}, {"productId", "p9"}, {"priority", 0}, {"isActive", false}});
  ASSERT_EQ(explicitValues.status, 201) << explicitValues.body;
  EXPECT_EQ(explicitValues.json()["data"]["priority"], 0);
  EXPECT_EQ(explicitValues.json()["data"]["isActive"], false);

  struct Refusal {
    std::string body, text;
  };
  // The texts also pin the order of the checks. "x" with a text priority has no product or
  // category either, yet the unreadable body is reported first. "GRILL" names no station, yet the
  // missing target is reported. An unknown station with a product gets as far as the database's
  // foreign key.
  for (const auto& c : std::vector<Refusal>{
           {R"({"stationId":"GRILL"})", "either productId or categoryId is required"},
           {R"({"stationId":"x","productId":"  ","categoryId":""})", "either productId or categoryId is required"},
           {R"({"productId":"p1"})", "station ID is required"},
           {R"({"stationId":"no-such","productId":"p1"})", "FOREIGN KEY constraint failed"},
           {R"({"stationId":"x","priority":"high"})", "invalid request body"}}) {
    auto r = call("POST", "/v1/kds/routes", c.body);
    EXPECT_EQ(r.status, 400) << c.body;
    EXPECT_EQ(message(r), c.text) << c.body;
  }

  // The rule is looked up before the body is read.
  auto brokenUnknown = call("PUT", "/v1/kds/routes/no-such", std::string("{"));
  // This is the reverse of the station update, where the same broken body to an unknown id gives
  // 400. Giving both handlers one order would change an answer.
  EXPECT_EQ(brokenUnknown.status, 404);
  EXPECT_EQ(message(brokenUnknown), "Kitchen routing rule not found");
  auto broken = call("PUT", "/v1/kds/routes/" + id, std::string("{"));
  EXPECT_EQ(broken.status, 400);
  EXPECT_EQ(message(broken), "invalid request body");

  // A rule moved to another station answers with the station it now names.
  auto moved = call("PUT", "/v1/kds/routes/" + id, Json{{"stationId", bar}, {"priority", 5}});
  ASSERT_EQ(moved.status, 200) << moved.body;
  Json m = moved.json()["data"];
  EXPECT_EQ(m["stationId"], bar);
  EXPECT_EQ(m["station"]["id"], bar);
  EXPECT_EQ(m["station"]["name"], "Bar");
  EXPECT_EQ(m["priority"], 5);
  EXPECT_EQ(m["categoryId"], "burgers");
  // No stationId is sent here, yet the answer still embeds the station, so embedding does not
  // depend on the rule being moved.
  auto kept = call("PUT", "/v1/kds/routes/" + id, Json{{"isActive", false}});
  ASSERT_EQ(kept.status, 200) << kept.body;
  EXPECT_EQ(kept.json()["data"]["station"]["id"], bar);
  // The refused move must leave the rule under Bar, which the list below confirms.
  auto nowhere = call("PUT", "/v1/kds/routes/" + id, Json{{"stationId", "no-such"}});
  EXPECT_EQ(nowhere.status, 400);
  EXPECT_EQ(message(nowhere), "FOREIGN KEY constraint failed");

  auto list = call("GET", "/v1/kds/routes", "", "cook");
  ASSERT_EQ(list.status, 200) << list.body;
  Json rules = list.json()["data"];
  ASSERT_EQ(rules.size(), 2u);
  // Lower priority numbers come first: 0 precedes 5 although its rule was created later. Both
  // rules are inactive by now, so the list does not filter on isActive.
  EXPECT_EQ(rules[0]["priority"], 0);
  EXPECT_EQ(rules[1]["id"], id);
  EXPECT_EQ(rules[1]["station"]["name"], "Bar");
  EXPECT_EQ(rules[1]["isActive"], false);

  auto deleted = call("DELETE", "/v1/kds/routes/" + id);
  ASSERT_EQ(deleted.status, 200) << deleted.body;
  EXPECT_EQ(deleted.json()["data"]["message"], "Kitchen routing rule deleted");
  // Deleting the same rule again still answers 200, and the other rule stays.
  EXPECT_EQ(call("DELETE", "/v1/kds/routes/" + id).status, 200);
  EXPECT_EQ(call("GET", "/v1/kds/routes").json()["data"].size(), 1u);
}

TEST_F(KDSRoutesTest, TicketsAreListedAndBumpedByTheSignedInMember) {
  const std::string grill = createStation("Grill");
  const std::string bar = createStation("Bar");
  // The ready ticket is fired 50 seconds before this one, so sorting by time alone would put it
  // ahead; the order checked below can tell the two sort keys apart.
  const std::string burger = seedTicket(grill, "new", 1'750'000'100, "no onions");
  seedTicket(grill, "ready", 1'750'000'050);
  seedTicket(bar, "new", 1'750'000'000);

  // Filters are trimmed but compared as given; empty ones are ignored.
  struct ListCase {
    std::string query;
    size_t count;
  };
  // Of the three tickets two are at Grill and two are new, with one at Bar matching both filters
  // of the last case. "READY" finds nothing because filters keep their case, unlike the status
  // sent in a bump.
  for (const auto& c : std::vector<ListCase>{{"", 3},
                                             {"?stationId=&status=", 3},
                                             {"?stationId=%20" + grill + "%20", 2},
                                             {"?status=ready", 1},
                                             {"?status=%20new%20", 2},
                                             {"?status=READY", 0},
                                             {"?stationId=" + bar + "&status=new", 1}}) {
    auto r = call("GET", "/v1/kds/tickets" + c.query, "", "cook");
    ASSERT_EQ(r.status, 200) << c.query << " " << r.body;
    EXPECT_EQ(r.json()["data"].size(), c.count) << c.query;
  }
  Json all = call("GET", "/v1/kds/tickets").json()["data"];
  EXPECT_EQ(all[0]["station"]["name"], "Bar");  // "new" before "ready", then by firing time
  EXPECT_EQ(all[1]["id"], burger);
  EXPECT_EQ(all[2]["status"], "ready");

  // The status is trimmed and lower-cased; the bump is noted under the signed-in member.
  auto served = call("PUT", "/v1/kds/tickets/" + burger + "/status", Json{{"status", "  SERVED "}}, "cook");
  ASSERT_EQ(served.status, 200) << served.body;
  Json t = served.json()["data"];
  EXPECT_EQ(t["status"], "served");
  // The bump is appended on a line of its own as "[KDS:<staff id>] <status>", so the order's own
  // note stays in front.
  EXPECT_EQ(t["orderNotes"], "no onions\n[KDS:cook] served");
  EXPECT_TRUE(t.contains("servedAt"));
  EXPECT_FALSE(t.contains("station"));
  auto named =
      call("PUT", "/v1/kds/tickets/" + burger + "/status", Json{{"status", "ready"}, {"actorId", "cook"}}, "cook");
  // An actorId equal to the signed-in member is accepted. A served ticket may also go back to
  // ready, and that adds a second line instead of replacing the first.
  ASSERT_EQ(named.status, 200) << named.body;
  EXPECT_EQ(named.json()["data"]["orderNotes"], "no onions\n[KDS:cook] served\n[KDS:cook] ready");

  struct Refusal {
    std::string id, body;
    int status;
    std::string text;
  };
  // An unknown ticket answers 400 here, not the 404 that unknown stations and rules get on update.
  // An actorId naming someone else is refused with 403, so a bump cannot be noted under another
  // member.
  for (const auto& c : std::vector<Refusal>{{burger, R"({"status":"done"})", 400, "invalid ticket status"},
                                            {"no-such", R"({"status":"ready"})", 400, "record not found"},
                                            {burger, R"({"status":)", 400, "invalid request body"},
                                            {burger, R"({"status":"ready","actorId":"manager"})", 403, "Forbidden"}}) {
    auto r = call("PUT", "/v1/kds/tickets/" + c.id + "/status", c.body, "cook");
    EXPECT_EQ(r.status, c.status) << c.body;
    EXPECT_EQ(message(r), c.text) << c.body;
  }
  // Nothing was written by the refusals.
  auto stored = db::first<model::KitchenTicket>(server_.db(), db::where("id = ?", burger));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->status, "ready");
  // The notes are the sharper check: the ticket was already ready, so the refused "ready" with the
  // manager's id would show up as an extra line and not in the status.
  EXPECT_EQ(stored->orderNotes, "no onions\n[KDS:cook] served\n[KDS:cook] ready");
}

// Each route is tried three ways: without a token, with its own key denied, and with just the
// other kitchen keys denied. Together these show that the listed key, and no other kitchen key,
// decides.
TEST_F(KDSRoutesTest, EveryRouteHasItsPermissionKey) {
  const std::string station = createStation("Grill");
  const std::string rule =
      call("POST", "/v1/kds/routes", Json{{"stationId", station}, {"productId", "p1"}}).json()["data"]["id"];
  const std::string ticket = seedTicket(station, "new", 1'750'000'000);
  struct RouteCase {
    std::string method, path, body, key;
  };
  // The cases run in order against the same station, rule and ticket, and each succeeds once for
  // real. The deletions therefore stand last, the rule before the station that would take it
  // along.
  const std::vector<RouteCase> routes = {
      {"GET", "/v1/kds/stations", "", "kds.read"},
      {"POST", "/v1/kds/stations", R"({"name":"Bar"})", "kds.manage"},
      {"PUT", "/v1/kds/stations/" + station, R"({"color":"red"})", "kds.manage"},
      {"GET", "/v1/kds/routes", "", "kds.read"},
      {"POST", "/v1/kds/routes", R"({"stationId":")" + station + R"(","categoryId":"c1"})", "kds.manage"},
      {"PUT", "/v1/kds/routes/" + rule, R"({"priority":7})", "kds.manage"},
      {"GET", "/v1/kds/tickets", "", "kds.read"},
      {"PUT", "/v1/kds/tickets/" + ticket + "/status", R"({"status":"preparing"})", "kds.bump"},
      {"DELETE", "/v1/kds/routes/" + rule, "", "kds.manage"},
      {"DELETE", "/v1/kds/stations/" + station, "", "kds.manage"},
  };
  // Must list every key used in the table above, since the third request denies whatever is here
  // apart from the route's own key.
  const std::vector<std::string> keys = {"kds.read", "kds.manage", "kds.bump"};
  auto& permissions = server_.app().permissionService();
  for (const auto& r : routes) {
    const std::string what = r.method + " " + r.path;
    EXPECT_EQ(server_.request(r.method, r.path, r.body).status, 401) << what;

    // Replacing drops the denials left by the previous case, so exactly one key is denied at this
    // point.
    ASSERT_TRUE(permissions.ReplaceStaffOverrides(1, "keyed", {{r.key, "deny", ""}}));
    auto denied = call(r.method, r.path, r.body, "keyed");
    EXPECT_EQ(denied.status, 403) << what;
    EXPECT_EQ(message(denied), "Forbidden") << what;

    // For a "kds.read" route, for example, this denies "kds.manage" and "kds.bump", and the
    // request must still pass.
    std::vector<service::PermissionAssignment> others;
    for (const auto& k : keys)
      if (k != r.key) others.push_back({k, "deny", ""});
    ASSERT_TRUE(permissions.ReplaceStaffOverrides(1, "keyed", others));
    auto allowed = call(r.method, r.path, r.body, "keyed");
    EXPECT_TRUE(allowed.status == 200 || allowed.status == 201) << what << " " << allowed.body;
  }

  // A member who may read the kitchen but not bump a ticket.
  const std::string other = seedTicket(createStation("Bar"), "new", 1'750'000'000);
  // The ticket is a new one because the table has deleted the Grill station. Denying the bump
  // alone must leave the cook's reading intact.
  ASSERT_TRUE(permissions.ReplaceStaffOverrides(1, "cook", {{"kds.bump", "deny", ""}}));
  EXPECT_EQ(call("GET", "/v1/kds/tickets", "", "cook").status, 200);
  auto bump = call("PUT", "/v1/kds/tickets/" + other + "/status", Json{{"status", "ready"}}, "cook");
  EXPECT_EQ(bump.status, 403);
  EXPECT_EQ(message(bump), "Forbidden");
  // Built-in defaults: a cashier has no kitchen rights, a cook no kitchen setup.
  EXPECT_EQ(call("GET", "/v1/kds/tickets", "", "cashier").status, 403);
  // The cook's override touches just "kds.bump", so this refusal comes from the role's lack of
  // "kds.manage".
  EXPECT_EQ(call("POST", "/v1/kds/stations", R"({"name":"C"})", "cook").status, 403);
}

}  // namespace
}  // namespace norvale::testing
