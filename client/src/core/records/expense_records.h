#pragma once
// The client's records of the server's expenses and of its expense report. Read-only: a new
// expense is a map built by its caller. Amounts are whole minor units.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

#include "core/records/json_read.h"

namespace norvale {

struct ExpenseStaffInfo {
  QString name;
  static records::ReadResult<ExpenseStaffInfo> fromMap(const QJsonObject& map);
};

struct ExpenseShiftInfo {
  std::optional<ExpenseStaffInfo> staff = {};
  static records::ReadResult<ExpenseShiftInfo> fromMap(const QJsonObject& map);
};

// One entry: an expense or a manual withdrawal from the cash drawer.
struct ExpenseModel {
  QString entryType = QStringLiteral("expense");
  std::optional<QString> shiftId = {};
  QString category;
  QString description;
  qint64 amount = 0;
  QString paymentSource = QStringLiteral("cash");
  std::optional<QString> invoiceRef = {};
  QDateTime expenseDate;  // local time
  std::optional<QString> paidBy = {};
  std::optional<ExpenseStaffInfo> paidByStaff = {};
  std::optional<ExpenseShiftInfo> shift = {};

  // Fails when a number field holds something else, "attachments" is not a list, "expenseDate" is
  // missing or unreadable, or "paidAt", "createdAt" or "updatedAt" is present and unreadable.
  static records::ReadResult<ExpenseModel> fromMap(const QJsonObject& map);
};

struct ExpenseSummaryBucket {
  QString label;
  qint64 amount = 0;
  static records::ReadResult<ExpenseSummaryBucket> fromMap(const QJsonObject& map);
};

struct ExpenseReportSummary {
  qint64 totalCount = 0;
  qint64 totalAmount = 0;
  qint64 cashAmount = 0;
  qint64 creditAmount = 0;
  qint64 expenseAmount = 0;
  qint64 withdrawalAmount = 0;
  QList<ExpenseSummaryBucket> byCategory;
  QList<ExpenseSummaryBucket> byEntryType;
  QList<ExpenseSummaryBucket> byStaff;
  QList<ExpenseSummaryBucket> byShift;
  QList<ExpenseSummaryBucket> byDay;
  static records::ReadResult<ExpenseReportSummary> fromMap(const QJsonObject& map);
};

struct ExpenseReport {
  QList<ExpenseModel> items;
  ExpenseReportSummary summary;
  static records::ReadResult<ExpenseReport> fromMap(const QJsonObject& map);
};

}  // namespace norvale
