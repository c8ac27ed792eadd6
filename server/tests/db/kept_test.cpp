// Reads kept in memory: given back only while no change to their tables has been
// committed since they were read, whoever made the change and however it raced the read.

#include "db/kept.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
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

// Before a kept read the store looks for other processes' commits only when another
// process committed since the last look: the writer looks after each commit of its own, so
// the reads of a store that only the server writes cost no statement, and another's commit
// is looked for once.
TEST_F(KeptReadsTest, TheWatchLooksOnlyAfterAnotherProcessCommitted) {
  EXPECT_EQ(*kept("m1"), "active");
  const uint64_t looks = store_.store().changeWatchLooksForTests();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(*kept(i % 2 ? "m1" : "m2"), "active");
  EXPECT_EQ(store_.store().changeWatchLooksForTests(), looks) << "no commit came: no look";

  ASSERT_TRUE(db().exec("INSERT INTO other DEFAULT VALUES"));
  ASSERT_TRUE(db().Transaction([](db::Db tx) -> Status {
    NV_TRY(tx.exec("INSERT INTO other DEFAULT VALUES"));
    return ok();
  }));
  EXPECT_EQ(*kept("m1"), "active");
  EXPECT_EQ(*kept("m1"), "active");
  EXPECT_EQ(store_.store().changeWatchLooksForTests(), looks) << "commits of ours: the writer has looked";

  SQLite::Database other(store_.store().path(), SQLite::OPEN_READWRITE);
  other.exec("UPDATE members SET status = 'away' WHERE id = 'm1'");
  EXPECT_EQ(*kept("m1"), "away");
  EXPECT_EQ(*kept("m1"), "away");
  EXPECT_EQ(store_.store().changeWatchLooksForTests(), looks + 1) << "another's commit: one look";
  EXPECT_EQ(reads_, 3) << "m1 and m2 once, m1 again after another's change";
}

// A store opened through a link: SQLite names its files from the resolved name, and the
// watch follows the same files. (A counter read from a file named after the link would be
// one SQLite never writes, here a stale one left beside it: it would never move, and another
// process's change would stay unseen.)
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
  const uint64_t looks = store->changeWatchLooksForTests();
  EXPECT_EQ(*status(), "active");
  EXPECT_EQ(store->changeWatchLooksForTests(), looks) << "the watch reads the live counter";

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
