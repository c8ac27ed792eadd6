// The demo set-up end to end: the built demo back office and the built server, each a
// process of its own on 127.0.0.1, as ./run.sh starts them. The server is told the
// account through POS_LICENSE_ID on its first start; the API key is in its store, as the
// run build's default key puts it there.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "app/store_upgrade.h"
#include "config/config_store.h"
#include "db/database.h"
#include "db/orm.h"
#include "support/eventually.h"
#include "support/server_process.h"
#include "support/temp_dir.h"

namespace norvale::testing {
namespace {

using db::Json;

constexpr const char* kDemoKey = "demo-flow-key";
constexpr const char* kSaraId = "5b1d7c2e-0a41-4f8e-9c3a-1e2f3a4b5c03";  // Sara Mendes, cashier, PIN 3333

class DemoBackOffice {
 public:
  explicit DemoBackOffice(int port) : port_(port) {
    const std::string portText = std::to_string(port);
    const std::string backupDir = backups_.file("backups");
    pid_ = ::fork();
    if (pid_ == 0) {
      int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execl(NORVALE_DEMO_BACKOFFICE_BINARY, NORVALE_DEMO_BACKOFFICE_BINARY, "--port", portText.c_str(), "--api-key",
              kDemoKey, "--backup-dir", backupDir.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~DemoBackOffice() {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  bool waitListening() {
    httplib::Client probe("127.0.0.1", port_);
    return eventually([&] { return bool(probe.Get("/")); });
  }
  std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_) + "/v1"; }

 private:
  TempDir backups_;  // where the demo keeps archives
  int port_;
  pid_t pid_ = -1;
};

// Puts the API key into a fresh store of `dir`, as the first start of a run build does.
void seedApiKey(const TempDir& dir) {
  ScopedEnv machineKey("POS_LOCAL_SECRET_KEY", "test-machine-key");  // the key ServerProcess gives the server
  std::filesystem::create_directories(dir.path() / "data");
  auto store = db::NewSQLite(dir.file("data/pos.db"));
  ASSERT_TRUE(store);
  (*store)->setSqlLog(db::SqlLog::Off);
  ASSERT_TRUE(app::CheckVersionAndMigrate((*store)->handle()));
  config::resetForTests();
  config::Init((*store)->handle());
  ASSERT_TRUE(config::UpdateConfig((*store)->handle(), config::kCloudAPIKey, kDemoKey));
  config::resetForTests();
}

TEST(DemoFlow, TheFirstStartBringsTheDemoStoreInAndADemoMemberSignsIn) {
  TempDir dir;
  seedApiKey(dir);
  DemoBackOffice demo(freeLoopbackPort());
  ASSERT_TRUE(demo.waitListening());

  const int port = freeLoopbackPort();
  ServerProcess server(dir.path().string(), port, {{"CLOUD_API_URL", demo.baseURL()}, {"POS_LICENSE_ID", "1001"}});
  ASSERT_TRUE(server.waitHealthy(60000)) << server.errText();
  const std::string log = server.errText();
  EXPECT_NE(log.find("License detected (ID: 1001). Syncing latest configurations from cloud..."), std::string::npos);
  EXPECT_NE(log.find("persisted cloud configs for license 1001"), std::string::npos);
  EXPECT_EQ(log.find("Startup config sync failed"), std::string::npos) << log;
  EXPECT_EQ(log.find(kDemoKey), std::string::npos) << "the API key never reaches the log";

  httplib::Client cli("127.0.0.1", port);
  cli.set_read_timeout(30, 0);
  auto refreshed = cli.Post("/v1/configs/refresh", "{}", "application/json");
  ASSERT_TRUE(refreshed);
  ASSERT_EQ(refreshed->status, 200) << refreshed->body;

  auto staff = cli.Get("/v1/staff");
  ASSERT_TRUE(staff);
  ASSERT_EQ(staff->status, 200);
  std::vector<std::string> names;
  const Json listed = Json::parse(staff->body)["data"]["staff"];
  for (const auto& m : listed) names.push_back(m["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"Layla Haddad", "Omar Farouk", "Sara Mendes", "Ravi Nair", "Karim Saeed"}));

  auto configs = cli.Get("/v1/configs");
  ASSERT_TRUE(configs);
  const Json cfg = Json::parse(configs->body)["data"]["configs"];
  EXPECT_EQ(cfg["license_id"], "1001");
  EXPECT_EQ(cfg["branch_name"], "Norvale Demo Café");
  EXPECT_FALSE(cfg.contains("cloud_api_key"));

  auto login = cli.Post("/v1/auth/login", Json{{"staffId", kSaraId}, {"pin", "3333"}}.dump(), "application/json");
  ASSERT_TRUE(login);
  ASSERT_EQ(login->status, 200) << login->body;
  const Json signedIn = Json::parse(login->body)["data"];
  EXPECT_EQ(signedIn["staff"]["name"], "Sara Mendes");
  EXPECT_EQ(signedIn["staff"]["role"], "cashier");
  // The demo's cashier policy reached the store.
  bool sawPolicy = false;
  for (const auto& p : signedIn["staff"]["permissions"]) {
    if (p["permissionKey"] != "reports.daily.read") continue;
    sawPolicy = true;
    EXPECT_EQ(p["effect"], "deny");
    EXPECT_EQ(p["source"], "role");
  }
  EXPECT_TRUE(sawPolicy);

  // A restart keeps the account and synchronises again at start-up.
  server.kill(SIGTERM);
  std::filesystem::remove(dir.path() / "stderr.txt");
  ServerProcess again(dir.path().string(), port, {{"CLOUD_API_URL", demo.baseURL()}});
  ASSERT_TRUE(again.waitHealthy(60000)) << again.errText();
  EXPECT_NE(again.errText().find("License detected (ID: 1001)"), std::string::npos);
  EXPECT_EQ(again.errText().find("Startup config sync failed"), std::string::npos) << again.errText();
}

}  // namespace
}  // namespace norvale::testing
