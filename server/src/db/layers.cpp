/*
 * Turns a comma-separated setting and the running SQLite's version number into the process's
 * choice of store layers, kept from the first call on.
 */
#include "db/layers.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <cstdlib>
#include <string_view>

namespace norvale::db {

StoreLayers chooseStoreLayers(const char* setting, int sqliteVersion) {
  StoreLayers layers;
  const std::string_view text = setting ? std::string_view(setting) : std::string_view("log");
  // With "sqlite,log", `at` goes 0, 7, then 11, past the size of 10, which ends the loop. Names
  // match exactly, so " log" with a space is ignored.
  for (size_t at = 0; at <= text.size();) {
    size_t comma = text.find(',', at);
    if (comma == std::string_view::npos) comma = text.size();
    const std::string_view name = text.substr(at, comma - at);
    if (name == "log") layers.logFile = true;
    at = comma + 1;
  }
  if (layers.logFile && sqliteVersion != kLayersCheckedSqliteVersion) {
    // 3040001 splits into 3, 40 and 1, printed as 3.40.1.
    layers.note = fmt::format(
        "SQLite {}.{}.{} is not the release the store's own layers were checked against ({}.{}.{}): the store runs "
        "on SQLite's own layers",
        sqliteVersion / 1000000, sqliteVersion / 1000 % 1000, sqliteVersion % 1000,
        kLayersCheckedSqliteVersion / 1000000, kLayersCheckedSqliteVersion / 1000 % 1000,
        kLayersCheckedSqliteVersion % 1000);
    layers.logFile = false;
  }
  return layers;
}

const StoreLayers& storeLayers() {
  // Initialised once even when threads race here; later changes to the environment have no effect.
  static const StoreLayers chosen = chooseStoreLayers(std::getenv("NORVALE_STORE_LAYERS"), sqlite3_libversion_number());
  return chosen;
}

}  // namespace norvale::db
