/*
 * Builds a fresh server for each test, seeds its members and offers request helpers that act as
 * the owner by default, with checks for error answers and for row counts. A test sends a request
 * under some member's id, then looks at the HTTP result or queries the server's database directly.
 */
#pragma once
// The real application with the account id 1 and one signed-in member per role, for
// the customer and vendor routes.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "config/config_store.h"
#include "db/orm.h"
#include "support/auth_fixtures.h"
#include "support/test_server.h"

namespace norvale::testing {

class CustVendRoutesTest : public ::testing::Test {
 protected:
  using Json = db::Json;

  void SetUp() override {
    ASSERT_TRUE(config::UpdateConfig(server_.db(), config::kLicenseID, "1"));
    // The ids equal the roles except for "stock", whose role is inventory; helpers take the id.
    for (const auto& [id, role] : std::vector<std::pair<std::string, std::string>>{{"owner", "owner"},
                                                                                   {"manager", "manager"},
                                                                                   {"cashier", "cashier"},
                                                                                   {"waiter", "waiter"},
                                                                                   {"cook", "cook"},
                                                                                   {"stock", "inventory"}}) {
      seedStaff(server_.db(), {.id = id, .role = role});
    }
  }

  const std::string& token(const std::string& staffId) { return server_.token(staffId); }
  HttpResult get(const std::string& path, const std::string& as = "owner") { return server_.get(path, token(as)); }
  HttpResult send(const std::string& method, const std::string& path, const Json& body,
                  const std::string& as = "owner") {
    return server_.request(method, path, body.dump(), token(as));
  }
  // Skips the JSON serialising of send(), so invalid or oddly formed bodies reach the route
  // unchanged.
  HttpResult sendRaw(const std::string& method, const std::string& path, const std::string& body,
                     const std::string& as = "owner") {
    return server_.request(method, path, body, token(as));
  }

  static std::string message(const HttpResult& r) { return r.errorMessage(); }
  // Asserts a failure envelope with this status and message.
  static void expectError(const HttpResult& r, int status, const std::string& text, const std::string& what) {
    // These checks are non-fatal, so one wrong answer shows its status and message mismatches
    // together, each labelled with `what`.
    EXPECT_EQ(r.status, status) << what << " " << r.body;
    EXPECT_EQ(message(r), text) << what;
    // The envelope is opened only for an error status; if a route wrongly answers 200, the status
    // check has already reported it.
    if (r.status >= 400) {
      EXPECT_FALSE(r.json()["success"].get<bool>()) << what;
    }
  }

  int64_t countOf(const std::string& sql) {
    // Starts at -1 so that a query giving no row is not mistaken for a count of 0.
    int64_t n = -1;
    EXPECT_TRUE(server_.db().query(sql, {}, [&](db::Row& row) -> Status {
      n = row.getInt(0);
      return ok();
    }));
    return n;
  }

  // Must stay above the server: members are destroyed in reverse, so the server goes while the
  // clock is still fixed.
  ScopedClock clock_;
  TestServer server_;
};

}  // namespace norvale::testing
