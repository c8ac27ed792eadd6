/*
 * Reads, opens and closes cash shifts and records cash movements, decoding each answer with the
 * helpers of reading. Single reads and writes return a PosShiftsException value on failure, while
 * the look-up of a member's active shift tries a second source first: the list of open shifts,
 * searched on the client. Nothing is cached here, so every call asks the server.
 */
#include "core/api/pos_shifts.h"

#include <QUrl>

#include "core/api/reading.h"

namespace norvale {
namespace {

auto shiftReader() {
  return [](const QJsonObject& map) { return ShiftModel::fromMap(map); };
}

// The client shows a shift's figures, never its movements: every read of a shift asks for it
// without them (a long shift holds tens of thousands).
const QString kSummary = QStringLiteral("view=summary");

QString openShiftsPath() { return QStringLiteral("shifts?status=open&") + kSummary; }

// Shared by reading, opening and closing a shift, which all expect a shift back; `fallback` names
// the action that failed.
ShiftResult<ShiftModel> shiftOrError(const PosAnswer& answer, const QString& fallback) {
  auto shift = reading::record<ShiftModel>(answer, fallback, shiftReader(), true);
  if (!shift) return std::unexpected(PosShiftsException{shift.error()});
  return *shift;
}

}  // namespace

QCoro::Task<std::optional<ShiftModel>> PosShifts::getActiveShift(QString staffId) {
  // The server answers 404 when the member has no open shift: expected, so not logged.
  const QString path = QStringLiteral("shifts/active?staffId=") +
                       QString::fromLatin1(QUrl::toPercentEncoding(staffId)) + QStringLiteral("&") + kSummary;
  const QSet<int> silent{404};
  const PosAnswer answer = co_await POSServerService::get(path, true, silent);
  auto shift = reading::record<ShiftModel>(answer, QStringLiteral("Fetching active shift failed"), shiftReader(), true);
  if (shift) co_return *shift;

  // Reached after any failed first read, not just a 404, so a member without an open shift costs
  // two requests. If this list cannot be read either, it is empty and the result is none.
  const QList<ShiftModel> open = co_await listShifts();
  for (const auto& candidate : open) {
    // The request already asks for open shifts, yet the status is checked again together with the
    // member, so a closed shift in the answer is never returned. The first match wins.
    if (candidate.staffId == staffId && candidate.status == ShiftStatus::open) co_return candidate;
  }
  co_return std::nullopt;
}

QCoro::Task<QList<ShiftModel>> PosShifts::listShifts() {
  const PosAnswer answer = co_await POSServerService::get(openShiftsPath());
  auto shifts = reading::list<ShiftModel>(answer, shiftReader(), true);
  // A failure becomes an empty list here, so callers cannot tell "no open shifts" from "not
  // known".
  co_return shifts.value_or(QList<ShiftModel>{});
}

QCoro::Task<ShiftResult<ShiftModel>> PosShifts::getShift(QString id) {
  // The id is encoded alone, before the "?" is added, so that the query mark stays a separator.
  const QString path = QStringLiteral("shifts/") + reading::pathId(id) + QStringLiteral("?") + kSummary;
  const PosAnswer answer = co_await POSServerService::get(path);
  co_return shiftOrError(answer, QStringLiteral("Fetching shift failed"));
}

QCoro::Task<ShiftResult<ShiftModel>> PosShifts::openShift(QJsonObject body) {
  const QString path = QStringLiteral("shifts/open");
  const PosAnswer answer = co_await POSServerService::post(path, body);
  co_return shiftOrError(answer, QStringLiteral("Opening shift failed"));
}

QCoro::Task<ShiftResult<ShiftModel>> PosShifts::closeShift(QString id, QJsonObject body) {
  const QString path = QStringLiteral("shifts/") + reading::pathId(id) + QStringLiteral("/close");
  // The summary view is asked for in reads alone; this request, like opening a shift, goes out
  // without it.
  const PosAnswer answer = co_await POSServerService::post(path, body);
  co_return shiftOrError(answer, QStringLiteral("Closing shift failed"));
}

QCoro::Task<ShiftResult<ShiftCashMovement>> PosShifts::addCashMovement(QString shiftId, QJsonObject body) {
  const QString path = QStringLiteral("shifts/") + reading::pathId(shiftId) + QStringLiteral("/cash-movements");
  const PosAnswer answer = co_await POSServerService::post(path, body);
  // The answer is decoded as the movement, not as the shift, so a screen that shows the shift's
  // figures has to read them separately.
  auto movement = reading::record<ShiftCashMovement>(answer, QStringLiteral("Adding cash movement failed"),
                                                     reading::lenient<ShiftCashMovement>());
  if (!movement) co_return std::unexpected(PosShiftsException{movement.error()});
  co_return *movement;
}

}  // namespace norvale
