// The page cache's drop of the pages past the end of the store, at the end of every write
// transaction: spared when nothing can be there, done when something can. And the interior
// pages of the b-trees, kept while leaves stream through the cache.

#include "db/page_cache.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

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
  // Pages the connection read from the file since the last call.
  int missesSinceLastCall() {
    int current = 0, highest = 0;
    sqlite3_db_status(db_->getHandle(), SQLITE_DBSTATUS_CACHE_MISS, &current, &highest, 1);
    return current;
  }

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

// A long read of leaves (a report's scan of a large table) passes through the cache: the
// interior pages of an index outlast it, so that a lookup by a random key afterwards reads
// only its leaf from the file, not the pages above it as well.
TEST_F(PageCacheTest, InteriorPagesOutlastAStreamOfLeaves) {
  {
    SQLite::Transaction tx(*db_);
    insert(0, 20000);  // an index of a few hundred leaves under interior pages
    db_->exec("CREATE TABLE filler (v TEXT)");
    for (int i = 0; i < 2000; ++i)
      db_->exec("INSERT INTO filler VALUES (printf('%01800d', " + std::to_string(i) + "))");
    tx.commit();
  }
  db_->exec("PRAGMA cache_size = 100");
  SQLite::Statement lookup(*db_, "SELECT 1 FROM keyed WHERE id = ?");
  auto find = [&](int i) {
    lookup.bind(1, key(i));
    const bool found = lookup.executeStep();
    lookup.reset();
    return found;
  };
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(find(i * 97 % 20000));  // the interior pages are read once
  int misses = 0;
  constexpr int kLookups = 20;
  for (int i = 0; i < kLookups; ++i) {
    // Ten times as many leaves as the cache holds stream through it.
    EXPECT_EQ(one("SELECT COUNT(*) FROM filler WHERE length(v) = 1800"), 2000);
    missesSinceLastCall();
    ASSERT_TRUE(find(i * 7919 % 20000));
    misses += missesSinceLastCall();
  }
  EXPECT_LE(misses, kLookups) << "a lookup read the interior pages above its leaf again";
}

// Kept pages go with the pages SQLite drops past the end of a shrinking store (a vacuum),
// and with a transaction undone; what is read afterwards is the store's content.
TEST_F(PageCacheTest, KeptPagesFollowTheStoreAsItShrinksAndGrowsBack) {
  db_->exec("PRAGMA cache_size = 40");
  insert(0, 6000);
  SQLite::Statement lookup(*db_, "SELECT n FROM keyed WHERE id = ?");
  auto n = [&](int i) {
    lookup.bind(1, key(i));
    const int64_t value = lookup.executeStep() ? lookup.getColumn(0).getInt64() : -1;
    lookup.reset();
    return value;
  };
  for (int i = 0; i < 6000; i += 13) ASSERT_EQ(n(i), i);
  db_->exec("DELETE FROM keyed WHERE n % 10 <> 0");
  const int64_t pagesBefore = one("PRAGMA page_count");
  db_->exec("VACUUM");
  ASSERT_LT(one("PRAGMA page_count"), pagesBefore);
  for (int i = 0; i < 6000; i += 7) ASSERT_EQ(n(i), i % 10 == 0 ? i : -1) << i;
  {
    SQLite::Transaction tx(*db_);
    insert(6000, 9000);
    for (int i = 6000; i < 9000; i += 11) ASSERT_EQ(n(i), i);
  }  // rolled back
  for (int i = 6000; i < 9000; i += 11) ASSERT_EQ(n(i), -1);
  // A transaction that changes far more pages than the cache holds.
  {
    SQLite::Transaction tx(*db_);
    insert(9000, 15000);
    db_->exec("UPDATE keyed SET n = n + 1000000 WHERE n % 3 = 0");
    tx.commit();
  }
  EXPECT_EQ(one("SELECT COUNT(*) FROM keyed"), 600 + 6000);
  EXPECT_EQ(one("SELECT COUNT(*) FROM keyed WHERE n >= 1000000"), 200 + 2000);
  EXPECT_EQ(db_->execAndGet("PRAGMA integrity_check").getString(), "ok");
}

}  // namespace page_cache_test
