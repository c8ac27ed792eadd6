#pragma once
// The store: one SQLite writer connection for the life of the process, and a few
// read-only reader connections beside it (see the end of this note).
//
// Every statement on the writer holds the connection's lease; a transaction holds it from its start
// to its end, so transactions and single statements are serialised. The lease is
// re-entrant on the thread that holds it: a statement issued inside a transaction on
// the same thread simply joins that transaction, and a transaction opened inside
// another becomes a savepoint. Code inside a transaction therefore cannot deadlock on
// the store, whichever handle it uses.
//
// Group commit: transactions of different threads that queue for the connection share
// one commit. The thread that holds the connection runs the work of those queued behind
// it in its own SQLite transaction (each one's work sealed by a savepoint, its outcome
// and any exception handed back to its own caller), then commits for all of them and
// hands the connection to the next one queued. Each caller is told of success only once
// its work is on disk, so nothing acknowledged can be lost, while the flush to disk is
// paid once per group rather than once per change. The flush happens after the
// connection is handed on, so the next group's work runs meanwhile, and one flush serves
// every group committed before it starts. No group is left open while the connection is
// free, so no reader ever sees work that is not yet committed; and a read outside a
// transaction that begins while a group's commit is not yet flushed waits for that flush,
// so no reader sees work that a loss of power could still take back.
//
// Reads beside the writer: a query outside any transaction of its thread runs on one of a
// few read-only connections. In WAL mode it reads the last committed state while the writer
// works, so a long list or a report never holds up a sale, and it leaves an open group
// alone. Queries inside a transaction stay on the writer and see their own work.
//
// Where each part lives: store.cpp (opening the store, the writer's hooks, where each
// statement runs), statement.* (preparing, binding, stepping and logging statements),
// lease.h (the writer's lease), group_commit.* (transactions, savepoints, group commit and
// the log's flush), readers.cpp (the read-only connections), checkpointer.* (copying the log
// back), change_watch.* (other connections' commits), table_watch.cpp (the watches of kept
// reads), connection.* (opening a connection), and README.md (the layers under SQLite).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "core/error.h"
#include "db/value.h"

namespace SQLite {
class Database;
}  // namespace SQLite
struct sqlite3;
struct sqlite3_stmt;

namespace norvale::db {

class LogToFlush;

enum class CellType { Integer = 1, Real = 2, Text = 3, Blob = 4, Null = 5 };

// The current row of a running query.
class Row {
 public:
  explicit Row(sqlite3_stmt* st) : st_(st) {}
  int columnCount() const;
  std::string_view columnName(int i) const;
  CellType type(int i) const;
  bool isNull(int i) const { return type(i) == CellType::Null; }
  int64_t getInt(int i) const;
  double getDouble(int i) const;
  std::string getText(int i) const;  // the bytes of a text or blob cell; numbers as their text
  // The same bytes in place, valid until the query moves to its next row.
  std::string_view textView(int i) const;
  std::optional<std::string> getOptionalText(int i) const;

 private:
  sqlite3_stmt* st_;  // read through SQLite's own calls: rows are read for every answer
};

using RowFn = std::function<Status(Row&)>;

enum class SqlLog { Off, Slow, All };

class Store;

// A handle on the store: the store itself or a transaction of it. Copying is cheap.
class Db {
 public:
  Db() = default;
  explicit Db(Store* store) : store_(store) {}

  // Runs a statement that returns no rows; gives the number of rows it changed.
  Result<int64_t> exec(std::string_view sql, const Params& params = {}) const;
  // Runs a query and calls `fn` for every row; an error of `fn` stops the query.
  Status query(std::string_view sql, const Params& params, const RowFn& fn) const;
  // Runs `fn` in a transaction (a savepoint when one is already open on this thread).
  // An error or exception of `fn` rolls its work back.
  Status Transaction(const std::function<Status(Db)>& fn) const;
  // Writes a consistent copy of the store, as committed and on disk, into the new database
  // file `path` (VACUUM INTO). Outside a transaction of this thread it is read on a
  // read-only connection of its own: a copy of a large store takes many seconds, and every
  // change (and every read that waits for one) goes on meanwhile. Inside one, or on a store
  // without read-only connections, the writer makes the copy of what it sees.
  Status snapshotInto(const std::string& path) const;

  // True while this thread is inside a transaction of the store.
  bool inTransaction() const;
  // Waits while a change holds the writer, for at most `atMost`: a long read (a day's
  // list, page by page) gives way to the sales between its pages.
  void giveWayToChanges(std::chrono::steady_clock::duration atMost) const;
  Store* store() const { return store_; }
  explicit operator bool() const { return store_ != nullptr; }

 private:
  Store* store_ = nullptr;
};

// Counts the committed changes to a few tables, so that what was read from them can be
// kept in memory and trusted until they change (see db/kept.h). The writer notes every
// row it changes in them; the count moves once the change is committed. A commit of
// another connection (the sqlite3 tool, a restore, a support tool) names no table to us:
// it moves the count of every watch, seen before the next read outside a transaction.
class TableWatch {
 public:
  // The count to keep with a read about to be made through `db`. None when the read may
  // not be kept: the store cannot count (it is not in WAL mode), or the transaction this
  // thread is in holds changes to the tables that are not committed yet.
  std::optional<uint64_t> stamp(Db db) const;

 private:
  friend class Store;
  TableWatch(std::vector<std::string> tables, bool counting, const std::atomic<uint64_t>* others)
      : tables_(std::move(tables)), counting_(counting), others_(others) {}

  std::vector<std::string> tables_;
  bool counting_;
  const std::atomic<uint64_t>* others_;  // the store's count of other connections' commits
  std::atomic<uint64_t> count_{0};
  std::atomic<bool> pending_{false};  // changed in the writer's transaction, not committed yet
};

// While one lives, the changes the writer makes on this thread are not counted by any
// watch: a session's last-seen stamp, which the kept sessions follow themselves.
class UncountedChanges {
 public:
  UncountedChanges() { ++depth(); }
  ~UncountedChanges() { --depth(); }
  UncountedChanges(const UncountedChanges&) = delete;
  UncountedChanges& operator=(const UncountedChanges&) = delete;
  static bool active() { return depth() > 0; }

 private:
  static int& depth() {
    thread_local int d = 0;
    return d;
  }
};

class Store {
 public:
  // Opens (creating when missing) the database file: WAL journal, busy timeout of
  // 5000 ms, foreign keys on.
  static Result<std::unique_ptr<Store>> open(const std::string& path);
  ~Store();

  Db handle() { return Db(this); }
  const std::string& path() const { return path_; }
  Status ping();
  void setSqlLog(SqlLog level) { logLevel_ = level; }
  // A watch on the committed changes to `tables`, for the life of the store (shared by
  // every caller naming the same tables).
  std::shared_ptr<const TableWatch> watch(std::vector<std::string> tables);
  // The object the store keeps under `name` for the life of the store, made by `make` on
  // first use (the kept reads of functions that have no object of their own).
  std::shared_ptr<void> keep(std::string_view name, const std::function<std::shared_ptr<void>()>& make);

  // Looks whether a connection other than the writer committed since the last look, and if
  // so moves every watch: what was kept may be out of date. Called before a kept read
  // outside a transaction (inside one, the writer has looked when the transaction began).
  void noticeOtherCommits();

  // Tests: the transactions queued behind the one that holds the connection, whose work
  // it is to run in its group.
  size_t queuedTransactionsForTests();
  // Tests: `flush` stands in for the flush of the log to disk (0, or an error number).
  void replaceLogFlushForTests(std::function<int()> flush) { flushHook_ = std::move(flush); }
  // The log is copied back from this many pages on (and begun again past four times as
  // many, its file cut back past eight times as many) instead of the store's own
  // thresholds, from the next commit on.
  void setLogCopyThresholdForTests(int pages);

 private:
  friend class Db;
  Store() = default;

  class Lease;
  struct CachedStatement;
  struct Group;
  struct PendingCommit;
  struct Job;

  Result<int64_t> exec(std::string_view sql, const Params& params);
  Status query(std::string_view sql, const Params& params, const RowFn& fn);
  Status snapshotInto(const std::string& path);
  Status transaction(const std::function<Status(Db)>& fn);
  Status savepoint(const std::function<Status(Db)>& fn);
  // Runs `own`, then the queued members' work while the group goes on, commits it and
  // hands the connection to the next queued member (the caller has the right to it).
  Status combine(Job& own);
  // Commits the open group (the caller holds the lease), leaving the log's flush to
  // finishCommit, which tells the members (the lease need not be held).
  PendingCommit commitGroup();
  Status finishCommit(PendingCommit& commit);
  // Flushes the log up to the commit numbered `seq`, or finds it flushed by a flush that
  // began after it; after a failed flush every write is refused.
  Status flushLog(const LogToFlush& log, uint64_t seq);
  bool ownedByThisThread() const { return owner_.load(std::memory_order_acquire) == std::this_thread::get_id(); }

  // Texts (a statement's, a kept object's name) are found as given, without a copy. A
  // long text is hashed by its length, its start, its middle and its end: statements run
  // to hundreds of characters (an insert names every column) and are looked up at every
  // run, while two of the same length that agree at all three places are rare, and only
  // compared in full when they meet.
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const noexcept {
      constexpr size_t kPiece = 24;
      const std::hash<std::string_view> hash;
      if (text.size() <= 3 * kPiece) return hash(text);
      char pieces[3 * kPiece];
      text.copy(pieces, kPiece, 0);
      text.copy(pieces + kPiece, kPiece, (text.size() - kPiece) / 2);
      text.copy(pieces + 2 * kPiece, kPiece, text.size() - kPiece);
      return hash(std::string_view(pieces, sizeof pieces)) ^ text.size();
    }
  };
  using StatementCache =
      std::unordered_map<std::string, std::unique_ptr<CachedStatement>, TextHash, std::equal_to<>>;

  // Runs one statement (prepared once and kept), calling `fn` per row when given: a query
  // outside this thread's transaction on the reader, everything else on the writer.
  Result<int64_t> run(std::string_view sql, const Params& params, const RowFn* fn);
  Result<int64_t> runOn(SQLite::Database& connection, StatementCache& cache, std::string_view sql, const Params& params,
                        const RowFn* fn);
  Status execPlain(const char* sql);
  Status openReaders();
  void logStatement(std::string_view sql, std::chrono::steady_clock::duration took, int64_t rows,
                    const std::string* error);

  std::string path_;
  std::unique_ptr<SQLite::Database> db_;
  std::mutex mutex_;
  std::atomic<std::thread::id> owner_{};
  std::atomic<int> waiting_{0};  // threads queued for the lease
  std::atomic<int> inFlush_{0};  // members of committed groups waiting for the log's flush
  int txDepth_ = 0;
  std::shared_ptr<Group> group_;  // the open group transaction, if any
  int groupSize_ = 0;
  // Transactions queued for the one that runs the members' work (under jobsMutex_).
  std::mutex jobsMutex_;
  std::deque<std::shared_ptr<Job>> jobs_;
  bool combining_ = false;
  StatementCache cache_;
  // The read-only connections, each with its statements; a thread takes a free one, so a
  // long report does not hold up another caller's short read.
  struct Reader;
  std::vector<std::unique_ptr<Reader>> readers_;
  Result<int64_t> runOnReader(std::string_view sql, const Params& params, const RowFn* fn);
  Result<int64_t> runOnWriter(std::string_view sql, const Params& params, const RowFn* fn);
  // Copies committed pages from the write-ahead log back into the database file on a
  // thread and connection of its own, so that no commit waits for it.
  struct Checkpointer;
  std::unique_ptr<Checkpointer> checkpointer_;
  Status startCheckpointer();
  SqlLog logLevel_ = SqlLog::Slow;
  // The watches and the writer's hooks that keep their counts (changed under the lease).
  bool walMode_ = false;
  std::vector<std::shared_ptr<TableWatch>> watches_;
  std::mutex keptMutex_;
  std::unordered_map<std::string, std::shared_ptr<void>, TextHash, std::equal_to<>> kept_;
  unsigned dataVersion_ = 0;  // SQLite's data version of the file after our last commit
  // Commits of other connections seen (by the writer or the change watch), which every
  // watch counts.
  std::atomic<uint64_t> otherCommits_{0};
  // A connection of its own that looks at the file's data version for commits of others.
  struct ChangeWatch;
  std::unique_ptr<ChangeWatch> changeWatch_;
  Status openChangeWatch();
  // Set by the writer's commit hook; the statement that committed, once it is over, tells
  // the change watch (under the lease).
  bool committed_ = false;
  int writerDepth_ = 0;  // statements running on the writer, one inside another's rows
  // The change watch's lock, from just before a commit of the writer until its look after
  // it (under the lease).
  std::unique_lock<std::mutex> watchHeld_;
  int beforeOwnCommit();
  void afterOwnCommit();
  void countOtherCommit() { otherCommits_.fetch_add(1, std::memory_order_acq_rel); }
  // The group commits, numbered in order (under the lease), and how far the flushes have
  // reached. `visibleSeq_` names the newest commit readers may see (set just before it is
  // made), `durableSeq_` follows `flushedSeq_` for a read's check without the lock.
  std::atomic<uint64_t> committedSeq_{0};
  std::atomic<uint64_t> visibleSeq_{0};
  std::atomic<uint64_t> durableSeq_{0};
  void settle(uint64_t seq, uint64_t after);
  // Waits until every commit a read may see now is flushed: a read never shows what a loss
  // of power could still take back.
  void awaitDurable();
  std::mutex flushMutex_;
  std::condition_variable flushed_;
  uint64_t flushedSeq_ = 0;
  bool flushing_ = false;
  std::optional<Error> flushFailure_;
  std::atomic<bool> flushFailed_{false};
  std::function<int()> flushHook_;
  Status beginWriting();
  void noteChange(const char* table);
  int afterCommit(sqlite3* writer, const char* schema, int pages);
};

// Reads the statement-log level from NORVALE_SQL_LOG ("off", "slow", "all"; default "slow").
SqlLog sqlLogFromEnvironment();

}  // namespace norvale::db
