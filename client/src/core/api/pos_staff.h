#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <expected>

#include "core/session/app_user.h"

namespace norvale {

class PosStaff {
 public:
  // Every staff member of the store (a public route); empty, with a log line, on failure.
  static QCoro::Task<QList<AppUser>> getAllStaff();
  // The same read that tells a failure (no answer, a refusal, an unreadable list) from a store
  // without staff; the error is the text for the log.
  static QCoro::Task<std::expected<QList<AppUser>, QString>> getAllStaffChecked();
  // The staff whose role is "delivery_person"; empty, with a log line, on failure.
  static QCoro::Task<QList<AppUser>> getDeliveryStaff();
};

}  // namespace norvale
