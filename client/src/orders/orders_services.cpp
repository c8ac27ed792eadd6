#include "orders/orders_services.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <cmath>

#include "core/money/tax_configs.h"
#include "core/storage/main_db.h"
#include "shell/shift/shift_service.h"

namespace norvale {

// --- the current shift ---

namespace {

std::optional<ShiftModel> shiftFromMainBox() {
  const auto data = MainDB::currentShiftData();
  if (!data) return std::nullopt;
  auto shift = ShiftModel::fromMap(*data);
  if (!shift) return std::nullopt;
  return *shift;
}

// Through the shift service, so that its holder (and the banner and screens that follow it)
// takes the shift's new figures, not only the main box.
QCoro::Task<void> refreshThroughShiftService(QString shiftId) { co_await ShiftService::refreshShiftById(shiftId); }

OrdersShiftSource defaultShiftSource() { return {shiftFromMainBox, refreshThroughShiftService}; }

}  // namespace

OrdersShiftSource& ordersShiftSource() {
  static OrdersShiftSource source = defaultShiftSource();
  return source;
}

void resetOrdersShiftSource() { ordersShiftSource() = defaultShiftSource(); }

std::optional<ShiftModel> currentOpenShift() {
  const auto& source = ordersShiftSource();
  if (!source.currentShift) return std::nullopt;
  auto shift = source.currentShift();
  if (!shift || shift->status != ShiftStatus::open) return std::nullopt;
  return shift;
}

}  // namespace norvale
