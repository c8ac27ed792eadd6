// The one body reader over real HTTP: bodies it cannot read (a number no type holds, a
// number above the accepted ceiling, a body not declared as JSON) are refused with 400
// and the route's own form of "Invalid request body" on every route, never with 500.

#include <gtest/gtest.h>

#include "config/config_store.h"
#include "core/text.h"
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

// Routes that read a body, each with its refusal of an unreadable one ("" where that
// carries the reader's text after the route's prefix).
struct BodyRoute {
  std::string method, path;
  std::string message;
};

const std::vector<BodyRoute>& bodyRoutes() {
  static const std::string range = "number out of range: 1e999 (amounts and quantities are at most 10000000000000)";
  static const std::vector<BodyRoute> routes{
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
  };
  return routes;
}

TEST_F(RequestBodyTest, ANumberNoTypeHoldsIsAnUnreadableBodyOnEveryRoute) {
  for (const auto& c : bodyRoutes()) {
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
  auto deep = server_.request("POST", "/v1/orders", R"({"items":[{"addons":[{"quantity":10000000000001}]}]})", token_);
  EXPECT_EQ(deep.status, 400);
  EXPECT_EQ(message(deep),
            "Invalid request body: number out of range: items[0].addons[0].quantity (amounts and quantities are at "
            "most 10000000000000)");
  auto negative = server_.request("POST", "/v1/orders", R"({"items":[{"quantity":-100000000000000}]})", token_);
  EXPECT_EQ(negative.status, 400);
  EXPECT_NE(message(negative).find("number out of range: items[0].quantity"), std::string::npos);
}

TEST_F(RequestBodyTest, ABodyNestedBeyondAnyRecordIsRefusedAndTheServerStaysUp) {
  // Well-formed bodies 100,000 levels deep (arrays, objects, both mixed, and one beside a
  // string holding brackets that must not count), a truncated one, and one of brackets up
  // to the size limit.
  const size_t levels = 100000;
  const auto arrays = [](size_t n) { return std::string(n, '[') + std::string(n, ']'); };
  std::string objects;
  for (size_t i = 0; i < levels; ++i) objects += R"({"a":)";
  objects += "1" + std::string(levels, '}');
  std::string mixed;
  for (size_t i = 0; i < levels / 2; ++i) mixed += R"([{"a":)";
  mixed += "1";
  for (size_t i = 0; i < levels / 2; ++i) mixed += "}]";
  const std::vector<std::string> bodies{
      arrays(levels),
      objects,
      mixed,
      R"({"note":")" + std::string(levels, '[') + R"(", "items":)" + arrays(levels) + "}",
      std::string(levels, '['),
      arrays(2 * 1024 * 1024 - 1024),
  };
  for (const auto& body : bodies) {
    for (const auto& c : bodyRoutes()) {
      auto r = server_.request(c.method, c.path, body, token_);
      ASSERT_EQ(r.status, 400) << c.method << " " << c.path << " " << body.size();
      if (c.message.starts_with("Invalid request body: ")) {
        EXPECT_EQ(message(r), "Invalid request body: the body is nested more than 64 levels deep") << c.path;
      } else {
        EXPECT_NE(text::lower(message(r)).find("invalid request body"), std::string::npos) << c.path;
      }
    }
  }
  // Brackets inside strings are text, and nesting within the limit reaches the route's own
  // checks: the server still answers normally.
  auto inString = server_.request("POST", "/v1/categories", R"({"name":")" + std::string(levels, '{') + R"("})",
                                  token_);
  EXPECT_NE(inString.status, 500) << inString.body;
  EXPECT_EQ(message(inString).find("nested"), std::string::npos) << message(inString);
  auto within = server_.request("POST", "/v1/orders", std::string(64, '[') + std::string(64, ']'), token_);
  EXPECT_EQ(within.status, 400);
  EXPECT_EQ(message(within).find("nested"), std::string::npos) << message(within);
  EXPECT_EQ(server_.request("GET", "/health", "", "").status, 200);
}

// Bodies of many keys, which the parser would take the square of their number to read,
// are refused before it builds anything, with or without a sign-in: one object of 100,000
// or 200,000 distinct keys, one key repeated, an object of too many keys deep inside a
// record. At the limit, and with any number of objects each within it up to the size
// limit, a body reaches the route's own checks; colons inside strings are text.
TEST_F(RequestBodyTest, AnObjectOfTooManyKeysIsRefusedBeforeItIsParsed) {
  const auto keys = [](size_t n, const std::string& prefix = "k") {
    std::string body = "{";
    for (size_t i = 0; i < n; ++i) body += (i ? ",\"" : "\"") + prefix + std::to_string(i) + "\":0";
    return body + "}";
  };
  std::string repeated = "{";
  for (size_t i = 0; i < 100000; ++i) repeated += i ? ",\"pin\":0" : "\"pin\":0";
  repeated += "}";
  const std::string longKeys = keys(129, std::string(20000, 'x'));  // 2.5 MB of keys alike but for their end
  const std::vector<std::string> refused{
      keys(100000), keys(200000), repeated, longKeys, R"({"items":[{"addons":[)" + keys(129) + "]}]}",
  };
  for (const auto& body : refused) {
    for (const auto& c : bodyRoutes()) {
      auto r = server_.request(c.method, c.path, body, c.path.starts_with("/v1/auth") ? "" : token_);
      ASSERT_EQ(r.status, 400) << c.method << " " << c.path << " " << body.size();
      if (c.message.starts_with("Invalid request body: ")) {
        EXPECT_EQ(message(r), "Invalid request body: an object of the body holds more than 128 keys") << c.path;
      } else {
        EXPECT_NE(text::lower(message(r)).find("invalid request body"), std::string::npos) << c.path;
      }
    }
  }

  // Within the limit: the routes' own answers, not the body reader's.
  std::string many = "[";
  while (many.size() < 3 * 1024 * 1024) many += keys(128) + ",";
  many.back() = ']';
  std::string colons = R"({"note":")" + std::string(100000, ':') + R"("})";
  for (const auto& body : {keys(128), many, colons}) {
    auto r = server_.request("POST", "/v1/orders", body, token_);
    EXPECT_EQ(r.status, 400) << body.size();
    EXPECT_EQ(message(r).find("keys"), std::string::npos) << message(r);
    EXPECT_EQ(message(r).find("nested"), std::string::npos) << message(r);
  }
  EXPECT_EQ(server_.post("/v1/auth/login", db::Json::parse(keys(128))).status, 401);
  EXPECT_EQ(server_.request("GET", "/health", "", "").status, 200);
}

// What the connection refuses before any route, in plain text, through the test server's
// own requests, so that the check of the route tests' answers against the API document
// meets these answers too.
TEST_F(RequestBodyTest, TheConnectionRefusesARequestTooLargeInPlainText) {
  struct Case {
    std::string method, path, body, bearer;
    int status;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"POST", "/v1/orders", std::string(4 * 1024 * 1024 + 1, ' '), token_, 413, "Request Entity Too Large"},
      {"GET", "/v1/orders?status=" + std::string(9000, 'x'), "", token_, 414, "Request URI Too Long"},
      {"GET", "/v1/orders", "", std::string(70000, 'x'), 431, "Request Header Fields Too Large"},
  };
  for (const Case& c : cases) {
    auto r = server_.request(c.method, c.path, c.body, c.bearer);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path.size();
    EXPECT_EQ(r.body, c.text);
    EXPECT_TRUE(r.header("Content-Type").starts_with("text/plain")) << r.header("Content-Type");
  }
  EXPECT_EQ(server_.request("GET", "/health").status, 200);
}

TEST_F(RequestBodyTest, EveryDocumentedRouteSurvivesADeepBody) {
  // Every route of the document that takes a method with a body, signed in and not, with
  // path parameters filled: a refusal or the route's normal answer, never a crash.
  const db::Json doc = server_.get("/v1/swagger/doc.json").json();
  const std::string base = doc.value("basePath", "");  // none: each path is written whole
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  size_t routes = 0;
  for (const auto& [path, operations] : doc["paths"].items()) {
    std::string concrete;
    bool inParam = false;
    for (char ch : path) {
      if (ch == '{') {
        inParam = true;
        concrete += "x";
      } else if (ch == '}') {
        inParam = false;
      } else if (!inParam) {
        concrete += ch;
      }
    }
    for (const auto& method : {"post", "put", "patch"}) {
      if (!operations.contains(method)) continue;
      ++routes;
      std::string upper = method;
      for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      for (const std::string& bearer : {token_, std::string()}) {
        auto r = server_.request(upper, base + concrete, deep, bearer);
        // An answer in the envelope (a route's own failure, such as the cloud refresh without
        // a back office, may be a 500), and a server that still answers.
        ASSERT_NE(r.status, 0) << upper << " " << concrete << ": no answer";
        EXPECT_TRUE(db::Json::accept(r.body)) << upper << " " << concrete << ": " << r.body;
        EXPECT_NE(r.body.find("\"success\""), std::string::npos) << upper << " " << concrete << ": " << r.body;
      }
    }
  }
  EXPECT_GE(routes, bodyRoutes().size());
  EXPECT_EQ(server_.request("GET", "/health", "", "").status, 200);
}

}  // namespace
}  // namespace norvale::testing
