// Statements: prepared once per connection and text, bound, stepped and logged.

#include "db/statement.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace norvale::db {

namespace {
// Checked per cache, and each connection has its own. Statements still running survive the sweep
// in runOn, so a cache can briefly hold more than this.
constexpr size_t kMaxCachedStatements = 512;
}  // namespace

// ---- Row ----

int Row::columnCount() const { return sqlite3_column_count(st_); }
// The view points into SQLite's memory, so copy it to keep it beyond the statement.
std::string_view Row::columnName(int i) const {
  const char* name = sqlite3_column_name(st_, i);
  return name ? std::string_view(name) : std::string_view();
}
// The cast works because CellType's numbers are SQLite's own type codes, 1 to 5. Ask before
// reading the cell as text: that read may convert a number in place.
CellType Row::type(int i) const { return static_cast<CellType>(sqlite3_column_type(st_, i)); }
int64_t Row::getInt(int i) const { return sqlite3_column_int64(st_, i); }
double Row::getDouble(int i) const { return sqlite3_column_double(st_, i); }
std::string Row::getText(int i) const { return std::string(textView(i)); }
// NULL and an empty text both come back as an empty view; getOptionalText tells them apart.
std::string_view Row::textView(int i) const {
  // The bytes are asked for after the pointer, as SQLite requires.
  const auto* p = static_cast<const char*>(sqlite3_column_blob(st_, i));
  const int n = sqlite3_column_bytes(st_, i);
  return p ? std::string_view(p, static_cast<size_t>(n)) : std::string_view();
}
std::optional<std::string> Row::getOptionalText(int i) const {
  if (isNull(i)) return std::nullopt;
  return getText(i);
}


// ---- Store ----

SqlLog sqlLogFromEnvironment() {
  const char* v = std::getenv("NORVALE_SQL_LOG");
  if (!v) return SqlLog::Slow;
  std::string_view s(v);
  if (s == "off") return SqlLog::Off;
  if (s == "all") return SqlLog::All;
  return SqlLog::Slow;
}

// Binds every value (texts and blobs without a copy: they outlive the statement's run);
// SQLite's result of the first that fails.
int bindAll(sqlite3_stmt* st, const Params& params) {
  for (size_t i = 0; i < params.size(); ++i) {
    // SQLite numbers parameters from 1, so params[0] fills the first placeholder.
    const int idx = static_cast<int>(i + 1);
    const Value& v = params[i];
    int rc = SQLITE_OK;
    // The cases are the positions of the alternatives in Value: reordering them there without
    // changing this switch makes std::get throw.
    switch (v.index()) {
      case 0:
        rc = sqlite3_bind_null(st, idx);
        break;
      case 1:
        rc = sqlite3_bind_int64(st, idx, std::get<int64_t>(v));
        break;
      case 2:
        rc = sqlite3_bind_double(st, idx, std::get<double>(v));
        break;
      case 3: {
        const auto& text = std::get<std::string>(v);
        rc = sqlite3_bind_text(st, idx, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
        break;
      }
      case 4: {
        const auto& b = std::get<Blob>(v).bytes;
        rc = sqlite3_bind_blob(st, idx, b.data(), static_cast<int>(b.size()), SQLITE_STATIC);
        break;
      }
    }
    if (rc != SQLITE_OK) return rc;
  }
  return SQLITE_OK;
}

// Takes no lock itself: the caller must have the connection and its cache to itself, through the
// lease on the writer or the reader's mutex. With `fn` the result is the number of rows stepped
// through, without it the connection's change count.
Result<int64_t> Store::runOn(SQLite::Database& connection, StatementCache& cache, std::string_view sql,
                             const Params& params, const RowFn* fn) {
  const auto started = std::chrono::steady_clock::now();

  // Statements are prepared once and kept; a statement already running (a query
  // issued from inside another's row callback) gets a fresh one.
  std::unique_ptr<Prepared> temporary;
  CachedStatement* cached = nullptr;
  sqlite3_stmt* st = nullptr;
  std::string prepareError;
  auto it = cache.find(sql);
  if (it == cache.end()) {
    // The statements of the code are few; texts that vary (a page size) must not grow
    // the cache without end, so a full cache starts over.
    if (cache.size() >= kMaxCachedStatements) {
      // A busy entry is being stepped further up this thread's stack; erasing it would finalize it
      // under that loop.
      for (auto e = cache.begin(); e != cache.end();) e = e->second->busy ? std::next(e) : cache.erase(e);
    }
    auto entry = std::make_unique<CachedStatement>();
    entry->statement = Prepared::make(connection.getHandle(), sql, prepareError);
    // Only a text that prepared is kept. Otherwise `it` stays at the end, and the test of
    // prepareError below keeps it from being dereferenced.
    if (entry->statement) it = cache.emplace(std::string(sql), std::move(entry)).first;
  }
  if (prepareError.empty()) {
    if (it->second->busy) {
      temporary = Prepared::make(connection.getHandle(), sql, prepareError);
      if (temporary) st = temporary->get();
    } else {
      cached = it->second.get();
      cached->busy = true;
      st = cached->statement->get();
    }
  }
  if (!st) {
    logStatement(sql, std::chrono::steady_clock::now() - started, 0, &prepareError);
    return fail(Error::store(prepareError));
  }

  // Runs on every way out, an exception from the callback included. The reset ends the statement's
  // read, and clearing the bindings drops the pointers into `params`, which the caller may free
  // next. Declared after `temporary`, it is destroyed first, so the reset comes before the
  // finalize.
  struct Release {
    CachedStatement* cached;
    sqlite3_stmt* st;
    ~Release() {
      sqlite3_reset(st);
      sqlite3_clear_bindings(st);
      if (cached) cached->busy = false;
    }
  } release{cached, st};

  auto failure = [&](int64_t rows) -> Result<int64_t> {
    // Copied at once, because SQLite replaces its message on later calls.
    std::string msg = connection.getErrorMsg();
    logStatement(sql, std::chrono::steady_clock::now() - started, rows, &msg);
    return fail(Error::store(msg));
  };
  if (bindAll(st, params) != SQLITE_OK) return failure(0);
  int64_t rows = 0;
  for (;;) {
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return failure(rows);
    ++rows;
    if (fn && *fn) {
      Row row(st);
      // The callback's own error goes back unchanged and unlogged; the remaining rows are never
      // stepped.
      if (auto s = (*fn)(row); !s) return fail(s.error());
    }
  }
  // SQLite's count is that of the last INSERT, UPDATE or DELETE, so a statement of another kind
  // leaves the earlier number standing.
  const int64_t changed = fn ? rows : connection.getChanges();
  logStatement(sql, std::chrono::steady_clock::now() - started, changed, nullptr);
  return changed;
}

void Store::logStatement(std::string_view sql, std::chrono::steady_clock::duration took, int64_t rows,
                         const std::string* error) {
  if (logLevel_ == SqlLog::Off) return;
  const double ms = std::chrono::duration<double, std::milli>(took).count();
  const bool slow = ms > 200.0;
  // At Slow, a 35 ms success prints nothing, while a 35 ms failure is still printed.
  if (logLevel_ == SqlLog::Slow && !slow && !error) return;
  std::string text;
  if (error) {
    text = fmt::format("\x1b[31m[error] {}\x1b[0m\n[{:.3f}ms] [rows:{}] {}\n", *error, ms, rows, sql);
  } else if (slow) {
    text = fmt::format("\x1b[33mSLOW SQL >= 200ms\x1b[0m\n[{:.3f}ms] [rows:{}] {}\n", ms, rows, sql);
  } else {
    text = fmt::format("[{:.3f}ms] [rows:{}] {}\n", ms, rows, sql);
  }
  // One write per entry keeps its lines together when several threads log.
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace norvale::db
