// The audit row of each change: who, what, which route, the status as answered.

#include "api/http/audit.h"

#include <gtest/gtest.h>

#include "api/http/auth_middleware.h"
#include "api/http/response.h"
#include "model/audit.h"
#include "support/router_harness.h"
#include "support/test_store.h"

namespace norvale::api {
namespace {

using model::AuditLog;

// PUT and PATCH share the action "update". GET and HEAD have action names too, although
// isAuditedMethod turns them down.
TEST(AuditNames, ActionsOfMethods) {
  const std::pair<std::string, std::string> cases[] = {{"POST", "create"},   {"PUT", "update"}, {"PATCH", "update"},
                                                       {"DELETE", "delete"}, {"GET", "get"},    {"HEAD", "head"}};
  for (const auto& [method, action] : cases) EXPECT_EQ(auditAction(method), action) << method;
  for (const char* m : {"PUT", "POST", "PATCH", "DELETE"}) EXPECT_TRUE(isAuditedMethod(m)) << m;
  // The lower-case "post" pins that the method is matched by exact case.
  for (const char* m : {"GET", "HEAD", "OPTIONS", "post"}) EXPECT_FALSE(isAuditedMethod(m)) << m;
}

// The authenticated group as the application builds it, with a stand-in sign-in,
// some routes of the shapes the resources have, and the permission group's guard.
class AuditMiddlewareTest : public ::testing::Test {
 protected:
  // The audit handler is attached behind the sign-in, so the account and member are already set
  // when it runs. The routes answer fixed statuses, which lets a test tell the recorded outcome
  // from the one expected of the method.
  void SetUp() override {
    router_.setRequestLog(false);
    auto v1 = router_.root().group("/v1");
    auto signedIn = v1.group("/", {[](Ctx& c) {
                               // Goes on without an account or member instead of refusing, so the
                               // route still answers and a test can see that the audit row alone
                               // is missing.
                               if (!c.header("X-Anonymous").empty()) return c.next();
                               SetLicenseID(c, 7);
                               model::Staff s;
                               s.id = "m1";
                               SetAuthenticatedStaff(c, s);
                               c.next();
                             }});
    signedIn.use(AuditMutations(store_.db()));
    auto ok = [](int status) { return [status](Ctx& c) { response::JSON(c, status, "ok"); }; };
    signedIn.get("/orders", {ok(200)});
    signedIn.post("/orders", {ok(201)});
    signedIn.post("/orders/:id/payments/:paymentId/void",
                  {[](Ctx& c) { response::Error(c, 400, "payment already voided"); }});
    signedIn.put("/customers/:id", {ok(200)});
    signedIn.get("/customers/:id", {ok(200)});
    signedIn.del("/vendors/:id", {ok(200)});
    signedIn.post("/products/:productId/variants", {[](Ctx& c) { response::Error(c, 403, "Forbidden"); }});
    signedIn.post("/auth/logout", {ok(200)});
    signedIn.post("/boom", {[](Ctx&) -> void { throw std::runtime_error("boom"); }});
    // Nested inside the audited group, so a refusal by this guard still passes through the audit
    // handler and is recorded.
    auto guarded = signedIn.group("/", {[](Ctx& c) {
                                    if (!c.header("X-Deny").empty()) return response::Error(c, 403, "Forbidden");
                                    c.next();
                                  }});
    guarded.put("/permissions/roles/:role", {ok(200)});
  }
  // The rowid order is the order of insertion, which makes the last element the newest row.
  std::vector<AuditLog> rows() { return *db::find<AuditLog>(store_.db(), db::Query{{}, "rowid ASC"}); }
  AuditLog last() {
    auto all = rows();
    // An empty record makes the comparisons fail with readable values, where back() on an empty
    // vector would be undefined.
    return all.empty() ? AuditLog{} : all.back();
  }
  db::Json metadata(const AuditLog& row) { return db::Json::parse(row.metadata.bytes); }

  // Declared before the router, whose audit handler was given this store's handle: members are
  // destroyed in reverse order, so the store goes last.
  testing::TestStore store_;
  Router router_;
};

// The targets are chosen for how the row is derived. "/v1/Customers/C-9/" differs in case and
// trailing slash yet is recorded under the registered pattern, and "v%201" keeps its escape. With
// two ids in the path the resource's own is taken, o1 and not p1, and a role name is not recorded
// as an id.
TEST_F(AuditMiddlewareTest, EachChangeLeavesOneRowWithItsRealOutcome) {
  struct Case {
    std::string method, target;
    int status;
    std::string action, resource;
    std::optional<std::string> resourceId;
    std::string route;
    bool success;
  };
  const Case cases[] = {
      {"POST", "/v1/orders", 201, "create", "orders", std::nullopt, "/v1/orders", true},
      {"PUT", "/v1/Customers/C-9/", 200, "update", "customers", "C-9", "/v1/customers/:id", true},
      {"DELETE", "/v1/vendors/v%201", 200, "delete", "vendors", "v%201", "/v1/vendors/:id", true},
      {"POST", "/v1/orders/o1/payments/p1/void", 400, "create", "orders", "o1",
       "/v1/orders/:id/payments/:paymentId/void", false},
      {"POST", "/v1/products/p7/variants", 403, "create", "products", "p7", "/v1/products/:productId/variants", false},
      {"POST", "/v1/auth/logout", 200, "create", "auth", std::nullopt, "/v1/auth/logout", true},
      {"PUT", "/v1/permissions/roles/cashier", 200, "update", "permissions", std::nullopt,
       "/v1/permissions/roles/:role", true},
      // Nothing matched: recorded with the 404 or 405 actually answered.
      {"POST", "/v1/nothing", 404, "create", "unknown", std::nullopt, "/v1/", false},
      {"DELETE", "/v1/customers/c1", 405, "delete", "unknown", std::nullopt, "/v1/", false},
  };
  for (const auto& c : cases) {
    auto answer = testing::call(router_, c.method, c.target, {}, "{}");
    EXPECT_EQ(answer.status, c.status) << c.target;
    // Reading the newest row right after each call ties it to that request.
    AuditLog row = last();
    EXPECT_EQ(row.licenseId, 7);
    EXPECT_EQ(row.staffId, "m1");
    EXPECT_EQ(row.method, c.method) << c.target;
    EXPECT_EQ(row.action, c.action) << c.target;
    EXPECT_EQ(row.resource, c.resource) << c.target;
    EXPECT_EQ(row.resourceId, c.resourceId) << c.target;
    EXPECT_EQ(row.route, c.route) << c.target;
    EXPECT_EQ(row.statusCode, c.status) << c.target;
    EXPECT_EQ(row.success, c.success) << c.target;
  }
  // Nine requests must leave nine rows; this catches an extra row, which the comparisons with the
  // newest one would miss.
  EXPECT_EQ(rows().size(), std::size(cases));

  // Refused by the permission group's guard before any route matched.
  testing::call(router_, "PUT", "/v1/permissions/roles/cashier", {{"X-Deny", "1"}});
  // The same request without the header was recorded above under its full pattern. Refused by the
  // guard, it carries only the group's prefix and no resource.
  EXPECT_EQ(last().route, "/v1/");
  EXPECT_EQ(last().resource, "unknown");
  EXPECT_EQ(last().statusCode, 403);
  EXPECT_FALSE(last().success);
}

TEST_F(AuditMiddlewareTest, MetadataHoldsPathAndQueryParameters) {
  testing::call(router_, "PUT", "/v1/customers/C-9?x=1&y=a+b&x=2&pinCode=1234&refresh_token=rt_abc");
  // The text is compared whole, so key order counts too. Of the repeated x the last value stays,
  // the plus sign in "a+b" becomes a space, and the values of pinCode and refresh_token are
  // replaced while their names remain.
  EXPECT_EQ(
      metadata(last()).dump(),
      R"({"params":{"id":"C-9"},"query":{"pinCode":"[redacted]","refresh_token":"[redacted]","x":"2","y":"a b"}})");
  testing::call(router_, "POST", "/v1/orders");
  // Without parameters both members are still written, as empty objects.
  EXPECT_EQ(metadata(last()).dump(), R"({"params":{},"query":{}})");
}

TEST_F(AuditMiddlewareTest, ReadsFailuresOfSignInAndPanicsLeaveNoRow) {
  EXPECT_EQ(testing::call(router_, "GET", "/v1/orders").status, 200);
  EXPECT_EQ(testing::call(router_, "GET", "/v1/customers/c1").status, 200);
  // The change itself succeeds with 201; only the row is left out, because no one is signed in.
  EXPECT_EQ(testing::call(router_, "POST", "/v1/orders", {{"X-Anonymous", "1"}}).status, 201);
  auto boom = testing::call(router_, "POST", "/v1/boom");
  EXPECT_EQ(boom.status, 500);
  EXPECT_EQ(boom.message(), "Internal server error");
  // Checked once at the end, so it covers all four requests above.
  EXPECT_TRUE(rows().empty());
}

TEST_F(AuditMiddlewareTest, AFailedInsertNeverChangesTheAnswer) {
  // Without its table the insert of the audit row must fail, while the route does not need the
  // table. Status and body are then compared with the normal answer, so neither may show the
  // failure.
  ASSERT_TRUE(store_.db().exec("DROP TABLE audit_logs"));
  auto answer = testing::call(router_, "POST", "/v1/orders");
  EXPECT_EQ(answer.status, 201);
  EXPECT_EQ(answer.body, R"({"success":true,"data":"ok"})");
}

}  // namespace
}  // namespace norvale::api
