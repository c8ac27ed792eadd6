// The store under concurrent transactions: transactions of different threads share
// commits, yet each one succeeds or fails on its own, and nothing is seen before it is
// on disk.

#include "db/store.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "db/connection.h"
#include "db/layers.h"
#include "db/log_file.h"
#include "support/eventually.h"
#include "support/test_store.h"

namespace store_test {

using namespace norvale;

class StoreConcurrencyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(
        store_.db().exec("CREATE TABLE pairs (id INTEGER PRIMARY KEY, worker INTEGER, step INTEGER, half INTEGER)"));
  }
  int64_t count(const std::string& where = "1") {
    int64_t n = -1;
    EXPECT_TRUE(store_.db().query("SELECT COUNT(*) FROM pairs WHERE " + where, {}, [&](db::Row& r) -> Status {
      n = r.getInt(0);
      return ok();
    }));
    return n;
  }
  // Counts the rows as another connection sees them: only committed work.
  int64_t committedCount() {
    SQLite::Database other(store_.store().path(), SQLite::OPEN_READONLY);
    SQLite::Statement q(other, "SELECT COUNT(*) FROM pairs");
    q.executeStep();
    return q.getColumn(0).getInt64();
  }

  // The largest the log's file grew to while `round` ran `rounds` times.
  uintmax_t largestLogWhile(int rounds, const std::function<void(int)>& round) {
    const std::string wal = store_.store().path() + "-wal";
    uintmax_t largest = 0;
    for (int i = 0; i < rounds && !::testing::Test::HasFatalFailure(); ++i) {
      round(i);
      largest = std::max<uintmax_t>(largest, std::filesystem::file_size(wal));
    }
    return largest;
  }

  // From its making on, the store's first flush of the log waits, once begun, until
  // `release()`; later ones pass at once.
  class HeldFlush {
   public:
    explicit HeldFlush(db::Store& store) : store_(store) {
      store_.replaceLogFlushForTests([this] {
        if (flushes_.fetch_add(1) == 0) {
          began_.set_value();
          released_.wait();
        }
        return 0;
      });
    }
    ~HeldFlush() { store_.replaceLogFlushForTests(nullptr); }
    bool began() { return beganSeen_.wait_for(std::chrono::seconds(5)) == std::future_status::ready; }
    void release() { release_.set_value(); }
    int flushes() const { return flushes_.load(); }

   private:
    db::Store& store_;
    std::promise<void> began_, release_;
    std::future<void> beganSeen_ = began_.get_future();
    std::shared_future<void> released_ = release_.get_future().share();
    std::atomic<int> flushes_{0};
  };

  norvale::testing::TestStore store_{false};
};

// Every third transaction of every worker fails (every seventh by throwing): exactly the
// others' rows remain, each transaction whole.
TEST_F(StoreConcurrencyTest, EachTransactionSucceedsOrFailsAloneWhileCommitsAreShared) {
  constexpr int kWorkers = 8, kSteps = 60;
  std::atomic<int> reportedOk{0}, reportedFailed{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      for (int s = 0; s < kSteps; ++s) {
        auto insertPair = [&](db::Db tx) -> Status {
          for (int half = 0; half < 2; ++half)
            NV_TRY(tx.exec("INSERT INTO pairs (worker, step, half) VALUES (?, ?, ?)", db::params(w, s, half)));
          if (s % 7 == 6) throw std::runtime_error("fault");
          if (s % 3 == 2) return fail("refused");
          return ok();
        };
        try {
          auto st = store_.db().Transaction(insertPair);
          (st ? reportedOk : reportedFailed)++;
        } catch (const std::runtime_error&) {
          reportedFailed++;
        }
      }
    });
  }
  for (auto& t : workers) t.join();

  int expectedOk = 0;
  for (int s = 0; s < kSteps; ++s) expectedOk += (s % 7 != 6 && s % 3 != 2) ? 1 : 0;
  EXPECT_EQ(reportedOk.load(), expectedOk * kWorkers);
  EXPECT_EQ(reportedFailed.load(), (kSteps - expectedOk) * kWorkers);
  EXPECT_EQ(count(), 2 * expectedOk * kWorkers);
  EXPECT_EQ(count("step % 7 = 6 OR step % 3 = 2"), 0);
  // Everything reported as done is on disk for any other reader.
  EXPECT_EQ(committedCount(), 2 * expectedOk * kWorkers);
}

// Transactions queued behind the one holding the connection are run by the holder's
// thread, not each by its own in turn; each outcome still reaches its own caller: the
// refused and the thrown undone alone, the others committed.
TEST_F(StoreConcurrencyTest, TheHolderRunsTheWorkQueuedBehindItEachOutcomeToItsOwnCaller) {
  constexpr int kQueued = 6;
  std::atomic<int> ranElsewhere{0};
  std::atomic<bool> holding{false};
  std::thread holder([&] {
    ASSERT_TRUE(store_.db().Transaction([&](db::Db tx) -> Status {
      holding = true;
      NV_TRY(tx.exec("INSERT INTO pairs (worker, step, half) VALUES (0, 0, 0)"));
      // Until every one of them is queued behind this transaction.
      while (store_.store().queuedTransactionsForTests() < kQueued) std::this_thread::yield();
      return ok();
    }));
  });
  // The others come once it holds the connection, so that each queues behind it.
  while (!holding.load()) std::this_thread::yield();
  std::vector<std::thread> queued;
  std::vector<std::string> outcomes(kQueued + 1);
  for (int w = 1; w <= kQueued; ++w) {
    queued.emplace_back([&, w] {
      const auto caller = std::this_thread::get_id();
      try {
        auto st = store_.db().Transaction([&](db::Db tx) -> Status {
          if (std::this_thread::get_id() != caller) ++ranElsewhere;
          NV_TRY(tx.exec("INSERT INTO pairs (worker, step, half) VALUES (?, 0, 0)", db::params(w)));
          if (w == 3) return fail("refused");
          if (w == 5) throw std::runtime_error("fault");
          return ok();
        });
        outcomes[w] = st ? "ok" : st.error().message();
      } catch (const std::runtime_error& e) {
        outcomes[w] = e.what();
      }
    });
  }
  holder.join();
  for (auto& t : queued) t.join();

  EXPECT_GT(ranElsewhere.load(), 0);
  for (int w = 1; w <= kQueued; ++w) EXPECT_EQ(outcomes[w], w == 3 ? "refused" : w == 5 ? "fault" : "ok") << w;
  EXPECT_EQ(committedCount(), 1 + kQueued - 2);
  EXPECT_EQ(count("worker IN (3, 5)"), 0);
}

// A statement outside any transaction sees only committed work, and a transaction's
// caller hears of success only once its rows are visible to another connection.
TEST_F(StoreConcurrencyTest, NothingIsSeenOrReportedBeforeItIsCommitted) {
  std::atomic<bool> stop{false};
  std::atomic<int> violations{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < 6; ++w) {
    writers.emplace_back([&, w] {
      for (int s = 0; s < 80; ++s) {
        auto st = store_.db().Transaction([&](db::Db tx) -> Status {
          NV_TRY(tx.exec("INSERT INTO pairs (worker, step, half) VALUES (?, ?, 0)", db::params(w, s)));
          return ok();
        });
        if (!st) {
          violations++;
          continue;
        }
        SQLite::Database other(store_.store().path(), SQLite::OPEN_READONLY);
        SQLite::Statement q(other, "SELECT COUNT(*) FROM pairs WHERE worker = ? AND step = ?");
        q.bind(1, w);
        q.bind(2, s);
        q.executeStep();
        if (q.getColumn(0).getInt64() != 1) violations++;
      }
    });
  }
  std::thread reader([&] {
    while (!stop.load()) {
      const int64_t seen = count();
      if (committedCount() < seen) violations++;
    }
  });
  for (auto& t : writers) t.join();
  stop = true;
  reader.join();
  EXPECT_EQ(violations.load(), 0);
  EXPECT_EQ(committedCount(), 6 * 80);
}

// A query outside any transaction does not wait for a transaction another thread holds
// open: it reads the last committed state beside it. Inside the transaction, the same query
// sees the transaction's own rows.
TEST_F(StoreConcurrencyTest, ReadsGoOnBesideAnOpenTransaction) {
  ASSERT_TRUE(store_.db().exec("INSERT INTO pairs (worker, step, half) VALUES (0, 0, 0)"));
  std::promise<void> inserted, release;
  std::shared_future<void> released = release.get_future().share();
  int64_t seenInside = -1;
  std::thread writer([&] {
    auto st = store_.db().Transaction([&](db::Db tx) -> Status {
      NV_TRY(tx.exec("INSERT INTO pairs (worker, step, half) VALUES (1, 0, 0)"));
      NV_TRY(tx.query("SELECT COUNT(*) FROM pairs", {}, [&](db::Row& r) -> Status {
        seenInside = r.getInt(0);
        return ok();
      }));
      inserted.set_value();
      released.wait();
      return ok();
    });
    EXPECT_TRUE(st);
  });
  inserted.get_future().wait();
  // The writer holds the store; this read must not wait for it.
  auto outside = std::async(std::launch::async, [&] { return count(); });
  const bool answered = outside.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  release.set_value();
  writer.join();
  ASSERT_TRUE(answered) << "a read waited for another thread's transaction";
  EXPECT_EQ(outside.get(), 1);
  EXPECT_EQ(seenInside, 2);
  EXPECT_EQ(count(), 2);
}

// A read held open (a long report) does not hold up another thread's read, and a query
// run from inside a row callback stays on the connection its thread already reads from.
TEST_F(StoreConcurrencyTest, OneLongReadDoesNotHoldUpAnother) {
  ASSERT_TRUE(store_.db().exec("INSERT INTO pairs (worker, step, half) VALUES (0, 0, 0)"));
  std::promise<void> inside, release;
  std::shared_future<void> released = release.get_future().share();
  int64_t nested = -1;
  std::thread longRead([&] {
    EXPECT_TRUE(store_.db().query("SELECT worker FROM pairs", {}, [&](db::Row&) -> Status {
      inside.set_value();
      released.wait();
      nested = count();
      return ok();
    }));
  });
  inside.get_future().wait();
  auto other = std::async(std::launch::async, [&] { return count(); });
  const bool answered = other.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  release.set_value();
  longRead.join();
  ASSERT_TRUE(answered) << "a read waited for another thread's read";
  EXPECT_EQ(other.get(), 1);
  EXPECT_EQ(nested, 1);
}

// The write-ahead log is copied back into the database file as it grows, on a thread of
// the store's own: the file takes the committed pages without any commit doing the copy,
// and the log's pages are reused rather than growing without end.
TEST_F(StoreConcurrencyTest, TheLogIsCopiedBackBesideTheCommits) {
  const std::string path = store_.store().path();
  const auto fileSize = [&] { return std::filesystem::file_size(path); };
  store_.store().setLogCopyThresholdForTests(1000);
  const auto before = fileSize();
  const std::string padding(3000, 'x');
  for (int i = 0; i < 1500; ++i)
    ASSERT_TRUE(store_.db().exec("INSERT INTO pairs (worker, step, half) VALUES (?, ?, ?)",
                                 db::params(i, i, padding)));
  // 1,500 rows of about 3 kB take well over a thousand pages of the log.
  const bool copied = norvale::testing::eventually([&] { return fileSize() > before + 2'000'000; });
  EXPECT_TRUE(copied) << "the database file kept its size: " << fileSize();
  EXPECT_EQ(committedCount(), 1500);
}

// The copy of the log into the database file hands its pages to the disk a few at a time
// rather than all at once at its sync, and the file holds every row afterwards.
TEST_F(StoreConcurrencyTest, TheCopyHandsItsPagesToTheDiskAFewAtATime) {
  const uint64_t pacedBefore = db::pacedDatabaseWrites();
  const std::string padding(3000, 'z');
  ASSERT_TRUE(store_.db().Transaction([&](db::Db tx) -> Status {
    for (int i = 0; i < 1000; ++i)
      NV_TRY(tx.exec("INSERT INTO pairs (worker, step, half) VALUES (?, ?, ?)", db::params(i, i, padding)));
    return ok();
  }));
  ASSERT_TRUE(store_.db().exec("PRAGMA wal_checkpoint(TRUNCATE)"));
  // About 3 MB copied: a dozen hand-overs of 256 KB.
  EXPECT_GE(db::pacedDatabaseWrites() - pacedBefore, 8u);
  SQLite::Database other(store_.store().path(), SQLite::OPEN_READONLY);
  EXPECT_EQ(other.execAndGet("SELECT COUNT(*) FROM pairs").getInt64(), 1000);
  EXPECT_EQ(other.execAndGet("PRAGMA integrity_check").getString(), "ok");
}

// A copy of the log that falls due while a commit's flush runs hands its pages to the disk
// only once that flush is over: the commit's pages reach the disk first.
TEST_F(StoreConcurrencyTest, TheCopyHandsItsPagesToTheDiskOnlyOnceARunningFlushIsOver) {
  if (!db::storeLayers().logFile) GTEST_SKIP() << "the store runs on SQLite's own layers";
  const std::string padding(3000, 'z');
  // About 3 MB of committed pages in the log, below the copy threshold.
  ASSERT_TRUE(store_.db().Transaction([&](db::Db tx) -> Status {
    for (int i = 0; i < 1000; ++i)
      NV_TRY(tx.exec("INSERT INTO pairs (worker, step, half) VALUES (?, ?, ?)", db::params(i, i, padding)));
    return ok();
  }));
  HeldFlush flush(store_.store());
  auto commit = std::async(std::launch::async, [&] {
    return store_.db().Transaction([](db::Db tx) -> Status {
      NV_TRY(tx.exec("INSERT INTO pairs (worker, step, half) VALUES (-1, 0, 0)"));
      return ok();
    });
  });
  if (!flush.began()) {
    flush.release();
    FAIL() << "the commit was not flushed";
  }
  const uint64_t paced = db::pacedDatabaseWrites(), gaveWay = db::databaseSyncsThatGaveWay();
  // Another connection of the store's copies the log back meanwhile, as the checkpoint
  // thread does while the log is below its restart mark.
  auto copy = std::async(std::launch::async, [&] {
    const db::FlushesFirst first;
    auto connection = db::connect(store_.store().path(), SQLite::OPEN_READWRITE);
    return connection && (*connection)->tryExec("PRAGMA wal_checkpoint(PASSIVE)") == SQLITE_OK;
  });
  for (int waited = 0; waited < 5000 && db::databaseSyncsThatGaveWay() == gaveWay; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_GT(db::databaseSyncsThatGaveWay(), gaveWay) << "the copy did not wait for the flush";
  EXPECT_EQ(db::pacedDatabaseWrites(), paced) << "the copy handed pages to the disk while the flush ran";
  flush.release();
  EXPECT_TRUE(copy.get());
  EXPECT_TRUE(commit.get());
  EXPECT_GT(db::pacedDatabaseWrites(), paced);
  EXPECT_EQ(committedCount(), 1001);
}

// A commit reaches the file by the time it is acknowledged, a small one as well as one
// larger than the page cache (whose pages spill into the log before the commit, some
// written again): another connection sees all of it while the store stays open, as it
// would after a crash.
TEST_F(StoreConcurrencyTest, ALargeTransactionIsInTheFileWholeOnceCommitted) {
  ASSERT_TRUE(store_.db().exec("INSERT INTO pairs (worker, step, half) VALUES (0, 0, '')"));
  EXPECT_EQ(committedCount(), 1);
  ASSERT_TRUE(store_.db().exec("DELETE FROM pairs"));
  const std::string padding(3000, 'y');
  ASSERT_TRUE(store_.db().Transaction([&](db::Db tx) -> Status {
    for (int i = 0; i < 6000; ++i)
      NV_TRY(tx.exec("INSERT INTO pairs (worker, step, half) VALUES (?, ?, ?)", db::params(i, i, padding)));
    NV_TRY(tx.exec("UPDATE pairs SET step = -1 WHERE worker < 2000"));
    return ok();
  }));
  EXPECT_EQ(committedCount(), 6000);
  SQLite::Database other(store_.store().path(), SQLite::OPEN_READONLY);
  EXPECT_EQ(other.execAndGet("SELECT COUNT(*) FROM pairs WHERE step = -1").getInt64(), 2000);
  EXPECT_EQ(other.execAndGet("SELECT SUM(LENGTH(half)) FROM pairs").getInt64(), 6000 * 3000);
  EXPECT_EQ(other.execAndGet("PRAGMA integrity_check").getString(), "ok");
}

// A transaction that changes megabytes of rows already in the file: the copies its
// savepoint keeps of those pages outgrow memory and move to a temporary file, which is
// then written in one block larger than the system's file takes in one call.
TEST_F(StoreConcurrencyTest, ATransactionChangingMegabytesOfStoredRowsCommits) {
  const std::string padding(3000, 'y');
  ASSERT_TRUE(store_.db().Transaction([&](db::Db tx) -> Status {
    for (int i = 0; i < 2000; ++i)
      NV_TRY(tx.exec("INSERT INTO pairs (worker, step, half) VALUES (?, ?, ?)", db::params(i, i, padding)));
    return ok();
  }));
  const auto changed = store_.db().Transaction([&](db::Db tx) -> Status {
    NV_TRY(tx.exec("UPDATE pairs SET step = -1, half = ? WHERE worker % 2 = 0", db::params(std::string(3000, 'z'))));
    NV_TRY(tx.exec("UPDATE pairs SET step = -2 WHERE worker % 2 = 1"));
    return ok();
  });
  ASSERT_TRUE(changed) << changed.error().message();
  SQLite::Database other(store_.store().path(), SQLite::OPEN_READONLY);
  EXPECT_EQ(other.execAndGet("SELECT COUNT(*) FROM pairs WHERE step = -1 AND half LIKE 'z%'").getInt64(), 1000);
  EXPECT_EQ(other.execAndGet("SELECT COUNT(*) FROM pairs WHERE step = -2 AND half LIKE 'y%'").getInt64(), 1000);
  EXPECT_EQ(other.execAndGet("PRAGMA integrity_check").getString(), "ok");
}

// A commit is acknowledged only once the log is flushed to disk, but the flush runs after
// the connection is handed on: commits of other threads go on meanwhile (seen at once by
// other connections), and one flush serves every commit made before it began.
TEST_F(StoreConcurrencyTest, ACommitIsAcknowledgedOnceFlushedAndTheNextOnesGoOnMeanwhile) {
  HeldFlush flush(store_.store());
  auto insert = [&](int worker) {
    return store_.db().Transaction([&](db::Db tx) -> Status {
      NV_TRY(tx.exec("INSERT INTO pairs (worker, step, half) VALUES (?, 0, 0)", db::params(worker)));
      return ok();
    });
  };
  auto first = std::async(std::launch::async, [&] { return insert(0); });
  if (!flush.began()) {
    flush.release();
    FAIL() << "the commit was not flushed";
  }
  std::vector<std::future<Status>> others;
  for (int w = 1; w <= 6; ++w) others.push_back(std::async(std::launch::async, [&, w] { return insert(w); }));
  (void)norvale::testing::eventually([&] { return committedCount() >= 7; });
  const int64_t committedDuringFlush = committedCount();
  EXPECT_EQ(first.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout)
      << "acknowledged before its flush";
  for (auto& o : others) EXPECT_EQ(o.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  flush.release();
  EXPECT_EQ(committedDuringFlush, 7) << "the other commits waited for the first one's flush";
  EXPECT_TRUE(first.get());
  for (auto& o : others) EXPECT_TRUE(o.get());
  EXPECT_EQ(flush.flushes(), 2) << "the six commits made during the first flush share the next";
}

// A commit is visible to other connections before its flush; the store's own reads wait
// for the flush, so that none of them shows what a loss of power could take back.
TEST_F(StoreConcurrencyTest, AReadWaitsForTheFlushOfWhatItWouldSee) {
  std::atomic<bool> flushed{false};
  std::promise<void> flushBegan, release;
  std::shared_future<void> releaseFlush = release.get_future().share();
  std::atomic<int> flushes{0};
  store_.store().replaceLogFlushForTests([&] {
    if (flushes.fetch_add(1) == 0) {
      flushBegan.set_value();
      releaseFlush.wait();
      flushed = true;
    }
    return 0;
  });
  auto commit = std::async(std::launch::async, [&] {
    return store_.db().Transaction([](db::Db tx) -> Status {
      NV_TRY(tx.exec("INSERT INTO pairs (worker, step, half) VALUES (1, 0, 0)"));
      return ok();
    });
  });
  ASSERT_EQ(flushBegan.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
  ASSERT_EQ(committedCount(), 1) << "the commit is made, its flush not yet over";
  struct Seen {
    int64_t rows;
    bool afterFlush;
  };
  auto read = std::async(std::launch::async, [&] {
    const int64_t rows = count();
    return Seen{rows, flushed.load()};
  });
  // The flush is held a while longer, or until the read ends (which it may not before).
  (void)read.wait_for(std::chrono::milliseconds(200));
  release.set_value();
  const Seen seen = read.get();
  EXPECT_TRUE(seen.afterFlush) << "the read ended while the flush of what it saw was held";
  EXPECT_EQ(seen.rows, 1);
  EXPECT_TRUE(commit.get());
}

// A failed flush fails the commits it was for, and from then on the store begins no
// change at all (its transactions and single statements alike) with a clear error; reads
// go on.
TEST_F(StoreConcurrencyTest, AFailedFlushFailsItsCommitAndStopsEveryLaterChange) {
  ASSERT_TRUE(store_.db().exec("INSERT INTO pairs (worker, step, half) VALUES (0, 0, 0)"));
  store_.store().replaceLogFlushForTests([] { return EIO; });
  auto insert = [&](db::Db tx) -> Status {
    NV_TRY(tx.exec("INSERT INTO pairs (worker, step, half) VALUES (1, 0, 0)"));
    return ok();
  };
  auto failed = store_.db().Transaction(insert);
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().message().find("could not write its log to disk"), std::string::npos)
      << failed.error().message();
  const Status laterTransaction = store_.db().Transaction(insert);
  ASSERT_FALSE(laterTransaction);
  EXPECT_EQ(laterTransaction.error().message(), failed.error().message());
  const auto laterStatement = store_.db().exec("INSERT INTO pairs (worker, step, half) VALUES (2, 0, 0)");
  ASSERT_FALSE(laterStatement);
  EXPECT_EQ(laterStatement.error().message(), failed.error().message());
  EXPECT_EQ(count("worker = 2"), 0);
  EXPECT_GE(count(), 1);
}

// Commits that never pause still let the log begin again from its start: its file stays
// near the copy threshold instead of growing with everything written.
TEST_F(StoreConcurrencyTest, TheLogStaysShortUnderCommitsThatNeverPause) {
  store_.store().setLogCopyThresholdForTests(1000);
  const std::string padding(30'000, 'x');  // about eight pages a row
  const uintmax_t largest = largestLogWhile(4000, [&](int i) {
    ASSERT_TRUE(store_.db().exec("INSERT INTO pairs (worker, step, half) VALUES (?, ?, ?)", db::params(i, 0, padding)));
  });
  // 4,000 rows took over 30,000 pages (about 120 MB) of log.
  EXPECT_LT(largest, 64u << 20) << "the log grew to " << largest << " bytes";
  EXPECT_EQ(committedCount(), 4000);
}

// Commits each larger than the share of the copy the writer takes on (a bulk import's)
// never find the copy nearly done; the log still begins again instead of growing with
// everything written.
TEST_F(StoreConcurrencyTest, TheLogStaysShortUnderLargeCommits) {
  store_.store().setLogCopyThresholdForTests(100);
  const std::string padding(30'000, 'x');  // about eight pages a row
  const uintmax_t largest = largestLogWhile(80, [&](int i) {
    ASSERT_TRUE(store_.db().Transaction([&](db::Db tx) -> Status {
      for (int k = 0; k < 40; ++k)  // about 320 pages a commit
        NV_TRY(tx.exec("INSERT INTO pairs (worker, step, half) VALUES (?, ?, ?)", db::params(i, k, padding)));
      return ok();
    }));
  });
  // 3,200 rows took about 25,000 pages (100 MB) of log. How far the log gets before it begins
  // again depends on how fast the copies keep up on a busy machine (a copy syncs the database
  // file every 256 KB); grown with everything written, it would pass 100 MB.
  EXPECT_LT(largest, 40u << 20) << "the log grew to " << largest << " bytes";
  EXPECT_EQ(committedCount(), 3200);
}

// The log's file keeps its blocks from one round of the log to the next, but one that a
// single large commit (an import's) took past the point where the writer copies whatever
// is left itself is cut back once the log begins again.
TEST_F(StoreConcurrencyTest, ALogFileGrownByAnImportIsCutBackOnceTheLogBeginsAgain) {
  store_.store().setLogCopyThresholdForTests(100);  // cut back past 900 pages (3.7 MB)
  const std::string wal = store_.store().path() + "-wal";
  const std::string padding(3000, 'x');
  ASSERT_TRUE(store_.db().Transaction([&](db::Db tx) -> Status {
    for (int i = 0; i < 3000; ++i)
      NV_TRY(tx.exec("INSERT INTO pairs (worker, step, half) VALUES (?, ?, ?)", db::params(i, 0, padding)));
    return ok();
  }));
  ASSERT_GT(std::filesystem::file_size(wal), 8u << 20);
  // The sales after it: the log is copied back, begins again, and its file is cut back.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int sales = 0;
  while (std::filesystem::file_size(wal) > (4u << 20) && std::chrono::steady_clock::now() < until) {
    ASSERT_TRUE(store_.db().exec("INSERT INTO pairs (worker, step, half) VALUES (-1, ?, 0)", db::params(sales++)));
  }
  EXPECT_LE(std::filesystem::file_size(wal), 4u << 20) << "after " << sales << " commits";
  EXPECT_EQ(committedCount(), 3000 + sales);
}

// A long read gives way to a change that holds the writer until the change is done, and
// never waits on its own transaction.
TEST_F(StoreConcurrencyTest, ALongReadGivesWayToAChangeUntilItIsDone) {
  std::atomic<bool> holding{false}, released{false};
  std::thread change([&] {
    ASSERT_TRUE(store_.db().Transaction([&](db::Db tx) -> Status {
      NV_TRY(tx.exec("INSERT INTO pairs (worker, step, half) VALUES (1, 1, 0)"));
      holding = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      released = true;
      return ok();
    }));
  });
  while (!holding) std::this_thread::yield();
  store_.db().giveWayToChanges(std::chrono::hours(1));
  EXPECT_TRUE(released) << "the read went on while the change held the writer";
  change.join();

  ASSERT_TRUE(store_.db().Transaction([&](db::Db tx) -> Status {
    tx.giveWayToChanges(std::chrono::hours(1));  // returns at once: the change is its own
    return ok();
  }));
}

}  // namespace store_test
