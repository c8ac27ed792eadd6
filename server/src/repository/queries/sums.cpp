/*
 * Runs one bound statement per function and returns the single value it yields. The row callback
 * copies the column into a local, which is returned only once the query has succeeded; an error
 * leaves earlier through NV_TRY.
 */
#include "repository/queries/sums.h"

namespace norvale::repository::queries {

Result<int64_t> sumInventoryReferenceDelta(db::Db db, const std::string& inventoryId, const std::string& reference) {
  int64_t sum = 0;
  // SUM over no rows is NULL, which COALESCE turns into 0. Quantities 5 and -2 give 3.
  NV_TRY(db.query("SELECT COALESCE(SUM(quantity), 0) FROM inventory_movements WHERE inventory_id = ? AND reference = ?",
                  db::params(inventoryId, reference), [&](db::Row& r) -> Status {
                    sum = r.getInt(0);
                    return ok();
                  }));
  return sum;
}

Result<int64_t> sumRefundedQuantity(db::Db db, int64_t licenseId, const std::string& orderItemId,
                                    const std::string& status) {
  int64_t sum = 0;
  // The unary plus keeps SQLite from using an index for the license_id terms without changing
  // which rows match, leaving order_item_id free to drive the lookup.
  NV_TRY(
      db.query("SELECT COALESCE(SUM(order_refund_lines.quantity), 0) FROM order_refund_lines "
               "JOIN order_refunds ON order_refunds.id = order_refund_lines.refund_id "
               "WHERE +order_refund_lines.license_id = ? AND +order_refunds.license_id = ? "
               "AND order_refund_lines.order_item_id = ? AND order_refunds.status = ?",
               db::params(licenseId, licenseId, orderItemId, status), [&](db::Row& r) -> Status {
                 sum = r.getInt(0);
                 return ok();
               }));
  return sum;
}

Result<std::optional<std::optional<std::string>>> productCategory(db::Db db, int64_t licenseId,
                                                                  const std::string& productId) {
  std::optional<std::optional<std::string>> category;
  NV_TRY(
      db.query("SELECT id, category_id FROM products WHERE license_id = ? AND id = ? AND deleted_at IS NULL "
               "ORDER BY id LIMIT 1",
               db::params(licenseId, productId), [&](db::Row& r) -> Status {
                 // Column 1 is category_id. A row with NULL there sets the outer optional and
                 // leaves the inner one empty; no row leaves both unset.
                 category = r.getOptionalText(1);
                 return ok();
               }));
  return category;
}

}  // namespace norvale::repository::queries
