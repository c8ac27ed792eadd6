// The change watch: other connections' commits seen before kept reads and after the
// writer's own commits.

#include "db/change_watch.h"

#include <sqlite3.h>

#include "db/connection.h"

namespace norvale::db {
namespace {

// Whether the writer's data version moved past `seen`, which follows it: a commit of
// another connection, seen by a read of the writer's.
bool versionMoved(sqlite3* writer, unsigned& seen) {
  const unsigned version = fileDataVersion(writer);
  if (version == seen) return false;
  seen = version;
  return true;
}

}  // namespace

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
  if (versionMoved(db_->getHandle(), dataVersion_)) countOtherCommit();
}

// Begins a transaction of the writer; a commit of another connection since the writer's
// last look is counted here.
Status Store::beginWriting() {
  NV_TRY(exec("BEGIN IMMEDIATE", {}));
  if (versionMoved(db_->getHandle(), dataVersion_)) countOtherCommit();
  return ok();
}

}  // namespace norvale::db
