#pragma once
// Opening a connection to the store's file as every connection of the store is opened.

#include <SQLiteCpp/SQLiteCpp.h>

#include <memory>
#include <string>

#include "core/error.h"

namespace norvale::db {

// A connection to the database file; every connection waits up to 5 s for a lock. A
// connection is only ever used by the thread that holds it (the writer's lease, a reader's
// mutex, the checkpoint thread), so SQLite's own lock around each call is left out.
Result<std::unique_ptr<SQLite::Database>> connect(const std::string& path, int flags);

// Registers the store's own SQL functions (wide_sum) on a connection.
Status registerFunctions(SQLite::Database& connection);

// SQLite's data version of the connection's file: it moves with every commit, ours or
// another process's, that the connection has seen.
unsigned fileDataVersion(sqlite3* connection);

}  // namespace norvale::db
