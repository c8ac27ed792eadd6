// The demo back office speaks what the server's cloud client and synchronisation read:
// the program is started on a free loopback port and called through cloud::Client.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cloud/cloud_client.h"
#include "config/config_store.h"
#include "demo_process.h"
#include "support/server_process.h"
#include "support/temp_dir.h"
#include "support/test_store.h"

namespace norvale {
namespace {

using cloud::Json;
using testing::DemoProcess;
using testing::ScopedEnv;

// Starts the demo program as a process of its own and calls it through cloud::Client, so requests
// and answers pass over real HTTP. The fixture picks a free port, starts the process and keeps a
// store whose configuration holds the API key and device token. A test writes those credentials
// first and then builds a new client for the call. One test follows the good path up to a restart,
// the other walks a table of refusals.
constexpr const char* kApiKey = "contract-key";
constexpr int64_t kAccount = 2002;

class DemoBackOfficeContractTest : public ::testing::Test {
 protected:
  // The initialisers run in the order the members are declared, and start() reads port_ and
  // backups_, so demo_ has to stay declared below both.
  DemoBackOfficeContractTest()
      : machineKey_("POS_LOCAL_SECRET_KEY", "demo-contract-key"),
        port_(testing::freeLoopbackPort()),
        base_("http://127.0.0.1:" + std::to_string(port_) + "/v1"),
        demo_(start()) {
    config::resetForTests();
  }
  ~DemoBackOfficeContractTest() override { config::resetForTests(); }

  std::unique_ptr<DemoProcess> start() {
    return std::make_unique<DemoProcess>(
        port_, std::vector<std::string>{"--account", std::to_string(kAccount), "--api-key", kApiKey, "--backup-dir",
                                        backups_.file("backups")});
  }

  // A failed ASSERT here leaves only this helper: the calling test is marked failed but runs on
  // with whatever was stored.
  void setCredentials(const std::string& apiKey, const std::string& token) {
    ASSERT_TRUE(config::UpdateConfig(store_.db(), config::kCloudAPIKey, apiKey));
    ASSERT_TRUE(config::UpdateConfig(store_.db(), config::kPOSDeviceToken, token));
  }
  // CLOUD_API_URL is set only while NewClient() runs and is restored on return, so the client has
  // to take its address at construction.
  cloud::Client client() {
    ScopedEnv url("CLOUD_API_URL", base_.c_str());
    return cloud::NewClient();
  }
  // Renews the device token as the synchronisation does and returns it.
  std::string renew() {
    const Json empty = Json::object();
    Json answer;
    auto got = client().request(ctx_, "POST", "/pos/auth/refresh", &empty, &answer);
    EXPECT_TRUE(got) << got.error().message();
    return answer["data"].value("deviceToken", "");
  }

  ScopedEnv machineKey_;
  testing::TempDir backups_;
  testing::TestStore store_;
  int port_;
  std::string base_;
  std::unique_ptr<DemoProcess> demo_;
  cloud::Context ctx_;
};

TEST_F(DemoBackOfficeContractTest, RenewsTheDeviceTokenAndServesTheDemoAccount) {
  // With no token stored this is a first contact, which the refresh route accepts on the API key
  // alone.
  setCredentials(kApiKey, "");
  const Json empty = Json::object();
  Json renewal;
  auto got = client().request(ctx_, "POST", "/pos/auth/refresh", &empty, &renewal);
  ASSERT_TRUE(got) << got.error().message();
  const std::string token = renewal["data"].value("deviceToken", "");
  ASSERT_FALSE(token.empty());
  EXPECT_TRUE(renewal["data"].value("deviceTokenExpiresAt", "").ends_with("Z"));
  // The account route refuses a request without a bearer, so the new token has to be stored before
  // the next client is built.
  setCredentials(kApiKey, token);

  Json account;
  got = client().request(ctx_, "GET", "/pos/" + std::to_string(kAccount), nullptr, &account);
  ASSERT_TRUE(got) << got.error().message();
  EXPECT_EQ(account["success"], true);
  const Json& data = account["data"];
  const Json& license = data["license"];
  // The program writes the --account value over the record's license id, so 2002 is expected
  // whatever id the record holds.
  EXPECT_EQ(license["id"], kAccount);
  EXPECT_FALSE(license.value("deviceId", "").empty());
  EXPECT_EQ(license["branch"]["name"], "Norvale Demo Café");
  EXPECT_EQ(license["branch"]["currency"], "AED");
  EXPECT_EQ(license["branch"]["enableTax"], true);
  EXPECT_EQ(license["branch"]["taxRate"], 5);
  EXPECT_EQ(license["branch"]["taxMethod"], "exclusive");
  EXPECT_EQ(license["licenseConfigs"]["currencyMultiplier"], 100);

  std::set<std::string> roles;
  for (const auto& s : data["staffs"]) {
    roles.insert(s.value("role", ""));
    const std::string pin = s.value("pin", "");
    EXPECT_EQ(pin.size(), 4u);
    EXPECT_EQ(pin.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_EQ(s.value("status", ""), "active");
  }
  // A set folds repeated roles: two waiters would still pass, while a missing or additional role
  // fails.
  EXPECT_EQ(roles, (std::set<std::string>{"owner", "manager", "cashier", "waiter", "delivery_person"}));
  // An empty list would let the loop below pass without checking anything.
  ASSERT_FALSE(data["permissionPolicies"].empty());
  for (const auto& p : data["permissionPolicies"]) {
    EXPECT_EQ(p.value("subjectType", ""), "role");
    EXPECT_TRUE(p["effect"] == "allow" || p["effect"] == "deny");
  }

  // A token handed out before a restart still opens the account afterwards.
  EXPECT_EQ(demo_->stop(), 0);
  // The old process must have stopped by now, since the new one binds the same port. The token
  // survives because its signing key is derived from the API key, which start() passes again.
  demo_ = start();
  got = client().request(ctx_, "GET", "/pos/" + std::to_string(kAccount));
  EXPECT_TRUE(got) << got.error().message();
}

TEST_F(DemoBackOfficeContractTest, RefusalsParseIntoACodeAndTheCloudsMessage) {
  setCredentials(kApiKey, "");
  const std::string valid = renew();
  // Shaped like an issued token, with a far-off expiry and a signature of 64 characters, the
  // length of a hex SHA-256. It therefore passes the length check and is refused by the signature
  // comparison.
  const std::string forged = std::to_string(kAccount) + ".9999999999.00." + std::string(64, 'a');
  struct Case {
    std::string apiKey, token, method, path;
    int status;
    std::string code;
  };
  // The first row pairs a wrong key with a valid token, so it shows the key being tested on its
  // own. "/nowhere" matches no route, and its code comes from the error handler, which fills in
  // empty bodies.
  for (const auto& c : std::vector<Case>{
           {"wrong-key", valid, "GET", "/pos/2002", 401, "INVALID_API_KEY"},
           {"", valid, "POST", "/pos/auth/refresh", 401, "INVALID_API_KEY"},
           {kApiKey, "", "GET", "/pos/2002", 401, "DEVICE_TOKEN_REQUIRED"},
           {kApiKey, forged, "GET", "/pos/2002", 401, "INVALID_DEVICE_TOKEN"},
           {kApiKey, forged, "POST", "/pos/auth/refresh", 401, "INVALID_DEVICE_TOKEN"},
           {kApiKey, valid, "GET", "/pos/9999", 404, "LICENSE_NOT_FOUND"},
           {kApiKey, valid, "GET", "/nowhere", 404, "NOT_FOUND"},
       }) {
    SCOPED_TRACE(c.method + " " + c.path + " " + c.code);
    setCredentials(c.apiKey, c.token);
    const Json empty = Json::object();
    auto got = client().request(ctx_, c.method, c.path, c.method == "POST" ? &empty : nullptr);
    ASSERT_FALSE(got);
    const cloud::ErrorResponse* er = got.error().errorResponse();
    ASSERT_NE(er, nullptr) << got.error().message();
    EXPECT_EQ(er->StatusCode, c.status);
    auto parsed = cloud::parseCloudAPIError(er->StatusCode, er->Body, er->Message);
    EXPECT_EQ(parsed.Code, c.code);
    EXPECT_FALSE(parsed.Message.empty());
    // Equality would mean the general text had replaced the message the demo sent.
    EXPECT_NE(parsed.Message, cloud::kRequestErrorMessage);
  }
}

}  // namespace
}  // namespace norvale
