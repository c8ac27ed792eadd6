// The page cache's drop of the pages past the end of the store, at the end of every write
// transaction: spared when nothing can be there, done when something can.

#include "db/page_cache.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/temp_dir.h"

namespace page_cache_test {

using namespace norvale;

class PageCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.path() / "cache.db";
    db_ = std::make_unique<SQLite::Database>(path_.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db_->exec("PRAGMA journal_mode = WAL");
    db_->exec("CREATE TABLE keyed (id TEXT PRIMARY KEY, n INTEGER)");
  }
  // Scattered text keys, as the records' random ids: their index splits all over.
  static std::string key(int i) {
    unsigned x = static_cast<unsigned>(i) * 2654435761u;
    x ^= x >> 15;
    return std::to_string(x) + "-" + std::to_string(i) + std::string(24, 'k');
  }
  void insert(int from, int to) {
    SQLite::Statement q(*db_, "INSERT INTO keyed (id, n) VALUES (?, ?)");
    for (int i = from; i < to; ++i) {
      q.bind(1, key(i));
      q.bind(2, i);
      q.exec();
      q.reset();
    }
  }
  int64_t one(const std::string& sql) { return db_->execAndGet(sql).getInt64(); }

  norvale::testing::TempDir dir_;
  std::filesystem::path path_;
  std::unique_ptr<SQLite::Database> db_;
};

// Splits of a scattered index swap pages' numbers through the parking place; the commits
// that follow find nothing past the end and are spared the walk through the cache.
TEST_F(PageCacheTest, CommitsAfterPageSwapsAreSparedTheDrop) {
  insert(0, 2000);  // a few hundred pages, so that splits have neighbours to reorder
  const db::PageCacheDrops before = db::pageCacheDrops();
  constexpr int kCommits = 600;
  for (int c = 0; c < kCommits; ++c) {
    SQLite::Transaction tx(*db_);
    insert(2000 + c * 8, 2000 + (c + 1) * 8);
    tx.commit();
  }
  const db::PageCacheDrops after = db::pageCacheDrops();
  EXPECT_GT(after.parkings, before.parkings) << "no page swap: the layer is not in place";
  EXPECT_EQ(after.passedOn, before.passedOn);
  EXPECT_GE(after.spared - before.spared, static_cast<unsigned long long>(kCommits));
  EXPECT_EQ(one("SELECT COUNT(*) FROM keyed"), 2000 + kCommits * 8);
}

// A transaction that grew the store and is undone leaves pages past the restored end in
// the cache: they are dropped, and what is written next is read back, not the undone rows.
TEST_F(PageCacheTest, PagesOfAnUndoneGrowthAreDropped) {
  insert(0, 500);
  const int64_t pagesBefore = one("PRAGMA page_count");
  const db::PageCacheDrops before = db::pageCacheDrops();
  {
    SQLite::Transaction tx(*db_);
    insert(500, 5000);
    ASSERT_GT(one("PRAGMA page_count"), pagesBefore);
  }  // rolled back
  EXPECT_GT(db::pageCacheDrops().passedOn, before.passedOn);
  EXPECT_EQ(one("PRAGMA page_count"), pagesBefore);

  SQLite::Transaction tx(*db_);
  db_->exec("CREATE TABLE later (v TEXT)");
  for (int i = 0; i < 300; ++i) db_->exec("INSERT INTO later VALUES (printf('%0400d', " + std::to_string(i) + "))");
  insert(500, 700);
  tx.commit();
  EXPECT_EQ(one("SELECT COUNT(*) FROM keyed"), 700);
  EXPECT_EQ(one("SELECT COUNT(*) FROM keyed WHERE n >= 700"), 0);
  EXPECT_EQ(one("SELECT COUNT(*) FROM later"), 300);
  EXPECT_EQ(db_->execAndGet("PRAGMA integrity_check").getString(), "ok");
  SQLite::Database other(path_.string(), SQLite::OPEN_READONLY);
  EXPECT_EQ(other.execAndGet("SELECT COUNT(*) FROM keyed").getInt64(), 700);
  EXPECT_EQ(other.execAndGet("PRAGMA integrity_check").getString(), "ok");
}

}  // namespace page_cache_test
