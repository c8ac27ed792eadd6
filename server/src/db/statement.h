#pragma once
// A statement prepared once on a connection and kept for its later runs.

#include <sqlite3.h>

#include <memory>
#include <string>
#include <string_view>

#include "db/store.h"

namespace norvale::db {

// A statement prepared on a connection, run through SQLite's own calls (a statement runs
// for every read and write of the store, and each of its cells is read through it).
class Prepared {
 public:
  // Null, with SQLite's message in `error`, when the text does not prepare.
  static std::unique_ptr<Prepared> make(sqlite3* connection, std::string_view sql, std::string& error) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(connection, sql.data(), static_cast<int>(sql.size()), &st, nullptr) != SQLITE_OK) {
      error = sqlite3_errmsg(connection);
      sqlite3_finalize(st);
      return nullptr;
    }
    if (!st) {
      error = "Statement was not prepared.";  // a text without a statement
      return nullptr;
    }
    return std::unique_ptr<Prepared>(new Prepared(st));
  }
  ~Prepared() { sqlite3_finalize(st_); }
  Prepared(const Prepared&) = delete;
  Prepared& operator=(const Prepared&) = delete;
  sqlite3_stmt* get() const { return st_; }

 private:
  explicit Prepared(sqlite3_stmt* st) : st_(st) {}
  sqlite3_stmt* st_;
};

struct Store::CachedStatement {
  std::unique_ptr<Prepared> statement;
  bool busy = false;
};

// Binds every value (texts and blobs without a copy: they outlive the statement's run);
// SQLite's result of the first that fails.
int bindAll(sqlite3_stmt* st, const Params& params);

}  // namespace norvale::db
