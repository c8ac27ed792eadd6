// Transactions: savepoints inside one, and group commit of those queued for the writer
// (see Store's note), with the log's flush after the connection is handed on.

#include "db/group_commit.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <cstring>

#include "core/log.h"
#include "db/connection.h"

namespace norvale::db {

size_t Store::queuedTransactionsForTests() {
  std::lock_guard lock(jobsMutex_);
  return jobs_.size();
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
  const int error = [&] {
    const LogFlushRunning running;
    return flushHook_ ? flushHook_() : log.flush();
  }();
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
