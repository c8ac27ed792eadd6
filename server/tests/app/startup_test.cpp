// The server program from start to listening, as the desktop client runs it.

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <random>

#include "db/database.h"
#include "db/orm.h"
#include "model/config.h"
#include "support/server_process.h"
#include "support/temp_dir.h"

namespace norvale::testing {
namespace {

// Each test runs the built server as a separate process on a temporary folder and judges it from
// outside, by its health answer, its stderr text, its exit code and the files it leaves. The
// folder is the state that successive starts share, so a test prepares a case by stopping one
// server, changing the folder and starting another there. Where a test opens the store itself, it
// first stops the server that used it.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Call it after a first start has made the store and that server has stopped; the next start then
// reads this value.
void setStoredVersion(const TempDir& dir, const std::string& version) {
  auto store = db::NewSQLite(dir.file("data/pos.db"));
  ASSERT_TRUE(store);
  (*store)->setSqlLog(db::SqlLog::Off);
  model::Config row{.key = "db_version", .value = version};
  ASSERT_TRUE(db::save((*store)->handle(), row));
}

TEST(Startup, AFreshFolderIsCreatedMigratedAndServed) {
  TempDir dir;
  const int port = freeLoopbackPort();
  ServerProcess server(dir.path().string(), port);
  ASSERT_TRUE(server.waitHealthy()) << server.errText();
  httplib::Client cli("127.0.0.1", port);
  auto health = cli.Get("/health");
  // The whole body is compared as text, so key order counts, and a new schema version changes this
  // 16 as well as those in the log lines and cases below.
  EXPECT_EQ(
      health->body,
      R"({"success":true,"data":{"database":"connected","schemaVersion":16,"serverVersion":"dev","status":"ok"}})");
  const std::string log = server.errText();
  for (const auto* line :
       {"Starting database auto-migration...", "Database migrated successfully to version 16",
        "Database migrated successfully.", "Config Store Initialized. LicenseID: 0, CurrencyMultiplier: 100"}) {
    EXPECT_TRUE(has(log, line)) << line;
  }
  EXPECT_TRUE(has(log, "Starting server on port " + std::to_string(port) + "..."));
  EXPECT_TRUE(has(log, "Swagger UI: http://localhost:" + std::to_string(port) + "/v1/swagger/index.html"));
  EXPECT_FALSE(has(log, "DB version match failed"));
  EXPECT_FALSE(has(log, "License detected"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "data" / "pos.db"));
  namespace fs = std::filesystem;
  EXPECT_EQ(fs::status(dir.path() / "data").permissions() & fs::perms::all, fs::perms(0755));

  // A data folder that exists is used as it is.
  server.kill(SIGTERM);
  // 0700 differs from the 0755 of a folder the server creates, so a start that reset the mode
  // would show.
  fs::permissions(dir.path() / "data", fs::perms(0700));
  ServerProcess again(dir.path().string(), freeLoopbackPort());
  ASSERT_TRUE(again.waitHealthy()) << again.errText();
  EXPECT_EQ(fs::status(dir.path() / "data").permissions() & fs::perms::all, fs::perms(0700));
}

TEST(Startup, StoredVersionDecidesTheMigration) {
  struct Case {
    std::string stored;
    std::string expected;
  };
  // An empty value leaves the version the first start stored. A stored 17 is above 16 and still
  // counts as up to date, while 10 is below it and migrates.
  for (const auto& c : std::vector<Case>{
           {"", "Database is up to date (version 16)"},
           {"abc", "Invalid db_version value 'abc', forcing migration"},
           {"10", "DB version match failed (current: 10, expected: 16). Migrating..."},
           {"17", "Database is up to date (version 16)"},
       }) {
    TempDir dir;
    {
      ServerProcess first(dir.path().string(), freeLoopbackPort());
      ASSERT_TRUE(first.waitHealthy()) << first.errText();
      first.kill(SIGTERM);
    }
    if (!c.stored.empty()) setStoredVersion(dir, c.stored);
    // The first start logs a migration too; its text must not satisfy the checks on the second.
    std::filesystem::remove(dir.path() / "stderr.txt");
    ServerProcess second(dir.path().string(), freeLoopbackPort());
    ASSERT_TRUE(second.waitHealthy()) << second.errText();
    EXPECT_TRUE(has(second.errText(), c.expected)) << c.stored << "\n" << second.errText();
    // Expected even when the version is up to date, so only the line checked above tells the cases
    // apart.
    EXPECT_TRUE(has(second.errText(), "Database migrated successfully.")) << c.stored;
  }
}

TEST(Startup, APortThatCannotBeUsedEndsTheProcess) {
  TempDir dir;
  ServerProcess bad(dir.path().string(), 0, {{"PORT", "not-a-port"}});
  EXPECT_EQ(bad.waitExit(), 1);
  EXPECT_TRUE(has(bad.errText(), "Server failed: ")) << bad.errText();

  const int port = freeLoopbackPort();
  ServerProcess first(dir.path().string(), port);
  // The first server must hold the port before the second starts, or either could be the one to
  // fail.
  ASSERT_TRUE(first.waitHealthy());
  ServerProcess second(dir.path().string(), port);
  EXPECT_EQ(second.waitExit(), 1);
  EXPECT_TRUE(has(second.errText(), "Server failed: "));
}

TEST(Startup, AKilledServerRestartsOnAnIntactStore) {
  TempDir dir;
  // A fixed seed repeats the same delays, 0 to 39 ms, on each run.
  std::mt19937 rng(42);
  for (int i = 0; i < 6; ++i) {
    ServerProcess victim(dir.path().string(), freeLoopbackPort());
    std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 40));
    // SIGKILL allows no clean-up, and the next start inherits whatever this one left half done.
    victim.kill(SIGKILL);
  }
  ServerProcess survivor(dir.path().string(), freeLoopbackPort());
  ASSERT_TRUE(survivor.waitHealthy()) << survivor.errText();
  survivor.kill(SIGKILL);
  auto store = db::NewSQLite(dir.file("data/pos.db"));
  ASSERT_TRUE(store);
  std::string integrity;
  ASSERT_TRUE((*store)->handle().query("PRAGMA integrity_check", {}, [&](db::Row& r) -> Status {
    integrity = r.getText(0);
    return ok();
  }));
  EXPECT_EQ(integrity, "ok");
  EXPECT_EQ(db::first<model::Config>((*store)->handle(), db::where("`key` = ?", "db_version"))->value, "16");
}

}  // namespace
}  // namespace norvale::testing
