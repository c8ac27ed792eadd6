// The customer routes over real HTTP: creating, reading, searching and updating
// customers, the refusals, and the permission key of every route.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/audit.h"
#include "model/customer.h"
#include "service/permission_service.h"
#include "support/custvend_fixture.h"

namespace norvale::testing {
namespace {

// The tests send customer requests under several staff roles and compare whole JSON answers, often
// with a second read to prove what was stored. Customers are created through the route as a rule.
// Rows are inserted or removed directly where the routes cannot do it, for a customer of another
// account and for a deleted one. The clock is moved before steps whose creation or update times
// are compared. Raw bodies are used for input that is refused, and the last test withholds one
// permission at a time from a single staff member.
class CustomerRoutesTest : public CustVendRoutesTest {
 protected:
  // Creates a customer as the owner and gives its JSON.
  Json create(const Json& body) {
    auto r = send("POST", "/v1/customers", body);
    EXPECT_EQ(r.status, 201) << body.dump() << " " << r.body;
    return r.json()["data"];
  }
};

TEST_F(CustomerRoutesTest, CreateReadAndListCustomersOfTheAccount) {
  auto list = get("/v1/customers");
  ASSERT_EQ(list.status, 200) << list.body;
  // An account without customers gets an empty array, not null.
  EXPECT_EQ(list.json()["data"], Json::array());

  // What the request cannot set (id, account, balance, points) is ignored.
  Json full = create({{"name", "Ann"},
                      {"address", "1 Main St"},
                      {"phone", "+971 50"},
                      {"email", "ann@example.com"},
                      {"customerType", "vip"},
                      {"tags", "regulars"},
                      {"id", "chosen"},
                      {"licenseId", 9},
                      {"balance", 500},
                      {"loyaltyPoints", 7}});
  // The id is a generated one of 36 characters, the length of a UUID in text form, in place of the
  // "chosen" that was sent.
  EXPECT_EQ(full["id"].get<std::string>().size(), 36u);
  EXPECT_EQ(full["licenseId"], 1);
  EXPECT_EQ(full["name"], "Ann");
  EXPECT_EQ(full["address"], "1 Main St");
  EXPECT_EQ(full["phone"], "+971 50");  // stored as sent
  EXPECT_EQ(full["email"], "ann@example.com");
  EXPECT_EQ(full["customerType"], "vip");
  EXPECT_EQ(full["tags"], "regulars");
  // The body asked for a balance of 500 and 7 points, yet the customer starts at zero.
  EXPECT_EQ(full["balance"], 0);
  EXPECT_EQ(full["loyaltyPoints"], 0);
  EXPECT_TRUE(full.contains("createdAt"));

  // A second between creations gives the customers different creation times, on which the
  // newest-first check below depends.
  clock_.advanceSeconds(1);
  Json bare = create({{"name", "Bob"}, {"customerType", nullptr}});
  // A null type counts as not given and falls back to the default.
  EXPECT_EQ(bare["customerType"], "regular");
  // Fields that were not given are missing from the answer, not null or empty.
  for (const char* key : {"address", "phone", "email", "tags"}) EXPECT_FALSE(bare.contains(key)) << key;
  // A name of blanks is a name.
  clock_.advanceSeconds(1);
  Json blank = create({{"name", " "}});

  // Another account's customer stays out of the list but is readable by id.
  model::Customer elsewhere{.id = "c-other", .licenseId = 2, .name = "Far"};
  // The row goes in directly because the create route puts customers under account 1 even when the
  // body names another.
  ASSERT_TRUE(db::insert(server_.db(), elsewhere));

  list = get("/v1/customers", "cashier");
  ASSERT_EQ(list.status, 200) << list.body;
  std::vector<std::string> ids;
  const Json listed = list.json()["data"];
  for (const auto& c : listed) ids.push_back(c["id"]);
  // The comparison is exact, so it also proves that c-other is not listed.
  EXPECT_EQ(ids, (std::vector<std::string>{blank["id"].get<std::string>(), bare["id"].get<std::string>(),
                                           full["id"].get<std::string>()}));  // newest first

  auto one = get("/v1/customers/" + full["id"].get<std::string>(), "waiter");
  ASSERT_EQ(one.status, 200) << one.body;
  // The read must equal the creation answer in full, times included.
  EXPECT_EQ(one.json()["data"], full);
  EXPECT_EQ(get("/v1/customers/c-other").json()["data"]["name"], "Far");
  expectError(get("/v1/customers/nobody"), 404, "Customer not found", "unknown id");
}

TEST_F(CustomerRoutesTest, CreateRefusalsStoreNothing) {
  Json gone = create({{"name", "Gone"}, {"phone", "+111"}, {"email", "gone@example.com"}});
  // The removed customer still holds its phone and email in the table. The two refusals for a
  // taken value below rest on that.
  ASSERT_TRUE(db::remove<model::Customer>(server_.db(), db::where("id = ?", gone["id"].get<std::string>())));
  // The count has no filter on deletion, so it covers the removed row as well.
  const int64_t before = countOf("SELECT COUNT(*) FROM customers");

  struct Case {
    std::string body, text;
  };
  // A missing and an empty name meet the same check. The bodies refused as invalid have a wrong
  // type, an array where an object is expected, broken JSON or no content.
  const std::vector<Case> cases = {
      {R"({"phone":"+222"})", "customer name is required"},
      {R"({"name":""})", "customer name is required"},
      {R"({"name":"X","phone":"+111"})", "UNIQUE constraint failed: customers.phone"},  // a deleted customer's
      {R"({"name":"X","email":"gone@example.com"})", "UNIQUE constraint failed: customers.email"},
      {R"({"name":5})", "Invalid request body"},
      {R"({"name":"X","tags":["a"]})", "Invalid request body"},
      {R"(["name"])", "Invalid request body"},
      {"{", "Invalid request body"},
      {"", "Invalid request body"},
  };
  for (const auto& c : cases) expectError(sendRaw("POST", "/v1/customers", c.body), 400, c.text, c.body);
  // Nine refused requests must leave the number of rows as it was.
  EXPECT_EQ(countOf("SELECT COUNT(*) FROM customers"), before);
}

TEST_F(CustomerRoutesTest, UpdateChangesOnlyTheKeysTheBodyNames) {
  Json stored = create(
      {{"name", "Ann"}, {"address", "1 Main St"}, {"phone", "+100"}, {"email", "ann@example.com"}, {"tags", "t"}});
  // Bob is there for his phone number, which an update of Ann tries to take further down.
  create({{"name", "Bob"}, {"phone", "+200"}});
  const std::string path = "/v1/customers/" + stored["id"].get<std::string>();

  // An empty body saves the customer as it was; only the update time moves.
  clock_.advanceSeconds(5);
  auto same = send("PUT", path, Json::object());
  ASSERT_EQ(same.status, 200) << same.body;
  // The expected customer is the stored one with just the new update time put in, so a change to
  // another field would fail the comparison.
  Json expected = stored;
  expected["updatedAt"] = same.json()["data"]["updatedAt"];
  // The clock moved five seconds, so an equal time would mean that the update did not renew it.
  EXPECT_NE(expected["updatedAt"], stored["updatedAt"]);
  EXPECT_EQ(same.json()["data"], expected);

  // Null leaves a field alone; a present value, the empty text included, replaces it;
  // the body cannot move the customer to another id or account.
  auto changed = send("PUT", path,
                      {{"name", "Anne"},
                       {"address", ""},
                       {"phone", nullptr},
                       {"customerType", "vip"},
                       {"tags", ""},
                       {"id", "other"},
                       {"licenseId", 5},
                       {"balance", 99}});
  ASSERT_EQ(changed.status, 200) << changed.body;
  Json c = changed.json()["data"];
  EXPECT_EQ(c["id"], stored["id"]);
  EXPECT_EQ(c["licenseId"], 1);
  EXPECT_EQ(c["name"], "Anne");
  // An emptied address stays in the answer as empty text, while emptied tags drop out of it, as
  // checked below.
  EXPECT_EQ(c["address"], "");
  // The null sent for the phone did not clear it.
  EXPECT_EQ(c["phone"], "+100");
  EXPECT_EQ(c["email"], "ann@example.com");
  EXPECT_EQ(c["customerType"], "vip");
  EXPECT_FALSE(c.contains("tags"));
  EXPECT_EQ(c["balance"], 0);
  // The stored customer must match the update's answer, so the answer shows what was saved.
  EXPECT_EQ(get(path).json()["data"], c);

  struct Case {
    std::string path, body;
    int status;
    std::string text;
  };
  // Four of these fail on an existing customer for a different reason each: an empty name, Bob's
  // phone, a wrong type and broken JSON. The last names an id that does not exist.
  const std::vector<Case> cases = {
      {path, R"({"name":""})", 400, "customer name is required"},
      {path, R"({"phone":"+200"})", 400, "UNIQUE constraint failed: customers.phone"},
      {path, R"({"email":7})", 400, "Invalid request body"},
      {path, "{", 400, "Invalid request body"},
      {"/v1/customers/nobody", R"({"name":"X"})", 404, "Customer not found"},
  };
  for (const auto& k : cases) expectError(sendRaw("PUT", k.path, k.body), k.status, k.text, k.body);
  // None of the refused updates may have saved a part of its change.
  EXPECT_EQ(get(path).json()["data"], c);
  // An update to an unknown id must not create that customer.
  EXPECT_EQ(countOf("SELECT COUNT(*) FROM customers WHERE id = 'nobody'"), 0);
}

TEST_F(CustomerRoutesTest, SearchPreparesThePhoneAndMatchesTheEmailExactly) {
  const std::string ann = create({{"name", "Ann"}, {"phone", "+97150123"}, {"email", "ann@example.com"}})["id"];
  // This phone is stored without a plus sign, which the search below turns on.
  create({{"name", "Plain"}, {"phone", "5550000"}});
  model::Customer elsewhere{.id = "c-other", .licenseId = 2, .name = "Far", .phone = "+4412"};
  ASSERT_TRUE(db::insert(server_.db(), elsewhere));

  // For status 200 the last field is the id of the customer to be found, otherwise the error text.
  struct Case {
    std::string query;
    int status;
    std::string idOrMessage;
  };
  // The search drops blanks from the phone and puts a plus sign in front where there is none: "971
  // 50 123" becomes "+97150123" and finds Ann. For the same reason "5550000" is looked up as
  // "+5550000" and misses the row stored without the sign. A phone of blanks gives way to the
  // email if there is one, and the email must match in case.
  const std::vector<Case> cases = {
      {"phone=%2B97150123", 200, ann},
      {"phone=+97150123", 200, ann},  // the unencoded "+" arrives as a blank
      {"phone=971%2050%20123", 200, ann},
      {"phone=%20%2097150123%20", 200, ann},
      {"phone=97150123&email=nobody@example.com", 200, ann},  // the phone wins
      {"phone=%20%20&email=ann@example.com", 200, ann},
      {"email=ann@example.com", 200, ann},
      {"phone=4412", 200, "c-other"},  // not limited to the account
      {"email=Ann@example.com", 404, "Customer not found"},
      {"phone=5550000", 404, "Customer not found"},  // stored without "+"
      {"phone=000", 404, "Customer not found"},
      {"", 400, "Either phone or email is required"},
      {"phone=&email=", 400, "Either phone or email is required"},
      {"phone=%20%20", 500, "Internal server error"},
  };
  for (const auto& c : cases) {
    auto r = get("/v1/customers/search?" + c.query, "cashier");
    if (c.status == 200) {
      EXPECT_EQ(r.status, 200) << c.query << " " << r.body;
      EXPECT_EQ(r.json()["data"]["id"], c.idOrMessage) << c.query;
    } else {
      expectError(r, c.status, c.idOrMessage, c.query);
    }
  }
}

TEST_F(CustomerRoutesTest, EachRouteIsGuardedByItsOwnKeyAndChangesAreAudited) {
  // A member of its own keeps the overrides below away from the staff used by the other requests.
  seedStaff(server_.db(), {.id = "keyed", .role = "manager"});
  // The phone matters: the search for 1 below looks for "+1" and must find this customer, or the
  // allowed request would answer 404.
  const std::string id = create({{"name", "Ann"}, {"phone", "+1"}})["id"];
  struct RouteCase {
    std::string method, path, body, key;
  };
  const std::vector<RouteCase> routes = {
      {"GET", "/v1/customers", "", "customers.read"},
      {"GET", "/v1/customers/search?phone=1", "", "customers.read"},
      {"GET", "/v1/customers/" + id, "", "customers.read"},
      {"POST", "/v1/customers", R"({"name":"New"})", "customers.write"},
      {"PUT", "/v1/customers/" + id, R"({"name":"Ann B"})", "customers.write"},
  };
  auto& permissions = server_.app().permissionService();
  for (const auto& r : routes) {
    const std::string what = r.method + " " + r.path;
    // Without a token the request stops at 401, before a permission is looked at.
    expectError(server_.request(r.method, r.path, r.body), 401, "Missing bearer token", what);
    // Denying the route's own key must close the route.
    ASSERT_TRUE(permissions.ReplaceStaffOverrides(1, "keyed", {{r.key, "deny", ""}}));
    expectError(server_.request(r.method, r.path, r.body, token("keyed")), 403, "Forbidden", what);
    const std::string other = r.key == "customers.read" ? "customers.write" : "customers.read";
    // The call replaces the member's overrides, so the first denial is gone. The route must open
    // again although the other key is now denied, which proves that it checks its own key and not
    // the other.
    ASSERT_TRUE(permissions.ReplaceStaffOverrides(1, "keyed", {{other, "deny", ""}}));
    auto allowed = server_.request(r.method, r.path, r.body, token("keyed"));
    // The creation answers 201, the other routes 200.
    EXPECT_TRUE(allowed.status == 200 || allowed.status == 201) << what << " " << allowed.body;
  }
  // Built-in defaults: the cook may neither read nor write customers.
  EXPECT_EQ(get("/v1/customers", "cook").status, 403);
  EXPECT_EQ(send("POST", "/v1/customers", {{"name", "W"}}, "cook").status, 403);
  // There is no route that deletes a customer.
  EXPECT_EQ(send("DELETE", "/v1/customers/" + id, Json::object()).status, 405);
  // The row is still there and not marked as deleted after the refused request.
  EXPECT_EQ(countOf("SELECT COUNT(*) FROM customers WHERE id = '" + id + "' AND deleted_at IS NULL"), 1);

  // The changes are audited (the refused ones too); the reads are not.
  auto logged = db::find<model::AuditLog>(
      server_.db(), db::Query{.where = db::where("resource = ?", "customers"), .order = "created_at ASC"});
  ASSERT_TRUE(logged);
  // The reads above, allowed and forbidden, must have left no entry for customers.
  for (const auto& a : *logged) EXPECT_NE(a.method, "GET") << a.route;
  // Three PUT requests went to this customer: without a token, denied and allowed. One of them
  // succeeded, so exactly one entry is marked as a success, and it carries the route pattern with
  // the real id in its own column.
  EXPECT_EQ(countOf("SELECT COUNT(*) FROM audit_logs WHERE route = '/v1/customers/:id' AND method = 'PUT' AND "
                    "resource_id = '" +
                    id + "' AND success = 1"),
            1);
}

}  // namespace
}  // namespace norvale::testing
