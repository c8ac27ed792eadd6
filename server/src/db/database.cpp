/*
 * Forwards to Store::open; the caller owns the store it returns.
 */
#include "db/database.h"

namespace norvale::db {

Result<std::unique_ptr<Store>> NewSQLite(const std::string& path) { return Store::open(path); }

}  // namespace norvale::db
