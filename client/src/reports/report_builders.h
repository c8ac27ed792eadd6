#pragma once
// The five printable reports of the reports screen: each fetches one server report through the
// report client and turns it into a PrintableReportData. The formatting rules they share are
// here as well, so that the preview, the printout and the tests read the same texts.

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "reports/pos_reports.h"
#include "reports/printable_report.h"

namespace norvale {

// The clock the reports read for their generation and printing times; tests fix it.
using ReportClock = std::function<QDateTime()>;
ReportClock& reportClock();
QDateTime reportNow();

namespace report_format {
// toDisplayPrice of the amount with every decimal of the currency shown ("33.60", "5.00"; none
// for a currency without minor units), so amounts line up in columns.
QString amountText(double minorUnits);
// The amount, a space and the store currency code ("123.45 AED"): the printable reports' form.
QString money(double minorUnits);
// "bank_transfer" -> "Bank Transfer", "cashIn" -> "Cash In", "delivery-person" -> "Delivery
// Person"; "Unknown" for a blank key.
QString humanizeKey(const QString& key);
// A date (or date and time) text as "05 Mar 2026"; a text that does not read is returned as it is.
QString dateLabel(const QString& text);
// "05 Mar".
QString shortDate(const QString& text);
// A month text "2026-03" as "March 2026".
QString monthLabel(const QString& month);
// A date and time, in local time, as "05 Mar, 09:05 PM".
QString dateTimeLabel(const QString& text);
// "Generated 05 Mar 2026 • 09:05 PM", at the report clock's time.
QString generationLine();
// "All staff" for none; else each member's name with its role in brackets, each text once.
QString staffSummaryLabel(const QList<ReportStaffSummary>& staff);
// " • 2 orders" for a count of 1 or more (no "s" for exactly 1); nothing below 1.
QString countSuffix(qint64 count, const QString& noun);
// One row per payment method, largest net total first; " net" after an amount with refunds.
QList<PrintableReportRow> paymentRows(const QList<PaymentBreakdownSnapshot>& payments);
// One row per bucket, largest amount first, with the count in the "order" form.
QList<PrintableReportRow> bucketRows(const QList<ReportAmountBucketSnapshot>& buckets);
QString expenseLineLabel(const ShiftExpenseReportItemSnapshot& item);
QString expenseLineValue(const ShiftExpenseReportItemSnapshot& item);
}  // namespace report_format

namespace report_builders {
PrintableReportData shiftReport(const ShiftSalesReportSnapshot& report, const QString& scopeLabel);
PrintableReportData shiftExpenseReport(const ShiftExpenseReportSnapshot& report, const QString& scopeLabel);
PrintableReportData weeklyCurrentUserReport(const WeeklyCurrentUserReportSnapshot& report);
// None when the month has no orders, no payments and no week figures.
std::optional<PrintableReportData> monthlyReport(const MonthlySalesReportSnapshot& report, const QString& scopeLabel);
// None when the month sold nothing.
std::optional<PrintableReportData> productReport(const ProductSalesReportSnapshot& report);

// A built report, none when there is nothing to show, or the report client's failure.
using BuiltReport = ReportResult<std::optional<PrintableReportData>>;

// The date's own calendar day (or month) is asked for; a staff id that is none or empty asks for
// everyone the server lets the member see.
QCoro::Task<BuiltReport> buildShiftReport(QString scopeLabel, std::optional<QString> staffId, QDateTime date);
QCoro::Task<BuiltReport> buildShiftExpenseReport(QString scopeLabel, std::optional<QString> staffId, QDateTime date);
// The week is the one of the date's business day (the day the sales figures count it in).
QCoro::Task<BuiltReport> buildWeeklyCurrentUserReport(QDateTime date);
// The same report over the whole store, for a member who sees everyone's sales (as the week
// card beside it does): the server's day reports of the week added up, order types included.
// `member` is the signed-in member the report names.
QCoro::Task<BuiltReport> buildStoreWeeklyReport(QString scopeLabel, ReportStaffSummary member, QDateTime date);
// The business day of a date (its calendar day when the store hours do not read).
QDate businessDay(const QDateTime& date);
QCoro::Task<BuiltReport> buildMonthlyReport(QString scopeLabel, std::optional<QString> staffId, QDateTime date);
QCoro::Task<BuiltReport> buildProductReport(QDateTime date);
}  // namespace report_builders

}  // namespace norvale
