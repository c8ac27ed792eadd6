#pragma once
// The staff and delivery-person lists that the sign-in screen, the receipts and the delivery
// screens look names up in. Held in memory only.

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <expected>
#include <optional>

#include "core/session/app_user.h"

namespace norvale {

class AppUserDB {
 public:
  // The staff list when it is held and not empty; otherwise read from the server and kept.
  static QCoro::Task<QList<AppUser>> fetchAll();
  // Reads the staff list again and forgets the delivery-person list.
  static QCoro::Task<QList<AppUser>> refresh();
  // fetchAll and refresh that report a list the server could not give; the list held stays.
  static QCoro::Task<std::expected<QList<AppUser>, QString>> fetchAllChecked();
  static QCoro::Task<std::expected<QList<AppUser>, QString>> refreshChecked();
  // Reads the delivery persons from the server on every call and keeps them.
  static QCoro::Task<QList<AppUser>> fetchDeliveryPersons();
  // The first person with that id in the delivery-person list, then in the staff list.
  static std::optional<AppUser> get(const std::optional<QString>& id);
  // Forgets both lists.
  static void clear();
};

}  // namespace norvale
