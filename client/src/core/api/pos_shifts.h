#pragma once
// The cash shifts of the server. Writes and single reads raise PosShiftsException with the
// server's message; the active-shift look-up falls back to the list of open shifts and never
// raises. The reads give the shifts' figures without their cash movements.

#include <qcoro/qcorotask.h>

#include <QJsonObject>
#include <QList>
#include <QString>
#include <expected>
#include <optional>

#include "core/api/errors.h"
#include "core/records/shift_records.h"

namespace norvale {

template <class T>
using ShiftResult = std::expected<T, PosShiftsException>;

class PosShifts {
 public:
  // The staff member's open shift; none when there is none (or it cannot be read).
  static QCoro::Task<std::optional<ShiftModel>> getActiveShift(QString staffId);
  // The account's open shifts.
  static QCoro::Task<QList<ShiftModel>> listShifts();
  static QCoro::Task<ShiftResult<ShiftModel>> getShift(QString id);
  static QCoro::Task<ShiftResult<ShiftModel>> openShift(QJsonObject body);
  static QCoro::Task<ShiftResult<ShiftModel>> closeShift(QString id, QJsonObject body);
  static QCoro::Task<ShiftResult<ShiftCashMovement>> addCashMovement(QString shiftId, QJsonObject body);
};

}  // namespace norvale
