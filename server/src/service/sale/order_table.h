#pragma once
// The one step through which orders move the occupancy of dining tables. It runs
// inside the caller's transaction and decides from the order it is given alone.

#include <cstdint>
#include <optional>
#include <string>

#include "core/error.h"
#include "db/store.h"
#include "model/orders.h"
#include "repository/table_repository.h"

namespace norvale::service {

// `previousTableId` is the table the order held before the caller's change (none on
// creation). A previous table that the order no longer names is released when the
// order holds it; an "in_shop" order with a table occupies it while "open" or
// "in_progress" and releases it in any other status; other order types leave their
// table alone. A table held by another order fails with "table is already occupied by
// another order". The writes go through `tables` bound to `tx`.
Status syncOrderTable(db::Db tx, const repository::TableRepository& tables, int64_t licenseId,
                      const model::Order& order, const std::optional<std::string>& previousTableId);

}  // namespace norvale::service
