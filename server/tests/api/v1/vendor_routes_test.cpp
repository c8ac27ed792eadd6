// The vendor routes over real HTTP: the answer record, full replacement on update,
// soft deletion, the account scope, the refusals and the permission key of every route.
// Also the vendor service's account and the time text of the answer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/dto/vendor_dto.h"
#include "model/audit.h"
#include "model/finance.h"
#include "repository/vendor_repository.h"
#include "service/permission_service.h"
#include "service/vendor_service.h"
#include "support/custvend_fixture.h"

namespace norvale::testing {
namespace {

class VendorRoutesTest : public CustVendRoutesTest {
 protected:
  // Answers the data of the new vendor for the caller to read its id from. It returns a value, so
  // a refused create is reported but does not stop the test; the caller then works on with a null.
  Json create(const Json& body, const std::string& as = "owner") {
    auto r = send("POST", "/v1/vendors", body, as);
    EXPECT_EQ(r.status, 201) << body.dump() << " " << r.body;
    return r.json()["data"];
  }
  std::vector<std::string> listedNames() {
    auto r = get("/v1/vendors");
    EXPECT_EQ(r.status, 200) << r.body;
    std::vector<std::string> names;
    const Json listed = r.json()["data"];
    for (const auto& v : listed) names.push_back(v["name"]);
    return names;
  }
};

// Follows a vendor from an empty store through an id made by the server, an id chosen by the
// client and a row written past the routes, and expects the same ten keys in the answer.
TEST_F(VendorRoutesTest, CreateAnswersTheStoredVendorWithEveryKey) {
  auto empty = get("/v1/vendors");
  ASSERT_EQ(empty.status, 200) << empty.body;
  EXPECT_EQ(empty.json()["data"], Json::array());

  // The clock stands on a whole second: the time carries ".000".
  Json v = create({{"name", "Fresh Farms"},
                   {"contactPerson", "Omar"},
                   {"phone", "+97140000"},
                   {"email", "farm@example.com"},
                   {"address", "Dubai"},
                   {"taxNumber", "TRN-1"},
                   {"notes", "weekly"},
                   {"isActive", false},
                   {"licenseId", 9}});
  // The body held no id, so this one was made by the server; it is kept for the reads and the
  // count below.
  const std::string id = v["id"];
  EXPECT_EQ(id.size(), 36u);
  // Two of the fields sent are overruled: isActive false is answered as true, and licenseId 9 is
  // neither answered nor stored, the row lying under account 1.
  const Json expected = {{"id", id},
                         {"name", "Fresh Farms"},
                         {"contactPerson", "Omar"},
                         {"phone", "+97140000"},
                         {"email", "farm@example.com"},
                         {"address", "Dubai"},
                         {"taxNumber", "TRN-1"},
                         {"notes", "weekly"},
                         {"createdAt", "2025-06-15T15:06:40.000Z"},
                         {"isActive", true}};  // a new vendor is always active
  EXPECT_EQ(v.dump(), expected.dump());        // keys in their order too
  EXPECT_EQ(get("/v1/vendors/" + id, "stock").json()["data"], expected);
  // Stored under the account of the configuration store.
  EXPECT_EQ(countOf("SELECT COUNT(*) FROM suppliers WHERE license_id = 1 AND id = '" + id + "'"), 1);

  // The client's own id is kept; taking it a second time is refused by the store.
  Json mine = create({{"id", "vendor-7"}, {"name", "Bakery"}, {"phone", "1"}});
  EXPECT_EQ(mine["id"], "vendor-7");
  // A text left out of the body is answered as an empty string, so a client need not tell a
  // missing one from an empty one.
  EXPECT_EQ(mine["contactPerson"], "");
  expectError(send("POST", "/v1/vendors", {{"id", "vendor-7"}, {"name", "Again"}, {"phone", "2"}}), 400,
              "UNIQUE constraint failed: suppliers.id", "duplicate id");

  // A vendor stored with nulls answers empty texts.
  model::Supplier bare{.id = "v-null", .licenseId = 1, .name = "Null Co", .phone = "3"};
  // Inserted directly, because a create through the route would not show how a row with unset
  // texts is read.
  ASSERT_TRUE(db::insert(server_.db(), bare));
  Json nulls = get("/v1/vendors/v-null").json()["data"];
  // A key missing from the answer would index to null and not equal "", so this proves that the
  // keys are there as well as empty.
  for (const char* key : {"contactPerson", "email", "address", "taxNumber", "notes"}) EXPECT_EQ(nulls[key], "") << key;
}

TEST_F(VendorRoutesTest, UpdateReplacesEveryFieldButTheCreationTime) {
  Json v = create({{"name", "Fresh Farms"},
                   {"contactPerson", "Omar"},
                   {"phone", "+1"},
                   {"email", "farm@example.com"},
                   {"address", "Dubai"},
                   {"taxNumber", "TRN-1"},
                   {"notes", "weekly"}});
  const std::string path = "/v1/vendors/" + v["id"].get<std::string>();
  // The clock moves on so that an update which rewrote createdAt would give another time than the
  // one compared below.
  clock_.advanceSeconds(60);

  auto off =
      send("PUT", path, {{"name", "Fresh Farms"}, {"phone", "+1"}, {"email", "x@example.com"}, {"isActive", false}});
  ASSERT_EQ(off.status, 200) << off.body;
  // Unlike a create, an update takes isActive from the body. This also sets up the next step: the
  // vendor must be inactive for its return to active to show anything.
  EXPECT_EQ(off.json()["data"]["isActive"], false);
  EXPECT_EQ(off.json()["data"]["email"], "x@example.com");
  EXPECT_EQ(off.json()["data"]["contactPerson"], "");

  // Only name and phone: the other texts are cleared and the vendor is active again;
  // the id of the body does not move the vendor.
  auto replaced = send("PUT", path, {{"id", "elsewhere"}, {"name", "Farms Ltd"}, {"phone", "+2"}});
  ASSERT_EQ(replaced.status, 200) << replaced.body;
  const Json expected = {{"id", v["id"]},   {"name", "Farms Ltd"}, {"contactPerson", ""},
                         {"phone", "+2"},   {"email", ""},         {"address", ""},
                         {"taxNumber", ""}, {"notes", ""},         {"createdAt", v["createdAt"]},
                         {"isActive", true}};
  EXPECT_EQ(replaced.json()["data"], expected);
  EXPECT_EQ(get(path).json()["data"], expected);
  // Still a single row: the id "elsewhere" in the body neither renamed the vendor nor made a
  // second one.
  EXPECT_EQ(countOf("SELECT COUNT(*) FROM suppliers"), 1);
  // payment_terms is not part of the answer, so the row itself is checked: it stays NULL, and the
  // update left the account at 1.
  EXPECT_EQ(countOf("SELECT COUNT(*) FROM suppliers WHERE payment_terms IS NULL AND license_id = 1"), 1);
}

TEST_F(VendorRoutesTest, TheListIsByNameWithInactiveVendorsAndWithoutDeletedOnes) {
  for (const char* name : {"banana co", "Zeta", "Apple", "Mango"}) create({{"name", name}, {"phone", "1"}});
  model::Supplier elsewhere{.id = "v-far", .licenseId = 2, .name = "Beyond", .phone = "1"};
  ASSERT_TRUE(db::insert(server_.db(), elsewhere));
  auto all = get("/v1/vendors").json()["data"];
  std::string mango, zeta;
  for (const auto& v : all) {
    if (v["name"] == "Mango") mango = v["id"];
    if (v["name"] == "Zeta") zeta = v["id"];
  }
  // Name and phone are sent again although only the flag changes, because an update replaces the
  // whole vendor and refuses one without them.
  ASSERT_EQ(send("PUT", "/v1/vendors/" + zeta, {{"name", "Zeta"}, {"phone", "1"}, {"isActive", false}}).status, 200);
  auto deleted = send("DELETE", "/v1/vendors/" + mango, Json::object());
  ASSERT_EQ(deleted.status, 200) << deleted.body;
  EXPECT_EQ(deleted.json()["data"], (Json{{"message", "Vendor deleted successfully"}}));
  // Capitals sort before small letters in byte order, so "Zeta" (Z is 0x5A) comes before "banana
  // co" (b is 0x62). Zeta is inactive and still listed, Mango is deleted and gone, and "Beyond"
  // belongs to account 2.
  EXPECT_EQ(listedNames(), (std::vector<std::string>{"Apple", "Zeta", "banana co"}));  // byte order
  // The row stays for the purchases and expenses that name it.
  EXPECT_EQ(countOf("SELECT COUNT(*) FROM suppliers WHERE id = '" + mango + "' AND deleted_at IS NOT NULL"), 1);
}

TEST_F(VendorRoutesTest, VendorsOutsideTheAccountOrDeletedAreNotFound) {
  const std::string gone = create({{"name", "Gone"}, {"phone", "1"}})["id"];
  ASSERT_EQ(send("DELETE", "/v1/vendors/" + gone, Json::object()).status, 200);
  model::Supplier elsewhere{.id = "v-far", .licenseId = 2, .name = "Beyond", .phone = "1"};
  ASSERT_TRUE(db::insert(server_.db(), elsewhere));

  // The body is valid, so a refused update is about the vendor not being found and not about its
  // fields.
  const Json body = {{"name", "Taken over"}, {"phone", "9"}};
  // A deleted vendor, another account's and one that never existed get the same text, so the
  // answer does not betray which it was. The status follows the method: 404 for a read, 400 for an
  // update or a delete.
  for (const std::string& id : {gone, std::string("v-far"), std::string("nobody")}) {
    expectError(get("/v1/vendors/" + id), 404, "record not found", "GET " + id);
    expectError(send("PUT", "/v1/vendors/" + id, body), 400, "record not found", "PUT " + id);
    expectError(send("DELETE", "/v1/vendors/" + id, Json::object()), 400, "record not found", "DELETE " + id);
  }
  // Nothing of the other account's vendor changed, and the deleted one stayed deleted.
  auto far = db::first<model::Supplier>(server_.db(), db::where("id = ?", "v-far"));
  ASSERT_TRUE(far);
  EXPECT_EQ(far->name, "Beyond");
  EXPECT_FALSE(far->deletedAt);
  // The one row left undeleted is v-far; the update of "nobody" did not create a vendor.
  EXPECT_EQ(countOf("SELECT COUNT(*) FROM suppliers WHERE deleted_at IS NULL"), 1);
}

TEST_F(VendorRoutesTest, RefusalsStoreNothing) {
  const std::string id = create({{"name", "Kept"}, {"phone", "1"}})["id"];
  const std::string path = "/v1/vendors/" + id;
  struct Case {
    std::string method, path, body;
    int status;
    std::string text;
  };
  // A name or phone of blanks or tabs counts as missing. A value of the wrong type, such as a
  // phone of 1 or an isActive of "no", makes the whole body invalid instead of naming the field.
  const std::vector<Case> cases = {
      {"POST", "/v1/vendors", R"({"name":"  ","phone":"1"})", 400, "vendor name is required"},
      {"POST", "/v1/vendors", R"({"name":"N","phone":" \t"})", 400, "vendor phone is required"},
      {"POST", "/v1/vendors", R"({"phone":"1"})", 400, "vendor name is required"},
      {"POST", "/v1/vendors", R"({"name":"N","phone":1})", 400, "invalid request body"},
      {"POST", "/v1/vendors", R"({"name":"N","phone":"1","isActive":"no"})", 400, "invalid request body"},
      {"POST", "/v1/vendors", "{", 400, "invalid request body"},
      {"PUT", path, R"({"name":"","phone":"1"})", 400, "vendor name is required"},
      {"PUT", path, R"({"name":"N","phone":""})", 400, "vendor phone is required"},
      {"PUT", path, "[]", 400, "invalid request body"},
  };
  for (const auto& c : cases)
    expectError(sendRaw(c.method, c.path, c.body), c.status, c.text, c.method + " " + c.path + " " + c.body);
  auto kept = get(path).json()["data"];
  EXPECT_EQ(kept["name"], "Kept");
  EXPECT_EQ(kept["isActive"], true);
  EXPECT_EQ(countOf("SELECT COUNT(*) FROM suppliers"), 1);
}

TEST_F(VendorRoutesTest, EachRouteIsGuardedByItsOwnKeyAndChangesAreAudited) {
  seedStaff(server_.db(), {.id = "keyed", .role = "manager"});
  const std::string id = create({{"name", "V"}, {"phone", "1"}})["id"];
  struct RouteCase {
    std::string method, path, body, key;
  };
  // The delete stands last because the allowed pass really removes the vendor; placed earlier, it
  // would make the read and the update by id fail.
  const std::vector<RouteCase> routes = {
      {"GET", "/v1/vendors", "", "vendors.read"},
      {"GET", "/v1/vendors/" + id, "", "vendors.read"},
      {"POST", "/v1/vendors", R"({"name":"W","phone":"2"})", "vendors.manage"},
      {"PUT", "/v1/vendors/" + id, R"({"name":"V2","phone":"1"})", "vendors.manage"},
      {"DELETE", "/v1/vendors/" + id, "", "vendors.manage"},
  };
  auto& permissions = server_.app().permissionService();
  for (const auto& r : routes) {
    const std::string what = r.method + " " + r.path;
    expectError(server_.request(r.method, r.path, r.body), 401, "Missing bearer token", what);
    ASSERT_TRUE(permissions.ReplaceStaffOverrides(1, "keyed", {{r.key, "deny", ""}}));
    expectError(server_.request(r.method, r.path, r.body, token("keyed")), 403, "Forbidden", what);
    // The routes use two keys between them, so denying the other one shows that a route does not
    // depend on it: vendors.manage works without vendors.read, and the reverse.
    const std::string other = r.key == "vendors.read" ? "vendors.manage" : "vendors.read";
    ASSERT_TRUE(permissions.ReplaceStaffOverrides(1, "keyed", {{other, "deny", ""}}));
    auto allowed = server_.request(r.method, r.path, r.body, token("keyed"));
    EXPECT_TRUE(allowed.status == 200 || allowed.status == 201) << what << " " << allowed.body;
  }
  // Built-in defaults: a cashier neither reads nor manages vendors; the inventory role does both.
  EXPECT_EQ(get("/v1/vendors", "cashier").status, 403);
  EXPECT_EQ(send("POST", "/v1/vendors", {{"name", "C"}, {"phone", "1"}}, "cashier").status, 403);
  create({{"name", "Stock"}, {"phone", "1"}}, "stock");

  auto logged = db::find<model::AuditLog>(
      server_.db(), db::Query{.where = db::where("resource = ?", "vendors"), .order = "created_at ASC"});
  ASSERT_TRUE(logged);
  for (const auto& a : *logged) EXPECT_NE(a.method, "GET") << a.route;
  // The delete was tried three times: without a token, with the key denied and with it allowed.
  // Filtering on success leaves the last alone. The log keeps the pattern of the route and puts
  // the real id in resource_id.
  EXPECT_EQ(countOf("SELECT COUNT(*) FROM audit_logs WHERE route = '/v1/vendors/:id' AND method = 'DELETE' AND "
                    "resource_id = '" +
                    id + "' AND action = 'delete' AND success = 1"),
            1);
}

// The service is called here without HTTP, so what it settles itself, such as the account and the
// blank id, is seen apart from the checks of the routes.
TEST_F(VendorRoutesTest, TheServiceStoresUnderTheConfiguredAccount) {
  auto repo = repository::NewVendorRepository(server_.db());
  auto service = service::NewVendorService(*repo);
  model::Supplier v{.licenseId = 42, .name = "Direct", .phone = " 5 "};
  auto created = service->Create(v);
  ASSERT_TRUE(created) << created.error().message();
  // The 42 set by the caller is overruled by the configured account.
  EXPECT_EQ(created->licenseId, 1);
  EXPECT_EQ(created->phone, " 5 ");  // passed on untrimmed
  EXPECT_TRUE(created->isActive);
  EXPECT_FALSE(created->createdAt.isZero());

  // Another account's vendor is beyond reach of every method.
  model::Supplier far{.id = "v-far", .licenseId = 2, .name = "Beyond", .phone = "1"};
  ASSERT_TRUE(db::insert(server_.db(), far));
  EXPECT_EQ(service->GetByID("v-far").error().message(), "record not found");
  EXPECT_EQ(service->Update(far).error().message(), "record not found");
  EXPECT_EQ(service->Delete("v-far").error().message(), "record not found");
  // One vendor, "Direct": the other account's row is left out of the list as well.
  EXPECT_EQ(service->GetAll()->size(), 1u);

  // A blank id is refused before the store, whatever the rest holds.
  model::Supplier blankId{.id = " \t", .name = "", .phone = ""};
  // Name and phone are blank too, yet the text speaks of the id, so the id is checked first.
  EXPECT_EQ(service->Update(blankId).error().message(), "vendor ID is required");
  EXPECT_EQ(service->Delete(" ").error().message(), "vendor ID is required");
  EXPECT_EQ(service->GetByID("").error().message(), "vendor ID is required");
  EXPECT_EQ(service->GetAll()->size(), 1u);
}

TEST(VendorTimeText, MillisecondsAndTheOffsetOfTheStoredTime) {
  struct Case {
    Time time;
    std::string text;
  };
  // The fraction is cut, not rounded: 123'999'999 ns gives .123 and not .124, and 5'000'000 ns is
  // padded to .005. The offset is in seconds and moves the clock time as well: 4 * 3600 turns
  // 15:06 into 19:06+04:00, and minus five and a half hours turns it into 09:36-05:30. An offset
  // of zero is written as "Z".
  const std::vector<Case> cases = {
      {Time::fromUnix(1'750'000'000, 0, 0), "2025-06-15T15:06:40.000Z"},
      {Time::fromUnix(1'750'000'000, 123'999'999, 4 * 3600), "2025-06-15T19:06:40.123+04:00"},
      {Time::fromUnix(1'750'000'000, 5'000'000, -(5 * 3600 + 30 * 60)), "2025-06-15T09:36:40.005-05:30"},
  };
  for (const auto& c : cases) EXPECT_EQ(dto::vendorTimeText(c.time), c.text);
}

}  // namespace
}  // namespace norvale::testing
