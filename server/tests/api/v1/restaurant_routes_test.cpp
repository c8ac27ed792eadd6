// The table and section routes over real HTTP: the section and table maintenance, the
// store's refusals answered with their own text, the occupancy the routes never write,
// and the permission key of every route.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "config/config_store.h"
#include "db/orm.h"
#include "docs/openapi.h"
#include "model/restaurant.h"
#include "repository/table_repository.h"
#include "service/permission_service.h"
#include "support/auth_fixtures.h"
#include "support/test_server.h"

namespace norvale::testing {
namespace {

using db::Json;

// Drives the table and section routes end to end against a TestServer that gtest builds anew for
// each test. A test creates its records through createSection() and createTable(), sends further
// requests through call(), and judges the answer's status and JSON, often confirmed by a second
// read. State the routes cannot produce is written straight into the database or through the table
// repository: a table of another account, a chosen id, a table held by an order. Steps within a
// test build on each other, so the expected counts and values depend on their order.
class TableRoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(config::UpdateConfig(server_.db(), config::kLicenseID, "1"));
    // Each pair is staff id and role. The id "keyed" is an owner kept apart for the permission
    // test, which rewrites its overrides, so the manager, waiter and stock staff keep their role's
    // defaults.
    for (const auto& [id, role] : std::vector<std::pair<std::string, std::string>>{
             {"manager", "manager"}, {"waiter", "waiter"}, {"stock", "inventory"}, {"keyed", "owner"}}) {
      seedStaff(server_.db(), {.id = id, .role = role});
    }
  }

  const std::string& token(const std::string& staffId) { return server_.token(staffId); }
  // A body as raw text or as JSON.
  struct Body {
    // Needed by the `{}` default argument of call(), which then sends an empty body.
    Body() = default;
    // A string literal needs this constructor of its own: going through std::string first would
    // take two user-defined conversions, and C++ applies only one implicitly. The text is sent
    // unchanged, so broken JSON can be posted.
    Body(const char* text) : text(text) {}
    Body(std::string text) : text(std::move(text)) {}
    Body(const Json& json) : text(json.dump()) {}
    std::string text;
  };
  // Always sends a token, the manager's unless `as` names someone else. A request without a token
  // has to go to server_.request() directly, as the permission test does.
  HttpResult call(const std::string& method, const std::string& path, const Body& body = {},
                  const std::string& as = "manager") {
    return server_.request(method, path, body.text, token(as));
  }

  // Creates through the routes and gives the new record.
  Json createSection(const Json& body) {
    auto r = call("POST", "/v1/tables/sections", body);
    // EXPECT rather than ASSERT, because gtest's fatal assertions work only in functions returning
    // void. After a failure the function still goes on to read "data", so later checks may fail as
    // a consequence.
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json()["data"];
  }
  Json createTable(const Json& body) {
    auto r = call("POST", "/v1/tables", body);
    EXPECT_EQ(r.status, 201) << r.body;
    return r.json()["data"];
  }

  // Declared before server_, so it is constructed first and destroyed last: the server lives
  // entirely under this clock.
  ScopedClock clock_;
  TestServer server_;
};

// Takes one section through create, list, read, update and delete, with a second section beside it
// as the control that must stay untouched.
TEST_F(TableRoutesTest, SectionsFromCreationToDeletion) {
  // A section asked for as inactive is stored active; absent keys take their defaults.
  Json patio = createSection(
      {{"name", "Patio"}, {"description", "outside"}, {"isActive", false}, {"displayOrder", 2}, {"color", "#00ff00"}});
  EXPECT_FALSE(patio["id"].get<std::string>().empty());
  // The body names no account; the 1 is the license id configured in SetUp().
  EXPECT_EQ(patio["licenseId"], 1);
  EXPECT_EQ(patio["isActive"], true);
  EXPECT_EQ(patio["displayOrder"], 2);
  EXPECT_EQ(patio["color"], "#00ff00");
  // The answer to a create has no "tables" key, while the list and the single read below do nest
  // them.
  EXPECT_FALSE(patio.contains("tables"));
  Json hall = createSection({{"name", "Hall"}});
  EXPECT_EQ(hall["displayOrder"], 0);
  EXPECT_EQ(hall["isActive"], true);

  const std::string patioId = patio["id"], hallId = hall["id"];
  // Kept because its id is needed after the section is gone, to show that the table outlives it.
  Json t1 = createTable({{"tableNumber", "P1"}, {"name", "Patio 1"}, {"sectionId", patioId}, {"capacity", 4}});
  createTable({{"tableNumber", "P2"}, {"name", "Patio 2"}, {"sectionId", patioId}, {"capacity", 2}});
  createTable({{"tableNumber", "H1"}, {"name", "Hall 1"}, {"sectionId", hallId}, {"capacity", 6}});

  // By display order, each with its tables.
  auto list = call("GET", "/v1/tables/sections");
  ASSERT_EQ(list.status, 200) << list.body;
  Json sections = list.json()["data"];
  ASSERT_EQ(sections.size(), 2u);
  // Hall was created second but has display order 0 against Patio's 2, so plain creation order
  // would fail here.
  EXPECT_EQ(sections[0]["name"], "Hall");
  EXPECT_EQ(sections[1]["name"], "Patio");
  EXPECT_EQ(sections[1]["tables"].size(), 2u);

  auto one = call("GET", "/v1/tables/sections/" + patioId, "", "waiter");
  ASSERT_EQ(one.status, 200) << one.body;
  EXPECT_EQ(one.json()["data"]["tables"].size(), 2u);

  // False and 0 are written; absent and null keys leave their fields.
  auto changed = call("PUT", "/v1/tables/sections/" + patioId,
                      Json{{"isActive", false}, {"displayOrder", 0}, {"description", nullptr}, {"id", "other"}});
  ASSERT_EQ(changed.status, 200) << changed.body;
  Json saved = changed.json()["data"];
  // The id "other" in the body has no effect: the path alone decides which record is written.
  EXPECT_EQ(saved["id"], patioId);
  EXPECT_EQ(saved["isActive"], false);
  EXPECT_EQ(saved["displayOrder"], 0);
  EXPECT_EQ(saved["name"], "Patio");
  EXPECT_EQ(saved["description"], "outside");
  EXPECT_EQ(saved["tables"].size(), 2u);
  // Read again so that the values come from what was stored; an update that merely echoed its body
  // would pass the checks above.
  Json reread = call("GET", "/v1/tables/sections/" + patioId).json()["data"];
  EXPECT_EQ(reread["isActive"], false);
  EXPECT_EQ(reread["displayOrder"], 0);
  EXPECT_EQ(reread["color"], "#00ff00");

  // A second section of the same name is the store's refusal, answered 500 with its text.
  auto twin = call("POST", "/v1/tables/sections", Json{{"name", "Hall"}});
  EXPECT_EQ(twin.status, 500);
  // Only the start of the store's message is matched, which leaves the table and column names
  // after it free to change.
  EXPECT_NE(message(twin).find("UNIQUE constraint failed"), std::string::npos) << twin.body;

  // Deleting a section leaves its tables in place without a section.
  auto deleted = call("DELETE", "/v1/tables/sections/" + patioId);
  ASSERT_EQ(deleted.status, 200) << deleted.body;
  EXPECT_EQ(deleted.json()["data"]["message"], "Section deleted successfully");
  auto gone = call("GET", "/v1/tables/sections/" + patioId);
  EXPECT_EQ(gone.status, 404);
  EXPECT_EQ(message(gone), "Section not found");
  auto kept = call("GET", "/v1/tables/" + t1["id"].get<std::string>());
  ASSERT_EQ(kept.status, 200) << kept.body;
  // Passes both when the key is missing and when it is null; only a remaining section id fails.
  EXPECT_FALSE(kept.json()["data"].contains("sectionId") && !kept.json()["data"]["sectionId"].is_null());
  // P1, P2 and H1 are all still listed, so the delete does not cascade.
  EXPECT_EQ(call("GET", "/v1/tables").json()["data"].size(), 3u);

  // An id that names nothing deletes nothing and is no error.
  auto nothing = call("DELETE", "/v1/tables/sections/no-such-section");
  // Unlike the read of a missing section, which gives 404, a delete of one gives 200, so repeating
  // a delete is harmless to a client.
  EXPECT_EQ(nothing.status, 200) << nothing.body;
  EXPECT_EQ(call("GET", "/v1/tables").json()["data"].size(), 3u);
}

TEST_F(TableRoutesTest, TablesWithTheirDefaultsAndTheStoresRefusals) {
  const std::string hall = createSection({{"name", "Hall"}})["id"];
  const std::string bar = createSection({{"name", "Bar"}})["id"];

  // Defaults: status available, shape rectangle, active whatever the body says; the
  // occupancy fields a client sends have no effect.
  Json t = createTable({{"tableNumber", "T1"},
                        {"name", "Window"},
                        {"sectionId", hall},
                        {"capacity", 4},
                        {"isActive", false},
                        {"x", 12.5},
                        {"currentOrderId", "order-x"},
                        {"occupiedBy", "waiter"}});
  EXPECT_EQ(t["status"], "available");
  EXPECT_EQ(t["shape"], "rectangle");
  EXPECT_EQ(t["isActive"], true);
  // 12.5 has an exact binary representation, so comparing for equality is sound.
  EXPECT_EQ(t["x"], 12.5);
  EXPECT_EQ(t["y"], 0);
  EXPECT_EQ(t["sectionId"], hall);
  // Unset occupancy fields are left out of the JSON rather than sent as null, so their absence
  // means that no order holds the table.
  EXPECT_FALSE(t.contains("currentOrderId"));
  EXPECT_FALSE(t.contains("occupiedBy"));
  Json round = createTable({{"tableNumber", "B1"},
                            {"name", "Stool"},
                            {"sectionId", bar},
                            {"capacity", 1},
                            {"status", "reserved"},
                            {"shape", "circle"}});
  // Status and shape are taken from the body when given, unlike isActive above, which is
  // overridden on create.
  EXPECT_EQ(round["status"], "reserved");
  EXPECT_EQ(round["shape"], "circle");

  // Listing by section compares the id exactly; an unknown id gives an empty list.
  struct ListCase {
    std::string query;
    size_t count;
  };
  // An empty sectionId counts as no filter: both tables come back, as without the parameter, and
  // not the tables that have no section.
  for (const auto& c : std::vector<ListCase>{{"", 2},
                                             {"?sectionId=", 2},
                                             {"?sectionId=" + hall, 1},
                                             {"?sectionId=" + bar, 1},
                                             {"?sectionId=nowhere", 0}}) {
    auto r = call("GET", "/v1/tables" + c.query, "", "waiter");
    ASSERT_EQ(r.status, 200) << c.query << " " << r.body;
    EXPECT_EQ(r.json()["data"].size(), c.count) << c.query;
  }

  // The store's refusals answer 500 with the store's text; a body that is no record 400.
  EXPECT_EQ(call("DELETE", "/v1/tables/" + round["id"].get<std::string>()).status, 200);
  struct Refusal {
    std::string what, body;
    int status;
    std::string text;  // contained in the message
  };
  // Number T9 is never stored, so the rows using it can be refused only for the flaw they name.
  // The row for B1 relies on the delete just above: a deleted table still occupies its number.
  const std::vector<Refusal> refusals = {
      {"number in use", R"({"tableNumber":"T1","name":"x","capacity":2})", 500, "UNIQUE constraint failed"},
      {"number of a deleted table", R"({"tableNumber":"B1","name":"x","capacity":2})", 500, "UNIQUE constraint failed"},
      {"no capacity", R"({"tableNumber":"T9","name":"x"})", 500, "CHECK constraint failed"},
      {"capacity 0", R"({"tableNumber":"T9","name":"x","capacity":0})", 500, "CHECK constraint failed"},
      {"unknown section", R"({"tableNumber":"T9","name":"x","capacity":2,"sectionId":"nowhere"})", 500,
       "FOREIGN KEY constraint failed"},
      {"broken JSON", R"({"tableNumber":)", 400, "Invalid request body"},
      {"capacity as text", R"({"tableNumber":"T9","name":"x","capacity":"2"})", 400, "Invalid request body"},
      {"fractional capacity", R"({"tableNumber":"T9","name":"x","capacity":2.5})", 400, "Invalid request body"},
  };
  // The statuses show where a body fails: one that cannot be read as a table record stops at 400,
  // while a readable one with unacceptable values gets as far as the store and gives 500.
  for (const auto& c : refusals) {
    auto r = call("POST", "/v1/tables", c.body);
    EXPECT_EQ(r.status, c.status) << c.what << " " << r.body;
    EXPECT_NE(message(r).find(c.text), std::string::npos) << c.what << " " << r.body;
  }
  // Two tables were created, B1 was deleted and none of the eight refused bodies left a row, so T1
  // alone remains.
  EXPECT_EQ(call("GET", "/v1/tables").json()["data"].size(), 1u);

  // The same number in another account is accepted by the store.
  model::Table elsewhere;
  // Inserted directly, because a table created through the routes gets the configured account, 1.
  elsewhere.licenseId = 2;
  elsewhere.tableNumber = "T1";
  elsewhere.name = "Other shop";
  elsewhere.capacity = 2;
  elsewhere.status = "available";
  ASSERT_TRUE(db::insert(server_.db(), elsewhere));
  // Still 1 although two tables named T1 are now stored: the list is limited to the configured
  // account.
  EXPECT_EQ(call("GET", "/v1/tables").json()["data"].size(), 1u);
  // A table of another account is out of reach, as an id that names nothing.
  auto foreignRead = call("GET", "/v1/tables/" + elsewhere.id);
  EXPECT_EQ(foreignRead.status, 404);
  EXPECT_EQ(message(foreignRead), "Table not found");
  auto foreignWrite = call("PUT", "/v1/tables/" + elsewhere.id, Json{{"name", "mine"}});
  // A read of an unreachable id gives 404, but an update gives 500 with the store's own text.
  // Clients have to expect both forms.
  EXPECT_EQ(foreignWrite.status, 500);
  EXPECT_EQ(message(foreignWrite), "record not found");
  // Its delete deletes nothing here, as for an id that names nothing.
  auto foreignDelete = call("DELETE", "/v1/tables/" + elsewhere.id);
  EXPECT_EQ(foreignDelete.status, 200) << foreignDelete.body;
  // Looked up in the database, since the routes cannot see account 2. The unchanged name shows
  // that neither the update to "mine" nor the delete reached the row.
  auto still = db::first<model::Table>(server_.db(), db::where("id = ?", elsewhere.id));
  ASSERT_TRUE(still);
  EXPECT_EQ(still->name, "Other shop");

  // A deleted table reads as missing.
  auto deletedRead = call("GET", "/v1/tables/" + round["id"].get<std::string>());
  EXPECT_EQ(deletedRead.status, 404);
  EXPECT_EQ(message(deletedRead), "Table not found");
}

TEST_F(TableRoutesTest, AnUpdateWritesWhatItIsGivenAndNeverTheOccupancy) {
  const std::string hall = createSection({{"name", "Hall"}})["id"];
  const std::string bar = createSection({{"name", "Bar"}})["id"];
  // x and y start away from 0 so that the later writes of 0 can be told from fields left alone.
  Json t = createTable(
      {{"tableNumber", "T1"}, {"name", "Window"}, {"sectionId", hall}, {"capacity", 4}, {"x", 3.5}, {"y", 7}});
  const std::string id = t["id"];

  // A broken body is refused before anything is read; a good body for an unknown id gets
  // the store's "record not found".
  auto broken = call("PUT", "/v1/tables/no-such-table", std::string("{"));
  EXPECT_EQ(broken.status, 400);
  EXPECT_EQ(message(broken), "Invalid request body");
  auto unknown = call("PUT", "/v1/tables/no-such-table", Json{{"status", "cleaning"}});
  EXPECT_EQ(unknown.status, 500);
  EXPECT_EQ(message(unknown), "record not found");
  auto unknownSection = call("PUT", "/v1/tables/sections/no-such-section", Json{{"name", "x"}});
  EXPECT_EQ(unknownSection.status, 500);
  EXPECT_EQ(message(unknownSection), "record not found");

  // Only the status: nothing else changes.
  auto status = call("PUT", "/v1/tables/" + id, Json{{"status", "cleaning"}});
  ASSERT_EQ(status.status, 200) << status.body;
  Json s = status.json()["data"];
  EXPECT_EQ(s["status"], "cleaning");
  // Compared with the answer of the create; status is missing from the list because it is the one
  // field changed.
  for (const char* key : {"tableNumber", "name", "sectionId", "capacity", "isActive", "x", "y", "shape"})
    EXPECT_EQ(s[key], t[key]) << key;

  // False and 0 are written; a table moves to another section.
  auto zeroes = call("PUT", "/v1/tables/" + id,
                     Json{{"isActive", false}, {"x", 0}, {"y", 0}, {"sectionId", bar}, {"capacity", nullptr}});
  ASSERT_EQ(zeroes.status, 200) << zeroes.body;
  Json stored = call("GET", "/v1/tables/" + id).json()["data"];
  EXPECT_EQ(stored["isActive"], false);
  EXPECT_EQ(stored["x"], 0);
  EXPECT_EQ(stored["y"], 0);
  EXPECT_EQ(stored["sectionId"], bar);
  // The null sent for capacity counts as not given, so the 4 from the create stays.
  EXPECT_EQ(stored["capacity"], 4);
  EXPECT_EQ(stored["status"], "cleaning");

  // The store's refusals of a change.
  auto zeroCapacity = call("PUT", "/v1/tables/" + id, Json{{"capacity", 0}});
  // Here 0 is a real value, not an absent one, so it is passed on and the store's check refuses
  // it.
  EXPECT_EQ(zeroCapacity.status, 500);
  EXPECT_NE(message(zeroCapacity).find("CHECK constraint failed"), std::string::npos) << zeroCapacity.body;
  createTable({{"tableNumber", "T2"}, {"name", "Door"}, {"capacity", 2}});
  auto taken = call("PUT", "/v1/tables/" + id, Json{{"tableNumber", "T2"}});
  EXPECT_EQ(taken.status, 500);
  EXPECT_NE(message(taken).find("UNIQUE constraint failed"), std::string::npos) << taken.body;
  // The refused change to T2 left the old number in place.
  EXPECT_EQ(call("GET", "/v1/tables/" + id).json()["data"]["tableNumber"], "T1");

  // A table held by an order: the route sets its status but never its occupancy, so the
  // order still holds it and can release it.
  auto tables = repository::NewTableRepository(server_.db());
  // The table is still inactive and "cleaning" from the steps above, and occupying it is expected
  // to succeed all the same.
  ASSERT_TRUE(tables->OccupyTable(1, id, "order-1", "waiter", clock_.now()));
  auto freed = call("PUT", "/v1/tables/" + id,
                    Json{{"status", "available"}, {"currentOrderId", nullptr}, {"occupiedBy", nullptr}});
  ASSERT_EQ(freed.status, 200) << freed.body;
  // Status "available" now stands beside a held order, so status alone does not tell whether a
  // table can be taken.
  EXPECT_EQ(freed.json()["data"]["status"], "available");
  EXPECT_EQ(freed.json()["data"]["currentOrderId"], "order-1");
  Json held = call("GET", "/v1/tables/" + id).json()["data"];
  EXPECT_EQ(held["currentOrderId"], "order-1");
  EXPECT_EQ(held["occupiedBy"], "waiter");
  // Refused although the status reads "available": order-1 still holds the table, and that is what
  // counts.
  EXPECT_FALSE(tables->OccupyTable(1, id, "order-2", "waiter", clock_.now()));
  ASSERT_TRUE(tables->ReleaseTable(1, id, std::string("order-1")));
  Json released = call("GET", "/v1/tables/" + id).json()["data"];
  EXPECT_EQ(released["status"], "available");
  EXPECT_FALSE(released.contains("currentOrderId"));
}

// Guards the routing order: "/v1/tables/sections" also fits the pattern "/v1/tables/{id}", and the
// fixed path has to win.
TEST_F(TableRoutesTest, TheSectionPathsAreNeverTakenForATableId) {
  // A table whose id is "sections" cannot hide the section list.
  model::Table odd;
  odd.id = "sections";
  odd.licenseId = 1;
  odd.tableNumber = "S";
  odd.name = "Odd";
  odd.capacity = 2;
  odd.status = "available";
  ASSERT_TRUE(db::insert(server_.db(), odd));
  createSection({{"name", "Hall"}});

  auto list = call("GET", "/v1/tables/sections");
  ASSERT_EQ(list.status, 200) << list.body;
  // Had the path been read as a table id, "data" would be the table named Odd instead of a list
  // holding Hall.
  ASSERT_EQ(list.json()["data"].size(), 1u);
  EXPECT_EQ(list.json()["data"][0]["name"], "Hall");
  // An empty list is a list.
  ASSERT_TRUE(server_.db().exec("DELETE FROM table_sections", {}));
  // Compared with an empty array because null is not equal to it; clients can loop over the answer
  // without a special case.
  EXPECT_EQ(call("GET", "/v1/tables/sections").json()["data"], Json::array());
}

// Tries each route three times: without a token (401), with its own key denied (403), and with
// only the other key denied (success). Together these show that the route needs exactly the key
// listed for it.
TEST_F(TableRoutesTest, EveryRouteHasItsPermissionKey) {
  const std::string section = createSection({{"name", "Hall"}})["id"];
  const std::string table = createTable({{"tableNumber", "T1"}, {"name", "x"}, {"capacity", 2}})["id"];
  struct RouteCase {
    std::string method, path, body, key;
  };
  // The order matters, because the allowed call of each row really runs: the deletes come last so
  // that the reads and updates before them still find their records. The POST bodies use a free
  // name and number, so their one success would turn into a 500 if a refused attempt had already
  // stored the record.
  const std::vector<RouteCase> routes = {
      {"GET", "/v1/tables/sections", "", "tables.read"},
      {"POST", "/v1/tables/sections", R"({"name":"New"})", "tables.manage"},
      {"GET", "/v1/tables/sections/" + section, "", "tables.read"},
      {"PUT", "/v1/tables/sections/" + section, R"({"color":"red"})", "tables.manage"},
      {"GET", "/v1/tables", "", "tables.read"},
      {"POST", "/v1/tables", R"({"tableNumber":"T2","name":"y","capacity":2})", "tables.manage"},
      {"GET", "/v1/tables/" + table, "", "tables.read"},
      {"PUT", "/v1/tables/" + table, R"({"status":"reserved"})", "tables.manage"},
      {"DELETE", "/v1/tables/" + table, "", "tables.manage"},
      {"DELETE", "/v1/tables/sections/" + section, "", "tables.manage"},
  };
  auto& permissions = server_.app().permissionService();
  for (const auto& r : routes) {
    const std::string what = r.method + " " + r.path;
    auto anonymous = server_.request(r.method, r.path, r.body);
    EXPECT_EQ(anonymous.status, 401) << what;

    // Replaces the whole set of overrides, so one key is denied at a time and nothing carries over
    // from the previous row.
    ASSERT_TRUE(permissions.ReplaceStaffOverrides(1, "keyed", {{r.key, "deny", ""}}));
    auto denied = call(r.method, r.path, r.body, "keyed");
    EXPECT_EQ(denied.status, 403) << what;
    EXPECT_EQ(message(denied), "Forbidden") << what;

    // Two keys cover all these routes, so the other one is a plain swap. For a POST, "tables.read"
    // is denied and the request must still succeed.
    const std::string other = r.key == "tables.read" ? "tables.manage" : "tables.read";
    ASSERT_TRUE(permissions.ReplaceStaffOverrides(1, "keyed", {{other, "deny", ""}}));
    auto allowed = call(r.method, r.path, r.body, "keyed");
    // The creating routes answer 201, the rest 200.
    EXPECT_TRUE(allowed.status == 200 || allowed.status == 201) << what << " " << allowed.body;
  }

  // Built-in defaults: a waiter reads the floor but does not change it; the stock
  // keeper does neither.
  EXPECT_EQ(call("GET", "/v1/tables", "", "waiter").status, 200);
  // The body is valid and the name unused, so the 403 can come only from the missing permission.
  EXPECT_EQ(call("POST", "/v1/tables/sections", R"({"name":"W"})", "waiter").status, 403);
  EXPECT_EQ(call("GET", "/v1/tables/sections", "", "stock").status, 403);
}

TEST_F(TableRoutesTest, TheFloorAndKitchenRoutesAreDocumented) {
  auto doc = server_.get("/v1/swagger/doc.json");
  ASSERT_EQ(doc.status, 200);
  const Json paths = doc.json()["paths"];
  // Paths are written as the document has them, with {id} as a template. The kitchen routes are
  // checked here only for their documentation, not called.
  const std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
      {"/v1/tables/sections", {"get", "post"}},
      {"/v1/tables/sections/{id}", {"get", "put", "delete"}},
      {"/v1/tables", {"get", "post"}},
      {"/v1/tables/{id}", {"get", "put", "delete"}},
      {"/v1/kds/stations", {"get", "post"}},
      {"/v1/kds/stations/{id}", {"put", "delete"}},
      {"/v1/kds/routes", {"get", "post"}},
      {"/v1/kds/routes/{id}", {"put", "delete"}},
      {"/v1/kds/tickets", {"get"}},
      {"/v1/kds/tickets/{id}/status", {"put"}},
  };
  for (const auto& [path, methods] : expected) {
    for (const auto& method : methods) {
      // Must be fatal: `paths` is const, and indexing a const Json with a missing key is undefined
      // behaviour, so the next line may run only once both keys are known to exist.
      ASSERT_TRUE(paths.contains(path) && paths[path].contains(method)) << method << " " << path;
      EXPECT_TRUE(paths[path][method].contains("security")) << method << " " << path;
    }
  }
  // Checks the document built in process rather than the served copy: each reference in it must
  // lead to a definition.
  EXPECT_TRUE(docs::swaggerDocument().unresolvedReferences().empty());
}

}  // namespace
}  // namespace norvale::testing
