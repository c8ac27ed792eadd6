/*
 * Gives each test its own server, configured for license 1 and seeded with four members, and wraps
 * its HTTP calls so that they carry a member's token. Requests go out as the manager unless the
 * test names another member id.
 */
#pragma once
// The real application with staff of every role signed in on demand, for the
// catalogue route tests.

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

class CatalogueRoutesFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(config::UpdateConfig(server_.db(), config::kLicenseID, "1"));
    // Tests pass the id, not the role: the member with the inventory role is "stock".
    for (const auto& [id, role] : std::vector<std::pair<std::string, std::string>>{
             {"manager", "manager"}, {"cashier", "cashier"}, {"stock", "inventory"}, {"rider", "delivery_person"}}) {
      // The license is left at the seed's default of 1, which matches the id configured above.
      seedStaff(server_.db(), {.id = id, .role = role});
    }
  }

  const std::string& token(const std::string& staffId) { return server_.token(staffId); }
  HttpResult get(const std::string& path, const std::string& as = "manager") { return server_.get(path, token(as)); }
  HttpResult send(const std::string& method, const std::string& path, const db::Json& body,
                  const std::string& as = "manager") {
    return server_.request(method, path, body.dump(), token(as));
  }
  // Sends the text as it stands, so a test can post malformed JSON, which send() cannot produce.
  HttpResult sendRaw(const std::string& method, const std::string& path, const std::string& body,
                     const std::string& as = "manager") {
    return server_.request(method, path, body, token(as));
  }
  HttpResult del(const std::string& path, const std::string& as = "manager") {
    return server_.request("DELETE", path, {}, token(as));
  }

  // Creates through the API and gives the answer's data.
  db::Json create(const std::string& path, const db::Json& body) {
    auto r = send("POST", path, body);
    EXPECT_EQ(r.status, 201) << path << " " << r.body;
    return r.json()["data"];
  }

  // Declared before the server, so the clock is fixed before the server is built and released
  // after it is gone.
  ScopedClock clock_;
  TestServer server_;
};

}  // namespace norvale::testing
