// The store: its opening, its hooks on the writer, and where each statement runs.

#include "db/store.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <fmt/format.h>
#include <sqlite3.h>

// Debian's SQLite is built with the pre-update hook; its header declares it only for
// builds that define the option.
extern "C" void* sqlite3_preupdate_hook(
    sqlite3*, void (*)(void*, sqlite3*, int, const char*, const char*, sqlite3_int64, sqlite3_int64), void*);

#include <cstdlib>
#include <mutex>
#include <thread>

#include "core/log.h"
#include "core/text.h"
#include "db/change_watch.h"
#include "db/checkpointer.h"
#include "db/connection.h"
#include "db/group_commit.h"
#include "db/layers.h"
#include "db/lease.h"
#include "db/log_file.h"
#include "db/statement.h"

namespace norvale::db {

std::string keyText(const Value& v) {
  struct Visitor {
    std::string operator()(const Null&) const { return {}; }
    std::string operator()(int64_t i) const { return std::to_string(i); }
    std::string operator()(double d) const { return fmt::format("{}", d); }
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(const Blob& b) const { return b.bytes; }
  };
  return std::visit(Visitor{}, v);
}

// ---- Db ----

Result<int64_t> Db::exec(std::string_view sql, const Params& params) const { return store_->exec(sql, params); }
Status Db::query(std::string_view sql, const Params& params, const RowFn& fn) const {
  return store_->query(sql, params, fn);
}
Status Db::Transaction(const std::function<Status(Db)>& fn) const { return store_->transaction(fn); }
Status Db::snapshotInto(const std::string& path) const { return store_->snapshotInto(path); }
bool Db::inTransaction() const { return store_->ownedByThisThread() && store_->txDepth_ > 0; }

void Db::giveWayToChanges(std::chrono::steady_clock::duration atMost) const {
  if (inTransaction()) return;
  const auto until = std::chrono::steady_clock::now() + atMost;
  while (store_->owner_.load(std::memory_order_acquire) != std::thread::id{} &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// After every commit on the writer, once its pages are in the log and the write lock is
// released; with the log's length in pages.
int Store::afterCommit(sqlite3* writer, const char* schema, int pages) {
  // The commit's own sync is behind us; a checkpoint run from here syncs in full.
  LogSyncDeferral::endOnThisThread();
  for (const auto& w : watches_)
    if (w->pending_.exchange(false, std::memory_order_relaxed)) w->count_.fetch_add(1, std::memory_order_release);
  // One step is this commit; another means the statement found the file changed by
  // another connection when it began (a single statement begins no transaction of ours).
  const unsigned version = fileDataVersion(writer);
  if (version != dataVersion_ + 1) countOtherCommit();
  dataVersion_ = version;
  committed_ = true;
  return checkpointer_ ? Checkpointer::afterCommit(checkpointer_.get(), writer, schema, pages) : SQLITE_OK;
}

Result<std::unique_ptr<Store>> Store::open(const std::string& path) {
  // SQLite's memory statistics take one process-wide mutex on every allocation of every
  // connection; the writer and the readers would queue on it. Possible only before SQLite
  // first starts; later it is refused, which changes nothing else.
  static std::once_flag configured;
  std::call_once(configured, [] {
    (void)sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    // The copies of the pages a savepoint changes (every sale runs in savepoints) stay in
    // memory up to 1 MB, in one block: SQLite's default spills them to a temporary file
    // past 64 KB, and its in-memory form takes a new 1 KB block for every 1 KB copied.
    (void)sqlite3_config(SQLITE_CONFIG_STMTJRNL_SPILL, 1 << 20);
    if (!storeLayers().note.empty()) log::info("{}", storeLayers().note);
  });
  std::unique_ptr<Store> store(new Store());
  store->path_ = path;
  store->logLevel_ = sqlLogFromEnvironment();
  auto writer = connect(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  if (!writer) return fail(writer.error().wrap("failed to open database"));
  store->db_ = std::move(*writer);
  // Switching to WAL touches the file, which reaches (and creates) it.
  std::string journalMode;
  if (auto st = store->query("PRAGMA journal_mode=WAL;", {},
                             [&](Row& r) {
                               journalMode = r.getText(0);
                               return ok();
                             });
      !st) {
    return fail(st.error().wrap("failed to ping database"));
  }
  store->walMode_ = journalMode == "wal";
  if (auto st = store->ping(); !st) return fail(st.error().wrap("failed to ping database"));
  // Every commit is synced before it is acknowledged (SQLite's default here, stated
  // because the log's batched writes rely on it: they reach the file at that sync).
  if (auto st = store->execPlain("PRAGMA synchronous = FULL;"); !st) {
    return fail(st.error().wrap("failed to set the commit's sync"));
  }
  if (auto st = store->execPlain("PRAGMA foreign_keys = ON;"); !st) {
    return fail(st.error().wrap("failed to enable foreign keys"));
  }
  if (auto st = registerFunctions(*store->db_); !st) return fail(st.error());
  // The pages a sale touches (the last leaves of every index of the order, payment,
  // movement and audit tables, and a leaf at a random place of every index of record ids)
  // outgrow SQLite's default 2 MB page cache once a store holds a few thousand sales;
  // each miss is then a read from the file. 12 MB holds most of a long shift's within
  // the server's memory budget.
  if (auto st = store->execPlain("PRAGMA cache_size = -12288;"); !st) {
    return fail(st.error().wrap("failed to size the page cache"));
  }
  if (auto st = store->execPlain(fmt::format("PRAGMA journal_size_limit = {};", kLogFileBytes).c_str()); !st) {
    return fail(st.error().wrap("failed to limit the log's size"));
  }
  if (auto st = store->openReaders(); !st) return fail(st.error().wrap("failed to open the reading connections"));
  if (store->walMode_) {
    if (auto st = store->openChangeWatch(); !st) return fail(st.error().wrap("failed to open the change watch"));
  }
  if (auto st = store->startCheckpointer(); !st)
    return fail(st.error().wrap("failed to open the checkpoint connection"));
  sqlite3* handle = store->db_->getHandle();
  sqlite3_preupdate_hook(
      handle,
      [](void* self, sqlite3*, int, const char*, const char* table, sqlite3_int64, sqlite3_int64) {
        static_cast<Store*>(self)->noteChange(table);
      },
      store.get());
  sqlite3_wal_hook(
      handle,
      [](void* self, sqlite3* connection, const char* schema, int pages) {
        return static_cast<Store*>(self)->afterCommit(connection, schema, pages);
      },
      store.get());
  sqlite3_commit_hook(handle, [](void* self) { return static_cast<Store*>(self)->beforeOwnCommit(); }, store.get());
  store->dataVersion_ = fileDataVersion(handle);
  log::info("Connected to SQLite database {} (WAL mode)", path);
  return store;
}

Store::~Store() {
  if (db_) {
    sqlite3_wal_hook(db_->getHandle(), nullptr, nullptr);
    sqlite3_commit_hook(db_->getHandle(), nullptr, nullptr);
    sqlite3_preupdate_hook(db_->getHandle(), nullptr, nullptr);
  }
  checkpointer_.reset();
  changeWatch_.reset();
  readers_.clear();
  cache_.clear();
}

Status Store::execPlain(const char* sql) {
  Lease lease(*this);
  int rc = db_->tryExec(sql);
  if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE) return fail(Error::store(db_->getErrorMsg()));
  return ok();
}

Status Store::ping() { return query("SELECT 1", {}, nullptr); }

Result<int64_t> Store::exec(std::string_view sql, const Params& params) { return run(sql, params, nullptr); }

Status Store::query(std::string_view sql, const Params& params, const RowFn& fn) {
  auto r = run(sql, params, fn ? &fn : nullptr);
  if (!r) return fail(r.error());
  return ok();
}

namespace {

// A query: its text starts with SELECT (any case), so it runs on the read-only connection.
bool isSelect(std::string_view sql) { return text::equalsIgnoreCase(text::trimView(sql).substr(0, 6), "select"); }

}  // namespace

Result<int64_t> Store::run(std::string_view sql, const Params& params, const RowFn* fn) {
  if (fn && !ownedByThisThread() && isSelect(sql)) {
    // A read outside any transaction sees only what is on disk.
    awaitDurable();
    if (!readers_.empty()) return runOnReader(sql, params, fn);
  }
  return runOnWriter(sql, params, fn);
}

Result<int64_t> Store::runOnWriter(std::string_view sql, const Params& params, const RowFn* fn) {
  Lease lease(*this);
  // After a failed flush of the log nothing new begins: no transaction, no change of its own.
  if (flushFailed_.load(std::memory_order_acquire) && sqlite3_get_autocommit(db_->getHandle()) && !isSelect(sql)) {
    std::lock_guard lock(flushMutex_);
    return fail(*flushFailure_);
  }
  struct Depth {
    int& depth;
    ~Depth() { --depth; }
  } depth{++writerDepth_};
  auto result = runOn(*db_, cache_, sql, params, fn);
  if (writerDepth_ == 1) {
    if (committed_) afterOwnCommit();
    // A commit that failed once begun leaves the watch's lock taken.
    if (watchHeld_.owns_lock()) watchHeld_.unlock();
  }
  return result;
}

}  // namespace norvale::db
