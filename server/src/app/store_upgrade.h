#pragma once
// Keeping a store at the current schema version: the migration driven by the table
// declarations of every record, then the data upgrade steps of older stores.

#include <cstdint>

#include "core/error.h"
#include "db/store.h"

namespace norvale::app {

// Brings the schema to the current version (a no-op beyond the configuration table when current).
Status CheckVersionAndMigrate(db::Db db);

// Upgrade steps of older stores, run by the migration.
Status runUpgradeSteps(db::Db db, int64_t storedVersion);
Status syncCategoryProductCounts(db::Db db);
// Installs the triggers that keep each shift's running sums (recomputing every shift's
// sums from its rows) when any of them is missing or differs from its declaration.
Status ensureShiftLedgerSums(db::Db db);
// Installs the running ranking of what was sold (the most-ordered list) with its triggers and
// fills it from the order lines, unless the store holds this version of it already.
Status ensureProductTotals(db::Db db);
// The same for every table the store keeps by triggers (model/kept_table.h): the ranking, the
// audit log's counts and the customers' search index.
Status ensureKeptTables(db::Db db);
// Drops the indexes older versions declared that no statement uses.
Status dropRetiredIndexes(db::Db db);
Status encryptSensitiveConfigs(db::Db db);
Status hashPlaintextPins(db::Db db);
Status normalizePurchaseMoneyColumns(db::Db db);

}  // namespace norvale::app
