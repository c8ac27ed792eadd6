// Reads kept in memory: given back only while no change to their tables has been
// committed since they were read, whoever made the change and however it raced the read.

#include "db/kept.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "db/database.h"
#include "support/temp_dir.h"
#include "support/test_store.h"

namespace kept_test {

using namespace norvale;

class KeptReadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db().exec("CREATE TABLE members (id TEXT PRIMARY KEY, status TEXT)"));
    ASSERT_TRUE(db().exec("CREATE TABLE stamps (id TEXT PRIMARY KEY, seen TEXT)"));
    ASSERT_TRUE(db().exec("CREATE TABLE other (id INTEGER PRIMARY KEY)"));
    ASSERT_TRUE(db().exec("INSERT INTO members VALUES ('m1', 'active'), ('m2', 'active')"));
    ASSERT_TRUE(db().exec("INSERT INTO stamps VALUES ('m1', '')"));
  }
  db::Db db() { return store_.db(); }

  // The member's status as the store holds it; counts the reads that reached the store.
  Result<std::string> readStatus(const std::string& id) {
    ++reads_;
    std::string status;
    NV_TRY(db().query("SELECT status FROM members WHERE id = ?", db::params(id), [&](db::Row& r) -> Status {
      status = r.getText(0);
      return ok();
    }));
    if (status.empty()) return fail(Error::notFound());
    return status;
  }
  Result<std::string> kept(const std::string& id) {
    return kept_->get(db(), id, [&] { return readStatus(id); });
  }
  void setStatus(const std::string& id, const std::string& status) {
    ASSERT_TRUE(db().exec("UPDATE members SET status = ? WHERE id = ?", db::params(status, id)));
  }

  norvale::testing::TestStore store_{false};
  std::shared_ptr<db::KeptReads<std::string>> kept_ = db::keptReads<std::string>(db(), {"members"}, 16);
  int reads_ = 0;
};

TEST_F(KeptReadsTest, AKeptReadLastsUntilItsTableChanges) {
  EXPECT_EQ(*kept("m1"), "active");
  EXPECT_EQ(*kept("m1"), "active");
  EXPECT_EQ(*kept("m2"), "active");
  EXPECT_EQ(reads_, 2) << "the second read of m1 comes from memory";

  // Changes elsewhere, and stamps written as uncounted, leave them kept.
  ASSERT_TRUE(db().exec("INSERT INTO other VALUES (1)"));
  {
    db::UncountedChanges stampOnly;
    ASSERT_TRUE(db().exec("UPDATE members SET status = 'active' WHERE id = 'm1'"));
  }
  EXPECT_EQ(*kept("m1"), "active");
  EXPECT_EQ(reads_, 2);

  // Any committed change to the table, by a plain statement, a transaction or a delete
  // of every row, is seen at once.
  setStatus("m1", "inactive");
  EXPECT_EQ(*kept("m1"), "inactive");
  ASSERT_TRUE(db().Transaction([](db::Db tx) -> Status {
    NV_TRY(tx.exec("UPDATE members SET status = 'away' WHERE id = 'm2'"));
    return ok();
  }));
  EXPECT_EQ(*kept("m2"), "away");
  ASSERT_TRUE(db().exec("DELETE FROM members"));
  EXPECT_FALSE(kept("m1"));
  EXPECT_FALSE(kept("m2"));
  EXPECT_FALSE(kept("m1"));
  EXPECT_EQ(reads_, 7) << "a missing row is never kept";
}

// Another process's commit passes none of the writer's hooks: the next kept read sees it
// without waiting for a transaction of the server, however the commit fell among the
// server's own; the server's own commits keep the reads.
TEST_F(KeptReadsTest, AChangeByAnotherProcessIsSeenByTheNextRead) {
  auto ownCommit = [&] {
    ASSERT_TRUE(db().Transaction([](db::Db tx) -> Status {
      NV_TRY(tx.exec("INSERT INTO other DEFAULT VALUES"));
      return ok();
    }));
  };
  auto ownStatement = [&] { ASSERT_TRUE(db().exec("INSERT INTO other DEFAULT VALUES")); };
  EXPECT_EQ(*kept("m1"), "active");
  ownCommit();
  ownStatement();
  EXPECT_EQ(*kept("m1"), "active");
  EXPECT_EQ(reads_, 1) << "the server's own commits keep the read";

  SQLite::Database other(store_.store().path(), SQLite::OPEN_READWRITE);
  struct Case {
    const char* name;
    std::function<void()> before;  // the server's own work just before the other's commit
    std::function<void()> after;   // and just after it, before the read
  };
  const std::vector<Case> cases = {
      {"alone", [] {}, [] {}},
      {"after a commit of ours", ownCommit, [] {}},
      {"before a commit of ours", [] {}, ownCommit},
      {"before a statement of ours", [] {}, ownStatement},
      {"between two commits of ours", ownCommit, ownStatement},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(*kept("m1"), n % 2 ? "away" : "active");
    c.before();
    const char* next = n % 2 ? "active" : "away";
    other.exec(fmt::format("UPDATE members SET status = '{}' WHERE id = 'm1'", next));
    c.after();
    EXPECT_EQ(*kept("m1"), next);
    ++n;
  }
}

// The POSIX locks this process holds on `file` (by /proc/locks), as "start-end" texts.
std::vector<std::string> locksOfThisProcess(const std::string& file) {
  struct stat st {};
  EXPECT_EQ(::stat(file.c_str(), &st), 0) << file;
  std::vector<std::string> held;
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string id, kind, advisory, mode, pid, device, start, end;
    fields >> id >> kind;
    if (kind == "->") continue;  // a waiter, not a holder
    fields >> advisory >> mode >> pid >> device >> start >> end;
    if (kind != "POSIX" || pid != std::to_string(::getpid())) continue;
    const std::string inode = device.substr(device.rfind(':') + 1);
    if (inode == std::to_string(st.st_ino)) held.push_back(start + "-" + end);
  }
  return held;
}

// The store's files are opened by SQLite alone. Closing any descriptor of a file drops
// every POSIX lock the process holds on it: a descriptor of our own on the log's index,
// opened and closed, took SQLite's lock with it, and another process then took itself for
// the index's only user and rebuilt it under the server. The lock that tells other
// processes the index is in use stays held while the store is open, after kept reads and
// commits too.
TEST_F(KeptReadsTest, TheLogIndexStaysLockedWhileTheStoreIsOpen) {
  EXPECT_EQ(*kept("m1"), "active");
  setStatus("m2", "away");
  EXPECT_EQ(*kept("m2"), "away");
  SQLite::Database other(store_.store().path(), SQLite::OPEN_READWRITE);
  other.exec("UPDATE members SET status = 'active' WHERE id = 'm2'");
  EXPECT_EQ(*kept("m2"), "active");
  EXPECT_FALSE(locksOfThisProcess(store_.store().path() + "-shm").empty())
      << "no lock of this process on the log's index";
}

// A store opened through a link, with a stale log index left beside the link: SQLite names
// its files from the resolved name, and another process's change is still seen.
TEST(KeptReadsThroughALink, AChangeByAnotherProcessIsStillSeen) {
  norvale::testing::TempDir dir;
  std::filesystem::create_symlink(dir.path() / "real.db", dir.path() / "pos.db");
  std::ofstream(dir.file("pos.db-shm"), std::ios::binary) << std::string(32768, '\0');
  auto opened = db::NewSQLite(dir.file("pos.db"));
  ASSERT_TRUE(opened) << opened.error().message();
  std::unique_ptr<db::Store> store = std::move(*opened);
  store->setSqlLog(db::SqlLog::Off);
  db::Db db = store->handle();
  ASSERT_TRUE(db.exec("CREATE TABLE members (id TEXT PRIMARY KEY, status TEXT)"));
  ASSERT_TRUE(db.exec("INSERT INTO members VALUES ('m1', 'active')"));
  auto kept = db::keptReads<std::string>(db, {"members"}, 4);
  auto status = [&] {
    return kept->get(db, "m1", [&]() -> Result<std::string> {
      std::string s;
      NV_TRY(db.query("SELECT status FROM members WHERE id = 'm1'", {}, [&](db::Row& r) -> Status {
        s = r.getText(0);
        return ok();
      }));
      return s;
    });
  };
  EXPECT_EQ(*status(), "active");
  EXPECT_EQ(*status(), "active");

  SQLite::Database other(dir.file("real.db"), SQLite::OPEN_READWRITE);
  other.exec("UPDATE members SET status = 'away' WHERE id = 'm1'");
  EXPECT_EQ(*status(), "away");
}

// The read starts before a change is committed and ends after: it may have seen the old
// row, so it is given back once and never again.
TEST_F(KeptReadsTest, AReadThatRacedAChangeIsNotTrustedPastIt) {
  auto racing = kept_->get(db(), "m1", [&]() -> Result<std::string> {
    auto before = readStatus("m1");
    std::thread([&] { setStatus("m1", "inactive"); }).join();
    return before;
  });
  EXPECT_EQ(*racing, "active");
  EXPECT_EQ(*kept("m1"), "inactive");
}

// Inside a transaction that changed the table, reads see its own work and keep nothing;
// once it is rolled back, the reads are as before it.
TEST_F(KeptReadsTest, ATransactionSeesItsOwnChangesAndARollbackLeavesNoTrace) {
  EXPECT_EQ(*kept("m1"), "active");
  auto st = db().Transaction([&](db::Db) -> Status {
    EXPECT_EQ(*kept("m1"), "active") << "nothing changed yet: the kept read holds";
    setStatus("m1", "inactive");
    const int before = reads_;
    EXPECT_EQ(*kept("m1"), "inactive");
    EXPECT_EQ(*kept("m1"), "inactive");
    EXPECT_EQ(reads_, before + 2) << "what is not committed is never kept";
    return fail(Error::internal("roll back"));
  });
  EXPECT_FALSE(st);
  EXPECT_EQ(*kept("m1"), "active");
}

}  // namespace kept_test
