/*
 * Reads the staff of the store, or just the delivery staff, and decodes both with the lenient
 * AppUser reader. Two of the three reads flatten failures to an empty list through one helper,
 * while the checked read keeps the error for its caller.
 */
#include "core/api/pos_staff.h"

#include <QtDebug>

#include "core/api/reading.h"
#include "core/util/json_text.h"

namespace norvale {
namespace {

// An empty but readable list is logged too, with the answer's text, since the caller sees the same
// empty result as after a failure.
QList<AppUser> staffList(const PosAnswer& answer, const QString& logPrefix) {
  auto staff = reading::list<AppUser>(answer, reading::lenient<AppUser>(), false, true);
  if (staff && !staff->isEmpty()) return *staff;
  qDebug().noquote() << logPrefix + (staff ? logText(answer) : staff.error());
  return {};
}

}  // namespace

QCoro::Task<QList<AppUser>> PosStaff::getAllStaff() {
  const QString path = QStringLiteral("staff");
  const QSet<int> noSilentCodes;
  // False goes with the public route; the delivery list below passes true.
  const PosAnswer answer = co_await POSServerService::get(path, false, noSilentCodes);
  co_return staffList(answer, QStringLiteral("Staff get failed: "));
}

QCoro::Task<std::expected<QList<AppUser>, QString>> PosStaff::getAllStaffChecked() {
  const QString path = QStringLiteral("staff");
  const QSet<int> noSilentCodes;
  const PosAnswer answer = co_await POSServerService::get(path, false, noSilentCodes);
  // A missing answer is returned at once with its own text and no log line, whereas a decoding
  // failure below is logged as well.
  if (!answer) co_return std::unexpected(QStringLiteral("no answer from the server"));
  auto staff = reading::list<AppUser>(answer, reading::lenient<AppUser>(), false, true);
  if (!staff) {
    qDebug().noquote() << QStringLiteral("Staff get failed: ") + staff.error();
    co_return std::unexpected(staff.error());
  }
  // Unlike getAllStaff, an empty list counts as a success here and is not logged.
  co_return *staff;
}

QCoro::Task<QList<AppUser>> PosStaff::getDeliveryStaff() {
  const QString path = QStringLiteral("staff/delivery");
  const QSet<int> noSilentCodes;
  const PosAnswer answer = co_await POSServerService::get(path, true, noSilentCodes);
  co_return staffList(answer, QStringLiteral("Delivery staff get failed: "));
}

}  // namespace norvale
