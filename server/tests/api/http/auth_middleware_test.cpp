// The bearer-token reading and the permission guard's answers.

#include "api/http/auth_middleware.h"

#include <gtest/gtest.h>

#include "api/http/response.h"
#include "config/config_store.h"
#include "support/auth_fixtures.h"
#include "support/router_harness.h"
#include "support/test_store.h"

namespace norvale::api {
namespace {

TEST(BearerToken, OnlyTheBearerSchemeWithATokenCounts) {
  struct Case {
    std::string header, token;
  };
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
    testing::seedStaff(store_.db(), {.id = "away", .role = "owner", .pin = std::nullopt, .status = "inactive"});
    router_.setRequestLog(false);
    auto v1 = router_.root().group("/v1", {[](Ctx& c) {
                                     if (!c.header("X-License").empty())
                                       SetLicenseID(c, std::stoll(c.header("X-License")));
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
  ASSERT_TRUE(permissions_->ReplaceRolePolicies(1, "owner", {{"orders.refund", "deny", ""}}));
  EXPECT_EQ(testing::call(router_, "GET", "/v1/refunds?staff=owner", {{"X-License", "1"}}).message(), "Forbidden");
}

}  // namespace
}  // namespace norvale::api
