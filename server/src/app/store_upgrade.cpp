/*
 * Brings the store's structure and data to kSchemaVersion at start-up. The db_version row in the
 * config table picks the path: a store at that version or above gets the structural checks alone,
 * while an older or unversioned one also gets its category counts synced and the data steps its
 * version calls for. The version is written last, so a run that fails partway is taken up again
 * from the old version, and each step must therefore bear repeating. Running sums and kept tables
 * don't go by the version: they are rebuilt when the SQL text held by the store differs from the
 * declared one.
 */
#include "app/store_upgrade.h"

#include "core/log.h"
#include "core/text.h"
#include "db/database.h"
#include "db/migrate.h"
#include "model/config.h"
#include "model/kept_table.h"
#include "model/schema.h"
#include "model/shift.h"
#include "security/password.h"
#include "security/secrets.h"

namespace norvale::app {

using namespace norvale::db;

namespace {

// A leading plus is accepted, so "+12" reads as 12. Text that is no number gives no value, and the
// caller then migrates as if from version 0.
std::optional<int64_t> parseVersion(const std::string& s) { return text::parseInt(s, text::Plus::Allowed); }

}  // namespace

Status CheckVersionAndMigrate(Db db) {
  const auto& all = model::allTables();
  // The config table is migrated alone first, because the version is read from it below and a new
  // store doesn't have it yet.
  if (auto st = autoMigrate(db, {&tableOf<model::Config>()}, all); !st)
    return fail(st.error().wrap("failed to migrate config table"));

  // Stays 0 when the row is missing or unreadable, which makes every step in runUpgradeSteps
  // apply.
  int64_t stored = 0;
  auto row = first<model::Config>(db, where("`key` = ?", "db_version"));
  if (!row) {
    // A missing row is normal on a new store. Other errors stop the start-up, so that a failed
    // read isn't taken for version 0.
    if (!row.error().isNotFound()) return fail(row.error().wrap("failed to query db_version"));
  } else if (auto v = parseVersion(row->value); !v) {
    log::info("Invalid db_version value '{}', forcing migration", row->value);
  } else if (*v < kSchemaVersion) {
    stored = *v;
    log::info("DB version match failed (current: {}, expected: {}). Migrating...", stored, kSchemaVersion);
  } else {
    // A store with a higher version than this build also lands here, and keeps its number.
    log::info("Database is up to date (version {})", kSchemaVersion);
    // Structure declared since the version was written (columns, indexes, the shifts'
    // running sums) is added in place; a store that has it all is only checked.
    if (auto st = autoMigrate(db, all, all); !st) return fail(st.error().wrap("auto-migration failed"));
    NV_TRY(dropRetiredIndexes(db));
    NV_TRY(ensureShiftLedgerSums(db));
    return ensureKeptTables(db);
  }

  log::info("Starting database auto-migration...");
  if (auto st = autoMigrate(db, all, all); !st) return fail(st.error().wrap("auto-migration failed"));
  // This and the upgrade steps write to columns by name, so they come after autoMigrate has
  // brought the tables up to date.
  NV_TRY(syncCategoryProductCounts(db));
  NV_TRY(runUpgradeSteps(db, stored));
  NV_TRY(dropRetiredIndexes(db));
  NV_TRY(ensureShiftLedgerSums(db));
  NV_TRY(ensureKeptTables(db));

  // Reached only when every step above succeeded; written earlier, it would make the next start
  // skip steps that had failed.
  model::Config version{.key = "db_version", .value = std::to_string(kSchemaVersion)};
  if (auto st = save(db, version); !st) return fail(st.error().wrap("failed to update db_version in config"));
  log::info("Database migrated successfully to version {}", kSchemaVersion);
  return ok();
}

// Here v is the version the store had before the migration: 0 or 10 runs all the steps, 11 to 14
// only the purchase rounding, and 15 or more none.
Status runUpgradeSteps(Db db, int64_t v) {
  if (v <= 10) {
    NV_TRY(encryptSensitiveConfigs(db));
    NV_TRY(hashPlaintextPins(db));
  }
  if (v < 15) NV_TRY(normalizePurchaseMoneyColumns(db));
  return ok();
}

Status dropRetiredIndexes(Db db) {
  // An identifier can't be a bound parameter, so the name is joined into the SQL. IF EXISTS lets
  // this run at each start.
  for (const auto& name : model::retiredIndexes())
    if (auto st = db.exec("DROP INDEX IF EXISTS `" + name + "`"); !st)
      return fail(st.error().wrap("failed to drop index " + name));
  return ok();
}

namespace {

// The SQL the store holds for a table or trigger of that name, or none.
Result<std::optional<std::string>> storedSql(Db db, const char* type, const std::string& name) {
  std::optional<std::string> sql;
  // SQLite keeps the CREATE text of each object in sqlite_master. Without a matching row the
  // callback doesn't run and the result stays empty.
  NV_TRY(db.query("SELECT sql FROM sqlite_master WHERE type = ? AND name = ?", params(type, name),
                  [&](Row& r) -> Status {
                    sql = r.getText(0);
                    return ok();
                  }));
  return sql;
}

// Whether every one of the triggers is stored as declared.
Result<bool> triggersAsDeclared(Db db, const std::vector<model::StoreTrigger>& triggers) {
  for (const auto& t : triggers) {
    NV_ASSIGN_OR_RETURN(auto stored, storedSql(db, "trigger", t.name));
    // The texts must be identical, and a missing trigger counts as different. SQLite normalises
    // the start of what it stores (upper-case keywords, no IF NOT EXISTS), so a declaration in
    // another form would never match and would be rebuilt at every start.
    if (stored != t.sql) return false;
  }
  return true;
}

Status dropTriggers(Db tx, const std::vector<model::StoreTrigger>& triggers) {
  for (const auto& t : triggers) NV_TRY(tx.exec("DROP TRIGGER IF EXISTS `" + t.name + "`"));
  return ok();
}

Status createTriggers(Db tx, const std::vector<model::StoreTrigger>& triggers) {
  for (const auto& t : triggers) NV_TRY(tx.exec(t.sql));
  return ok();
}

}  // namespace

// Matching triggers are taken as proof that the sums are right, since both are installed together.
// A change to the recompute SQL alone is therefore not noticed; the sums are recomputed only when
// a trigger's text changes or a trigger is missing.
Status ensureShiftLedgerSums(Db db) {
  const auto& triggers = model::shiftLedgerTriggers();
  NV_ASSIGN_OR_RETURN(const bool current, triggersAsDeclared(db, triggers));
  if (current) return ok();
  log::info("Recomputing the shifts' running sums...");
  // One transaction, because triggers committed without the recompute would pass the check above
  // on the next start and leave the sums unfilled for good.
  auto st = db.Transaction([&](Db tx) -> Status {
    NV_TRY(dropTriggers(tx, triggers));
    NV_TRY(createTriggers(tx, triggers));
    NV_TRY(tx.exec(model::shiftLedgerRecomputeSql()));
    return ok();
  });
  if (!st) return fail(st.error().wrap("failed to install the shifts' running sums"));
  return ok();
}

// A kept table: installed with its triggers, and filled from the rows it is made of, when the
// store lacks it or holds another version of it.
Status ensureKeptTable(Db db, const model::KeptTable& kept) {
  NV_ASSIGN_OR_RETURN(auto table, storedSql(db, "table", kept.name));
  NV_ASSIGN_OR_RETURN(const bool triggersCurrent, triggersAsDeclared(db, kept.triggers));
  // Only the table's and triggers' texts are compared, so editing fillSql alone doesn't refill a
  // store that already has the table.
  if (table == kept.tableSql && triggersCurrent) return ok();
  log::info("{}", kept.purpose);
  // The table is dropped and refilled, not altered, so nothing may be kept in it that fillSql
  // can't produce. A failure rolls back to the old table and triggers.
  auto st = db.Transaction([&](Db tx) -> Status {
    NV_TRY(dropTriggers(tx, kept.triggers));
    NV_TRY(tx.exec("DROP TABLE IF EXISTS `" + kept.name + "`"));
    NV_TRY(tx.exec(kept.tableSql));
    NV_TRY(createTriggers(tx, kept.triggers));
    NV_TRY(tx.exec(kept.fillSql));
    return ok();
  });
  if (!st) return fail(st.error().wrap("failed to install " + kept.name));
  return ok();
}

Status ensureProductTotals(Db db) { return ensureKeptTable(db, model::productOrderTotals()); }

Status ensureKeptTables(Db db) {
  // Each table has its own transaction: when one fails, those before it stay installed and pass as
  // current next time.
  for (const auto* kept : {&model::productOrderTotals(), &model::auditLogCounts(), &model::customerSearchIndex()})
    NV_TRY(ensureKeptTable(db, *kept));
  return ok();
}

Status syncCategoryProductCounts(Db db) {
  log::info("Syncing category product counts...");
  // Products marked as deleted don't count: a category with five products, two of them deleted,
  // gets 3. One without products gets 0, not NULL.
  auto r = db.exec(
      "UPDATE categories SET products_count = (SELECT COUNT(*) FROM products WHERE products.category_id = "
      "categories.id AND products.deleted_at IS NULL)");
  if (!r) return fail(r.error().wrap("failed to sync category product counts"));
  return ok();
}

Status encryptSensitiveConfigs(Db db) {
  auto rows = find<model::Config>(db, where("`key` IN (?, ?)", "cloud_api_key", "pos_device_token"));
  if (!rows) return fail(rows.error().wrap("load sensitive configs"));
  for (auto& c : *rows) {
    // Skipping values already encrypted keeps a repeated run from encrypting them twice, and lets
    // a run that failed after the first key go on with the second.
    if (c.value.empty() || security::isEncryptedSecret(c.value)) continue;
    auto enc = security::EncryptSecret(c.value);
    if (!enc) return fail(enc.error().wrap("encrypt " + c.key));
    auto n = updateFields<model::Config>(db, {set("value", *enc)}, where("`key` = ?", c.key));
    if (!n) return fail(n.error().wrap("persist encrypted " + c.key));
  }
  return ok();
}

Status hashPlaintextPins(Db db) {
  struct Pin {
    std::string id, pin;
  };
  // The rows are collected first and updated after the query has ended, so the table isn't changed
  // while it is being read.
  std::vector<Pin> pins;
  auto st = db.query("SELECT id, pin FROM staffs WHERE (pin IS NOT NULL AND pin != '') AND deleted_at IS NULL", {},
                     [&](Row& r) -> Status {
                       pins.push_back({r.getText(0), r.getText(1)});
                       return ok();
                     });
  if (!st) return fail(st.error().wrap("load staff pins"));
  for (const auto& p : pins) {
    // Hashing a hash would leave a value that the staff member's real PIN no longer matches.
    if (security::isBcryptHash(p.pin)) continue;
    auto hash = security::hashPin(p.pin);
    if (!hash) return fail(hash.error().wrap("hash pin for " + p.id));
    auto n = db.exec("UPDATE staffs SET pin = ?, updated_at = ? WHERE id = ? AND deleted_at IS NULL",
                     params(*hash, Time::now(), p.id));
    if (!n) return fail(n.error().wrap("persist hashed pin for " + p.id));
  }
  return ok();
}

Status normalizePurchaseMoneyColumns(Db db) {
  // NULL becomes 0, and a second run changes nothing. Each column is rounded by itself and totals
  // aren't added up anew: a subtotal of 10.4, tax of 10.4 and total of 20.8 become 10, 10 and 21.
  for (const char* sql :
       {"UPDATE purchases SET subtotal = ROUND(COALESCE(subtotal, 0)), tax_amount = ROUND(COALESCE(tax_amount, 0)), "
        "total_amount = ROUND(COALESCE(total_amount, 0))",
        "UPDATE purchase_items SET unit_price = ROUND(COALESCE(unit_price, 0)), tax_amount = "
        "ROUND(COALESCE(tax_amount, 0)), total = ROUND(COALESCE(total, 0))"}) {
    if (auto r = db.exec(sql); !r) return fail(r.error().wrap("normalize purchase money columns"));
  }
  return ok();
}

}  // namespace norvale::app
