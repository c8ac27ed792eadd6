#pragma once
// What the expense dialog needs of the current cash shift: whether one is open, a signal when
// that may have changed, and booking a cash expense on it.

#include <qcoro/qcorotask.h>

#include <QString>
#include <optional>

#include "core/api/pos_expenses.h"
#include "core/records/expense_records.h"

namespace norvale {

class ChangeNotifier;

class ExpenseShift {
 public:
  // Whether the device holds an open current shift.
  static bool hasOpenShift();
  // Emits `changed` when the current shift may have changed.
  static ChangeNotifier& changes();
  // A cash expense paid from the drawer of the signed-in member's open shift (read again from the
  // server first): "No active shift found" without one, "Current user not found" without a
  // signed-in member; the server's refusal otherwise.
  static QCoro::Task<ExpenseResult<ExpenseModel>> recordExpense(qint64 amount, QString category, QString description,
                                                                std::optional<QString> invoiceRef);
};

}  // namespace norvale
