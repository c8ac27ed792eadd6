// The read-only connections beside the writer: a query outside any transaction of its
// thread runs on a free one.

#include <SQLiteCpp/SQLiteCpp.h>

#include <mutex>

#include "db/connection.h"
#include "db/statement.h"
#include "db/store.h"

namespace norvale::db {

namespace {
// Read-only connections beside the writer.
constexpr int kReaders = 3;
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

Status Store::snapshotInto(const std::string& path) {
  constexpr std::string_view kCopy = "VACUUM INTO ?";
  if (readers_.empty() || ownedByThisThread()) {
    NV_TRY(exec(kCopy, params(path)));
    return ok();
  }
  // A read outside any transaction sees only what is on disk.
  awaitDurable();
  // Opened for this copy alone, so that the readers stay free for the screens' reads.
  NV_ASSIGN_OR_RETURN(std::unique_ptr<SQLite::Database> connection, connect(path_, SQLite::OPEN_READONLY));
  NV_TRY(registerFunctions(*connection));
  StatementCache cache;  // destroyed before the connection its statement belongs to
  NV_TRY(runOn(*connection, cache, kCopy, params(path), nullptr));
  return ok();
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

}  // namespace norvale::db
