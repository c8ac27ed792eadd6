#include "model/kept_table.h"

#include <fmt/format.h>

#include "model/product_totals.h"

namespace norvale::model {
namespace {

// "CREATE TRIGGER `name` AFTER <event> ON `table`<when> BEGIN <body>; END".
StoreTrigger afterTrigger(const std::string& name, const char* event, const char* table, const std::string& body,
                          const char* when = "") {
  return {name, fmt::format("CREATE TRIGGER `{}` AFTER {} ON `{}`{} BEGIN {}; END", name, event, table, when, body)};
}

// The three triggers that keep `table`'s derived rows in step with its own: `add` of a row
// (NEW or OLD) on an insert, `take` on a delete, both on an update of `updated` (when `when`).
using RowStatement = std::string (*)(const char* row);
void keepInStep(KeptTable& k, const std::string& prefix, const char* table, const char* updated, const char* when,
                RowStatement add, RowStatement take) {
  k.triggers.push_back(afterTrigger(prefix + "_insert", "INSERT", table, add("NEW")));
  k.triggers.push_back(afterTrigger(prefix + "_delete", "DELETE", table, take("OLD")));
  k.triggers.push_back(afterTrigger(prefix + "_update", fmt::format("UPDATE OF {}", updated).c_str(), table,
                                    take("OLD") + "; " + add("NEW"), when));
}

}  // namespace

const KeptTable& auditLogCounts() {
  static const KeptTable kept = [] {
    KeptTable k{.name = kAuditCountsTable, .purpose = "Counting the audit log's rows..."};
    k.tableSql = fmt::format(
        "CREATE TABLE `{}` (license_id INTEGER NOT NULL, resource TEXT NOT NULL, staff_id TEXT NOT NULL, "
        "rows INTEGER NOT NULL, PRIMARY KEY (license_id, resource, staff_id)) WITHOUT ROWID",
        kAuditCountsTable);
    auto add = [](const char* row) {
      return fmt::format(
          "INSERT INTO `{0}` (license_id, resource, staff_id, rows) VALUES ({1}.license_id, {1}.resource, "
          "{1}.staff_id, 1) ON CONFLICT (license_id, resource, staff_id) DO UPDATE SET rows = rows + 1",
          kAuditCountsTable, row);
    };
    auto take = [](const char* row) {
      return fmt::format(
          "UPDATE `{0}` SET rows = rows - 1 WHERE license_id = {1}.license_id AND resource = {1}.resource AND "
          "staff_id = {1}.staff_id",
          kAuditCountsTable, row);
    };
    keepInStep(k, "trg_audit_counts", "audit_logs", "license_id, resource, staff_id", "", add, take);
    k.fillSql = fmt::format(
        "INSERT INTO `{}` (license_id, resource, staff_id, rows) SELECT license_id, resource, staff_id, COUNT(*) "
        "FROM `audit_logs` GROUP BY license_id, resource, staff_id",
        kAuditCountsTable);
    return k;
  }();
  return kept;
}

const KeptTable& customerSearchIndex() {
  static const KeptTable kept = [] {
    KeptTable k{.name = kCustomerSearchTable, .purpose = "Indexing the customers for search..."};
    // An index over the customers' own rows: it holds no copy of their texts, nor the sizes
    // that rank matches (a search lists its rows in the list's order).
    k.tableSql = fmt::format(
        "CREATE VIRTUAL TABLE `{}` USING fts5(name, phone, email, content='customers', content_rowid='rowid', "
        "columnsize=0, tokenize='trigram')",
        kCustomerSearchTable);
    auto add = [](const char* row) {
      return fmt::format(
          "INSERT INTO `{0}` (rowid, name, phone, email) VALUES ({1}.rowid, {1}.name, {1}.phone, {1}.email)",
          kCustomerSearchTable, row);
    };
    // The index is told the texts it held for a row, which are the row's old ones.
    auto take = [](const char* row) {
      return fmt::format(
          "INSERT INTO `{0}` (`{0}`, rowid, name, phone, email) VALUES ('delete', {1}.rowid, {1}.name, {1}.phone, "
          "{1}.email)",
          kCustomerSearchTable, row);
    };
    // A save that leaves the texts as they were (every credit sale changes a balance) leaves
    // the index alone.
    keepInStep(k, "trg_customer_search", "customers", "name, phone, email",
               " WHEN OLD.name IS NOT NEW.name OR OLD.phone IS NOT NEW.phone OR OLD.email IS NOT NEW.email", add, take);
    k.fillSql = fmt::format("INSERT INTO `{0}` (`{0}`) VALUES ('rebuild')", kCustomerSearchTable);
    return k;
  }();
  return kept;
}

const KeptTable& productOrderTotals() {
  static const KeptTable kept{.name = kProductTotalsTable,
                              .tableSql = productTotalsTableSql(),
                              .triggers = productTotalsTriggers(),
                              .fillSql = productTotalsRecomputeSql(),
                              .purpose = "Ranking what was sold..."};
  return kept;
}

}  // namespace norvale::model
