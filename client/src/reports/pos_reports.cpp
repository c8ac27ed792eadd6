/*
 * Builds the request path of a report, sends one GET and reads the answer into the typed snapshot
 * of that report. Each public getter pairs a path with a fallback text and hands both to the fetch
 * template, which awaits the server, takes the data object out of the envelope and lets the
 * snapshot type parse it. A failure travels back as a PosReportsException value in the result
 * rather than being thrown. No state is kept between calls, so the getters can run in any order.
 */
#include "reports/pos_reports.h"

#include <QUrl>

#include "core/records/json_read.h"

namespace norvale {
namespace {

QString dayText(const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

// Zero-pads the year to four digits and the month to two, so March 2025 gives 2025-03; the day of
// the date plays no part.
QString monthText(const QDate& date) {
  return QStringLiteral("%1-%2").arg(date.year(), 4, 10, QLatin1Char('0')).arg(date.month(), 2, 10, QLatin1Char('0'));
}

// "&staffId=" and the id, percent-encoded so that an id can never add or change a query
// parameter; nothing for none or an empty id.
QString staffQuery(const std::optional<QString>& staffId) {
  // The id a&b becomes &staffId=a%26b. The leading ampersand means this text must follow a first
  // parameter, as it does in the paths below. Percent-encoded bytes are plain ASCII, so the
  // Latin-1 conversion loses nothing.
  if (!staffId || staffId->isEmpty()) return {};
  return QStringLiteral("&staffId=") + QString::fromLatin1(QUrl::toPercentEncoding(*staffId));
}

// Shared body of the getters; T supplies fromMap, which turns the data object into a snapshot or
// an error text. Path and fallback are taken by value so that the coroutine frame owns them while
// the request is suspended.
template <class T>
QCoro::Task<ReportResult<T>> fetch(QString path, QString fallback) {
  const PosAnswer answer = co_await POSServerService::get(path);
  ReportResult<QJsonObject> data = PosReports::_requiredDataMap(answer, fallback);
  if (!data) co_return std::unexpected(data.error());
  SnapshotRead<T> snapshot = T::fromMap(*data);
  // The envelope was fine here but its data did not parse, so this is the one failure marked with
  // typeError; those from _requiredDataMap keep it false.
  if (!snapshot) co_return std::unexpected(PosReportsException{snapshot.error(), true});
  co_return *snapshot;
}

}  // namespace

QString PosReports::shiftReportPath(const QDate& date, const std::optional<QString>& staffId) {
  return QStringLiteral("reports/shift?date=") + dayText(date) + staffQuery(staffId);
}

QString PosReports::shiftExpenseReportPath(const QDate& date, const std::optional<QString>& staffId) {
  return QStringLiteral("reports/shift-expenses?date=") + dayText(date) + staffQuery(staffId);
}

QString PosReports::weeklyCurrentUserReportPath(const QDate& date) {
  return QStringLiteral("reports/weekly/current-user?date=") + dayText(date);
}

// The route takes a month, not a day: any date in March 2025 gives month=2025-03.
QString PosReports::monthlySalesReportPath(const QDate& date, const std::optional<QString>& staffId) {
  return QStringLiteral("reports/monthly?month=") + monthText(date) + staffQuery(staffId);
}

QString PosReports::productSalesReportPath(const QDate& date) {
  return QStringLiteral("reports/products?month=") + monthText(date);
}

// Year and month go as two plain numbers without padding, so March 2025 gives year=2025&month=3,
// unlike the yyyy-MM text of the other monthly routes.
QString PosReports::vatReportPath(int year, int month) {
  return QStringLiteral("reports/vat?year=%1&month=%2").arg(year).arg(month);
}

QString PosReports::dailySalesReportPath(const QDate& date, const std::optional<QString>& staffId) {
  return QStringLiteral("reports/daily?date=") + dayText(date) + staffQuery(staffId);
}

QCoro::Task<ReportResult<ShiftSalesReportSnapshot>> PosReports::getShiftReport(QDate date,
                                                                               std::optional<QString> staffId) {
  const QString path = shiftReportPath(date, staffId);
  const QString fallback = QStringLiteral("Loading shift report failed");
  co_return co_await fetch<ShiftSalesReportSnapshot>(path, fallback);
}

QCoro::Task<ReportResult<ShiftExpenseReportSnapshot>> PosReports::getShiftExpenseReport(
    QDate date, std::optional<QString> staffId) {
  const QString path = shiftExpenseReportPath(date, staffId);
  const QString fallback = QStringLiteral("Loading shift expense report failed");
  co_return co_await fetch<ShiftExpenseReportSnapshot>(path, fallback);
}

QCoro::Task<ReportResult<WeeklyCurrentUserReportSnapshot>> PosReports::getWeeklyCurrentUserReport(QDate date) {
  const QString path = weeklyCurrentUserReportPath(date);
  const QString fallback = QStringLiteral("Loading weekly report failed");
  co_return co_await fetch<WeeklyCurrentUserReportSnapshot>(path, fallback);
}

QCoro::Task<ReportResult<MonthlySalesReportSnapshot>> PosReports::getMonthlySalesReport(
    QDate date, std::optional<QString> staffId) {
  const QString path = monthlySalesReportPath(date, staffId);
  const QString fallback = QStringLiteral("Loading monthly report failed");
  co_return co_await fetch<MonthlySalesReportSnapshot>(path, fallback);
}

QCoro::Task<ReportResult<ProductSalesReportSnapshot>> PosReports::getProductSalesReport(QDate date) {
  const QString path = productSalesReportPath(date);
  const QString fallback = QStringLiteral("Loading product report failed");
  co_return co_await fetch<ProductSalesReportSnapshot>(path, fallback);
}

QCoro::Task<ReportResult<VATReportSnapshot>> PosReports::getMonthlyVATReport(int year, int month) {
  const QString path = vatReportPath(year, month);
  const QString fallback = QStringLiteral("Loading VAT report failed");
  co_return co_await fetch<VATReportSnapshot>(path, fallback);
}

QCoro::Task<ReportResult<DailySalesReportSnapshot>> PosReports::getDailySalesReport(QDate date,
                                                                                    std::optional<QString> staffId) {
  const QString path = dailySalesReportPath(date, staffId);
  const QString fallback = QStringLiteral("Loading daily report failed");
  co_return co_await fetch<DailySalesReportSnapshot>(path, fallback);
}

std::optional<QJsonObject> PosReports::_dataMap(const PosAnswer& answer) {
  // The answer is tested before it is dereferenced, since one that never arrived holds no value to
  // look into.
  if (!answer || !answer->isObject()) return std::nullopt;
  const QJsonValue data = answer->toObject().value(QStringLiteral("data"));
  if (!data.isObject()) return std::nullopt;
  return data.toObject();
}

ReportResult<QJsonObject> PosReports::_requiredDataMap(const PosAnswer& answer, const QString& fallback) {
  if (auto data = _dataMap(answer)) return *data;
  // With no answer there is no body to search for a message, so the fallback is used directly;
  // _errorMessage below dereferences the answer and relies on this check.
  if (!answer) return std::unexpected(PosReportsException{fallback});
  return std::unexpected(PosReportsException{_errorMessage(*answer, fallback)});
}

QString PosReports::_errorMessage(const QJsonValue& answer, const QString& fallback) {
  if (!answer.isObject()) return fallback;
  const QJsonObject body = answer.toObject();
  const QJsonValue error = body.value(QStringLiteral("error"));
  if (error.isObject()) {
    const QJsonValue message = error.toObject().value(QStringLiteral("message"));
    // A missing key reads as undefined, so both undefined and null fall through to the top-level
    // message. An empty string is neither and is returned as it stands, not replaced by the
    // fallback.
    if (!message.isUndefined() && !message.isNull()) return records::textOf(message);
  }
  const QJsonValue message = body.value(QStringLiteral("message"));
  if (!message.isUndefined() && !message.isNull()) return records::textOf(message);
  return fallback;
}

}  // namespace norvale
