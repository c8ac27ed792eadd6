#pragma once
// The records of group commit: a group transaction, a transaction queued for the
// connection, and a group committed but not yet flushed (see Store's note).

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "db/log_file.h"
#include "db/store.h"

namespace norvale::db {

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

}  // namespace norvale::db
