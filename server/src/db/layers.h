#pragma once
// Which of the store's own layers under SQLite are in use (see db/README.md): the batched
// log file (db/log_file.h) and the page cache (db/page_cache.h). Chosen once per process,
// before SQLite starts, from NORVALE_STORE_LAYERS: a comma-separated list of "log" and
// "cache" ("log,cache" when unset; "sqlite" or "" for SQLite's own layers alone). Either
// layer is used only with the SQLite version it was checked against; with any other the
// store runs on SQLite's own layers.

#include <string>

namespace norvale::db {

// The SQLite release the layers were checked against (sqlite3_libversion_number()).
inline constexpr int kLayersCheckedSqliteVersion = 3040001;

struct StoreLayers {
  bool logFile = false;
  bool pageCache = false;
  // Why a layer that was asked for is not in use (another SQLite), or empty.
  std::string note;
};

// The choice, made on first use (the page cache's at the program's start).
const StoreLayers& storeLayers();

// The choice a setting and a SQLite version make (tests).
StoreLayers chooseStoreLayers(const char* setting, int sqliteVersion);

}  // namespace norvale::db
