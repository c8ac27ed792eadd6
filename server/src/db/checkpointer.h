#pragma once
// Copying the write-ahead log back into the database file on a thread and connection of
// its own, so that no commit waits for it.

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "db/store.h"

namespace norvale::db {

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
constexpr int kWriterCopyPages = 256;
// SQLite cuts the log's file back to its size limit at the first commit after the log
// begins again, inside that commit, while the writer waits; and a log whose file grows
// makes every commit's flush also commit the file system's record of the file's new size
// and blocks, which waits behind every other file's writes on the disk. With the limit at
// the restart mark the file outgrew it on every round (the writer's own copy comes only
// once the checkpoint thread is nearly done, some thousands of pages past the mark): each
// round ended with a commit that cut off tens of megabytes (8 to 33 ms, every till
// waiting), and the next grew the file over the same blocks again. The limit lies past
// the point where the writer copies whatever is left itself (twice the mark), by one copy
// threshold for the commits made while its copy waits for one of the checkpoint thread's:
// about 445 MB of 4 KB pages. The rounds of a busy shift reuse the file's blocks, and
// only a log that outgrew even that (a bulk import's) is cut back.
constexpr int64_t logFileLimit(int copyPages) {
  constexpr int64_t kFrame = 24 + 4096, kHeader = 32;
  return kHeader + (2 * kRestartMarkInCopies + 1) * int64_t{copyPages} * kFrame;
}
constexpr int64_t kLogFileBytes = logFileLimit(kCheckpointPages);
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
  static int afterCommit(void* self, sqlite3* writer, const char* schema, int pages);
  // The thread's loop: a copy when one falls due, then a pause.
  void run();
  ~Checkpointer();
};

}  // namespace norvale::db
