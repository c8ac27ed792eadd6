// The one body reader over real HTTP: bodies it cannot read (a number no type holds, a
// number above the accepted ceiling, a body not declared as JSON) are refused with 400
// and the route's own form of "Invalid request body" on every route, never with 500.

#include <gtest/gtest.h>

#include "config/config_store.h"
#include "support/auth_fixtures.h"
#include "support/test_server.h"

namespace norvale::testing {
namespace {

class RequestBodyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(config::UpdateConfig(server_.db(), config::kLicenseID, "1"));
    seedStaff(server_.db(), {.id = "owner", .role = "owner"});
    token_ = server_.token("owner");
  }

  TestServer server_;
  std::string token_;
};

TEST_F(RequestBodyTest, ANumberNoTypeHoldsIsAnUnreadableBodyOnEveryRoute) {
  struct Case {
    std::string method, path;
    std::string message;  // the route's refusal; "" where it carries the reader's text
  };
  const std::string range = "number out of range: 1e999 (amounts and quantities are at most 10000000000000)";
  for (const auto& c : std::vector<Case>{
           {"POST", "/v1/auth/login", "Invalid request body"},
           {"POST", "/v1/auth/refresh", "Invalid request body"},
           {"POST", "/v1/staff/validate-pin", ""},
           {"POST", "/v1/orders", "Invalid request body: " + range},
           {"PUT", "/v1/orders/o-1", "Invalid request body: " + range},
           {"POST", "/v1/orders/o-1/items", "Invalid request body: " + range},
           {"POST", "/v1/orders/o-1/payments", range},
           {"POST", "/v1/orders/o-1/refunds", range},
           {"POST", "/v1/orders/o-1/void", range},
           {"POST", "/v1/orders/o-1/payments/p-1/void", range},
           {"POST", "/v1/shifts/open", "invalid request body"},
           {"POST", "/v1/shifts/s-1/close", "invalid request body"},
           {"POST", "/v1/shifts/s-1/cash-movements", ""},
           {"POST", "/v1/products", ""},
           {"POST", "/v1/categories", ""},
           {"POST", "/v1/customers", ""},
           {"POST", "/v1/vendors", ""},
           {"POST", "/v1/expenses", ""},
           {"POST", "/v1/purchases", ""},
           {"POST", "/v1/tables", ""},
           {"POST", "/v1/kds/stations", ""},
           {"PUT", "/v1/permissions/roles/cashier", ""},
       }) {
    const std::string body = c.path == "/v1/orders/o-1/items" ? R"([{"quantity": 1e999}])" : R"({"amount": 1e999})";
    auto r = server_.request(c.method, c.path, body, token_);
    EXPECT_EQ(r.status, 400) << c.method << " " << c.path << " " << r.body;
    if (!c.message.empty()) {
      EXPECT_EQ(message(r), c.message) << c.path;
    }
  }
}

TEST_F(RequestBodyTest, TheRefusalNamesWhatTheReaderExpects) {
  // A form body (curl -d without a header) on a route whose refusal carries the reason.
  auto form = server_.request("POST", "/v1/orders", "orderType=pickup", token_,
                              {{"Content-Type", "application/x-www-form-urlencoded"}});
  EXPECT_EQ(form.status, 400);
  EXPECT_EQ(message(form),
            "Invalid request body: the body must be JSON sent with the header Content-Type: application/json");
  // Sign-in keeps its fixed text.
  auto plain = server_.request("POST", "/v1/auth/login", "staffId=owner&pin=1234", "",
                               {{"Content-Type", "application/x-www-form-urlencoded"}});
  EXPECT_EQ(plain.status, 400);
  EXPECT_EQ(message(plain), "Invalid request body");

  // Numbers at the ceiling pass the reader; one above it is refused and named, at any depth.
  auto deep = server_.request("POST", "/v1/orders", R"({"items":[{"addons":[{"quantity":10000000000001}]}]})",
                              token_);
  EXPECT_EQ(deep.status, 400);
  EXPECT_EQ(message(deep),
            "Invalid request body: number out of range: items[0].addons[0].quantity (amounts and quantities are at "
            "most 10000000000000)");
  auto negative = server_.request("POST", "/v1/orders", R"({"items":[{"quantity":-100000000000000}]})", token_);
  EXPECT_EQ(negative.status, 400);
  EXPECT_NE(message(negative).find("number out of range: items[0].quantity"), std::string::npos);
}

}  // namespace
}  // namespace norvale::testing
