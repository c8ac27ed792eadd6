#pragma once
// Opening the store and keeping its schema at the current version.

#include <memory>
#include <string>

#include "core/error.h"
#include "db/store.h"

namespace norvale::db {

inline constexpr int kSchemaVersion = 16;

// Opens the store on `path` (WAL, busy timeout 5000 ms, foreign keys on).
Result<std::unique_ptr<Store>> NewSQLite(const std::string& path);

// Brings the schema to the current version (a no-op beyond the configuration table when current).
Status CheckVersionAndMigrate(Db db);

// Upgrade steps of older stores, run by the migration.
Status runUpgradeSteps(Db db, int64_t storedVersion);
Status syncCategoryProductCounts(Db db);
Status encryptSensitiveConfigs(Db db);
Status hashPlaintextPins(Db db);
Status normalizePurchaseMoneyColumns(Db db);

}  // namespace norvale::db
