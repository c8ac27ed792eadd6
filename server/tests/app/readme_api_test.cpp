// The README's worked API examples, run as a reader runs them: every shell block of the
// README that calls the API, up to the backups (which depend on the time of the last one),
// in order, by bash and curl, against the built server beside the demo back office as
// ./run.sh starts them. Each request must succeed, and the sale must answer as the README
// says it does.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/store_upgrade.h"
#include "config/config_store.h"
#include "db/database.h"
#include "db/orm.h"
#include "support/server_process.h"
#include "support/temp_dir.h"

namespace norvale::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDemoKey = "readme-demo-key";

fs::path readmePath() { return fs::path(NORVALE_SOURCE_DIR) / "README.md"; }

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The ```sh blocks that call the server's API, in the order they stand, before the heading
// "### Backups".
std::vector<std::string> apiBlocks(const std::string& readme) {
  std::vector<std::string> blocks;
  const std::string backups = "\n### Backups";
  const size_t end = readme.find(backups);
  size_t at = 0;
  while (true) {
    const size_t open = readme.find("```sh\n", at);
    if (open == std::string::npos || open > end) break;
    const size_t body = open + 6;
    const size_t close = readme.find("```", body);
    if (close == std::string::npos) break;
    std::string block = readme.substr(body, close - body);
    if (block.find("localhost:3171/v1/") != std::string::npos) blocks.push_back(std::move(block));
    at = close + 3;
  }
  return blocks;
}

class DemoBackOffice {
 public:
  DemoBackOffice() : port_(freeLoopbackPort()) {
    const std::string portText = std::to_string(port_);
    const std::string backupDir = dir_.file("backups");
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
    for (int i = 0; i < 400; ++i) {
      if (probe.Get("/")) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }
  std::string baseURL() const { return "http://127.0.0.1:" + std::to_string(port_) + "/v1"; }

 private:
  TempDir dir_;
  int port_;
  pid_t pid_ = -1;
};

// A fresh store holding the demo's API key, as the first start of a run build leaves it.
void seedApiKey(const TempDir& dir) {
  ScopedEnv machineKey("POS_LOCAL_SECRET_KEY", "test-machine-key");  // the key ServerProcess gives the server
  fs::create_directories(dir.path() / "data");
  auto store = db::NewSQLite(dir.file("data/pos.db"));
  ASSERT_TRUE(store);
  (*store)->setSqlLog(db::SqlLog::Off);
  ASSERT_TRUE(app::CheckVersionAndMigrate((*store)->handle()));
  config::resetForTests();
  config::Init((*store)->handle());
  ASSERT_TRUE(config::UpdateConfig((*store)->handle(), config::kCloudAPIKey, kDemoKey));
  config::resetForTests();
}

struct Outcome {
  int exitCode = -1;
  std::string output;
};

Outcome runBash(const fs::path& script) {
  Outcome out;
  FILE* pipe = popen(("bash '" + script.string() + "' 2>&1").c_str(), "r");
  if (!pipe) return out;
  std::array<char, 4096> buffer{};
  while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) out.output.append(buffer.data(), n);
  const int status = pclose(pipe);
  out.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}

TEST(ReadmeApi, TheWorkedSaleRunsAsWritten) {
  const std::vector<std::string> blocks = apiBlocks(readFile(readmePath()));
  ASSERT_GE(blocks.size(), 2u) << "the README's API examples were not found in " << readmePath();

  TempDir dir;
  seedApiKey(dir);
  DemoBackOffice demo;
  ASSERT_TRUE(demo.waitListening());
  const int port = freeLoopbackPort();
  ServerProcess server(dir.path().string(), port, {{"CLOUD_API_URL", demo.baseURL()}, {"POS_LICENSE_ID", "1001"}});
  ASSERT_TRUE(server.waitHealthy(60000)) << server.errText();

  // The blocks as one script, against this server; curl notes each answer's status.
  const std::string statusLog = dir.file("statuses.txt");
  std::string script =
      "set -e\n"
      "curl() {\n"
      "  local head; head=$(mktemp)\n"
      "  command curl -D \"$head\" \"$@\"; local rc=$?\n"
      "  awk 'toupper($1) ~ /^HTTP/ {code=$2} END {print code}' \"$head\" >> '" +
      statusLog +
      "'\n"
      "  rm -f \"$head\"; return $rc\n"
      "}\n";
  for (const std::string& block : blocks) {
    script += std::regex_replace(block, std::regex("localhost:3171"), "127.0.0.1:" + std::to_string(port));
    script += "\necho\n";
  }
  const fs::path scriptFile = dir.path() / "readme.sh";
  std::ofstream(scriptFile) << script;

  const Outcome out = runBash(scriptFile);
  ASSERT_EQ(out.exitCode, 0) << out.output;

  std::vector<std::string> statuses;
  std::istringstream lines(readFile(statusLog));
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) statuses.push_back(line);
  // Refresh, staff list, sign-in, shift, product, sale.
  ASSERT_EQ(statuses.size(), 6u) << out.output;
  for (size_t i = 0; i + 1 < statuses.size(); ++i)
    EXPECT_EQ(statuses[i].front(), '2') << "request " << i + 1 << " answered " << statuses[i];
  // "The answer (201) is the stored order" with the figures the README names.
  EXPECT_EQ(statuses.back(), "201");
  std::string missing;
  for (const char* shown : {R"("paymentStatus":"paid")", R"("status":"completed")", R"("grandTotal":3780)",
                            R"("changeAmount":1220)"})
    if (out.output.find(shown) == std::string::npos) missing += std::string(" ") + shown;
  EXPECT_EQ(missing, "") << "the sale's answer lacks what the README shows";
  if (::testing::Test::HasFailure()) ADD_FAILURE() << "what the README's commands printed:\n" << out.output;
}

}  // namespace
}  // namespace norvale::testing
