/*
 * Builds the two expense requests, awaits the answer of POSServerService and decodes it with
 * reading::record into a report or a single expense. A failure takes the same road in both: the
 * error text is wrapped in PosExpensesException and returned as the unexpected side of the result,
 * not thrown. The text of the report's query is built apart from the sending and keeps no state.
 */
#include "core/api/pos_expenses.h"

#include <QStringList>
#include <QUrl>

#include "core/api/pos_orders.h"
#include "core/api/reading.h"

namespace norvale {
namespace {

// Encoding keeps a value such as "Food & drink" in one parameter and turns the "+" of a time
// offset into "%2B", since a bare "+" is often read as a space. The output is plain ASCII, so
// Latin-1 loses nothing.
QString encoded(const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

}  // namespace

QString PosExpenses::reportQuery(const QDateTime& startDate, const QDateTime& endDate,
                                 const std::optional<QString>& category, const std::optional<QString>& paymentSource) {
  QStringList parts;
  // An absent filter and an empty one both leave the parameter out: "Rent" without a payment
  // source gives "category=Rent&startDate=...&endDate=...".
  if (category && !category->isEmpty()) parts << QStringLiteral("category=") + encoded(*category);
  if (paymentSource && !paymentSource->isEmpty()) parts << QStringLiteral("paymentSource=") + encoded(*paymentSource);
  parts << QStringLiteral("startDate=") + encoded(rfc3339Local(startDate));
  parts << QStringLiteral("endDate=") + encoded(rfc3339Local(endDate));
  return parts.join(QChar('&'));
}

QCoro::Task<ExpenseResult<ExpenseReport>> PosExpenses::getExpenseReport(QDateTime startDate, QDateTime endDate,
                                                                        std::optional<QString> category,
                                                                        std::optional<QString> paymentSource) {
  const QString path = QStringLiteral("expenses/report?") + reportQuery(startDate, endDate, category, paymentSource);
  const PosAnswer answer = co_await POSServerService::get(path);
  auto report = reading::record<ExpenseReport>(answer, QStringLiteral("Loading expense report failed"),
                                               [](const QJsonObject& map) { return ExpenseReport::fromMap(map); });
  if (!report) co_return std::unexpected(PosExpensesException{report.error()});
  co_return *report;
}

QCoro::Task<ExpenseResult<ExpenseModel>> PosExpenses::createExpense(QJsonObject body) {
  const QString path = QStringLiteral("expenses");
  const PosAnswer answer = co_await POSServerService::post(path, body);
  auto expense = reading::record<ExpenseModel>(answer, QStringLiteral("Creating expense failed"),
                                               [](const QJsonObject& map) { return ExpenseModel::fromMap(map); });
  if (!expense) co_return std::unexpected(PosExpensesException{expense.error()});
  co_return *expense;
}

}  // namespace norvale
