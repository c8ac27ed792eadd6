// The store beside another program: the sqlite3 tool opening, reading and writing the
// server's store while the server runs, as a support person or a restore script might.
// The server is the built program, a process of its own; the other program is the
// sqlite3 command-line tool, a second process with its own locks on the store's files.

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/store_upgrade.h"
#include "config/config_store.h"
#include "core/time.h"
#include "db/database.h"
#include "db/orm.h"
#include "model/product.h"
#include "support/auth_fixtures.h"
#include "support/server_process.h"
#include "support/temp_dir.h"

namespace norvale::testing {
namespace {

using db::Json;

// Runs `sql` through the sqlite3 tool on the store; gives what it printed, or nullopt when
// it failed. A write that finds the store locked all through the tool's wait (the server's
// writer begins its next group of sales within microseconds of the last, and the tool's
// polls rarely fall in between) is tried again, as a person would.
std::optional<std::string> sqliteTool(const TempDir& dir, const std::string& sql) {
  static std::atomic<int> serial{0};
  const std::string n = std::to_string(serial++);
  const std::string script = dir.file("tool-" + n + ".sql"), out = dir.file("tool-" + n + ".out");
  std::ofstream(script) << ".timeout 5000\n" << sql << "\n";
  const std::string command =
      "sqlite3 -bail '" + dir.file("data/pos.db") + "' < '" + script + "' > '" + out + "' 2>&1";
  std::string printed;
  for (int attempt = 0; attempt < 10; ++attempt) {
    const int status = std::system(command.c_str());
    std::stringstream text;
    text << std::ifstream(out).rdbuf();
    printed = text.str();
    if (status == 0) {
      while (!printed.empty() && (printed.back() == '\n' || printed.back() == '\r')) printed.pop_back();
      return printed;
    }
    if (printed.find("database is locked") == std::string::npos) break;
  }
  ADD_FAILURE() << "sqlite3 failed on: " << sql << "\n" << printed;
  return std::nullopt;
}

// A store as the server makes it, with account 1, an owner ("owner", PIN 1111), a cashier
// ("cashier", PIN 2222) and tea at 10.00, written by a connection of this program while
// no server runs.
void seedStore(const TempDir& dir) {
  ScopedEnv machineKey("POS_LOCAL_SECRET_KEY", "test-machine-key");  // the key ServerProcess gives the server
  std::filesystem::create_directories(dir.path() / "data");
  auto store = db::NewSQLite(dir.file("data/pos.db"));
  ASSERT_TRUE(store);
  (*store)->setSqlLog(db::SqlLog::Off);
  db::Db db = (*store)->handle();
  ASSERT_TRUE(app::CheckVersionAndMigrate(db));
  config::resetForTests();
  config::Init(db);
  ASSERT_TRUE(config::UpdateConfig(db, config::kLicenseID, "1"));
  config::resetForTests();
  seedStaff(db, {.id = "owner", .role = "owner", .pin = "1111"});
  seedStaff(db, {.id = "cashier", .role = "cashier", .pin = "2222"});
  model::Product tea{.id = "p-tea", .licenseId = 1, .name = "Tea", .basePrice = 1000};
  ASSERT_TRUE(db::insert(db, tea));
}

class Till {
 public:
  explicit Till(int port) : cli_("127.0.0.1", port) {
    cli_.set_read_timeout(30, 0);
    cli_.set_write_timeout(30, 0);
  }
  httplib::Result send(const std::string& method, const std::string& path, const Json& body = nullptr) {
    httplib::Headers headers;
    if (!token_.empty()) headers.emplace("Authorization", "Bearer " + token_);
    if (method == "GET") return cli_.Get(path, headers);
    return cli_.Post(path, headers, body.dump(), "application/json");
  }
  int signIn(const std::string& staffId, const std::string& pin) {
    auto r = send("POST", "/v1/auth/login", Json{{"staffId", staffId}, {"pin", pin}});
    if (!r) return 0;
    if (r->status == 200) token_ = Json::parse(r->body)["data"]["accessToken"];
    return r->status;
  }
  int status(const std::string& path) {
    auto r = send("GET", path);
    return r ? r->status : 0;
  }

 private:
  httplib::Client cli_;
  std::string token_;
};

// Sales on several tills while the sqlite3 tool opens the store again and again, reading
// and writing: the server stays up, every sale it acknowledged is in the store, and the
// store is whole. (A descriptor of the server's own on the log's index, once closed, drops
// SQLite's locks on it; the tool then rebuilt the index under the server, which died of
// SIGBUS within a few of the tool's calls.)
class SecondProcessOnLayers : public ::testing::TestWithParam<const char*> {};

TEST_P(SecondProcessOnLayers, TheSqliteToolBesideSellingTillsLosesNothing) {
  TempDir dir;
  seedStore(dir);
  const int port = freeLoopbackPort();
  ServerProcess server(dir.path().string(), port, {{"NORVALE_STORE_LAYERS", GetParam()}});
  ASSERT_TRUE(server.waitHealthy()) << server.errText();

  Till opener(port);
  ASSERT_EQ(opener.signIn("cashier", "2222"), 200);
  auto opened = opener.send("POST", "/v1/shifts/open", Json{{"openingCash", 10000}});
  ASSERT_TRUE(opened);
  ASSERT_EQ(opened->status, 201) << opened->body;
  const std::string shiftId = Json::parse(opened->body)["data"]["id"];

  constexpr int kTills = 4;
  std::atomic<bool> stop{false};
  std::atomic<int> acknowledged{0}, refused{0};
  std::mutex refusalMutex;
  std::string refusal;  // the first refusal's answer
  std::vector<std::thread> tills;
  for (int t = 0; t < kTills; ++t) {
    tills.emplace_back([&, t] {
      Till till(port);
      if (till.signIn("cashier", "2222") != 200) {
        ++refused;
        return;
      }
      for (int i = 0; !stop.load(); ++i) {
        const Json sale{{"orderType", "pickup"},
                        {"orderChannel", "pos"},
                        {"orderContext", "counter"},
                        {"shiftId", shiftId},
                        {"items", Json::array({Json{{"productId", "p-tea"}, {"quantity", 1 + (t + i) % 3}}})},
                        {"payments", Json::array({Json{{"amount", 1000 * (1 + (t + i) % 3)},
                                                       {"paymentMethod", "cash"}}})}};
        // A till rings a sale every few milliseconds at its busiest; tills that never
        // pause would leave the writer no gap for another program's write at all.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        auto r = till.send("POST", "/v1/orders", sale);
        if (!r) break;  // the server went away: counted by the checks below
        if (r->status == 201)
          ++acknowledged;
        else if (++refused == 1) {
          std::lock_guard lock(refusalMutex);
          refusal = std::to_string(r->status) + " " + r->body;
        }
      }
    });
  }

  // The tool's calls, each a process of its own: reads, and writes of its own table and of
  // the server's.
  const std::vector<std::string> calls = {
      "SELECT count(*) FROM orders;",
      "CREATE TABLE IF NOT EXISTS support_notes (note TEXT); INSERT INTO support_notes VALUES ('checked');",
      "BEGIN; SELECT count(*) FROM payments; COMMIT;",
      "UPDATE products SET description = 'hot' WHERE id = 'p-tea';",
      "PRAGMA wal_checkpoint(PASSIVE);",
  };
  int made = 0;
  for (int i = 0; i < 60; ++i) {
    if (sqliteTool(dir, calls[i % calls.size()])) ++made;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  stop = true;
  for (auto& t : tills) t.join();

  EXPECT_EQ(made, 60);
  EXPECT_EQ(refused.load(), 0) << refusal;
  EXPECT_GT(acknowledged.load(), 0);
  ASSERT_EQ(opener.status("/health"), 200) << "the server died beside the tool:\n" << server.errText();
  EXPECT_EQ(server.kill(SIGTERM), 0) << server.errText();

  // Every acknowledged sale is in the store, and the store is whole.
  EXPECT_EQ(sqliteTool(dir, "SELECT count(*) FROM orders;"), std::to_string(acknowledged.load()));
  EXPECT_EQ(sqliteTool(dir, "PRAGMA integrity_check;"), "ok");
  EXPECT_EQ(sqliteTool(dir, "SELECT count(*) FROM support_notes;"), "12");
}

// The store's own layers under SQLite, and SQLite's own alone.
INSTANTIATE_TEST_SUITE_P(Layers, SecondProcessOnLayers, ::testing::Values("log", "sqlite"),
                         [](const auto& info) { return std::string(info.param[0] == 's' ? "Sqlite" : "Own"); });

// The tool changes what a signed-in member may do: the very next request of the member sees
// it. The store was made by the server and its staff written by another connection before
// the server started, as a shop's support would set one up.
TEST(SecondProcess, AChangeByTheSqliteToolIsSeenByTheNextRequest) {
  TempDir dir;
  {
    // The server makes the store and stops; the staff come in by another connection.
    ServerProcess first(dir.path().string(), freeLoopbackPort());
    ASSERT_TRUE(first.waitHealthy()) << first.errText();
    ASSERT_EQ(first.kill(SIGTERM), 0);
  }
  seedStore(dir);
  const int port = freeLoopbackPort();
  ServerProcess server(dir.path().string(), port);
  ASSERT_TRUE(server.waitHealthy()) << server.errText();

  struct Case {
    const char* name;
    const char* path;  // a request the member may make before the change
    std::string change;
    int after;  // what the same request answers right after it
  };
  const std::string past = Time::fromUnix(1'000'000'000, 0, 0).storeText();
  const std::vector<Case> cases = {
      {"suspended", "/v1/auth/me", "UPDATE staffs SET status = 'suspended' WHERE id = 'cashier';", 401},
      {"deleted", "/v1/auth/me", "UPDATE staffs SET deleted_at = '" + past + "' WHERE id = 'cashier';", 401},
      {"session expired", "/v1/auth/me",
       "UPDATE sessions SET access_expires_at = '" + past + "' WHERE staff_id = 'cashier';", 401},
      {"permission denied", "/v1/orders?limit=1",
       "INSERT INTO permission_policies (id, license_id, subject_type, subject_id, permission_key, effect, "
       "created_at, updated_at) VALUES ('deny-orders', 1, 'staff', 'cashier', 'orders.read', 'deny', '" +
           past + "', '" + past + "');",
       403},
  };
  const std::string restore =
      "UPDATE staffs SET status = 'active', deleted_at = NULL WHERE id = 'cashier'; "
      "DELETE FROM permission_policies WHERE id = 'deny-orders';";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(sqliteTool(dir, restore));
    Till till(port);
    ASSERT_EQ(till.signIn("cashier", "2222"), 200);
    // Asked several times, so that whatever the server keeps of the member is kept.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(till.status(c.path), 200);
    ASSERT_TRUE(sqliteTool(dir, c.change));
    EXPECT_EQ(till.status(c.path), c.after);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(till.status(c.path), c.after) << "asked again, " << i + 1;
  }
  ASSERT_EQ(server.kill(SIGTERM), 0) << server.errText();
}

}  // namespace
}  // namespace norvale::testing
