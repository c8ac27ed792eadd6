#pragma once
// The client of the server's report routes: one GET per report, its answer read into a
// snapshot. An operation completes with the snapshot or with PosReportsException, never with
// nothing: the server's message of a refusal, the raw body of an answer that is no JSON, or the
// operation's fixed text when no answer came.

#include <qcoro/qcorotask.h>

#include <QDate>
#include <QJsonObject>
#include <QString>
#include <expected>
#include <optional>

#include "core/net/pos_server_service.h"
#include "reports/report_snapshots.h"

namespace norvale {

struct PosReportsException {
  QString message;
  // Set when the answer came but a value under one of its keys had the wrong kind.
  bool typeError = false;
};

template <class T>
using ReportResult = std::expected<T, PosReportsException>;

class PosReports {
 public:
  // A staff id that is none or empty is left out of the query.
  static QCoro::Task<ReportResult<ShiftSalesReportSnapshot>> getShiftReport(QDate date, std::optional<QString> staffId);
  static QCoro::Task<ReportResult<ShiftExpenseReportSnapshot>> getShiftExpenseReport(QDate date,
                                                                                     std::optional<QString> staffId);
  // The server picks the signed-in member.
  static QCoro::Task<ReportResult<WeeklyCurrentUserReportSnapshot>> getWeeklyCurrentUserReport(QDate date);
  // Any date within the month.
  static QCoro::Task<ReportResult<MonthlySalesReportSnapshot>> getMonthlySalesReport(QDate date,
                                                                                     std::optional<QString> staffId);
  static QCoro::Task<ReportResult<ProductSalesReportSnapshot>> getProductSalesReport(QDate date);
  // month 1 to 12.
  static QCoro::Task<ReportResult<VATReportSnapshot>> getMonthlyVATReport(int year, int month);
  // The figures of one calendar day (read by the sales figures of the reports screen).
  static QCoro::Task<ReportResult<DailySalesReportSnapshot>> getDailySalesReport(QDate date,
                                                                                 std::optional<QString> staffId);

  // The request paths (relative to the server link's base), exposed for tests.
  static QString shiftReportPath(const QDate& date, const std::optional<QString>& staffId);
  static QString shiftExpenseReportPath(const QDate& date, const std::optional<QString>& staffId);
  static QString weeklyCurrentUserReportPath(const QDate& date);
  static QString monthlySalesReportPath(const QDate& date, const std::optional<QString>& staffId);
  static QString productSalesReportPath(const QDate& date);
  static QString vatReportPath(int year, int month);
  static QString dailySalesReportPath(const QDate& date, const std::optional<QString>& staffId);

  // The answer's `data` object; none when the answer is no object or its `data` is no object.
  // The envelope's `success` is not consulted.
  static std::optional<QJsonObject> _dataMap(const PosAnswer& answer);
  // `_dataMap`, else the failure: `_errorMessage` when an answer came, `fallback` when none did.
  static ReportResult<QJsonObject> _requiredDataMap(const PosAnswer& answer, const QString& fallback);
  // error.message (when `error` is an object holding a message), else the top-level message,
  // else `fallback`; `fallback` for an answer that is no object.
  static QString _errorMessage(const QJsonValue& answer, const QString& fallback);
};

}  // namespace norvale
