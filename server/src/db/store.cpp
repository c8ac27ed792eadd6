#include "db/store.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <fmt/format.h>
#include <sqlite3.h>

// Debian's SQLite is built with the pre-update hook; its header declares it only for
// builds that define the option.
extern "C" void* sqlite3_preupdate_hook(
    sqlite3*, void (*)(void*, sqlite3*, int, const char*, const char*, sqlite3_int64, sqlite3_int64), void*);

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/log.h"
#include "core/text.h"
#include "db/layers.h"
#include "db/log_file.h"
#include "db/page_cache.h"
#include "db/wide_sum.h"

namespace norvale::db {

namespace {
constexpr size_t kMaxCachedStatements = 512;
// Read-only connections beside the writer.
constexpr int kReaders = 3;
}  // namespace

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

// ---- Row ----

int Row::columnCount() const { return sqlite3_column_count(st_); }
std::string_view Row::columnName(int i) const {
  const char* name = sqlite3_column_name(st_, i);
  return name ? std::string_view(name) : std::string_view();
}
CellType Row::type(int i) const { return static_cast<CellType>(sqlite3_column_type(st_, i)); }
int64_t Row::getInt(int i) const { return sqlite3_column_int64(st_, i); }
double Row::getDouble(int i) const { return sqlite3_column_double(st_, i); }
std::string Row::getText(int i) const { return std::string(textView(i)); }
std::string_view Row::textView(int i) const {
  // The bytes are asked for after the pointer, as SQLite requires.
  const auto* p = static_cast<const char*>(sqlite3_column_blob(st_, i));
  const int n = sqlite3_column_bytes(st_, i);
  return p ? std::string_view(p, static_cast<size_t>(n)) : std::string_view();
}
std::optional<std::string> Row::getOptionalText(int i) const {
  if (isNull(i)) return std::nullopt;
  return getText(i);
}

// A group transaction: opened by its first member, committed once for all, its members
// told of the outcome once the flush that covers it is over.
struct Store::Group {
  Status result;
  std::vector<std::shared_ptr<Job>> members;  // queued jobs whose work it holds, to be told at the end
};

// A transaction queued for the connection: its work, run by the thread that holds the
// connection, and what came of it. Shared by its own thread, which waits for it, and the
// thread that runs it, which may still be telling it as its own thread leaves.
struct Store::Job {
  const std::function<Status(Db)>* fn = nullptr;
  Status result;
  std::exception_ptr fault;
  std::shared_ptr<Group> group;  // the group its work joined; none if none could begin

  // What its own thread waits for, once: the connection handed to it (`lead`), or its
  // work over (`done`): failed, or committed and flushed with its group.
  std::mutex mutex;
  std::condition_variable wake;
  bool lead = false;
  bool done = false;
  void tell(bool Job::*what) {
    {
      std::lock_guard lock(mutex);
      this->*what = true;
    }
    wake.notify_one();
  }
};

// A group committed but not yet told: the log to flush (none when the commit failed or
// synced in full) and the commit's number.
struct Store::PendingCommit {
  std::shared_ptr<Group> group;
  int members = 0;
  Status result;
  std::shared_ptr<const LogToFlush> log;
  uint64_t seq = 0;
};

// ---- Lease: the right to use the connection ----

class Store::Lease {
 public:
  explicit Lease(Store& s) : store_(s) {
    if (store_.ownedByThisThread()) return;  // re-entrant on the owning thread
    store_.waiting_.fetch_add(1, std::memory_order_acq_rel);
    store_.mutex_.lock();
    store_.waiting_.fetch_sub(1, std::memory_order_acq_rel);
    store_.owner_.store(std::this_thread::get_id(), std::memory_order_release);
    acquired_ = true;
  }
  ~Lease() {
    if (!acquired_) return;
    store_.owner_.store(std::thread::id{}, std::memory_order_release);
    store_.mutex_.unlock();
  }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;

 private:
  Store& store_;
  bool acquired_ = false;
};

// A statement prepared on a connection, run through SQLite's own calls (a statement runs
// for every read and write of the store, and each of its cells is read through it).
class Prepared {
 public:
  // Null, with SQLite's message in `error`, when the text does not prepare.
  static std::unique_ptr<Prepared> make(sqlite3* connection, std::string_view sql, std::string& error) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(connection, sql.data(), static_cast<int>(sql.size()), &st, nullptr) != SQLITE_OK) {
      error = sqlite3_errmsg(connection);
      sqlite3_finalize(st);
      return nullptr;
    }
    if (!st) {
      error = "Statement was not prepared.";  // a text without a statement
      return nullptr;
    }
    return std::unique_ptr<Prepared>(new Prepared(st));
  }
  ~Prepared() { sqlite3_finalize(st_); }
  Prepared(const Prepared&) = delete;
  Prepared& operator=(const Prepared&) = delete;
  sqlite3_stmt* get() const { return st_; }

 private:
  explicit Prepared(sqlite3_stmt* st) : st_(st) {}
  sqlite3_stmt* st_;
};

struct Store::CachedStatement {
  std::unique_ptr<Prepared> statement;
  bool busy = false;
};

// ---- Db ----

Result<int64_t> Db::exec(std::string_view sql, const Params& params) const { return store_->exec(sql, params); }
Status Db::query(std::string_view sql, const Params& params, const RowFn& fn) const {
  return store_->query(sql, params, fn);
}
Status Db::Transaction(const std::function<Status(Db)>& fn) const { return store_->transaction(fn); }
bool Db::inTransaction() const { return store_->ownedByThisThread() && store_->txDepth_ > 0; }

void Db::giveWayToChanges(std::chrono::steady_clock::duration atMost) const {
  if (inTransaction()) return;
  const auto until = std::chrono::steady_clock::now() + atMost;
  while (store_->owner_.load(std::memory_order_acquire) != std::thread::id{} &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// ---- Store ----

SqlLog sqlLogFromEnvironment() {
  const char* v = std::getenv("NORVALE_SQL_LOG");
  if (!v) return SqlLog::Slow;
  std::string_view s(v);
  if (s == "off") return SqlLog::Off;
  if (s == "all") return SqlLog::All;
  return SqlLog::Slow;
}

namespace {

// wide_sum(x): the sum of the integer values of a group, taken in 128 bits and given
// back held to the 64-bit range, 0 for no rows (see db/wide_sum.h). SUM stops the whole
// query with "integer overflow" once a total passes 2^63; reports use this so that no
// stored row can make them unreadable.
void wideSumStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto* acc = static_cast<WideSum*>(sqlite3_aggregate_context(ctx, sizeof(WideSum)));
  if (acc == nullptr) return sqlite3_result_error_nomem(ctx);
  switch (sqlite3_value_numeric_type(argv[0])) {
    case SQLITE_INTEGER:
      acc->addInteger(sqlite3_value_int64(argv[0]));
      break;
    case SQLITE_FLOAT:
      acc->addReal(sqlite3_value_double(argv[0]));
      break;
    default:
      break;
  }
}

void wideSumFinal(sqlite3_context* ctx) {
  auto* acc = static_cast<WideSum*>(sqlite3_aggregate_context(ctx, 0));
  sqlite3_result_int64(ctx, acc ? acc->value() : 0);
}

}  // namespace

namespace {

// A connection to the database file; every connection waits up to 5 s for a lock. A
// connection is only ever used by the thread that holds it (the writer's lease, a reader's
// mutex, the checkpoint thread), so SQLite's own lock around each call is left out.
Result<std::unique_ptr<SQLite::Database>> connect(const std::string& path, int flags) {
  try {
    const char* files = storeLayers().logFile ? batchedLogFiles() : nullptr;
    return std::make_unique<SQLite::Database>(path.c_str(), flags | SQLITE_OPEN_NOMUTEX, 5000, files);
  } catch (const std::exception& e) {
    return fail(Error::store(e.what()));
  }
}

Status registerFunctions(SQLite::Database& connection) {
  if (sqlite3_create_function_v2(connection.getHandle(), "wide_sum", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                 nullptr, wideSumStep, wideSumFinal, nullptr) != SQLITE_OK)
    return fail(Error::store(connection.getErrorMsg()).wrap("failed to register wide_sum"));
  return ok();
}

}  // namespace

struct Store::Reader {
  std::unique_ptr<SQLite::Database> db;
  std::mutex mutex;
  StatementCache cache;
};

Status Store::openReaders() {
  for (int i = 0; i < kReaders; ++i) {
    auto reader = std::make_unique<Reader>();
    NV_ASSIGN_OR_RETURN(reader->db, connect(path_, SQLite::OPEN_READONLY));
    NV_TRY(registerFunctions(*reader->db));
    // A report reads far more than any cache holds; SQLite's default 2 MB keeps the upper
    // pages of the indexes it walks.
    for (const char* pragma : {"PRAGMA temp_store = MEMORY;", "PRAGMA cache_size = -2048;"}) {
      if (reader->db->tryExec(pragma) != SQLITE_OK) return fail(Error::store(reader->db->getErrorMsg()));
    }
    readers_.push_back(std::move(reader));
  }
  return ok();
}

// The log is copied back once it holds this many pages (48 MB; SQLite's own threshold is
// 1,000 pages). A copy takes each page once however many commits changed it: the last
// leaves of the indexes of times and the shift's row, which every sale changes, and the
// leaves of the random-key indexes that several sales of a long shift reach. Fewer,
// larger copies write fewer pages, sync the database file less often and begin the log
// again less often (each time with a copy and a sync by the writer itself, below). With
// copies every 4,000 pages a shift of 10,000 sales rewrote most of those leaves every few
// tenths of a second, and the disk's work slowed every commit's flush: 8 to 10 % fewer
// sales than with 12,000.
constexpr int kCheckpointPages = 12000;
// SQLite begins the log again from its start only when a transaction starts on a log that
// is fully copied. The copies on the checkpoint thread run while commits keep coming, so
// under sales that never pause that never happens and the log (and its file) would grow
// for as long as they come. Past this many times the copy threshold (48,000 pages) the
// checkpoint thread copies without pausing, and once it is at most `kWriterCopyPages`
// behind, the writer copies the rest itself between two commits (a small copy, and a sync
// of the pages it wrote), so that the next transaction begins the log again. Commits that
// outrun the copies (each larger than that share, as a bulk import's, or faster than the
// disk takes the pages back) would grow the log without end, gigabytes for a large import:
// past twice the mark the writer copies whatever is left itself, the one time it stalls.
constexpr int kRestartMarkInCopies = 4;
// A log that grew during a burst of sales is cut back to this size when it begins again:
// the restart mark's (192 MB of 4 KB pages), not below. Cut shorter, the file grew again on
// every round, each commit's flush then also writing the file's new size, and a sale's
// p99.9 on a long shift went from 20-30 to 60-75 ms.
constexpr int64_t kLogFileBytes = int64_t{kRestartMarkInCopies} * kCheckpointPages * 4096;
constexpr int kWriterCopyPages = 256;
// Copies follow one another at most this often while the log is below the restart mark:
// each copy syncs the database file, and a pause lets one copy take many commits' pages.
constexpr auto kCheckpointPause = std::chrono::seconds(1);

struct Store::Checkpointer {
  std::unique_ptr<SQLite::Database> db;
  std::thread thread;
  std::mutex mutex;
  std::condition_variable wake;
  bool due = false, urgent = false, stopping = false;
  // The copy threshold above, and with it the restart mark (smaller in tests, to reach
  // them with less writing).
  int copyPages = kCheckpointPages;
  // How far the last copy reached: the log's length then (high half) and the pages copied.
  std::atomic<uint64_t> reached{0};

  static uint64_t pack(int log, int copied) {
    return static_cast<uint64_t>(static_cast<uint32_t>(log)) << 32 | static_cast<uint32_t>(copied);
  }

  // Called by SQLite on the writer after each commit (no transaction open) with the log's
  // length in pages.
  static int afterCommit(void* self, sqlite3* writer, const char*, int pages) {
    auto* c = static_cast<Checkpointer*>(self);
    const uint64_t last = c->reached.load(std::memory_order_acquire);
    const int lastLog = static_cast<int>(last >> 32), lastCopied = static_cast<int>(last & 0xffffffffu);
    if (pages < lastLog) {
      // The log began again: what the last copy reached belongs to the old one.
      c->reached.store(0, std::memory_order_release);
    }
    if (pages < c->copyPages) return SQLITE_OK;
    const bool restartDue = pages >= kRestartMarkInCopies * c->copyPages;
    const bool nearlyCopied = pages >= lastLog && pages - lastCopied <= kWriterCopyPages;
    // Commits each larger than the writer's share never find the copy nearly done: past
    // twice the mark the writer copies the rest itself, however long that takes.
    const bool overdue = pages >= 2 * kRestartMarkInCopies * c->copyPages;
    if (restartDue && (nearlyCopied || overdue)) {
      // Busy (and left to the next commit) while a copy of the checkpoint thread runs.
      int log = 0, copied = 0;
      if (sqlite3_wal_checkpoint_v2(writer, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &copied) == SQLITE_OK)
        c->reached.store(pack(log, copied), std::memory_order_release);
      return SQLITE_OK;
    }
    // The thread is woken only when this changes what it waits for: a copy falling due,
    // or the log passing the restart mark during its pause. Woken at every commit past the
    // threshold, it would come out of its pause only to go back to it.
    bool wake = false;
    {
      std::lock_guard lock(c->mutex);
      wake = !c->due || (restartDue && !c->urgent);
      c->due = true;
      c->urgent = restartDue;
    }
    if (wake) c->wake.notify_one();
    return SQLITE_OK;
  }

  void run() {
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait(lock, [this] { return due || stopping; });
      if (stopping) return;
      due = false;
      const bool hurry = urgent;
      urgent = false;
      lock.unlock();
      // Passive: copies what no reader still needs, never waits for the writer or a reader.
      int logPages = 0, copied = 0;
      const int before = static_cast<int>(reached.load(std::memory_order_acquire) & 0xffffffffu);
      const int rc = sqlite3_wal_checkpoint_v2(db->getHandle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &logPages, &copied);
      // Past the restart mark the next copy follows at once, unless readers held this one
      // back (it copied nothing new).
      const bool again = hurry && rc == SQLITE_OK && copied > before;
      if (rc == SQLITE_OK) {
        reached.store(pack(logPages, copied), std::memory_order_release);
      } else if (rc != SQLITE_BUSY) {
        log::info("Checkpoint of the write-ahead log failed: {}", db->getErrorMsg());
      }
      lock.lock();
      // The pause ends early once the log passes the restart mark.
      if (!again) wake.wait_for(lock, kCheckpointPause, [this] { return stopping || urgent; });
      if (stopping) return;
    }
  }

  ~Checkpointer() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
    }
    wake.notify_one();
    if (thread.joinable()) thread.join();
  }
};

size_t Store::queuedTransactionsForTests() {
  std::lock_guard lock(jobsMutex_);
  return jobs_.size();
}

void Store::setLogCopyThresholdForTests(int pages) {
  if (!checkpointer_) return;
  checkpointer_->copyPages = pages;
}

Status Store::startCheckpointer() {
  auto c = std::make_unique<Checkpointer>();
  NV_ASSIGN_OR_RETURN(c->db, connect(path_, SQLite::OPEN_READWRITE));
  // A connection finds the log only once it has read the database; until then it has no
  // log to copy.
  if (c->db->tryExec("PRAGMA journal_mode;") != SQLITE_OK) return fail(Error::store(c->db->getErrorMsg()));
  // A copy moves pages from the log to the file without the page cache.
  if (c->db->tryExec("PRAGMA cache_size = -256;") != SQLITE_OK) return fail(Error::store(c->db->getErrorMsg()));
  c->thread = std::thread([raw = c.get()] { raw->run(); });
  // Replaces SQLite's own copy after the commit that takes the log past its threshold
  // (see afterCommit): that copy runs inside the commit, and while readers hold older
  // pages it would run again, with a sync of the database file, after every commit.
  checkpointer_ = std::move(c);
  return ok();
}

// ---- Watches ----

std::optional<uint64_t> TableWatch::stamp(Db db) const {
  if (!counting_) return std::nullopt;
  const bool inTransaction = db.inTransaction();
  if (!inTransaction) db.store()->noticeOtherCommits();
  // Both counts only grow, so their sum moves whenever either does.
  const uint64_t now = count_.load(std::memory_order_acquire) + others_->load(std::memory_order_acquire);
  if (inTransaction && pending_.load(std::memory_order_relaxed)) return std::nullopt;
  return now;
}

std::shared_ptr<const TableWatch> Store::watch(std::vector<std::string> tables) {
  Lease lease(*this);
  // Caches of the same tables share one watch: the writer's hook checks each watch on
  // every row it writes.
  for (const auto& w : watches_)
    if (w->tables_ == tables) return w;
  auto w = std::shared_ptr<TableWatch>(new TableWatch(std::move(tables), walMode_, &otherCommits_));
  watches_.push_back(w);
  return w;
}

std::shared_ptr<void> Store::keep(std::string_view name, const std::function<std::shared_ptr<void>()>& make) {
  {
    std::lock_guard lock(keptMutex_);
    if (auto it = kept_.find(name); it != kept_.end()) return it->second;
  }
  // Made outside the lock: making it may wait for the writer (a new watch), whose holder
  // may be asking for a kept object itself.
  auto made = make();
  std::lock_guard lock(keptMutex_);
  return kept_.try_emplace(std::string(name), std::move(made)).first->second;
}

namespace {

// SQLite's data version of the connection's file: it moves with every commit, ours or
// another process's, that the connection has seen.
unsigned dataVersion(sqlite3* connection) {
  unsigned version = 0;
  (void)sqlite3_file_control(connection, "main", SQLITE_FCNTL_DATA_VERSION, &version);
  return version;
}

}  // namespace

// Commits of other connections. Such a commit (the sqlite3 tool, a restore, a support
// tool) passes no hook of ours, but moves the file's data version as a connection sees
// it. The writer's own version moves by one with each of its commits (noted after each),
// and by one more when a read of its own found the file changed by another: so the
// writer knows of every other commit made before its latest read. The change watch, a
// connection that only ever asks SQLite for the data version (PRAGMA data_version, which
// moves only with other connections' commits), catches the others: it looks right after
// each commit of ours (before the writer's own next read, so that what it takes for ours
// the writer checks), and before every kept read outside a transaction, where any change
// it had not seen counts as another's.
//
// The watch learns of commits only through SQLite. Its files (the store, its log and the
// log's index) are opened by SQLite alone: a descriptor of our own on any of them, once
// closed, would drop every POSIX lock this process holds on that file, SQLite's included,
// and another process would take itself for the index's only user and rebuild it under
// the server.

struct Store::ChangeWatch {
  std::unique_ptr<SQLite::Database> db;
  std::unique_ptr<Prepared> version;  // PRAGMA data_version
  std::mutex mutex;
  int64_t seen = -1;

  // The version as this connection sees it now; -1 when it cannot be read.
  int64_t read() {
    sqlite3_stmt* st = version->get();
    int64_t v = -1;
    if (sqlite3_step(st) == SQLITE_ROW) v = sqlite3_column_int64(st, 0);
    sqlite3_reset(st);
    return v;
  }
};

Status Store::openChangeWatch() {
  auto w = std::make_unique<ChangeWatch>();
  NV_ASSIGN_OR_RETURN(w->db, connect(path_, SQLite::OPEN_READONLY));
  std::string error;
  w->version = Prepared::make(w->db->getHandle(), "PRAGMA data_version", error);
  if (!w->version) return fail(Error::store(error));
  w->seen = w->read();
  changeWatch_ = std::move(w);
  return ok();
}

void Store::noticeOtherCommits() {
  if (!changeWatch_) return;
  ChangeWatch& w = *changeWatch_;
  std::lock_guard lock(w.mutex);
  const int64_t now = w.read();
  if (now == w.seen && now >= 0) return;
  w.seen = now;
  countOtherCommit();
}

// Just before a commit of the writer is made (SQLite's commit hook): the watch's lock is
// taken before the commit moves the data version, and held until the writer has looked
// after it (afterOwnCommit). A kept read meanwhile waits for that look rather than take
// the writer's commit for another's (and read again what it kept).
int Store::beforeOwnCommit() {
  if (changeWatch_ && writerDepth_ == 1 && !watchHeld_.owns_lock())
    watchHeld_ = std::unique_lock<std::mutex>(changeWatch_->mutex);
  return 0;
}

// Once the statement that committed is over (the lease is held, no transaction open).
void Store::afterOwnCommit() {
  committed_ = false;
  std::unique_lock<std::mutex> lock = std::move(watchHeld_);
  if (!changeWatch_ || !sqlite3_get_autocommit(db_->getHandle())) return;
  // The watch's lock is held until the writer has looked too: a kept read meanwhile
  // waits, rather than trust what the watch took for ours.
  if (!lock.owns_lock()) lock = std::unique_lock<std::mutex>(changeWatch_->mutex);
  ChangeWatch& w = *changeWatch_;
  w.seen = w.read();
  const RowFn none = [](Row&) { return ok(); };
  (void)runOn(*db_, cache_, "PRAGMA data_version", {}, &none);
  if (const unsigned version = dataVersion(db_->getHandle()); version != dataVersion_) {
    dataVersion_ = version;
    countOtherCommit();
  }
}

// Begins a transaction of the writer; a commit of another connection since the writer's
// last look is counted here.
Status Store::beginWriting() {
  NV_TRY(exec("BEGIN IMMEDIATE", {}));
  if (const unsigned version = dataVersion(db_->getHandle()); version != dataVersion_) {
    dataVersion_ = version;
    countOtherCommit();
  }
  return ok();
}

// Before every row the writer inserts, changes or deletes (the lease is held).
void Store::noteChange(const char* table) {
  if (UncountedChanges::active()) return;
  for (const auto& w : watches_)
    for (const auto& t : w->tables_)
      if (t == table) w->pending_.store(true, std::memory_order_relaxed);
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
  const unsigned version = dataVersion(writer);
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
    // The page cache's layer is in place since the program started; named here so that
    // every program with a store carries it.
    if (storeLayers().pageCache) (void)installPageCacheLayer();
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
  store->dataVersion_ = dataVersion(handle);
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

// Binds every value (texts and blobs without a copy: they outlive the statement's run);
// SQLite's result of the first that fails.
int bindAll(sqlite3_stmt* st, const Params& params) {
  for (size_t i = 0; i < params.size(); ++i) {
    const int idx = static_cast<int>(i + 1);
    const Value& v = params[i];
    int rc = SQLITE_OK;
    switch (v.index()) {
      case 0:
        rc = sqlite3_bind_null(st, idx);
        break;
      case 1:
        rc = sqlite3_bind_int64(st, idx, std::get<int64_t>(v));
        break;
      case 2:
        rc = sqlite3_bind_double(st, idx, std::get<double>(v));
        break;
      case 3: {
        const auto& text = std::get<std::string>(v);
        rc = sqlite3_bind_text(st, idx, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
        break;
      }
      case 4: {
        const auto& b = std::get<Blob>(v).bytes;
        rc = sqlite3_bind_blob(st, idx, b.data(), static_cast<int>(b.size()), SQLITE_STATIC);
        break;
      }
    }
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

}  // namespace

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

Result<int64_t> Store::runOnReader(std::string_view sql, const Params& params, const RowFn* fn) {
  // The reader this thread holds: a query run from another query's row callback stays on it.
  struct Held {
    const Store* store = nullptr;
    Reader* reader = nullptr;
  };
  thread_local Held held;
  if (held.store == this && held.reader) return runOn(*held.reader->db, held.reader->cache, sql, params, fn);

  Reader* reader = nullptr;
  std::unique_lock<std::mutex> lock;
  for (auto& candidate : readers_) {
    std::unique_lock<std::mutex> tried(candidate->mutex, std::try_to_lock);
    if (!tried.owns_lock()) continue;
    reader = candidate.get();
    lock = std::move(tried);
    break;
  }
  if (!reader) {
    // Every reader is busy with a long read: a short one (a till's sign-in check) takes the
    // writer for its one statement rather than queue behind them.
    return runOnWriter(sql, params, fn);
  }
  const Held previous = held;
  held = Held{this, reader};
  struct Restore {
    Held& held;
    Held previous;
    ~Restore() { held = previous; }
  } restore{held, previous};
  return runOn(*reader->db, reader->cache, sql, params, fn);
}

Result<int64_t> Store::runOn(SQLite::Database& connection, StatementCache& cache, std::string_view sql,
                             const Params& params, const RowFn* fn) {
  const auto started = std::chrono::steady_clock::now();

  // Statements are prepared once and kept; a statement already running (a query
  // issued from inside another's row callback) gets a fresh one.
  std::unique_ptr<Prepared> temporary;
  CachedStatement* cached = nullptr;
  sqlite3_stmt* st = nullptr;
  std::string prepareError;
  auto it = cache.find(sql);
  if (it == cache.end()) {
    // The statements of the code are few; texts that vary (a page size) must not grow
    // the cache without end, so a full cache starts over.
    if (cache.size() >= kMaxCachedStatements) {
      for (auto e = cache.begin(); e != cache.end();) e = e->second->busy ? std::next(e) : cache.erase(e);
    }
    auto entry = std::make_unique<CachedStatement>();
    entry->statement = Prepared::make(connection.getHandle(), sql, prepareError);
    if (entry->statement) it = cache.emplace(std::string(sql), std::move(entry)).first;
  }
  if (prepareError.empty()) {
    if (it->second->busy) {
      temporary = Prepared::make(connection.getHandle(), sql, prepareError);
      if (temporary) st = temporary->get();
    } else {
      cached = it->second.get();
      cached->busy = true;
      st = cached->statement->get();
    }
  }
  if (!st) {
    logStatement(sql, std::chrono::steady_clock::now() - started, 0, &prepareError);
    return fail(Error::store(prepareError));
  }

  struct Release {
    CachedStatement* cached;
    sqlite3_stmt* st;
    ~Release() {
      sqlite3_reset(st);
      sqlite3_clear_bindings(st);
      if (cached) cached->busy = false;
    }
  } release{cached, st};

  auto failure = [&](int64_t rows) -> Result<int64_t> {
    std::string msg = connection.getErrorMsg();
    logStatement(sql, std::chrono::steady_clock::now() - started, rows, &msg);
    return fail(Error::store(msg));
  };
  if (bindAll(st, params) != SQLITE_OK) return failure(0);
  int64_t rows = 0;
  for (;;) {
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return failure(rows);
    ++rows;
    if (fn && *fn) {
      Row row(st);
      if (auto s = (*fn)(row); !s) return fail(s.error());
    }
  }
  const int64_t changed = fn ? rows : connection.getChanges();
  logStatement(sql, std::chrono::steady_clock::now() - started, changed, nullptr);
  return changed;
}

void Store::logStatement(std::string_view sql, std::chrono::steady_clock::duration took, int64_t rows,
                         const std::string* error) {
  if (logLevel_ == SqlLog::Off) return;
  const double ms = std::chrono::duration<double, std::milli>(took).count();
  const bool slow = ms > 200.0;
  if (logLevel_ == SqlLog::Slow && !slow && !error) return;
  std::string text;
  if (error) {
    text = fmt::format("\x1b[31m[error] {}\x1b[0m\n[{:.3f}ms] [rows:{}] {}\n", *error, ms, rows, sql);
  } else if (slow) {
    text = fmt::format("\x1b[33mSLOW SQL >= 200ms\x1b[0m\n[{:.3f}ms] [rows:{}] {}\n", ms, rows, sql);
  } else {
    text = fmt::format("[{:.3f}ms] [rows:{}] {}\n", ms, rows, sql);
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

Status Store::savepoint(const std::function<Status(Db)>& fn) {
  // Savepoints nest strictly, so one name per depth is enough, and their statements are
  // prepared once and kept like any other.
  struct Statements {
    std::string open, undo, close;
  };
  static const std::vector<Statements> byDepth = [] {
    std::vector<Statements> all;
    for (int depth = 1; depth <= 64; ++depth)
      all.push_back({fmt::format("SAVEPOINT sp{}", depth), fmt::format("ROLLBACK TO sp{}", depth),
                     fmt::format("RELEASE sp{}", depth)});
    return all;
  }();
  if (static_cast<size_t>(txDepth_) >= byDepth.size()) return fail(Error::internal("transactions nested too deep"));
  const Statements& sql = byDepth[static_cast<size_t>(txDepth_)];
  auto undo = [&] {
    (void)exec(sql.undo, {});
    (void)exec(sql.close, {});
  };
  NV_TRY(exec(sql.open, {}));
  ++txDepth_;
  Status result;
  try {
    result = fn(Db(this));
  } catch (...) {
    --txDepth_;
    undo();
    throw;
  }
  --txDepth_;
  if (!result) {
    undo();
    return result;
  }
  NV_TRY(exec(sql.close, {}));
  return ok();
}

Store::PendingCommit Store::commitGroup() {
  PendingCommit commit{.group = std::move(group_), .members = groupSize_};
  inFlush_.fetch_add(groupSize_, std::memory_order_acq_rel);
  groupSize_ = 0;
  LogSyncDeferral deferral;
  // Readers may see this commit as soon as it is made, before its flush: from here on a
  // read waits for the flush (see awaitDurable).
  const uint64_t seq = committedSeq_.load(std::memory_order_relaxed) + 1;
  visibleSeq_.store(seq, std::memory_order_release);
  auto c = exec("COMMIT", {});
  committedSeq_.store(seq, std::memory_order_release);
  if (!c) {
    (void)exec("ROLLBACK", {});
    commit.result = fail(c.error());
    // Nothing of it is seen; it counts as flushed once the commits before it are.
    settle(seq, seq - 1);
  } else if (deferral.owed()) {
    commit.log = deferral.owed();
    commit.seq = seq;
  } else {
    settle(seq, 0);  // synced in full, with everything before it
  }
  return commit;
}

// Marks the commit `seq` flushed once those up to `after` are.
void Store::settle(uint64_t seq, uint64_t after) {
  std::unique_lock lock(flushMutex_);
  flushed_.wait(lock, [&] { return flushedSeq_ >= after || flushFailure_; });
  if (flushedSeq_ < seq) {
    flushedSeq_ = seq;
    durableSeq_.store(seq, std::memory_order_release);
  }
  flushed_.notify_all();
}

void Store::awaitDurable() {
  const uint64_t seen = visibleSeq_.load(std::memory_order_acquire);
  if (durableSeq_.load(std::memory_order_acquire) >= seen) return;
  std::unique_lock lock(flushMutex_);
  flushed_.wait(lock, [&] { return flushedSeq_ >= seen || flushFailure_; });
}

Status Store::finishCommit(PendingCommit& commit) {
  Status result = commit.result;
  if (result && commit.log) result = flushLog(*commit.log, commit.seq);
  inFlush_.fetch_sub(commit.members, std::memory_order_acq_rel);
  Group& g = *commit.group;
  g.result = result;  // read by each member once it is told
  for (const auto& member : g.members) member->tell(&Job::done);
  return result;
}

// One thread flushes at a time; callers whose commit is covered by a flush that began
// after it (the log is written in order) only wait for that flush to end.
Status Store::flushLog(const LogToFlush& log, uint64_t seq) {
  std::unique_lock lock(flushMutex_);
  for (;;) {
    if (flushFailure_) return fail(*flushFailure_);
    if (flushedSeq_ >= seq) return ok();
    if (!flushing_) break;
    flushed_.wait(lock);
  }
  flushing_ = true;
  const uint64_t upTo = committedSeq_.load(std::memory_order_acquire);
  lock.unlock();
  const int error = flushHook_ ? flushHook_() : log.flush();
  lock.lock();
  flushing_ = false;
  if (error != 0) {
    // What the log holds past its last flush may be lost, yet SQLite and the readers take
    // it as committed: nothing more may be built on it until the server starts again
    // and SQLite recovers the log from the disk.
    flushFailure_ = Error::store(fmt::format("the store could not write its log to disk: {}", std::strerror(error)));
    flushFailed_.store(true, std::memory_order_release);
    log::info("{}; no change is accepted until the server is restarted", flushFailure_->message());
  } else {
    flushedSeq_ = std::max(flushedSeq_, upTo);
    durableSeq_.store(flushedSeq_, std::memory_order_release);
  }
  flushed_.notify_all();
  if (flushFailure_) return fail(*flushFailure_);
  return ok();
}

Status Store::transaction(const std::function<Status(Db)>& fn) {
  // Inside a transaction of this thread: a savepoint.
  if (ownedByThisThread()) {
    if (txDepth_ > 0) return savepoint(fn);
    // The thread holds the lease for a statement (a transaction opened from a row
    // callback): a transaction of its own, outside any group.
    NV_TRY(beginWriting());
    txDepth_ = 1;
    Status result;
    try {
      result = fn(Db(this));
    } catch (...) {
      txDepth_ = 0;
      (void)exec("ROLLBACK", {});
      throw;
    }
    txDepth_ = 0;
    if (!result) {
      (void)exec("ROLLBACK", {});
      return result;
    }
    if (auto c = exec("COMMIT", {}); !c) {
      (void)exec("ROLLBACK", {});
      return fail(c.error());
    }
    return ok();
  }

  // The thread that holds the connection runs the work of those queued behind it, in the
  // same group, rather than handing the connection to each in turn: a thread woken to
  // take it over is some tens of microseconds in coming, while the connection stands idle.
  // A queued thread sleeps once: until its work is over, or the connection is its own.
  auto own = std::make_shared<Job>();
  own->fn = &fn;
  {
    std::unique_lock jobsLock(jobsMutex_);
    if (combining_) {
      jobs_.push_back(own);
      jobsLock.unlock();
      std::unique_lock ownLock(own->mutex);
      own->wake.wait(ownLock, [&] { return own->lead || own->done; });
      if (own->done) {
        if (own->fault) std::rethrow_exception(own->fault);
        if (!own->result) return own->result;
        return own->group->result;
      }
    } else {
      combining_ = true;
    }
  }
  return combine(*own);
}

Status Store::combine(Job& own) {
  waiting_.fetch_add(1, std::memory_order_acq_rel);
  std::unique_lock<std::mutex> lock(mutex_);  // a single statement may hold it a moment
  waiting_.fetch_sub(1, std::memory_order_acq_rel);
  owner_.store(std::this_thread::get_id(), std::memory_order_release);

  std::shared_ptr<Job> queued;  // the queued job being run
  for (Job* job = &own; job;) {
    if (!group_) {
      if (auto b = beginWriting(); !b) {
        job->result = fail(b.error());
      } else {
        group_ = std::make_shared<Group>();
      }
    }
    if (group_) {
      // This member's work, sealed by a savepoint so that its failure undoes it alone.
      job->group = group_;
      try {
        job->result = savepoint(*job->fn);
      } catch (...) {
        job->fault = std::current_exception();
      }
      ++groupSize_;
    }

    // The group goes on while others queue for the connection, until it holds half of
    // those who want the store: the queued ones and the members of the group before,
    // which wait for its flush. Groups of everyone would leave the connection idle for
    // each flush; two halves take turns, one working while the other's log is flushed.
    constexpr int kMaxGroup = 32;
    if (queued) {
      // A member whose work failed is told now; the others once their group is flushed.
      if (job->group && job->result && !job->fault)
        group_->members.push_back(std::move(queued));
      else
        queued->tell(&Job::done);
      queued.reset();
    }
    job = nullptr;
    std::lock_guard jobsLock(jobsMutex_);
    const int wanting = static_cast<int>(jobs_.size()) + waiting_.load(std::memory_order_acquire);
    if (!jobs_.empty() &&
        (!group_ || (groupSize_ < kMaxGroup && groupSize_ < wanting + inFlush_.load(std::memory_order_acquire)))) {
      queued = std::move(jobs_.front());
      jobs_.pop_front();
      job = queued.get();
    }
  }

  std::optional<PendingCommit> commit;
  if (group_) commit = commitGroup();
  owner_.store(std::thread::id{}, std::memory_order_release);
  lock.unlock();
  {
    // The next one queued takes the connection over for the next group.
    std::shared_ptr<Job> next;
    {
      std::lock_guard jobsLock(jobsMutex_);
      if (jobs_.empty()) {
        combining_ = false;
      } else {
        next = std::move(jobs_.front());
        jobs_.pop_front();
      }
    }
    if (next) next->tell(&Job::lead);
  }
  const Status committed = commit ? finishCommit(*commit) : ok();
  if (own.fault) std::rethrow_exception(own.fault);
  if (!own.result) return own.result;
  return committed;
}

}  // namespace norvale::db
