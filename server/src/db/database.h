#pragma once
// Opening the store; the schema version the declarations stand for. The migration that
// brings a store to it, with the data upgrade steps of older stores, is app/store_upgrade.h.

#include <memory>
#include <string>

#include "core/error.h"
#include "db/store.h"

namespace norvale::db {

inline constexpr int kSchemaVersion = 16;

// Opens the store on `path` (WAL, busy timeout 5000 ms, foreign keys on).
Result<std::unique_ptr<Store>> NewSQLite(const std::string& path);

}  // namespace norvale::db
