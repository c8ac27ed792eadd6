// The checkpoint thread, and the writer's own copy of the log's last pages.

#include "db/checkpointer.h"

#include <fmt/format.h>

#include <optional>

#include "core/log.h"
#include "db/connection.h"
#include "db/log_file.h"

namespace norvale::db {

int Store::Checkpointer::afterCommit(void* self, sqlite3* writer, const char*, int pages) {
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

void Store::Checkpointer::run() {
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
    // The copy's hand-overs to the disk wait for the commits' flushes, unless the log is past
    // the restart mark: a copy slowed then would leave the rest to the writer's own.
    const int rc = [&] {
      std::optional<FlushesFirst> first;
      if (!hurry) first.emplace();
      return sqlite3_wal_checkpoint_v2(db->getHandle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &logPages, &copied);
    }();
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

Store::Checkpointer::~Checkpointer() {
  {
    std::lock_guard lock(mutex);
    stopping = true;
  }
  wake.notify_one();
  if (thread.joinable()) thread.join();
}

void Store::setLogCopyThresholdForTests(int pages) {
  if (!checkpointer_) return;
  checkpointer_->copyPages = pages;
  (void)execPlain(fmt::format("PRAGMA journal_size_limit = {};", logFileLimit(pages)).c_str());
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

}  // namespace norvale::db
