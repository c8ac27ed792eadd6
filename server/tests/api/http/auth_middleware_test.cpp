// The bearer-token reading and the permission guard's answers.

#include "api/http/auth_middleware.h"

#include <gtest/gtest.h>

#include "api/http/response.h"
#include "config/config_store.h"
#include "repository/auth_repository.h"
#include "repository/staff_repository.h"
#include "security/crypto.h"
#include "service/auth_service.h"
#include "support/auth_fixtures.h"
#include "support/router_harness.h"
#include "support/test_store.h"

namespace norvale::api {
namespace {

// Checks three steps a request passes on its way to a route: reading the token out of the
// Authorization header, the guard that asks whether the signed-in member holds a permission, and
// the stamping of a session's last use. The token reader is a plain function and is called
// directly. The other two run as handlers in front of small routes on an in-process router, backed
// by real repositories and services over a test store. The guard reads the account and member that
// an earlier handler left in the request's locals, so that handler has to come first in the chain.
TEST(BearerToken, OnlyTheBearerSchemeWithATokenCounts) {
  struct Case {
    std::string header, token;
  };
  // The scheme matches in any letter case and outer spaces are dropped, but a space inside the
  // token stays: "Bearer a b" gives "a b". Only a space ends the scheme, so a tab after it yields
  // no token.
  const Case cases[] = {
      {"Bearer at_x", "at_x"},
      {"bearer at_x", "at_x"},
      {"BEARER at_x", "at_x"},
      {"  Bearer   at_x  ", "at_x"},
      {"Bearer a b", "a b"},
      {"Bearer", ""},
      {"Bearer   ", ""},
      {"Basic at_x", ""},
      {"at_x", ""},
      {"", ""},
      {"Bearer\tat_x", ""},
      {"Bearerat_x", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(normalizeBearerToken(c.header), c.token) << "[" << c.header << "]";
}

// A router whose stand-in sign-in puts the account and member named by headers
// into the locals, followed by a route guarded by orders.refund.
class PermissionGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config::resetForTests();  // no configured account id to fall back on
    testing::seedStaff(store_.db(), {.id = "owner", .role = "owner", .pin = std::nullopt});
    testing::seedStaff(store_.db(), {.id = "cashier", .role = "cashier", .pin = std::nullopt});
    // The role is the same as that of "owner", so a refusal of this member comes from the status
    // alone.
    testing::seedStaff(store_.db(), {.id = "away", .role = "owner", .pin = std::nullopt, .status = "inactive"});
    router_.setRequestLog(false);
    auto v1 = router_.root().group("/v1", {[](Ctx& c) {
                                     // Without the header no account is set at all, while "0" sets
                                     // one that the guard must treat as missing. A value that is
                                     // not a number would make std::stoll throw.
                                     if (!c.header("X-License").empty())
                                       SetLicenseID(c, std::stoll(c.header("X-License")));
                                     // Tests presence, not content: "?staff=" still stores a
                                     // member, with an empty id, and so gets past the 401 for a
                                     // missing member to the 403 for a missing id.
                                     if (c.hasQuery("staff")) {
                                       model::Staff s;
                                       s.id = c.query("staff");
                                       SetAuthenticatedStaff(c, s);
                                     }
                                     c.next();
                                   }});
    v1.get("/refunds",
           {RequirePermission(*permissions_, "orders.refund"), [](Ctx& c) { response::JSON(c, 200, "refunded"); }});
  }
  void TearDown() override { config::resetForTests(); }

  // Members are built in this order and destroyed in reverse: the repositories need the store, the
  // service refers to both repositories, and the router's guard refers to the service.
  testing::TestStore store_;
  std::unique_ptr<repository::StaffRepository> staffRepo_ = repository::NewStaffRepository(store_.db());
  std::unique_ptr<repository::PermissionRepository> repo_ = repository::NewPermissionRepository(store_.db());
  std::unique_ptr<service::PermissionService> permissions_ = service::NewPermissionService(*repo_, *staffRepo_);
  Router router_;
};

TEST_F(PermissionGuardTest, AnswersOfTheGuard) {
  struct Case {
    std::string license, query;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {"", "?staff=owner", 401, "License ID not found in context"},
      {"0", "?staff=owner", 401, "License ID not found in context"},
      {"1", "", 401, "Missing authenticated staff"},
      {"1", "?staff=", 403, "staff ID is required"},
      {"1", "?staff=ghost", 403, "record not found"},
      {"2", "?staff=owner", 403, "record not found"},  // the member of another account
      {"1", "?staff=away", 403, "staff is inactive"},
      {"1", "?staff=cashier", 403, "Forbidden"},
  };
  for (const auto& c : cases) {
    httplib::Headers h;
    if (!c.license.empty()) h.emplace("X-License", c.license);
    auto a = testing::call(router_, "GET", "/v1/refunds" + c.query, h);
    EXPECT_EQ(a.status, c.status) << c.license << c.query;
    EXPECT_EQ(a.message(), c.message) << c.license << c.query;
  }
  auto owner = testing::call(router_, "GET", "/v1/refunds?staff=owner", {{"X-License", "1"}});
  EXPECT_EQ(owner.status, 200);
  EXPECT_EQ(owner.body, R"({"success":true,"data":"refunded"})");

  // A stored override lets a cashier through although the role is denied the key.
  ASSERT_TRUE(permissions_->ReplaceStaffOverrides(1, "cashier", {{"orders.refund", "allow", ""}}));
  EXPECT_EQ(testing::call(router_, "GET", "/v1/refunds?staff=cashier", {{"X-License", "1"}}).status, 200);
  // Runs after the owner's 200 above, because the stored policy stays in force: even the owner
  // role loses a key that is denied to it.
  ASSERT_TRUE(permissions_->ReplaceRolePolicies(1, "owner", {{"orders.refund", "deny", ""}}));
  EXPECT_EQ(testing::call(router_, "GET", "/v1/refunds?staff=owner", {{"X-License", "1"}}).message(), "Forbidden");
}

// A change stamps its session on every request, in its own commit; a read stamps it once
// its stamp is a second old, since its stamp is a commit of its own.
TEST(SessionStamp, AReadStampsItsSessionAtMostOnceInAWhile) {
  testing::ScopedClock clock;
  testing::TestStore store;
  testing::seedStaff(store.db(), {.id = "s1"});
  auto staff = repository::NewStaffRepository(store.db());
  auto sessions = repository::NewAuthRepository(store.db());
  auto auth = service::NewAuthService(*sessions, *staff, std::make_shared<service::PinThrottle>(store.db()));
  const auto tokens = auth->Login(1, "s1", "1234");
  ASSERT_TRUE(tokens) << tokens.error().message();

  Router router;
  router.setRequestLog(false);
  auto v1 = router.root().group("/v1", {RequireAuth(*auth), MarkSessionSeen(*auth)});
  v1.get("/list", {[](Ctx& c) { response::JSON(c, 200, "list"); }});
  v1.post("/list", {[](Ctx& c) { response::JSON(c, 201, "added"); }});
  const httplib::Headers bearer{{"Authorization", "Bearer " + tokens->accessToken}};
  // Looks the session up afresh on each call, by the SHA-256 of the access token, so it sees what
  // the last request stored.
  auto seen = [&] { return sessions->GetSessionByAccessHash(security::sha256Hex(tokens->accessToken))->lastSeenAt; };

  const Time signedIn = clock.now();
  struct Step {
    int64_t after;  // seconds since the previous step
    const char* method;
    bool stamps;
  };
  // Sign-in itself counts as the first stamp, so the read in the same second must leave this time
  // in place.
  Time last = signedIn;
  // In seconds after sign-in the requests fall at 0, 1, 1, 1, 2 and 7. The read right after the
  // POST finds a stamp of age 0 and leaves it.
  for (const Step step : {Step{0, "GET", false}, Step{1, "GET", true}, Step{0, "POST", true}, Step{0, "GET", false},
                          Step{1, "GET", true}, Step{5, "GET", true}}) {
    clock.advanceSeconds(step.after);
    EXPECT_EQ(testing::call(router, step.method, "/v1/list", bearer).status, step.method[0] == 'G' ? 200 : 201);
    // A step that does not stamp keeps the earlier time, so the check below also catches a stamp
    // made too soon.
    if (step.stamps) last = clock.now();
    EXPECT_EQ(seen(), last) << step.method << " after " << step.after << " s";
  }
}

}  // namespace
}  // namespace norvale::api
