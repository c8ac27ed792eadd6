/*
 * Keeps the device's idea of the current cash shift in step with the server, and runs the gate
 * that asks for a shift after sign-in. The shift lives in one process-wide notifier and, as id and
 * data, in local storage; _persistShift() writes both, so they change together. Validation tries
 * the stored id first and then asks for the staff member's active shift. Opening, closing, cash
 * movements and expenses go to the server first, and local state follows only on success. Most
 * methods are coroutines, so the held shift, the signed-in user and the caller's widgets may
 * change at each co_await.
 */
#include "shell/shift/shift_service.h"

#include <QDateTime>
#include <QJsonArray>
#include <QPointer>
#include <QWidget>

#include "core/api/pos_expenses.h"
#include "core/api/pos_shifts.h"
#include "core/storage/device_controller.h"
#include "core/storage/main_db.h"
#include "shell/controls/snack.h"
#include "shell/navigator.h"
#include "shell/shift/shift_gate_dialogs.h"

namespace norvale {
namespace {

const QString kNoActiveShift = QStringLiteral("No active shift found");
const QString kNoCurrentUser = QStringLiteral("Current user not found");

bool isOpen(const std::optional<ShiftModel>& shift) { return shift && shift->status == ShiftStatus::open; }

// An empty stored id counts as nobody signed in, so callers have a single case to test.
std::optional<QString> signedInStaffId() {
  const auto id = MainDB::currentUserId();
  if (!id || id->isEmpty()) return std::nullopt;
  return id;
}

}  // namespace

ShiftNotifier& ShiftService::currentShiftNotifier() {
  // Made on first use and kept for the life of the process.
  static auto* holder = new ShiftNotifier(std::nullopt);
  return *holder;
}

std::optional<ShiftModel> ShiftService::currentShift() { return currentShiftNotifier().value(); }

bool ShiftService::hasOpenShift() { return isOpen(currentShift()); }

// Passing none clears the shift in memory and in storage alike. Shifts should be set through here,
// since writing one place alone would leave the id used by the next validation out of step with
// the shift on screen.
void ShiftService::_persistShift(const std::optional<ShiftModel>& shift) {
  ShiftNotifier& holder = currentShiftNotifier();
  // Going from none to none leaves the notifier alone; a shift is set even if one is held already,
  // because its figures may be new.
  if (shift || holder.value()) holder.set(shift);
  MainDB::setCurrentShiftId(shift ? std::optional<QString>(shift->id) : std::nullopt);
  MainDB::setCurrentShiftData(shift ? std::optional<QJsonObject>(shift->toMap()) : std::nullopt);
}

// Loads nothing: it empties the shift in memory and leaves the stored id and data as they are. The
// stored id is used later by validateStoredShiftForUser(), so a shift does not show as current
// until the server has confirmed it. clearLocalShift() would lose that id.
void ShiftService::bootstrapFromStorage() {
  ShiftNotifier& holder = currentShiftNotifier();
  if (holder.value()) holder.set(std::nullopt);
}

void ShiftService::clearLocalShift() { _persistShift(std::nullopt); }

QCoro::Task<std::optional<ShiftModel>> ShiftService::validateCurrentShift() {
  const auto staffId = signedInStaffId();
  if (!staffId) {
    clearLocalShift();
    co_return std::nullopt;
  }
  co_return co_await validateCurrentShiftForStaff(*staffId);
}

// The stored shift is tried first; if it fails, the server is asked for the active one, which
// finds a shift opened on another device. When neither is open, local state ends up cleared.
QCoro::Task<std::optional<ShiftModel>> ShiftService::validateCurrentShiftForStaff(const QString& staffIdRef) {
  // The parameter is a reference and the caller's string may be gone once this coroutine has been
  // suspended, so it is copied before the first co_await. The other coroutines here copy for the
  // same reason.
  const QString staffId = staffIdRef;
  auto stored = co_await validateStoredShiftForUser(staffId);
  if (isOpen(stored)) co_return stored;
  auto active = co_await PosShifts::getActiveShift(staffId);
  // A shift without an id could not be named in later calls to the server, so it counts as none.
  if (isOpen(active) && !active->id.isEmpty()) {
    _persistShift(active);
    co_return active;
  }
  clearLocalShift();
  co_return std::nullopt;
}

// On failure this also clears local state, so a caller that goes on to look elsewhere starts from
// no held shift.
QCoro::Task<std::optional<ShiftModel>> ShiftService::validateStoredShiftForUser(const QString& staffIdRef) {
  const QString staffId = staffIdRef;
  const QString shiftId = MainDB::currentShiftId().value_or(QString()).trimmed();
  if (!shiftId.isEmpty()) {
    // A failed read counts as no stored shift.
    const auto read = co_await PosShifts::getShift(shiftId);
    // The staff check matters on a shared device: if A's shift is stored and B signs in, the read
    // succeeds but belongs to A, so it is dropped here and B's own active shift is looked up next.
    if (read && read->status == ShiftStatus::open && read->staffId == staffId && !read->id.isEmpty()) {
      _persistShift(*read);
      co_return *read;
    }
  }
  clearLocalShift();
  co_return std::nullopt;
}

// A failed read returns the error and leaves the held shift untouched. An open shift becomes the
// held one whatever was held before, so the id should be that of this device's shift. A closed one
// clears local state but is still returned, so the caller can show its figures.
QCoro::Task<ShiftResult<ShiftModel>> ShiftService::refreshShiftById(const QString& shiftIdRef) {
  const QString shiftId = shiftIdRef;
  const auto read = co_await PosShifts::getShift(shiftId);
  if (!read) co_return std::unexpected(read.error());
  if (read->status == ShiftStatus::open && !read->id.isEmpty()) {
    _persistShift(*read);
  } else {
    clearLocalShift();
  }
  co_return *read;
}

QCoro::Task<std::optional<ShiftModel>> ShiftService::refreshActiveShiftForCurrentUser() {
  const auto staffId = signedInStaffId();
  if (!staffId) {
    clearLocalShift();
    co_return std::nullopt;
  }
  co_return co_await refreshActiveShiftForStaff(*staffId);
}

// Skips the stored id and takes the server's answer for this person as it comes; no active shift
// clears local state.
QCoro::Task<std::optional<ShiftModel>> ShiftService::refreshActiveShiftForStaff(const QString& staffIdRef) {
  const QString staffId = staffIdRef;
  auto active = co_await PosShifts::getActiveShift(staffId);
  _persistShift(active);
  co_return active;
}

// Answers true once a shift is open and accepted: newly opened, found after a refused opening, or
// resumed. Cancelling either dialog gives false.
QCoro::Task<bool> ShiftService::ensureShiftStartedForUser(QWidget* context, const AppUser& staffRef) {
  // The widget may be destroyed while a request is pending, so it is followed by a guarded pointer
  // and checked again before a dialog is shown. `staff` is copied, as it is needed after several
  // suspensions.
  const QPointer<QWidget> screen(context);
  const AppUser staff = staffRef;
  const auto stillShown = [&screen] { return screen && screen->isVisible(); };

  const auto shift = co_await validateCurrentShiftForStaff(staff.id);
  if (!isOpen(shift)) {
    if (!stillShown()) co_return false;
    Route* form = showOpenShiftForm(staff);
    // Waits here for as long as the form stays open; a cancel comes back as a value that
    // openShiftRequestOf() reads as none.
    const QVariant answer = co_await Navigator::waitFor(form);
    const auto request = openShiftRequestOf(answer);
    if (!request) {
      clearLocalShift();
      co_return false;
    }
    const auto opened = co_await openShift(request->openingCash, request->openingNotes, staff.id);
    if (opened) co_return true;
    // The server refuses a second open shift: one opened elsewhere meanwhile is found here.
    const auto again = co_await validateCurrentShiftForStaff(staff.id);
    if (isOpen(again)) co_return true;
    // The first error is shown, since it explains why the opening failed; the second lookup was
    // only a way out of it.
    snack(opened.error().message, {.color = theme::danger, .icon = Icon::Error});
    co_return false;
  }

  // Validation has already stored the shift, so leaving here keeps it held although the question
  // was not asked.
  if (!stillShown()) co_return false;
  Route* dialog = showResumeShiftDialog(staff, *shift);
  const QVariant answer = co_await Navigator::waitFor(dialog);
  // The type is tested first because a cancelled dialog gives no bool; such an answer counts as a
  // no.
  if (answer.typeId() == QMetaType::Bool && answer.toBool()) co_return true;
  // Forgotten on this device only; the server keeps the shift open.
  clearLocalShift();
  co_return false;
}

QCoro::Task<ShiftResult<ShiftModel>> ShiftService::openShift(qint64 openingCash, const QString& openingNotesRef,
                                                             const QString& staffIdRef) {
  // The references are read into the body before the first co_await, so no separate copies are
  // needed here.
  const QJsonObject body{{QStringLiteral("staffId"), staffIdRef},
                         {QStringLiteral("deviceId"), DeviceController::getLocalDeviceId()},
                         {QStringLiteral("openingCash"), openingCash},
                         {QStringLiteral("openingNotes"), openingNotesRef}};
  const auto opened = co_await PosShifts::openShift(body);
  if (!opened) co_return std::unexpected(opened.error());
  _persistShift(*opened);
  co_return *opened;
}

// With an id it closes that shift, which may be someone else's; without one it closes the shift
// that validation finds for the signed-in person. Local state is left as validation set it when
// the server refuses.
QCoro::Task<ShiftResult<ShiftModel>> ShiftService::closeCurrentShift(qint64 closingCash, const QString& closingNotesRef,
                                                                     const QString& shiftIdRef) {
  const QString closingNotes = closingNotesRef;
  const QString givenId = shiftIdRef.trimmed();
  // Runs even when an id is given, so that the comparison after closing is made against a held
  // shift that has just been checked.
  const auto validated = co_await validateCurrentShift();
  const QString shiftId = !givenId.isEmpty() ? givenId : (validated ? validated->id : QString());
  if (shiftId.isEmpty()) co_return std::unexpected(PosShiftsException{kNoActiveShift});
  const QJsonObject body{{QStringLiteral("closingCash"), closingCash}, {QStringLiteral("closingNotes"), closingNotes}};
  const auto closed = co_await PosShifts::closeShift(shiftId, body);
  if (!closed) co_return std::unexpected(closed.error());
  // A manager closing another staff member's shift keeps their own.
  const auto current = currentShift();
  // If a manager holds A and closes B by id, A stays; closing A by id, or closing without an id,
  // clears it. The held shift is read after the request, since it may have changed in the
  // meantime.
  if (givenId.isEmpty() || !current || current->id == shiftId) clearLocalShift();
  co_return *closed;
}

// The shift is validated first, so that a movement is not sent for one closed elsewhere. The
// signed-in person is recorded as its creator. Afterwards the shift is read again, because the
// movement changes the drawer figures held here.
QCoro::Task<ShiftResult<ShiftCashMovement>> ShiftService::addCashMovement(qint64 amount, const QString& noteRef,
                                                                          CashMovementPurpose purpose,
                                                                          CashMovementType type) {
  const QString note = noteRef;
  const auto shift = co_await validateCurrentShift();
  if (!isOpen(shift)) co_return std::unexpected(PosShiftsException{kNoActiveShift});
  const auto staffId = signedInStaffId();
  if (!staffId) co_return std::unexpected(PosShiftsException{kNoCurrentUser});
  const QJsonObject body{{QStringLiteral("amount"), amount},
                         {QStringLiteral("type"), cashMovementTypeWireText(type)},
                         {QStringLiteral("purpose"), cashMovementPurposeWireText(purpose)},
                         {QStringLiteral("note"), note},
                         {QStringLiteral("referenceId"), QJsonValue::Null},
                         {QStringLiteral("createdById"), *staffId}};
  const QString shiftId = shift->id;
  const auto movement = co_await PosShifts::addCashMovement(shiftId, body);
  if (!movement) co_return std::unexpected(movement.error());
  // The movement is booked: a failed re-read only leaves the held figures behind (the banner
  // reads the shift again when opened), and reporting it as a failure would invite a second one.
  co_await refreshShiftById(shiftId);
  co_return *movement;
}

// Follows the same steps as addCashMovement(), with the errors of the expenses API. A missing
// invoice reference is sent as an explicit null, and the expense date is the device's local time,
// written without an offset.
QCoro::Task<ExpenseResult<ExpenseModel>> ShiftService::recordExpense(qint64 amount, const QString& categoryRef,
                                                                     const QString& descriptionRef,
                                                                     const std::optional<QString>& invoiceRefRef) {
  const QString category = categoryRef;
  const QString description = descriptionRef;
  const std::optional<QString> invoiceRef = invoiceRefRef;
  const auto shift = co_await validateCurrentShift();
  if (!isOpen(shift)) co_return std::unexpected(PosExpensesException{kNoActiveShift});
  const auto staffId = signedInStaffId();
  if (!staffId) co_return std::unexpected(PosExpensesException{kNoCurrentUser});
  const QString shiftId = shift->id;
  // No payment source: with a shift id the server books it as paid in cash from the drawer.
  const QJsonObject body{
      {QStringLiteral("shiftId"), shiftId},
      {QStringLiteral("category"), category},
      {QStringLiteral("amount"), amount},
      {QStringLiteral("description"), description},
      {QStringLiteral("supplierId"), QJsonValue::Null},
      {QStringLiteral("invoiceRef"), invoiceRef ? QJsonValue(*invoiceRef) : QJsonValue(QJsonValue::Null)},
      {QStringLiteral("expenseDate"), QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))},
      {QStringLiteral("paidBy"), *staffId},
      {QStringLiteral("attachments"), QJsonArray()}};
  const auto expense = co_await PosExpenses::createExpense(body);
  if (!expense) co_return std::unexpected(expense.error());
  // Stored is stored: as for cash movements, a failed re-read of the shift is no failure.
  co_await refreshShiftById(shiftId);
  co_return *expense;
}

// Does nothing when nobody is signed in. Otherwise it starts the gate and returns without waiting
// for its answer; the outcome shows in currentShiftNotifier(). Passing `*staff` by reference is
// enough, as the gate copies it before its first suspension.
void runShiftGate(QWidget* shell, const std::optional<AppUser>& staff) {
  if (!staff) return;
  ShiftService::ensureShiftStartedForUser(shell, *staff);
}

}  // namespace norvale
