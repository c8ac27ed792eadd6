#pragma once
// The store's files as SQLite sees them: the system's own, except that the pages a
// transaction appends to the write-ahead log reach the file in one write at its commit,
// that the database file's writes (a checkpoint's) are handed to the disk a few at a
// time, so that a commit's flush never waits behind a whole checkpoint, and that a large
// write to any other file (a savepoint's copies moving to a temporary file) is cut in
// pieces the system's file takes.
//
// Used only while db/layers.h says so (db/README.md names what it relies on in SQLite).
//
// SQLite writes each page of the log with two calls (a 24-byte frame header, then the
// page), about seventy system calls per sale. Here the appends collect in memory and are
// written out at once when SQLite syncs the log, which it does at every commit (the store
// keeps synchronous = FULL, which this relies on: a commit that is not synced would leave
// its pages unwritten while the log's index already shows them to the readers). Before
// any read, truncation or size query of the log what is held is written first, so SQLite
// always finds the file as it wrote it.
//
// A commit's flush to disk can be left to its caller, to be done once the writer is free
// for the next transaction: see LogSyncDeferral.

#include <cstdint>
#include <memory>

struct sqlite3_file;
struct sqlite3_vfs;

namespace norvale::db {

// The name of the file layer for sqlite3_open_v2 (registered on first use, over the
// process's default file layer).
const char* batchedLogFiles();

// How many times, since the start, a database file's recent writes were handed to the disk
// before SQLite's sync.
uint64_t pacedDatabaseWrites();

// Marks a flush of a log to disk as running, for its life. While a `FlushesFirst` lives on
// a thread, the database file's writes made on it (a checkpoint's) are handed to the disk
// only once the flushes running then have ended: a commit's flush never waits behind a copy
// that became ready after it began.
class LogFlushRunning {
 public:
  LogFlushRunning();
  ~LogFlushRunning();
  LogFlushRunning(const LogFlushRunning&) = delete;
  LogFlushRunning& operator=(const LogFlushRunning&) = delete;
};

class FlushesFirst {
 public:
  FlushesFirst();
  ~FlushesFirst();
  FlushesFirst(const FlushesFirst&) = delete;
  FlushesFirst& operator=(const FlushesFirst&) = delete;

 private:
  bool outer_;
};

// How many times, since the start, a database file's sync waited for a log's flush.
uint64_t databaseSyncsThatGaveWay();

// A write-ahead log, to flush to disk from any thread: a second handle on the log, opened
// through the system's file layer (SQLite's own, so the file's locks stay as SQLite keeps
// them however its handles close), used only by the thread that flushes.
class LogToFlush {
 public:
  // A handle on the log `name` (as SQLite names it to its file layer); null when it cannot
  // be opened, and the log's syncs are then whole.
  static std::shared_ptr<const LogToFlush> open(sqlite3_vfs* system, const char* name);
  ~LogToFlush();
  LogToFlush(const LogToFlush&) = delete;
  LogToFlush& operator=(const LogToFlush&) = delete;
  // Flushes everything written to the log so far, through any of its handles; 0, or an
  // error number.
  int flush() const;

 private:
  LogToFlush() = default;
  std::unique_ptr<char[]> memory_;
  sqlite3_file* file_ = nullptr;
};

// While one lives on a thread, the sync that SQLite asks of a write-ahead log at the end
// of a commit made on that thread writes the held pages to the file but leaves out the
// flush to disk; `owed()` then names the log, which the caller must flush before telling
// anyone that the commit is done. SQLite has already shown the commit to the readers by
// then, as with synchronous = NORMAL: a loss of power before the flush loses it, and only
// it, while every acknowledged commit is on disk. The store's own reads outside a
// transaction wait for the flush of what they would see (Store), so none shows it early.
//
// Every other sync is done in full: the one that follows a new log header (the header
// must be on disk before any page written after it) and those of a checkpoint, which
// must have the log on disk before it copies pages into the database file. A checkpoint
// run from the commit's own hook must therefore end the deferral first (`endOnThisThread`).
class LogSyncDeferral {
 public:
  LogSyncDeferral();
  ~LogSyncDeferral();
  LogSyncDeferral(const LogSyncDeferral&) = delete;
  LogSyncDeferral& operator=(const LogSyncDeferral&) = delete;

  const std::shared_ptr<const LogToFlush>& owed() const { return owed_; }
  // Syncs on this thread are whole again from here on (the deferral, if any, keeps what
  // it owes).
  static void endOnThisThread();

 private:
  friend struct LogSyncAccess;
  bool active_ = true;
  LogSyncDeferral* outer_;
  std::shared_ptr<const LogToFlush> owed_;
};

}  // namespace norvale::db
