// The public configuration and staff routes over real HTTP, and the start-up
// synchronisation of the application, against the fake cloud on 127.0.0.1.

#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "config/config_store.h"
#include "db/orm.h"
#include "model/staff.h"
#include "security/password.h"
#include "support/eventually.h"
#include "support/log_capture.h"
#include "support/sync_fixture.h"
#include "support/test_server.h"

namespace norvale::testing {
namespace {

using db::Json;
using Route = FakeCloud::Route;

// The tests run a real server whose cloud client talks to a fake cloud, and they look at the
// outcome through the public routes. The usual path is to configure an account, give the fake its
// account data, request a refresh and then read the configuration, the staff or a PIN check.
// Failures and delays are queued on the fake for one of its routes before the request that should
// meet them. The start-up tests build their own servers, because there the synchronisation runs
// during construction. The function below accepts times such as 2030-01-31T08:05:00Z and gives
// false for a value that is not text.
bool isUtcSeconds(const Json& v) {
  // The match must cover the whole text, so fractions of a second and offsets fail. Digits are
  // checked by position and not by range: a month of 99 would pass.
  static const std::regex form(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)");
  return v.is_string() && std::regex_match(v.get<std::string>(), form);
}

// The application with its cloud client pointed at the fake cloud. The fake accepts a
// missing API key here: test builds carry no default key.
class ConfigRoutesTest : public ::testing::Test {
 protected:
  ConfigRoutesTest()
      : cloud_(std::make_unique<FakeCloud>("", kAccount)),
        url_("CLOUD_API_URL", cloud_->baseURL().c_str()),
        server_(std::make_unique<TestServer>()) {}

  db::Db db() { return server_->db(); }
  // The assertion sits in a void helper, so a failure ends the helper but not the test that called
  // it.
  void configureAccount() { ASSERT_TRUE(config::UpdateConfig(db(), config::kLicenseID, std::to_string(kAccount))); }
  HttpResult refresh() { return server_->post("/v1/configs/refresh", Json::object()); }
  Json configs() {
    auto r = server_->get("/v1/configs");
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json()["data"];
  }
  // The bearer is empty by default because the route is public.
  HttpResult checkPin(const std::string& staffId, const std::string& pin, const std::string& bearer = {}) {
    return server_->post("/v1/staff/validate-pin", Json{{"staffId", staffId}, {"pin", pin}}, bearer);
  }
  HttpResult signIn(const std::string& staffId, const std::string& pin) {
    return server_->post("/v1/auth/login", Json{{"staffId", staffId}, {"pin", pin}});
  }

  // Members are built in this order and destroyed in reverse. The fake must exist before its
  // address can go into the variable, and the variable must be set before the server starts. On
  // the way out the server goes first, while the fake is still there.
  std::unique_ptr<FakeCloud> cloud_;
  ScopedEnv url_;
  std::unique_ptr<TestServer> server_;
};

TEST_F(ConfigRoutesTest, AFreshServerShowsItsDefaultsAndNoSync) {
  Json data = configs();
  // The whole object is compared, so before a first run there may be no attempt time, success time
  // or error.
  EXPECT_EQ(data["sync"], (Json{{"active", false}, {"refreshInFlight", false}}));
  EXPECT_EQ(data["configs"]["license_id"], "0");
  // Configuration values are text, numbers included.
  EXPECT_EQ(data["configs"]["currency_multiplier"], "100");
  EXPECT_EQ(data["configs"]["db_version"], "16");
  EXPECT_FALSE(data["configs"].contains("cloud_api_key"));
}

TEST_F(ConfigRoutesTest, ARefreshFillsTheSnapshotWithoutSecrets) {
  // The account id and the account data must both be in place before the refresh that uses them.
  configureAccount();
  cloud_->setAccountData(fullAccountData());
  auto r = refresh();
  ASSERT_EQ(r.status, 200) << r.body;
  // The outer success belongs to the common answer envelope, the inner one to the refresh result.
  EXPECT_EQ(r.json(), (Json{{"success", true},
                            {"data", {{"success", true}, {"message", "Configurations refreshed successfully"}}}}));

  Json data = configs();
  const Json& sync = data["sync"];
  EXPECT_EQ(sync["active"], true);
  EXPECT_EQ(sync["refreshInFlight"], false);
  EXPECT_TRUE(isUtcSeconds(sync["lastAttemptAt"])) << sync;
  EXPECT_TRUE(isUtcSeconds(sync["lastSuccessAt"])) << sync;
  EXPECT_FALSE(sync.contains("lastError"));

  const Json& cfg = data["configs"];
  // The blanks around the name survive the trip from the cloud to the answer.
  EXPECT_EQ(cfg["branch_name"], " Marina Café ");
  // The rate stays the text "7.50"; passing through a number would lose the last zero.
  EXPECT_EQ(cfg["tax_rate"], "7.50");
  EXPECT_EQ(cfg["enable_tax"], "true");
  EXPECT_EQ(cfg["backup_server_url"], "https://backup.example.test");
  // These keys must be absent altogether, not just empty.
  for (const char* hidden :
       {"cloud_api_key", "pos_device_token", "pos_device_token_expires_at", "backup_device_secret"}) {
    EXPECT_FALSE(cfg.contains(hidden)) << hidden;
  }
  for (auto it = cfg.begin(); it != cfg.end(); ++it) EXPECT_TRUE(it.value().is_string()) << it.key();
  // The device token that the fake handed out must not appear anywhere in the raw refresh answer.
  EXPECT_EQ(r.body.find(cloud_->lastIssuedToken()), std::string::npos);
}

TEST_F(ConfigRoutesTest, AFailedRefreshAnswers500AndShowsTheError) {
  configureAccount();
  // One successful run comes first, so that there is a success time and a stored configuration for
  // the failure to leave alone.
  ASSERT_EQ(refresh().status, 200);
  const Json before = configs();

  // The answer below carries the text of the nested error object, not the code beside it.
  cloud_->failNext(401, R"({"success":false,"error":{"message":"API key revoked"},"code":"REVOKED"})", Route::Refresh);
  auto r = refresh();
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(message(r), "API key revoked");

  Json after = configs();
  EXPECT_EQ(after["sync"]["lastError"], "API key revoked");
  EXPECT_EQ(after["sync"]["lastSuccessAt"], before["sync"]["lastSuccessAt"]);
  // Times of this fixed form sort as text in time order. Equality is allowed because both runs can
  // fall within the same second.
  EXPECT_GE(after["sync"]["lastAttemptAt"].get<std::string>(), before["sync"]["lastSuccessAt"].get<std::string>());
  // A failed run leaves the stored configuration as it was.
  EXPECT_EQ(after["configs"], before["configs"]);

  // This time the first cloud call succeeds and the account call fails. With an empty body there
  // is no message to pass on, so a general text with the status stands in. The route puts a prefix
  // before it that lastError does not have.
  cloud_->failNext(502, "", Route::Account);
  r = refresh();
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(message(r), "failed to fetch cloud configs: API error (status 502): Request returned an error");
  EXPECT_EQ(configs()["sync"]["lastError"], "API error (status 502): Request returned an error");
}

TEST_F(ConfigRoutesTest, ConcurrentRefreshRequestsShareOneRun) {
  configureAccount();
  // The delay holds the first run open long enough for the later requests to arrive during it.
  cloud_->stallNext(std::chrono::milliseconds(1500), Route::Refresh);
  // The vector has its full size before the threads start, and each thread writes its own element,
  // so no lock is needed.
  std::vector<int> statuses(4);
  std::vector<std::thread> clients;
  auto call = [&](size_t i) { statuses[i] = refresh().status; };
  clients.emplace_back(call, 0);
  // This must not be a fatal assertion: returning here would destroy a thread that is not joined,
  // which ends the whole process.
  EXPECT_TRUE(eventually([&] { return cloud_->count(Route::Refresh) > 0; })) << "the refresh never reached the cloud";
  // While the run waits on the cloud, the snapshot answers and shows it in flight.
  EXPECT_EQ(configs()["sync"]["refreshInFlight"], true);
  // The first client is already waiting, so these three should join its run instead of starting
  // their own.
  for (size_t i = 1; i < statuses.size(); ++i) clients.emplace_back(call, i);
  for (auto& t : clients) t.join();
  for (int s : statuses) EXPECT_EQ(s, 200);
  // One run makes one refresh call and one account call, and all four clients got their 200 from
  // it.
  EXPECT_EQ(cloud_->count(Route::Refresh), 1u);
  EXPECT_EQ(cloud_->count(Route::Account), 1u);
  EXPECT_EQ(configs()["sync"]["refreshInFlight"], false);
}

TEST_F(ConfigRoutesTest, TheStaffListShowsEveryMemberWithoutSecrets) {
  configureAccount();
  auto r = server_->get("/v1/staff");
  ASSERT_EQ(r.status, 200) << r.body;
  // Before a first synchronisation the list is null, not an empty array.
  EXPECT_EQ(r.json()["data"], (Json{{"staff", nullptr}}));

  Json data = fullAccountData();
  // The status "Suspended" is sent with a capital and expected in lower case below, and username
  // comes back as name.
  data["staffs"] = Json::array({
      {{"id", "m-1"}, {"username", "Amal"}, {"pin", "1234"}, {"role", "owner"}, {"status", "active"}},
      {{"id", "m-2"}, {"username", "Badr"}, {"pin", "5678"}, {"role", "cashier"}, {"status", "Suspended"}},
  });
  cloud_->setAccountData(data);
  ASSERT_EQ(refresh().status, 200);

  r = server_->get("/v1/staff");
  ASSERT_EQ(r.status, 200) << r.body;
  // The arrays are compared whole, so an added field such as a PIN would fail here.
  EXPECT_EQ(r.json()["data"]["staff"],
            Json::array({{{"id", "m-1"}, {"name", "Amal"}, {"role", "owner"}, {"status", "active"}},
                         {{"id", "m-2"}, {"name", "Badr"}, {"role", "cashier"}, {"status", "suspended"}}}));
  // Bcrypt hashes begin with this text, so it may not occur anywhere in the raw body.
  EXPECT_EQ(r.body.find("$2"), std::string::npos);
}

TEST_F(ConfigRoutesTest, ThePinCheck) {
  configureAccount();
  Json data = fullAccountData();
  // One member can pass, one is inactive although the PIN is right, and one is active without a
  // PIN.
  data["staffs"] = Json::array({
      {{"id", "m-1"}, {"username", "Amal"}, {"pin", "1234"}, {"role", "owner"}, {"status", "active"}},
      {{"id", "m-2"}, {"username", "Badr"}, {"pin", "5678"}, {"role", "cashier"}, {"status", "inactive"}},
      {{"id", "m-3"}, {"username", "Chen"}, {"pin", ""}, {"role", "waiter"}, {"status", "active"}},
  });
  cloud_->setAccountData(data);
  ASSERT_EQ(refresh().status, 200);

  struct Case {
    std::string name;
    std::string body;
    int status;
    Json data;            // for 200
    std::string message;  // otherwise
  };
  // A wrong PIN is a normal answer with valid false and no staff object, while an unknown,
  // inactive or PIN-less member gives an error. Wrong types fail while the body is read, before
  // the check for required values.
  const std::vector<Case> cases = {
      {"right PIN", R"({"staffId":"m-1","pin":"1234"})", 200,
       Json{{"valid", true}, {"staff", {{"id", "m-1"}, {"name", "Amal"}, {"role", "owner"}, {"status", "active"}}}}},
      {"wrong PIN", R"({"staffId":"m-1","pin":"9999"})", 200, Json{{"valid", false}}},
      {"not JSON", "staffId=m-1", 400, {}, "Invalid request body"},
      {"wrong types", R"({"staffId":1,"pin":1234})", 400, {}, "Invalid request body"},
      {"empty staff id", R"({"staffId":"","pin":"1234"})", 400, {}, "staffId and pin are required"},
      {"no PIN", R"({"staffId":"m-1"})", 400, {}, "staffId and pin are required"},
      {"unknown member", R"({"staffId":"m-9","pin":"1234"})", 500, {}, "staff member not found"},
      {"inactive member", R"({"staffId":"m-2","pin":"5678"})", 500, {}, "staff member is inactive"},
      {"member without PIN", R"({"staffId":"m-3","pin":"1234"})", 500, {}, "staff member has no PIN set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case runs without a token and with one that was not issued, and must answer the same.
    // The wrong PIN is therefore guessed twice, after the right one was accepted.
    for (const std::string bearer : {"", "at_not-a-real-token"}) {
      auto r = server_->request("POST", "/v1/staff/validate-pin", c.body, bearer);
      ASSERT_EQ(r.status, c.status) << r.body;
      if (c.status == 200) {
        EXPECT_EQ(r.json()["data"], c.data);
      } else {
        EXPECT_EQ(message(r), c.message);
      }
    }
  }
}

// Wrong guesses through the PIN check and through sign-in count against one lockout.
TEST_F(ConfigRoutesTest, ThePinCheckSharesTheLockoutWithSignIn) {
  configureAccount();
  Json data = fullAccountData();
  data["staffs"] = Json::array({
      {{"id", "m-1"}, {"username", "Amal"}, {"pin", "1234"}, {"role", "owner"}, {"status", "active"}},
      {{"id", "m-2"}, {"username", "Badr"}, {"pin", "5678"}, {"role", "cashier"}, {"status", "active"}},
  });
  cloud_->setAccountData(data);
  ASSERT_EQ(refresh().status, 200);
  // The limit comes from the running server, so the test follows its setting.
  const int limit = server_->app().pinThrottle()->options().maxFailures;

  // Guesses spread over both routes.
  for (int i = 0; i < limit; ++i) {
    // Even turns use the PIN check and odd turns use sign-in. With a limit of 5 that makes three
    // and two, so the lockout is reached by the sum.
    auto r = i % 2 ? signIn("m-1", "0000") : checkPin("m-1", "0000");
    // A wrong guess is 200 with valid false on the PIN check and 401 on sign-in.
    ASSERT_TRUE(r.status == 200 || r.status == 401) << r.body;
  }
  // The right PIN is refused too, so the lockout is not lifted by knowing it.
  for (auto r : {checkPin("m-1", "1234"), signIn("m-1", "1234")}) {
    EXPECT_EQ(r.status, 429) << r.body;
    EXPECT_TRUE(message(r).starts_with(service::kPinThrottlePrefix)) << r.body;
    EXPECT_FALSE(r.header("Retry-After").empty());
  }

  // Locked out through sign-in alone: the PIN check refuses as well.
  for (int i = 0; i < limit; ++i) ASSERT_EQ(signIn("m-2", "0000").status, 401);
  // The m-2 sign-ins gave 401 while m-1 was locked, so failures are counted by member.
  EXPECT_EQ(checkPin("m-2", "5678").status, 429);
}

TEST_F(ConfigRoutesTest, RoutesAreDocumented) {
  auto r = server_->get("/v1/swagger/doc.json");
  ASSERT_EQ(r.status, 200);
  const Json doc = r.json();
  for (const auto& [path, method] :
       std::vector<std::pair<std::string, std::string>>{{"/v1/configs", "get"},
                                                        {"/v1/configs/refresh", "post"},
                                                        {"/v1/staff", "get"},
                                                        {"/v1/staff/validate-pin", "post"}}) {
    ASSERT_TRUE(doc["paths"].contains(path)) << path;
    const Json& op = doc["paths"][path][method];
    // An operation without a security entry is shown in the document as needing no sign-in.
    EXPECT_FALSE(op.contains("security")) << path << " is public";
    EXPECT_FALSE(op.value("summary", "").empty()) << path;
  }
  for (const char* def : {"dto.GlobalConfigResponse", "dto.StaffResponse", "dto.StaffPinRequest",
                          "dto.StaffPinResponse", "dto.RefreshConfigsResponse"}) {
    EXPECT_TRUE(doc["definitions"].contains(def)) << def;
  }
}

// Start-up runs one synchronisation when an account id is configured (here named by
// POS_LICENSE_ID on a fresh store) and only logs its failure.
TEST(StartupSync, RunsWhenAnAccountIsConfiguredAndOnlyLogsAFailure) {
  FakeCloud cloud("", kAccount);
  ScopedEnv url("CLOUD_API_URL", cloud.baseURL().c_str());
  ScopedEnv account("POS_LICENSE_ID", "1001");
  {
    // The capture must start before the server, since the lines are written while the server is
    // built.
    LogCapture log;
    TestServer server;
    EXPECT_TRUE(log.contains("Account id 1001 taken from POS_LICENSE_ID."));
    EXPECT_TRUE(log.contains("License detected (ID: 1001). Syncing latest configurations from cloud..."));
    EXPECT_TRUE(log.contains("persisted cloud configs for license 1001"));
    EXPECT_FALSE(log.contains("Startup config sync failed"));
    auto staff = server.get("/v1/staff");
    ASSERT_EQ(staff.status, 200);
    EXPECT_EQ(staff.json()["data"]["staff"].size(), 2u);
    // Start-up alone made this call; the test requested no refresh.
    EXPECT_EQ(cloud.count(Route::Account), 1u);
  }
  {
    // The failure is queued before the second server exists, because its constructor runs the
    // synchronisation.
    cloud.failNext(503, R"({"success":false,"message":"down for maintenance"})", Route::Refresh);
    LogCapture log;
    TestServer server;
    EXPECT_TRUE(log.contains("Warning: Startup config sync failed: down for maintenance"));
    // The server still starts and answers after the failed run.
    EXPECT_EQ(server.get("/health").status, 200);
    auto sync = server.get("/v1/configs").json()["data"]["sync"];
    EXPECT_EQ(sync["lastError"], "down for maintenance");
    // No run of this server has succeeded, so there is no success time to show.
    EXPECT_FALSE(sync.contains("lastSuccessAt"));
  }
}

TEST(StartupSync, NoAccountMeansNoSyncAndABadAccountVariableIsIgnored) {
  FakeCloud cloud("", kAccount);
  ScopedEnv url("CLOUD_API_URL", cloud.baseURL().c_str());
  // The empty value counts as not set. The others are refused: no number, a negative one, zero,
  // and digits followed by a letter, which must not be read as 12.
  for (const char* value : {"", "abc", "-5", "0", "12x"}) {
    SCOPED_TRACE(value);
    ScopedEnv account("POS_LICENSE_ID", value);
    LogCapture log;
    TestServer server;
    EXPECT_FALSE(log.contains("License detected"));
    // The empty value is left out here, as it need not cause a warning.
    if (*value) {
      EXPECT_TRUE(log.contains("Warning: Ignoring POS_LICENSE_ID"));
    }
    EXPECT_EQ(server.get("/v1/configs").json()["data"]["configs"]["license_id"], "0");
  }
  // One fake serves all five servers, so this covers every start in the loop.
  EXPECT_EQ(cloud.count(Route::Any), 0u);
}

}  // namespace
}  // namespace norvale::testing
