#include "db/log_file.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

namespace norvale::db {
namespace {

// The held appends live in one buffer of this size, taken on the first write: past it (a
// large commit, or a transaction larger than the page cache spilling pages into the log
// before it commits) they are written out without waiting for the sync.
constexpr size_t kMaxHeld = 1 << 20;
// The system's file writes less than 128 KiB a call (it keeps the low 17 bits of the length).
constexpr size_t kMaxWrite = 31 * 4096;

sqlite3_vfs g_layer;
sqlite3_vfs* g_system = nullptr;
sqlite3_io_methods g_logMethods;

// SQLite's header at the start of a write-ahead log.
constexpr sqlite3_int64 kLogHeader = 32;

// An open write-ahead log: the system's file after this header, and the appends not
// written yet (contiguous, from `start`).
struct LogFile {
  sqlite3_file base;
  sqlite3_file* file;
  std::string held;
  sqlite3_int64 start = 0;
  // The header was written since the last sync: the next one must be whole.
  bool headerWritten = false;
  // The same file, to flush from another thread (none: every sync is whole).
  std::shared_ptr<const LogToFlush> toFlush;
};

thread_local LogSyncDeferral* t_deferral = nullptr;

LogFile* asLog(sqlite3_file* f) { return reinterpret_cast<LogFile*>(f); }

// Writes `size` bytes through a system file's `write`, in pieces it takes in one call.
int writeInPieces(int (*write)(sqlite3_file*, const void*, int, sqlite3_int64), sqlite3_file* f, const char* data,
                  size_t size, sqlite3_int64 offset) {
  int rc = SQLITE_OK;
  for (size_t at = 0; at < size && rc == SQLITE_OK; at += kMaxWrite) {
    const size_t n = std::min(kMaxWrite, size - at);
    rc = write(f, data + at, static_cast<int>(n), offset + static_cast<sqlite3_int64>(at));
  }
  return rc;
}

int writeHeld(LogFile* log) {
  const int rc = writeInPieces(log->file->pMethods->xWrite, log->file, log->held.data(), log->held.size(), log->start);
  log->held.clear();
  return rc;
}

int logClose(sqlite3_file* f) {
  LogFile* log = asLog(f);
  const int written = writeHeld(log);
  const int rc = log->file->pMethods ? log->file->pMethods->xClose(log->file) : SQLITE_OK;
  log->~LogFile();
  return written != SQLITE_OK ? written : rc;
}

int logRead(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset) {
  LogFile* log = asLog(f);
  if (int rc = writeHeld(log); rc != SQLITE_OK) return rc;
  return log->file->pMethods->xRead(log->file, out, amount, offset);
}

int logWrite(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
  LogFile* log = asLog(f);
  if (offset < kLogHeader) log->headerWritten = true;
  const sqlite3_int64 end = log->start + static_cast<sqlite3_int64>(log->held.size());
  if (!log->held.empty() && offset >= log->start && offset + amount <= end) {
    // A page of this transaction written again (its checksum recomputed, say).
    std::memcpy(log->held.data() + (offset - log->start), data, static_cast<size_t>(amount));
    return SQLITE_OK;
  }
  const auto size = static_cast<size_t>(amount);
  if (log->held.empty() || offset != end || log->held.size() + size > kMaxHeld) {
    if (int rc = writeHeld(log); rc != SQLITE_OK) return rc;
    log->start = offset;
  }
  if (size > kMaxHeld) return log->file->pMethods->xWrite(log->file, data, amount, offset);
  try {
    if (log->held.capacity() < kMaxHeld) log->held.reserve(kMaxHeld);
  } catch (const std::bad_alloc&) {
    return SQLITE_IOERR_NOMEM;
  }
  log->held.append(static_cast<const char*>(data), size);
  return SQLITE_OK;
}

int logTruncate(sqlite3_file* f, sqlite3_int64 size) {
  LogFile* log = asLog(f);
  if (int rc = writeHeld(log); rc != SQLITE_OK) return rc;
  return log->file->pMethods->xTruncate(log->file, size);
}

}  // namespace

struct LogSyncAccess {
  static bool defers() { return t_deferral != nullptr && t_deferral->active_; }
  static void owe(const std::shared_ptr<const LogToFlush>& log) { t_deferral->owed_ = log; }
};

namespace {

int logSync(sqlite3_file* f, int flags) {
  LogFile* log = asLog(f);
  if (int rc = writeHeld(log); rc != SQLITE_OK) return rc;
  if (LogSyncAccess::defers() && log->toFlush && !log->headerWritten) {
    LogSyncAccess::owe(log->toFlush);
    return SQLITE_OK;
  }
  log->headerWritten = false;
  return log->file->pMethods->xSync(log->file, flags);
}

int logFileSize(sqlite3_file* f, sqlite3_int64* size) {
  LogFile* log = asLog(f);
  if (int rc = writeHeld(log); rc != SQLITE_OK) return rc;
  return log->file->pMethods->xFileSize(log->file, size);
}

int logLock(sqlite3_file* f, int level) { return asLog(f)->file->pMethods->xLock(asLog(f)->file, level); }
int logUnlock(sqlite3_file* f, int level) { return asLog(f)->file->pMethods->xUnlock(asLog(f)->file, level); }
int logCheckReservedLock(sqlite3_file* f, int* out) {
  return asLog(f)->file->pMethods->xCheckReservedLock(asLog(f)->file, out);
}

int logFileControl(sqlite3_file* f, int op, void* arg) {
  LogFile* log = asLog(f);
  if (int rc = writeHeld(log); rc != SQLITE_OK) return rc;
  return log->file->pMethods->xFileControl(log->file, op, arg);
}

int logSectorSize(sqlite3_file* f) { return asLog(f)->file->pMethods->xSectorSize(asLog(f)->file); }
int logDeviceCharacteristics(sqlite3_file* f) {
  return asLog(f)->file->pMethods->xDeviceCharacteristics(asLog(f)->file);
}

int logShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
  return asLog(f)->file->pMethods->xShmMap(asLog(f)->file, page, size, extend, out);
}
int logShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return asLog(f)->file->pMethods->xShmLock(asLog(f)->file, offset, n, flags);
}
void logShmBarrier(sqlite3_file* f) { asLog(f)->file->pMethods->xShmBarrier(asLog(f)->file); }
int logShmUnmap(sqlite3_file* f, int deleteFlag) {
  return asLog(f)->file->pMethods->xShmUnmap(asLog(f)->file, deleteFlag);
}
int logFetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
  LogFile* log = asLog(f);
  if (int rc = writeHeld(log); rc != SQLITE_OK) return rc;
  return log->file->pMethods->xFetch(log->file, offset, amount, out);
}
int logUnfetch(sqlite3_file* f, sqlite3_int64 offset, void* p) {
  return asLog(f)->file->pMethods->xUnfetch(asLog(f)->file, offset, p);
}

// ---- The log's flushes, which the database file's writes give way to ----

std::mutex g_flushesMutex;
std::condition_variable g_flushEnded;
int g_flushesRunning = 0;
uint64_t g_flushesEnded = 0;
std::atomic<uint64_t> g_gaveWay{0};
thread_local bool t_flushesFirst = false;

// On a thread that puts the log's flushes first, waits until the flushes running now have
// ended (as many have ended as were running); returns at once when none runs.
void giveWayToLogFlushes() {
  if (!t_flushesFirst) return;
  std::unique_lock lock(g_flushesMutex);
  if (g_flushesRunning == 0) return;
  g_gaveWay.fetch_add(1, std::memory_order_relaxed);
  const uint64_t until = g_flushesEnded + static_cast<uint64_t>(g_flushesRunning);
  g_flushEnded.wait(lock, [&] { return g_flushesEnded >= until || g_flushesRunning == 0; });
}

// ---- The database file: writes handed to the disk a few at a time ----

// With a write-ahead log only a checkpoint writes the database file: on a large store,
// thousands of pages scattered over the file, then a sync. That sync gave the disk all of
// them at once, and the log's flush of every commit made meanwhile waited behind them
// (a sale's p99.9 of 150 ms on a store of a million orders). Every this many bytes the
// writing thread (the checkpoint's) syncs what it wrote through the file's own sync, so
// that no more than that is ever ahead of a commit's flush; and on the checkpoint thread,
// while it is not hurrying (see checkpointer.h), each of those syncs and SQLite's own that
// ends the copy first waits for the flushes of the log running then, so that the disk takes
// a commit's pages before the copy's rather than beside them. (Smaller
// hand-overs, 64 KB, made the copies of a test that commits without pause so much slower
// that its log grew past 50 MB where it stays under 40.) The sync that ends the copy is
// SQLite's own, as before: this only paces the writing.
constexpr size_t kPacedBytes = 256 * 1024;

sqlite3_io_methods g_databaseMethods;
const sqlite3_io_methods* g_databaseSystem = nullptr;  // the system's methods that ours wrap
std::atomic<uint64_t> g_pacedWrites{0};

// Kept behind the system's file, in the room the layer's file size leaves for a log.
struct DatabaseFile {
  size_t unpaced = 0;
};

DatabaseFile* asDatabase(sqlite3_file* f) {
  constexpr size_t align = alignof(DatabaseFile);
  const size_t at = (static_cast<size_t>(g_system->szOsFile) + align - 1) / align * align;
  return reinterpret_cast<DatabaseFile*>(reinterpret_cast<char*>(f) + at);
}

int databaseWrite(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
  const int rc = g_databaseSystem->xWrite(f, data, amount, offset);
  if (rc != SQLITE_OK) return rc;
  DatabaseFile* db = asDatabase(f);
  db->unpaced += static_cast<size_t>(amount);
  if (db->unpaced >= kPacedBytes) {
    db->unpaced = 0;
    // The file's own sync, on the thread that writes it. A failure here only leaves the
    // pages to SQLite's sync, which reports its own.
    giveWayToLogFlushes();
    if (g_databaseSystem->xSync(f, SQLITE_SYNC_NORMAL | SQLITE_SYNC_DATAONLY) == SQLITE_OK)
      g_pacedWrites.fetch_add(1, std::memory_order_relaxed);
  }
  return rc;
}

int databaseSync(sqlite3_file* f, int flags) {
  giveWayToLogFlushes();
  return g_databaseSystem->xSync(f, flags);
}

// ---- Other files: writes cut to what the system's file takes in one call ----

// A savepoint's copies of the pages it changes stay in memory in one block up to a size
// (see the store's settings), then move to a temporary file: SQLite writes that block in
// one call, and the system's file would write nothing of a block of 128 KiB or more and
// report the disk full. The pieces are written one after the other instead.
sqlite3_io_methods g_otherMethods;
const sqlite3_io_methods* g_otherSystem = nullptr;

int otherWrite(sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
  return writeInPieces(g_otherSystem->xWrite, f, static_cast<const char*>(data), static_cast<size_t>(amount), offset);
}

// The system's file, with its writes paced when it is a database a connection may write,
// and cut in pieces when it is any other file but a log.
int openDatabaseOrOther(sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  const int rc = g_system->xOpen(g_system, name, f, flags, outFlags);
  if (rc != SQLITE_OK || f->pMethods == nullptr) return rc;
  if ((flags & SQLITE_OPEN_MAIN_DB) == 0) {
    static std::once_flag otherWrapped;
    std::call_once(otherWrapped, [&] {
      g_otherSystem = f->pMethods;
      g_otherMethods = *f->pMethods;
      g_otherMethods.xWrite = otherWrite;
    });
    if (f->pMethods == g_otherSystem) f->pMethods = &g_otherMethods;
    return rc;
  }
  if ((flags & SQLITE_OPEN_READWRITE) == 0) return rc;
  static std::once_flag wrapped;
  std::call_once(wrapped, [&] {
    g_databaseSystem = f->pMethods;
    g_databaseMethods = *f->pMethods;
    g_databaseMethods.xWrite = databaseWrite;
    g_databaseMethods.xSync = databaseSync;
  });
  if (f->pMethods != g_databaseSystem) return rc;  // another kind of system file: left as it is
  new (asDatabase(f)) DatabaseFile{};
  f->pMethods = &g_databaseMethods;
  return rc;
}

// A write-ahead log is held and batched as above; the database file is paced; every other
// file is the system's own, in the same memory.
int openFile(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  if ((flags & SQLITE_OPEN_WAL) == 0) return openDatabaseOrOther(name, f, flags, outFlags);
  auto* log = new (f) LogFile{};
  log->base.pMethods = nullptr;
  log->file = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + sizeof(LogFile));
  const int rc = g_system->xOpen(g_system, name, log->file, flags, outFlags);
  if (rc != SQLITE_OK || log->file->pMethods == nullptr) {
    if (log->file->pMethods) log->file->pMethods->xClose(log->file);
    log->~LogFile();
    f->pMethods = nullptr;
    return rc != SQLITE_OK ? rc : SQLITE_CANTOPEN;
  }
  // A second handle, by the same name right after SQLite's own open: the same file. (A
  // connection that only reads never syncs the log.)
  if ((flags & SQLITE_OPEN_READONLY) == 0) log->toFlush = LogToFlush::open(g_system, name);
  log->base.pMethods = &g_logMethods;
  return SQLITE_OK;
}

void registerLayer() {
  g_system = sqlite3_vfs_find(nullptr);
  g_logMethods = sqlite3_io_methods{
      .iVersion = 3,
      .xClose = logClose,
      .xRead = logRead,
      .xWrite = logWrite,
      .xTruncate = logTruncate,
      .xSync = logSync,
      .xFileSize = logFileSize,
      .xLock = logLock,
      .xUnlock = logUnlock,
      .xCheckReservedLock = logCheckReservedLock,
      .xFileControl = logFileControl,
      .xSectorSize = logSectorSize,
      .xDeviceCharacteristics = logDeviceCharacteristics,
      .xShmMap = logShmMap,
      .xShmLock = logShmLock,
      .xShmBarrier = logShmBarrier,
      .xShmUnmap = logShmUnmap,
      .xFetch = logFetch,
      .xUnfetch = logUnfetch,
  };
  g_layer = *g_system;
  g_layer.pNext = nullptr;
  g_layer.zName = "norvale-batched-log";
  // Room for a database file's state behind the system's file, however that one ends.
  static_assert(sizeof(DatabaseFile) + alignof(DatabaseFile) <= sizeof(LogFile));
  g_layer.szOsFile = static_cast<int>(sizeof(LogFile)) + g_system->szOsFile;
  g_layer.xOpen = openFile;
  // The system's methods that reach their own file layer through the pointer they are
  // given keep working with ours: they only read its path and system-call tables.
  sqlite3_vfs_register(&g_layer, 0);
}

}  // namespace

std::shared_ptr<const LogToFlush> LogToFlush::open(sqlite3_vfs* system, const char* name) {
  std::shared_ptr<LogToFlush> log(new LogToFlush());
  log->memory_ = std::make_unique<char[]>(static_cast<size_t>(system->szOsFile));
  auto* file = reinterpret_cast<sqlite3_file*>(log->memory_.get());
  int outFlags = 0;
  const int rc = system->xOpen(system, name, file, SQLITE_OPEN_READWRITE | SQLITE_OPEN_WAL, &outFlags);
  if (rc != SQLITE_OK || file->pMethods == nullptr) {
    if (file->pMethods) file->pMethods->xClose(file);
    return nullptr;
  }
  log->file_ = file;
  return log;
}

LogToFlush::~LogToFlush() {
  if (file_) file_->pMethods->xClose(file_);
}

// The system's sync of one handle flushes the file, whichever handle wrote it (its files are
// the system's descriptors; see db/README.md).
int LogToFlush::flush() const {
  return file_->pMethods->xSync(file_, SQLITE_SYNC_NORMAL | SQLITE_SYNC_DATAONLY) == SQLITE_OK ? 0 : EIO;
}

LogSyncDeferral::LogSyncDeferral() : outer_(t_deferral) { t_deferral = this; }
LogSyncDeferral::~LogSyncDeferral() { t_deferral = outer_; }
void LogSyncDeferral::endOnThisThread() {
  if (t_deferral) t_deferral->active_ = false;
}

uint64_t pacedDatabaseWrites() { return g_pacedWrites.load(std::memory_order_relaxed); }
uint64_t databaseSyncsThatGaveWay() { return g_gaveWay.load(std::memory_order_relaxed); }

FlushesFirst::FlushesFirst() : outer_(t_flushesFirst) { t_flushesFirst = true; }
FlushesFirst::~FlushesFirst() { t_flushesFirst = outer_; }

LogFlushRunning::LogFlushRunning() {
  std::lock_guard lock(g_flushesMutex);
  ++g_flushesRunning;
}

LogFlushRunning::~LogFlushRunning() {
  {
    std::lock_guard lock(g_flushesMutex);
    --g_flushesRunning;
    ++g_flushesEnded;
  }
  g_flushEnded.notify_all();
}

const char* batchedLogFiles() {
  static std::once_flag registered;
  std::call_once(registered, registerLayer);
  return g_layer.zName;
}

}  // namespace norvale::db
