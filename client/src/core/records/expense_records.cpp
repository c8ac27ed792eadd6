/*
 * Turns the server's JSON for expenses and the expense report into records, from the outside in:
 * the report reads its items and summary, the summary its buckets, an expense its staff and shift.
 * Nested readers hand back a ReadResult; unwrap throws a failed one on, and the readOrError around
 * the outer reader turns it into an error again, so one unreadable expense fails the whole report.
 * Texts are taken leniently with defaults, while number and date fields refuse a wrong type.
 */
#include "core/records/expense_records.h"

#include <QJsonArray>
#include <cmath>

namespace norvale {

using namespace records;

namespace {

QJsonValue at(const QJsonObject& o, const char* key) { return o.value(QLatin1String(key)); }

// The integer part of a number field; 0 when absent; anything but a number fails.
qint64 amountOf(const QJsonObject& o, const char* key) {
  // strictNumber throws on a wrong type, so callers must run inside readOrError. The size check
  // comes before the cast because converting a double outside the range of qint64 is undefined;
  // such a value gives 0. The fraction is cut, not rounded: 1250.9 gives 1250 and -3.7 gives -3.
  const auto n = strictNumber(o, key);
  if (!n || !std::isfinite(*n) || std::fabs(*n) > 9.0e18) return 0;
  return static_cast<qint64>(std::trunc(*n));
}

// The entries of a list that are objects, read as T; empty when the value is no list.
template <class T>
QList<T> objectsOf(const QJsonValue& v) {
  QList<T> out;
  if (!v.isArray()) return out;
  for (const auto& entry : v.toArray()) {
    // An entry that is no object is skipped, but an object T cannot read throws and the whole list
    // is lost.
    if (entry.isObject()) out.append(unwrap(T::fromMap(entry.toObject())));
  }
  return out;
}

void requireReadableDate(const QJsonObject& o, const char* key) {
  const QJsonValue v = at(o, key);
  if (!isPresent(v)) return;
  // Only a check: the parsed date is dropped, as ExpenseModel has no field for these keys.
  if (!v.isString() || !parseIsoDateTime(v.toString())) failType(QLatin1String(key), "a date-time", v);
}

}  // namespace

ReadResult<ExpenseStaffInfo> ExpenseStaffInfo::fromMap(const QJsonObject& map) {
  return ExpenseStaffInfo{textOr(at(map, "name"))};
}

ReadResult<ExpenseShiftInfo> ExpenseShiftInfo::fromMap(const QJsonObject& map) {
  return readOrError([&] {
    ExpenseShiftInfo s;
    // A "staff" that is not an object counts as absent and leaves the field as none.
    if (const auto staff = objectAt(map, "staff")) s.staff = unwrap(ExpenseStaffInfo::fromMap(*staff));
    return s;
  });
}

ReadResult<ExpenseModel> ExpenseModel::fromMap(const QJsonObject& map) {
  return readOrError([&] {
    ExpenseModel e;
    e.entryType = textOr(at(map, "entryType"), QStringLiteral("expense"));
    e.shiftId = optionalText(at(map, "shiftId"));
    e.category = textOr(at(map, "category"));
    e.description = textOr(at(map, "description"));
    e.amount = amountOf(map, "amount");
    e.paymentSource = textOr(at(map, "paymentSource"), QStringLiteral("cash"));
    e.invoiceRef = optionalText(at(map, "invoiceRef"));
    const QJsonValue date = at(map, "expenseDate");
    const auto parsed = date.isString() ? parseIsoDateTime(date.toString()) : std::nullopt;
    // failType does not return, so parsed holds a date when it is dereferenced below.
    if (!parsed) failType(QStringLiteral("expenseDate"), "a date-time", date);
    e.expenseDate = parsed->toLocalTime();
    e.paidBy = optionalText(at(map, "paidBy"));
    if (const auto staff = objectAt(map, "paidByStaff")) e.paidByStaff = unwrap(ExpenseStaffInfo::fromMap(*staff));
    if (const auto shift = objectAt(map, "shift")) e.shift = unwrap(ExpenseShiftInfo::fromMap(*shift));
    const QJsonValue attachments = at(map, "attachments");
    if (isPresent(attachments) && !attachments.isArray())
      failType(QStringLiteral("attachments"), "a list", attachments);
    for (const char* key : {"paidAt", "createdAt", "updatedAt"}) requireReadableDate(map, key);
    return e;
  });
}

ReadResult<ExpenseSummaryBucket> ExpenseSummaryBucket::fromMap(const QJsonObject& map) {
  return readOrError([&] { return ExpenseSummaryBucket{textOr(at(map, "label")), amountOf(map, "amount")}; });
}

ReadResult<ExpenseReportSummary> ExpenseReportSummary::fromMap(const QJsonObject& map) {
  return readOrError([&] {
    ExpenseReportSummary s;
    s.totalCount = amountOf(map, "totalCount");
    s.totalAmount = amountOf(map, "totalAmount");
    s.cashAmount = amountOf(map, "cashAmount");
    s.creditAmount = amountOf(map, "creditAmount");
    s.expenseAmount = amountOf(map, "expenseAmount");
    s.withdrawalAmount = amountOf(map, "withdrawalAmount");
    s.byCategory = objectsOf<ExpenseSummaryBucket>(at(map, "byCategory"));
    s.byEntryType = objectsOf<ExpenseSummaryBucket>(at(map, "byEntryType"));
    s.byStaff = objectsOf<ExpenseSummaryBucket>(at(map, "byStaff"));
    s.byShift = objectsOf<ExpenseSummaryBucket>(at(map, "byShift"));
    s.byDay = objectsOf<ExpenseSummaryBucket>(at(map, "byDay"));
    return s;
  });
}

ReadResult<ExpenseReport> ExpenseReport::fromMap(const QJsonObject& map) {
  return readOrError([&] {
    ExpenseReport r;
    r.items = objectsOf<ExpenseModel>(at(map, "items"));
    // Without a summary object the default one stays: zero totals and empty bucket lists.
    if (const auto summary = objectAt(map, "summary")) r.summary = unwrap(ExpenseReportSummary::fromMap(*summary));
    return r;
  });
}

}  // namespace norvale
