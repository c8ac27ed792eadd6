// Opening the store's connections, with the store's own SQL functions.

#include "db/connection.h"

#include <sqlite3.h>

#include "db/layers.h"
#include "db/log_file.h"
#include "db/wide_sum.h"

namespace norvale::db {

namespace {

// wide_sum(x): the sum of the integer values of a group, taken in 128 bits and given
// back held to the 64-bit range, 0 for no rows (see db/wide_sum.h). SUM stops the whole
// query with "integer overflow" once a total passes 2^63; reports use this so that no
// stored row can make them unreadable.
void wideSumStep(sqlite3_context* ctx, int, sqlite3_value** argv) {
  auto* acc = static_cast<WideSum*>(sqlite3_aggregate_context(ctx, sizeof(WideSum)));
  if (acc == nullptr) return sqlite3_result_error_nomem(ctx);
  switch (sqlite3_value_numeric_type(argv[0])) {
    case SQLITE_INTEGER:
      acc->addInteger(sqlite3_value_int64(argv[0]));
      break;
    case SQLITE_FLOAT:
      acc->addReal(sqlite3_value_double(argv[0]));
      break;
    default:
      break;
  }
}

void wideSumFinal(sqlite3_context* ctx) {
  auto* acc = static_cast<WideSum*>(sqlite3_aggregate_context(ctx, 0));
  sqlite3_result_int64(ctx, acc ? acc->value() : 0);
}

}  // namespace

Result<std::unique_ptr<SQLite::Database>> connect(const std::string& path, int flags) {
  try {
    const char* files = storeLayers().logFile ? batchedLogFiles() : nullptr;
    return std::make_unique<SQLite::Database>(path.c_str(), flags | SQLITE_OPEN_NOMUTEX, 5000, files);
  } catch (const std::exception& e) {
    return fail(Error::store(e.what()));
  }
}

Status registerFunctions(SQLite::Database& connection) {
  if (sqlite3_create_function_v2(connection.getHandle(), "wide_sum", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                                 nullptr, wideSumStep, wideSumFinal, nullptr) != SQLITE_OK)
    return fail(Error::store(connection.getErrorMsg()).wrap("failed to register wide_sum"));
  return ok();
}

unsigned fileDataVersion(sqlite3* connection) {
  unsigned version = 0;
  (void)sqlite3_file_control(connection, "main", SQLITE_FCNTL_DATA_VERSION, &version);
  return version;
}

}  // namespace norvale::db
