#pragma once
// What the orders, tables and delivery screens need of the current cash shift (kept by the shift
// service of the shell), reached through a small seam with a default that works on its own: the
// shift as the shift service mirrors it into the main box. Orders are created and changed only
// through billing's order submission service.

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "core/api/pos_orders.h"
#include "core/records/order_records.h"
#include "core/records/shift_records.h"
#include "core/records/table_records.h"

namespace norvale {

// --- the current shift ---

struct OrdersShiftSource {
  // The current shift of this device, or none.
  std::function<std::optional<ShiftModel>()> currentShift;
  // Reads the shift from the server: open, it becomes the current shift; otherwise the current
  // shift is cleared. Failures are swallowed (the shift shown elsewhere may then be stale).
  std::function<QCoro::Task<void>(QString shiftId)> refreshShiftById;
};

// The installed source; by default the main box's "currentShiftData" (as the shift service
// writes it) and the shift service's own read, which updates its holder and the main box.
OrdersShiftSource& ordersShiftSource();
void resetOrdersShiftSource();

// The current shift when it is there and open.
std::optional<ShiftModel> currentOpenShift();

}  // namespace norvale
