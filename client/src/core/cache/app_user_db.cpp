/*
 * Holds one staff list and one delivery list for the whole process, filled by awaited PosStaff
 * reads and searched without waiting. A lookup by id sees only what an earlier fetch left here, so
 * a fetch has to finish before get() or currentUserName() can find a name.
 */
#include "core/cache/app_user_db.h"

#include "core/api/pos_staff.h"
#include "core/storage/main_db.h"

namespace norvale {
namespace {

struct Lists {
  std::optional<QList<AppUser>> staff;
  std::optional<QList<AppUser>> delivery;
};
Lists& lists() {
  static Lists held;
  return held;
}

// A copy of a held list for co_return: the task's promise moves from any other lvalue.
QList<AppUser> held(const QList<AppUser>& list) { return list; }

}  // namespace

QCoro::Task<QList<AppUser>> AppUserDB::fetchAll() {
  // An empty list counts as not held, so the next call asks the server again.
  if (lists().staff && !lists().staff->isEmpty()) co_return held(*lists().staff);
  QList<AppUser> staff = co_await PosStaff::getAllStaff();
  lists().staff = staff;
  co_return staff;
}

QCoro::Task<QList<AppUser>> AppUserDB::refresh() {
  QList<AppUser> staff = co_await PosStaff::getAllStaff();
  lists().staff = staff;
  // get() searches the delivery list first, so an old one left here would hide the fresh staff
  // entry of the same person.
  lists().delivery.reset();
  co_return staff;
}

QCoro::Task<std::expected<QList<AppUser>, QString>> AppUserDB::fetchAllChecked() {
  if (lists().staff && !lists().staff->isEmpty()) co_return held(*lists().staff);
  co_return co_await refreshChecked();
}

QCoro::Task<std::expected<QList<AppUser>, QString>> AppUserDB::refreshChecked() {
  auto staff = co_await PosStaff::getAllStaffChecked();
  // Leaves before either list is touched, so lookups keep working on the previous ones.
  if (!staff) co_return std::unexpected(staff.error());
  lists().staff = *staff;
  lists().delivery.reset();
  co_return *staff;
}

QCoro::Task<QList<AppUser>> AppUserDB::fetchDeliveryPersons() {
  QList<AppUser> delivery = co_await PosStaff::getDeliveryStaff();
  lists().delivery = delivery;
  co_return delivery;
}

std::optional<AppUser> AppUserDB::get(const std::optional<QString>& id) {
  if (!id) return std::nullopt;
  for (const auto* list : {&lists().delivery, &lists().staff}) {
    if (!*list) continue;
    for (const auto& person : **list) {
      if (person.id == *id) return person;
    }
  }
  return std::nullopt;
}

void AppUserDB::clear() {
  lists().staff.reset();
  lists().delivery.reset();
}

// Declared with the other accessors of the main box; it looks the name up in the lists held
// here.
std::optional<QString> MainDB::currentUserName() {
  const auto id = currentUserId();
  // Nobody signed in gives "N/A"; an id found in neither list gives none.
  if (!id) return QStringLiteral("N/A");
  const auto person = AppUserDB::get(id);
  if (!person) return std::nullopt;
  return person->name;
}

}  // namespace norvale
