/*
 * Books a cash expense on the signed-in member's open shift and keeps the device's copy of that
 * shift in step. recordExpense() reads the active shift, posts the expense against it and reads
 * the shift again. keepShift() stores or clears the outcome in MainDB and then signals through the
 * shared notifier, while hasOpenShift() answers from the stored copy without asking the server.
 */
#include "backoffice/expense_shift.h"

#include <QJsonArray>

#include "core/api/pos_orders.h"
#include "core/api/pos_shifts.h"
#include "core/records/shift_records.h"
#include "core/storage/main_db.h"
#include "core/util/value_notifier.h"

namespace norvale {

namespace {

// Id and data are written or cleared as a pair, because hasOpenShift() needs both. The signal
// follows both writes, so a listener that asks hasOpenShift() at once gets the new answer.
void keepShift(const std::optional<ShiftModel>& shift) {
  MainDB::setCurrentShiftId(shift ? std::optional<QString>(shift->id) : std::nullopt);
  MainDB::setCurrentShiftData(shift ? std::optional<QJsonObject>(shift->toMap()) : std::nullopt);
  emit ExpenseShift::changes().changed();
}

}  // namespace

bool ExpenseShift::hasOpenShift() {
  const auto data = MainDB::currentShiftData();
  if (!data || !MainDB::currentShiftId()) return false;
  const auto shift = ShiftModel::fromMap(*data);
  return shift && shift->status == ShiftStatus::open && !shift->id.isEmpty();
}

ChangeNotifier& ExpenseShift::changes() {
  static ChangeNotifier notifier;
  return notifier;
}

QCoro::Task<ExpenseResult<ExpenseModel>> ExpenseShift::recordExpense(qint64 amount, QString category,
                                                                     QString description,
                                                                     std::optional<QString> invoiceRef) {
  const auto staffId = MainDB::currentUserId();
  if (!staffId) co_return std::unexpected(PosExpensesException{QStringLiteral("Current user not found")});
  const QString staff = *staffId;
  const auto shift = co_await PosShifts::getActiveShift(staff);
  if (!shift || shift->status != ShiftStatus::open) {
    // Clears the stored shift too, so that hasOpenShift() agrees with the refusal returned here.
    keepShift(std::nullopt);
    co_return std::unexpected(PosExpensesException{QStringLiteral("No active shift found")});
  }
  const QString shiftId = shift->id;
  const QJsonObject body{
      {QStringLiteral("shiftId"), shiftId},
      {QStringLiteral("category"), category},
      {QStringLiteral("amount"), amount},
      {QStringLiteral("description"), description},
      {QStringLiteral("supplierId"), QJsonValue::Null},
      {QStringLiteral("invoiceRef"), invoiceRef ? QJsonValue(*invoiceRef) : QJsonValue(QJsonValue::Null)},
      {QStringLiteral("expenseDate"), rfc3339Local(QDateTime::currentDateTime())},
      {QStringLiteral("paidBy"), staff},
      {QStringLiteral("attachments"), QJsonArray()}};
  const auto expense = co_await PosExpenses::createExpense(body);
  if (!expense) co_return std::unexpected(expense.error());
  // The expense is already booked at this point, so this read decides what the device keeps and
  // not what the caller gets.
  const auto refreshed = co_await PosShifts::getShift(shiftId);
  keepShift(refreshed && refreshed->status == ShiftStatus::open ? std::optional<ShiftModel>(*refreshed) : std::nullopt);
  co_return *expense;
}

}  // namespace norvale
