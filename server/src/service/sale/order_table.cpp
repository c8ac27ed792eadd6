// An order's dining table: occupied while the order is open, released otherwise.

#include "service/sale/order_table.h"

namespace norvale::service {

Status syncOrderTable(db::Db tx, const repository::TableRepository& tables, int64_t licenseId,
                      const model::Order& order, const std::optional<std::string>& previousTableId) {
  // An order without an id holds no table; releasing "by" it must never free a table
  // whoever holds it.
  if (order.id.empty()) return ok();
  auto repo = tables.WithTx(tx);
  const std::string tableId = order.tableId.value_or(std::string());

  if (previousTableId && !previousTableId->empty() && *previousTableId != tableId)
    NV_TRY(repo->ReleaseTable(licenseId, *previousTableId, order.id));

  if (tableId.empty() || order.orderType != model::OrderTypeInShop) return ok();
  if (order.status == model::OrderStatus::Open || order.status == model::OrderStatus::InProgress)
    return repo->OccupyTable(licenseId, tableId, order.id, order.openedByUserId, order.startTime);
  return repo->ReleaseTable(licenseId, tableId, order.id);
}

}  // namespace norvale::service
