#pragma once
// The client's one source of the current cash shift: the open shift of the staff member signed
// in on this device. It checks the shift against the server, keeps it in one change-notifying
// holder that screens listen to, mirrors it into the main box ("currentShiftId",
// "currentShiftData"), runs the shift gate (resume the open shift or open a new one) and carries
// out the writes that belong to a shift: opening, closing, cash movements and cash expenses.
//
// Everything is static. The asynchronous members take their text arguments by reference and copy
// them before the first wait, so a caller may pass temporaries.

#include <qcoro/qcorotask.h>

#include <QString>
#include <expected>
#include <optional>

#include "core/api/pos_expenses.h"
#include "core/api/pos_shifts.h"
#include "core/records/expense_records.h"
#include "core/records/shift_records.h"
#include "core/session/app_user.h"
#include "core/util/value_notifier.h"

class QWidget;

namespace norvale {

using ShiftNotifier = ValueNotifier<std::optional<ShiftModel>>;

// Failed shift operations carry the message for staff in PosShiftsException (ShiftResult of
// the shift client): the server's refusal, or a fixed text such as "No active shift found" or
// "Closing shift failed".

class ShiftService {
 public:
  // The holder; `changed` is emitted whenever a shift newly read is set (even an equal one) and
  // when a held shift is dropped; setting none while none is held tells nobody.
  static ShiftNotifier& currentShiftNotifier();
  static std::optional<ShiftModel> currentShift();
  // Whether the holder has a shift whose status is open.
  static bool hasOpenShift();

  // Empties the holder without touching the box (once at client start).
  static void bootstrapFromStorage();
  // Forgets the shift on this device (holder and box); the server's shift is not touched.
  static void clearLocalShift();

  // The signed-in staff member's shift ("currentUserId"), as validateCurrentShiftForStaff.
  static QCoro::Task<std::optional<ShiftModel>> validateCurrentShift();
  // The shift remembered on the device when the server still has it open for this staff member,
  // else the staff member's open shift on the server, else none; the holder follows.
  static QCoro::Task<std::optional<ShiftModel>> validateCurrentShiftForStaff(const QString& staffId);
  static QCoro::Task<std::optional<ShiftModel>> validateStoredShiftForUser(const QString& staffId);

  // Reads the shift: an open one becomes current, otherwise the local shift is cleared. A failed
  // read changes nothing.
  static QCoro::Task<ShiftResult<ShiftModel>> refreshShiftById(const QString& shiftId);
  // The staff member's open shift on the server (none clears the holder).
  static QCoro::Task<std::optional<ShiftModel>> refreshActiveShiftForCurrentUser();
  static QCoro::Task<std::optional<ShiftModel>> refreshActiveShiftForStaff(const QString& staffId);

  // The shift gate: offers to resume the staff member's open shift, or to open one with an
  // opening cash amount. True when the staff member ends with an open current shift. False
  // without asking when `context` is gone or hidden.
  static QCoro::Task<bool> ensureShiftStartedForUser(QWidget* context, const AppUser& staff);

  static QCoro::Task<ShiftResult<ShiftModel>> openShift(qint64 openingCash, const QString& openingNotes,
                                                        const QString& staffId);
  // Closes the given shift (after validating the current one), or the validated current shift
  // when `shiftId` is blank. The answer carries the server's expected cash and difference.
  static QCoro::Task<ShiftResult<ShiftModel>> closeCurrentShift(qint64 closingCash, const QString& closingNotes,
                                                                const QString& shiftId);
  static QCoro::Task<ShiftResult<ShiftCashMovement>> addCashMovement(qint64 amount, const QString& note,
                                                                     CashMovementPurpose purpose,
                                                                     CashMovementType type);
  // A cash expense paid from the drawer of the current shift. Every failure, also "No active
  // shift found", comes as PosExpensesException with its message. Once the server has stored
  // the expense the answer is that expense, even when re-reading the shift afterwards fails (the
  // holder then keeps the figures it had until the next read); the same holds for cash movements.
  static QCoro::Task<ExpenseResult<ExpenseModel>> recordExpense(
      qint64 amount, const QString& category, const QString& description,
      const std::optional<QString>& invoiceRef = std::nullopt);

  // Sets the holder and mirrors it into the main box.
  static void _persistShift(const std::optional<ShiftModel>& shift);
};

// The main shell's hook: runs the shift gate for `staff` over `shell`, without waiting. Nothing
// happens without a staff member.
void runShiftGate(QWidget* shell, const std::optional<AppUser>& staff);

}  // namespace norvale
