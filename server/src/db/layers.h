#pragma once
// Whether the store's own layer under SQLite is in use (see db/README.md): the batched log
// file (db/log_file.h). Chosen once per process from NORVALE_STORE_LAYERS: "log" when unset;
// "sqlite" (or "") for SQLite's own layers alone. The layer is used only with the SQLite
// version it was checked against; with any other the store runs on SQLite's own layers.

#include <string>

namespace norvale::db {

// The SQLite release the layers were checked against (sqlite3_libversion_number()).
inline constexpr int kLayersCheckedSqliteVersion = 3040001;

struct StoreLayers {
  bool logFile = false;
  // Why a layer that was asked for is not in use (another SQLite), or empty.
  std::string note;
};

// The choice, made on first use.
const StoreLayers& storeLayers();

// The choice a setting and a SQLite version make (tests).
StoreLayers chooseStoreLayers(const char* setting, int sqliteVersion);

}  // namespace norvale::db
