#pragma once

#include <qcoro/qcorotask.h>

#include <QList>

#include "core/session/app_user.h"

namespace norvale {

class PosStaff {
 public:
  // Every staff member of the store (a public route); empty, with a log line, on failure.
  static QCoro::Task<QList<AppUser>> getAllStaff();
  // The staff whose role is "delivery_person"; empty, with a log line, on failure.
  static QCoro::Task<QList<AppUser>> getDeliveryStaff();
};

}  // namespace norvale
