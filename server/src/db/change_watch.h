#pragma once
// Learning of other connections' commits through PRAGMA data_version.

#include <SQLiteCpp/SQLiteCpp.h>

#include <cstdint>
#include <memory>
#include <mutex>

#include "db/statement.h"
#include "db/store.h"

namespace norvale::db {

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

}  // namespace norvale::db
