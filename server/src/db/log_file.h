#pragma once
// The store's files as SQLite sees them: the system's own, except that the pages a
// transaction appends to the write-ahead log reach the file in one write at its commit.
//
// SQLite writes each page of the log with two calls (a 24-byte frame header, then the
// page), about seventy system calls per sale. Here the appends collect in memory and are
// written out at once when SQLite syncs the log, which it does at every commit (the store
// keeps synchronous = FULL, which this relies on: a commit that is not synced would leave
// its pages unwritten while the log's index already shows them to the readers). Before
// any read, truncation or size query of the log what is held is written first, so SQLite
// always finds the file as it wrote it.

namespace norvale::db {

// The name of the file layer for sqlite3_open_v2 (registered on first use).
const char* batchedLogFiles();

}  // namespace norvale::db
