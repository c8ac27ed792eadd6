/*
 * Builds the SQL that keeps a running quantity and line count per license, product id and product
 * name from order_items. The triggers apply each change to an order line as it happens, while the
 * recompute statement builds the totals from the stored lines. The three key columns must stay the
 * same in the table, the triggers and the recompute.
 */
#include "model/product_totals.h"

#include <fmt/format.h>

namespace norvale::model {

namespace {

constexpr char kMatch[] =
    "WHERE license_id = {0}.license_id AND product_id = {0}.product_id AND product_name = {0}.product_name";

std::string addRow(const char* row) {
  return fmt::format(
      "INSERT INTO `{0}` (license_id, product_id, product_name, quantity, lines) "
      "VALUES ({1}.license_id, {1}.product_id, {1}.product_name, {1}.quantity, 1) "
      "ON CONFLICT (license_id, product_id, product_name) DO UPDATE SET quantity = quantity + excluded.quantity, "
      "lines = lines + 1",
      kProductTotalsTable, row);
}

// A row whose last line is taken away stays in the table with lines at 0.
std::string takeRow(const char* row) {
  return fmt::format("UPDATE `{}` SET quantity = quantity - {}.quantity, lines = lines - 1 ", kProductTotalsTable,
                     row) +
         fmt::format(fmt::runtime(kMatch), row);
}

}  // namespace

const std::string& productTotalsTableSql() {
  static const std::string sql = fmt::format(
      "CREATE TABLE `{}` (license_id INTEGER NOT NULL, product_id TEXT NOT NULL, product_name TEXT NOT NULL, "
      "quantity INTEGER NOT NULL, lines INTEGER NOT NULL, PRIMARY KEY (license_id, product_id, product_name)) "
      "WITHOUT ROWID",
      kProductTotalsTable);
  return sql;
}

const std::vector<StoreTrigger>& productTotalsTriggers() {
  static const std::vector<StoreTrigger> triggers = [] {
    std::vector<StoreTrigger> out;
    // Bodies are passed without a final semicolon, since the template adds it.
    auto trigger = [&](const char* suffix, const char* event, const std::string& body) {
      const std::string name = fmt::format("trg_product_totals_{}", suffix);
      out.push_back({name, fmt::format("CREATE TRIGGER `{}` AFTER {} ON `order_items` BEGIN {}; END", name, event, body)});
    };
    trigger("insert", "INSERT", addRow("NEW"));
    trigger("delete", "DELETE", takeRow("OLD"));
    // Changing a quantity from 2 to 5 takes 2 and adds 5, leaving lines as it was; changing the
    // product moves the line between two rows.
    trigger("update", "UPDATE OF license_id, product_id, product_name, quantity",
            takeRow("OLD") + "; " + addRow("NEW"));
    return out;
  }();
  return triggers;
}

// There is no conflict clause, so the primary key refuses this insert if the table still holds one
// of the groups.
const std::string& productTotalsRecomputeSql() {
  static const std::string sql = fmt::format(
      "INSERT INTO `{}` (license_id, product_id, product_name, quantity, lines) "
      "SELECT license_id, product_id, product_name, SUM(quantity), COUNT(*) FROM `order_items` "
      "GROUP BY license_id, product_id, product_name",
      kProductTotalsTable);
  return sql;
}

}  // namespace norvale::model
