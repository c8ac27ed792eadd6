#pragma once
// The expenses of the server: the expense report and recording an expense. Both raise
// PosExpensesException with the server's message.

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <expected>
#include <optional>

#include "core/api/errors.h"
#include "core/records/expense_records.h"

namespace norvale {

template <class T>
using ExpenseResult = std::expected<T, PosExpensesException>;

class PosExpenses {
 public:
  // The report of the entries between the two moments (sent as RFC 3339 times with the local
  // offset), of one category and one payment source when given and not empty.
  static QCoro::Task<ExpenseResult<ExpenseReport>> getExpenseReport(
      QDateTime startDate, QDateTime endDate, std::optional<QString> category = std::nullopt,
      std::optional<QString> paymentSource = std::nullopt);
  static QCoro::Task<ExpenseResult<ExpenseModel>> createExpense(QJsonObject body);

  // The query of the report ("category=...&paymentSource=...&startDate=...&endDate=..."),
  // each value percent-encoded.
  static QString reportQuery(const QDateTime& startDate, const QDateTime& endDate,
                             const std::optional<QString>& category, const std::optional<QString>& paymentSource);
};

}  // namespace norvale
