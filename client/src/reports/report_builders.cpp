/*
 * Turns server report snapshots into printable reports: a title, meta lines and sections of label
 * and value rows that are already formatted. The build coroutines fetch a snapshot through
 * PosReports and pass it to a plain builder, which does no fetching and formats through the
 * report_format helpers. A fetch error is passed on unchanged, while a month without figures
 * yields an empty optional instead of an error. The store's weekly report is summed here from
 * seven daily answers. Amounts stay in minor units until money formats them with the currency and
 * price multiplier held by MainDB.
 */
#include "reports/report_builders.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

#include "core/money/money.h"
#include "core/records/json_read.h"
#include "core/records/shift_records.h"
#include "core/storage/main_db.h"
#include "core/storage/store_configs.h"
#include "shell/controls/currency.h"

namespace norvale {

// Returns a reference to one shared clock, so assigning to the result replaces the time source of
// later reports for the whole process.
ReportClock& reportClock() {
  static ReportClock clock = [] { return QDateTime::currentDateTime(); };
  return clock;
}

// A clock that was set to an empty function falls back to the system time, because calling an
// empty one would fail.
QDateTime reportNow() { return reportClock() ? reportClock()() : QDateTime::currentDateTime(); }

namespace report_format {
namespace {

// A fixed locale keeps month names, day names and AM/PM in English whatever the language of the
// machine, matching the English labels around them.
const QLocale& english() {
  static const QLocale locale(QLocale::English, QLocale::UnitedStates);
  return locale;
}

// Blank or unparsable text gives none, which lets the label functions below show the original text
// instead of an invalid date.
std::optional<QDateTime> readDate(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  auto parsed = records::parseIsoDateTime(trimmed);
  if (!parsed || !parsed->isValid()) return std::nullopt;
  return parsed;
}

// The AP part makes hh a 12-hour value with a leading zero, so 15:05 reads 03:05 PM.
QString timeText(const QDateTime& t) { return english().toString(t.time(), QStringLiteral("hh:mm AP")); }

}  // namespace

// Pads the display price with zeros to the decimals that the price multiplier calls for, so
// amounts in a report have matching fractions. With two decimals, 12.5 has one digit after the
// point and gains one zero, giving 12.50; 12 has no point and becomes 12.00. With no decimals the
// text stays as it is.
QString amountText(double minorUnits) {
  QString shown = toDisplayPrice(minorUnits);
  const int decimals = displayDecimals(effectiveMultiplier(MainDB::priceMultiplier()));
  if (decimals <= 0) return shown;
  const qsizetype point = shown.indexOf(QLatin1Char('.'));
  const qsizetype have = point < 0 ? 0 : shown.size() - point - 1;
  if (point < 0) shown += QLatin1Char('.');
  // Should the text already have more digits than needed, the count is negative and QString builds
  // an empty string, so nothing is added or cut.
  return shown + QString(decimals - have, QLatin1Char('0'));
}

QString money(double minorUnits) { return amountText(minorUnits) + QLatin1Char(' ') + MainDB::currency(); }


// Makes a readable title from a key: creditCard and credit_card both become Credit Card. A blank
// key gives Unknown.
QString humanizeKey(const QString& key) {
  const QString trimmed = key.trimmed();
  if (trimmed.isEmpty()) return QStringLiteral("Unknown");
  QString spaced;
  spaced.reserve(trimmed.size() + 8);
  for (int i = 0; i < trimmed.size(); ++i) {
    const QChar ch = trimmed[i];
    // A space goes in only where a capital follows a small letter or a digit, so a run of capitals
    // stays one word: QRCode ends up as Qrcode. This has to happen before toLower below, which
    // erases the capitals that mark the boundaries.
    if (i > 0 && ch.isUpper() && (trimmed[i - 1].isLower() || trimmed[i - 1].isDigit())) spaced += QLatin1Char(' ');
    spaced += (ch == QLatin1Char('_') || ch == QLatin1Char('-')) ? QChar(QLatin1Char(' ')) : ch;
  }
  QStringList words;
  // Skipping empty parts folds neighbouring separators into one space, so cash__sale gives Cash
  // Sale.
  for (const QString& word : spaced.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    words << word.left(1).toUpper() + word.mid(1);
  }
  return words.join(QLatin1Char(' '));
}

// Shows the date as parsed, without converting it to local time as dateTimeLabel does, so a plain
// business date cannot slip to a neighbouring day.
QString dateLabel(const QString& text) {
  const auto t = readDate(text);
  return t ? english().toString(t->date(), QStringLiteral("dd MMM yyyy")) : text;
}

QString shortDate(const QString& text) {
  const auto t = readDate(text);
  return t ? english().toString(t->date(), QStringLiteral("dd MMM")) : text;
}

QString monthLabel(const QString& month) {
  // The month text has no day, so the first is added to make a full date: 2025-03 is read as
  // 2025-03-01 and shown as March 2025. Text that does not parse this way comes back unchanged.
  const QDate first = QDate::fromString(month + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
  return first.isValid() ? english().toString(first, QStringLiteral("MMMM yyyy")) : month;
}

QString dateTimeLabel(const QString& text) {
  const auto t = readDate(text);
  if (!t) return text;
  // Converted once, so that the date and the time shown belong to the same local moment; near
  // midnight the local date can differ from the one in the text.
  const QDateTime local = t->toLocalTime();
  return english().toString(local.date(), QStringLiteral("dd MMM")) + QStringLiteral(", ") + timeText(local);
}

QString generationLine() {
  // The clock is read once, so the date and time of the line cannot fall on different sides of
  // midnight.
  const QDateTime now = reportNow();
  return QStringLiteral("Generated ") + english().toString(now.date(), QStringLiteral("dd MMM yyyy")) +
         QStringLiteral(" • ") + timeText(now);
}

QString staffSummaryLabel(const QList<ReportStaffSummary>& staff) {
  if (staff.isEmpty()) return QStringLiteral("All staff");
  QStringList names;
  for (const ReportStaffSummary& member : staff) {
    QString name = member.name;
    const QString role = member.role.trimmed();
    if (!role.isEmpty()) name += QStringLiteral(" (") + humanizeKey(role) + QLatin1Char(')');
    // Duplicates are judged by the finished label, role included: the same name and role appears
    // once, but one name with two roles is listed twice. The order of first appearance is kept.
    if (!names.contains(name)) names << name;
  }
  return names.join(QStringLiteral(", "));
}

// A count of 1 with the noun order gives • 1 order and 3 gives • 3 orders. Zero or less gives an
// empty text, so callers can append the result without checking.
QString countSuffix(qint64 count, const QString& noun) {
  if (count < 1) return {};
  return QStringLiteral(" • %1 %2%3").arg(count).arg(noun, count == 1 ? QString() : QStringLiteral("s"));
}

QList<PrintableReportRow> paymentRows(const QList<PaymentBreakdownSnapshot>& payments) {
  QList<PaymentBreakdownSnapshot> sorted = payments;
  // Largest net total first. The sort is stable, so methods with equal totals keep the order they
  // came in, and it works on a copy because the snapshot is const.
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.netTotal > b.netTotal; });
  QList<PrintableReportRow> rows;
  for (const auto& payment : sorted) {
    QString value = money(static_cast<double>(payment.netTotal));
    // The word net tells the reader that refunds are involved in this figure; without refunds the
    // plain amount is enough.
    if (payment.refundsTotal != 0) value += QStringLiteral(" net");
    rows.append({humanizeKey(payment.paymentMethod), value, false});
  }
  return rows;
}

QList<PrintableReportRow> bucketRows(const QList<ReportAmountBucketSnapshot>& buckets) {
  QList<ReportAmountBucketSnapshot> sorted = buckets;
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.amount > b.amount; });
  QList<PrintableReportRow> rows;
  for (const auto& bucket : sorted) {
    // The label sent with the bucket wins; the key is made readable only when that label is empty.
    rows.append({bucket.label.isEmpty() ? humanizeKey(bucket.key) : bucket.label,
                 money(static_cast<double>(bucket.amount)) + countSuffix(bucket.count, QStringLiteral("order")),
                 false});
  }
  return rows;
}

// Builds one line from a head and its details, such as Milk • 03 Mar, 09:15 AM • Supplies • Cash •
// Ann • Shift: Ben. Without a description the category serves as the head and still appears among
// the details.
QString expenseLineLabel(const ShiftExpenseReportItemSnapshot& item) {
  const QString category = item.category.isEmpty() ? QStringLiteral("Other") : humanizeKey(item.category);
  const QString description = item.description.trimmed();
  const QString head = description.isEmpty() ? category : description;
  QStringList parts{dateTimeLabel(item.expenseDate), category, humanizeKey(item.paymentSource)};
  const QString paidBy = item.paidByName.trimmed();
  const QString shiftStaff = item.shiftStaff.trimmed();
  if (!paidBy.isEmpty()) parts << paidBy;
  // The shift's staff is named only when it differs from the payer, so a person who paid during
  // their own shift is not printed twice.
  if (!shiftStaff.isEmpty() && shiftStaff != paidBy) parts << QStringLiteral("Shift: ") + shiftStaff;
  return head + QStringLiteral(" • ") + parts.join(QStringLiteral(" • "));
}

QString expenseLineValue(const ShiftExpenseReportItemSnapshot& item) {
  QString value = money(static_cast<double>(item.amount));
  if (item.invoiceRef && !item.invoiceRef->trimmed().isEmpty()) {
    value += QStringLiteral(" • Inv ") + item.invoiceRef->trimmed();
  }
  return value;
}

}  // namespace report_format

namespace report_builders {
namespace {

using namespace report_format;

PrintableReportRow row(const QString& label, const QString& value, bool bold = false) { return {label, value, bold}; }
QString count(qint64 n) { return QString::number(n); }
// Whole minor units are widened to double because money also has to take the fractional average
// from salesSummary.
QString amount(qint64 minorUnits) { return money(static_cast<double>(minorUnits)); }

QList<PrintableReportRow> salesSummary(const SalesTotalsSnapshot& r) {
  // The average is net sales per order, still in minor units and unrounded: 1000 over 4 orders is
  // 250. The check for zero orders avoids a division by zero and shows a zero amount.
  const double average = r.orderCount == 0 ? 0.0 : static_cast<double>(r.netSales) / static_cast<double>(r.orderCount);
  return {row(QStringLiteral("Orders"), count(r.orderCount)),
          row(QStringLiteral("Net Sales"), amount(r.netSales), true),
          row(QStringLiteral("Gross Sales"), amount(r.grossSales)),
          row(QStringLiteral("Discounts"), amount(r.discountAmount)),
          row(QStringLiteral("Tax"), amount(r.taxAmount)),
          row(QStringLiteral("Refunds"), amount(r.refundAmount)),
          row(QStringLiteral("Average Order"), money(average))};
}

// None means the section needs no note; the text is set only when the caller found the section
// empty.
std::optional<QString> emptyWhen(bool empty, const char* text) {
  if (!empty) return std::nullopt;
  return QString::fromUtf8(text);
}

}  // namespace

// The sections come out in the order they are appended here: summary, payments, cash movements,
// then expenses. The scope and staff appear both in the meta lines and as summary rows.
PrintableReportData shiftReport(const ShiftSalesReportSnapshot& r, const QString& scopeLabel) {
  const QString staff = staffSummaryLabel(r.staff);
  PrintableReportData report;
  report.title = QStringLiteral("Shift Report");
  report.subtitle = dateLabel(r.businessDate);
  report.metaLines = {QStringLiteral("Scope: ") + scopeLabel, QStringLiteral("Staff: ") + staff, generationLine()};

  report.sections.append(
      {QStringLiteral("Shift Summary"),
       {row(QStringLiteral("Scope"), scopeLabel), row(QStringLiteral("Staff"), staff),
        row(QStringLiteral("Shift Date"), dateLabel(r.businessDate)),
        row(QStringLiteral("Shifts"), count(r.shiftCount)), row(QStringLiteral("Orders"), count(r.orderCount)),
        row(shift_words::openingCash, amount(r.openingCash)), row(shift_words::expectedCash, amount(r.expectedCash)),
        row(shift_words::totalReceived, amount(r.totalSales)),
        row(QStringLiteral("Net Sales"), amount(r.netSales), true),
        row(QStringLiteral("Gross Sales"), amount(r.grossSales)),
        row(QStringLiteral("Discounts"), amount(r.discountAmount)), row(QStringLiteral("Tax"), amount(r.taxAmount)),
        row(QStringLiteral("Refunds"), amount(r.refundAmount))},
       std::nullopt});

  const QList<PrintableReportRow> payments = paymentRows(r.paymentBreakdown);
  report.sections.append(
      {QStringLiteral("Payment Summary"), payments, emptyWhen(payments.isEmpty(), "No payment totals for this day.")});

  // The drawer's terms in the words and order of the shift sheet, each meaning what it means there.
  const auto& cash = r.cashMovements;
  // Each term is tested on its own rather than their sum, so 500 in and 500 out still counts as
  // movement although it balances. The zero rows are kept beside the note.
  const bool noCash = cash.cashIn == 0 && cash.cashOut == 0 && cash.sales == 0 && cash.refunds == 0 &&
                      cash.voids == 0 && cash.expenses == 0;
  report.sections.append(
      {QStringLiteral("Cash Movement Summary"),
       {row(shift_words::cashSales, amount(cash.sales)), row(shift_words::cashIn, amount(cash.cashIn)),
        row(shift_words::cashOut, amount(cash.cashOut)), row(shift_words::cashRefunds, amount(cash.refunds)),
        row(shift_words::cashVoids, amount(cash.voids)), row(shift_words::expenses, amount(cash.expenses))},
       emptyWhen(noCash, "No cash movements recorded.")});

  const auto& expenses = r.expenseSummary;
  if (expenses.available) {
    report.sections.append({QStringLiteral("Expense Summary"),
                            {row(QStringLiteral("Entries"), count(expenses.totalCount)),
                             row(QStringLiteral("Total Expenses"), amount(expenses.totalAmount), true),
                             row(QStringLiteral("Cash Expenses"), amount(expenses.cashAmount)),
                             row(QStringLiteral("Credit Expenses"), amount(expenses.creditAmount))},
                            emptyWhen(expenses.totalCount == 0, "No expenses recorded for this shift.")});
    // Categories stay in the order of the snapshot, unlike bucketRows, which sorts by amount, and
    // their counts are of items.
    QList<PrintableReportRow> categories;
    for (const auto& bucket : expenses.byCategory) {
      categories.append(row(bucket.label.isEmpty() ? humanizeKey(bucket.key) : bucket.label,
                            amount(bucket.amount) + countSuffix(bucket.count, QStringLiteral("item"))));
    }
    report.sections.append(
        {QStringLiteral("Expense Categories"), categories, emptyWhen(categories.isEmpty(), "No expenses recorded.")});
  } else {
    // One row states that access is lacking, so that unavailable expenses are not mistaken for a
    // shift that had none.
    report.sections.append({QStringLiteral("Expense Summary"),
                            {row(QStringLiteral("Expense Access"), QStringLiteral("Permission required"))},
                            std::nullopt});
  }
  return report;
}

PrintableReportData shiftExpenseReport(const ShiftExpenseReportSnapshot& r, const QString& scopeLabel) {
  PrintableReportData report;
  report.title = QStringLiteral("Shift Expense Report");
  report.subtitle = dateLabel(r.businessDate);
  report.metaLines = {QStringLiteral("Scope: ") + scopeLabel, QStringLiteral("Staff: ") + staffSummaryLabel(r.staff),
                      generationLine()};
  report.sections.append(
      {QStringLiteral("Expense Summary"),
       {row(QStringLiteral("Shift Count"), count(r.shiftCount)), row(QStringLiteral("Entries"), count(r.totalCount)),
        row(QStringLiteral("Total Expenses"), amount(r.totalAmount), true),
        row(QStringLiteral("Cash Expenses"), amount(r.cashAmount)),
        row(QStringLiteral("Credit Expenses"), amount(r.creditAmount))},
       std::nullopt});
  report.sections.append({QStringLiteral("Category Summary"), bucketRows(r.byCategory),
                          emptyWhen(r.byCategory.isEmpty(), "No expense categories found.")});
  QList<PrintableReportRow> details;
  // One row per expense in the order of the snapshot; no sorting or grouping is done.
  for (const auto& item : r.items) details.append(row(expenseLineLabel(item), expenseLineValue(item)));
  report.sections.append({QStringLiteral("Expense Details"), details, std::nullopt});
  return report;
}

// Serves both the signed-in member's week from the server and the store's week summed in
// buildStoreWeeklyReport, so a change to the layout here affects both.
PrintableReportData weeklyCurrentUserReport(const WeeklyCurrentUserReportSnapshot& r) {
  PrintableReportData report;
  report.title = QStringLiteral("Weekly Report");
  report.subtitle = dateLabel(r.startDate) + QStringLiteral(" - ") + dateLabel(r.endDate);
  report.metaLines = {QStringLiteral("Current User: ") + r.staff.name};
  if (!r.staff.role.isEmpty()) report.metaLines << QStringLiteral("Role: ") + humanizeKey(r.staff.role);
  report.metaLines << generationLine();

  report.sections.append({QStringLiteral("Weekly Summary"), salesSummary(r), std::nullopt});
  QList<PrintableReportRow> days;
  for (const auto& day : r.dailySales) {
    // A day without a label falls back to its short date, such as 03 Mar.
    days.append(row(day.label.isEmpty() ? shortDate(day.date) : day.label,
                    amount(day.salesTotal) + countSuffix(day.orderCount, QStringLiteral("order"))));
  }
  report.sections.append({QStringLiteral("Daily Breakdown"), days, std::nullopt});
  report.sections.append({QStringLiteral("Payment Summary"), paymentRows(r.paymentBreakdown),
                          emptyWhen(r.paymentBreakdown.isEmpty(), "No payment totals for this week.")});
  report.sections.append({QStringLiteral("Order Type Mix"), bucketRows(r.orderTypeBreakdown),
                          emptyWhen(r.orderTypeBreakdown.isEmpty(), "No order type totals for this week.")});
  return report;
}

std::optional<PrintableReportData> monthlyReport(const MonthlySalesReportSnapshot& r, const QString& scopeLabel) {
  // Sales are compared with zero rather than tested as positive, because a week in which refunds
  // exceed sales has a negative total that still deserves a report.
  const bool weekFigures = std::any_of(r.weeklySales.begin(), r.weeklySales.end(),
                                       [](const auto& week) { return week.orderCount > 0 || week.salesTotal != 0; });
  // None tells the caller that the month has nothing to print. One order, one payment entry or one
  // week with figures is enough to build the report.
  if (!(r.orderCount > 0 || !r.paymentBreakdown.isEmpty() || weekFigures)) return std::nullopt;
  PrintableReportData report;
  report.title = QStringLiteral("Monthly Report");
  report.subtitle = monthLabel(r.month);
  report.metaLines = {QStringLiteral("Scope: ") + scopeLabel, generationLine()};
  report.sections.append({QStringLiteral("Monthly Summary"), salesSummary(r), std::nullopt});
  QList<PrintableReportRow> weeks;
  for (const auto& week : r.weeklySales) {
    weeks.append(row(week.label + QStringLiteral(" (") + shortDate(week.startDate) + QStringLiteral(" - ") +
                         shortDate(week.endDate) + QLatin1Char(')'),
                     amount(week.salesTotal) + countSuffix(week.orderCount, QStringLiteral("order"))));
  }
  report.sections.append({QStringLiteral("Weekly Buckets"), weeks, std::nullopt});
  report.sections.append({QStringLiteral("Payment Summary"), paymentRows(r.paymentBreakdown),
                          emptyWhen(r.paymentBreakdown.isEmpty(), "No payment totals for this month.")});
  return report;
}

std::optional<PrintableReportData> productReport(const ProductSalesReportSnapshot& r) {
  // Any single figure or item is enough; none is returned only when the totals show nothing and
  // the list is empty as well.
  if (!(r.totalProducts > 0 || r.totalQuantity > 0 || r.totalSales != 0 || !r.items.isEmpty())) return std::nullopt;
  PrintableReportData report;
  report.title = QStringLiteral("Product Report");
  report.subtitle = monthLabel(r.month);
  report.metaLines = {QStringLiteral("Scope: Manager / Owner"), generationLine()};
  report.sections.append({QStringLiteral("Product Summary"),
                          {row(QStringLiteral("Unique Products"), count(r.totalProducts)),
                           row(QStringLiteral("Units Sold"), count(r.totalQuantity)),
                           row(QStringLiteral("Sales from Products"), amount(r.totalSales), true)},
                          std::nullopt});
  QList<PrintableReportRow> items;
  for (const auto& item : r.items) {
    QString label = item.productName;
    if (!item.variantName.isEmpty()) label += QStringLiteral(" • ") + item.variantName;
    items.append(row(label, count(item.totalQuantity) + QStringLiteral(" qty • ") + amount(item.salesTotal)));
  }
  report.sections.append({QStringLiteral("Top Products"), items, std::nullopt});
  return report;
}

// Asks for the calendar day of the given date as it stands, without the businessDay mapping that
// the weekly builders use. The parameters are by value so that they outlive the wait for the
// server.
QCoro::Task<BuiltReport> buildShiftReport(QString scopeLabel, std::optional<QString> staffId, QDateTime date) {
  const QDate day = date.date();
  const auto answer = co_await PosReports::getShiftReport(day, staffId);
  if (!answer) co_return std::unexpected(answer.error());
  co_return shiftReport(*answer, scopeLabel);
}

QCoro::Task<BuiltReport> buildShiftExpenseReport(QString scopeLabel, std::optional<QString> staffId, QDateTime date) {
  const QDate day = date.date();
  const auto answer = co_await PosReports::getShiftExpenseReport(day, staffId);
  if (!answer) co_return std::unexpected(answer.error());
  co_return shiftExpenseReport(*answer, scopeLabel);
}

namespace {

// Adds `entry` into the entry of `sums` with the same key, or appends it when there is none.
template <class T, class Add>
void addUpByKey(QList<T>& sums, const T& entry, QString T::*key, Add add) {
  // A linear search, so the sums keep the order in which keys first appear; the stable sorts in
  // paymentRows and bucketRows then use that order for equal amounts.
  auto same = std::find_if(sums.begin(), sums.end(), [&](const T& sum) { return sum.*key == entry.*key; });
  if (same == sums.end()) {
    sums.append(entry);
  } else {
    add(*same, entry);
  }
}

}  // namespace

// The store's working-time settings decide which day a moment belongs to; when they give none, the
// calendar date of the moment is used.
QDate businessDay(const QDateTime& date) {
  return StoreConfigs::getWorkingTime(date.toLocalTime()).value_or(date.date());
}

// Fetches the seven days one after another with no staff filter, adds them into one weekly
// snapshot and lays it out with weeklyCurrentUserReport. The given member fills only the staff
// lines of the heading and does not narrow the figures.
QCoro::Task<BuiltReport> buildStoreWeeklyReport(QString scopeLabel, ReportStaffSummary member, QDateTime date) {
  // Qt numbers Monday 1 to Sunday 7, so a Wednesday moves back 1 - 3 = -2 days, a Sunday back 6,
  // and a Monday stays.
  const QDate monday = businessDay(date).addDays(1 - businessDay(date).dayOfWeek());
  WeeklyCurrentUserReportSnapshot week;
  week.startDate = monday.toString(Qt::ISODate);
  week.endDate = monday.addDays(6).toString(Qt::ISODate);
  week.staff = std::move(member);
  QList<PaymentBreakdownSnapshot> payments;
  for (int i = 0; i < 7; ++i) {
    const QDate day = monday.addDays(i);
    const auto answer = co_await PosReports::getDailySalesReport(day, std::nullopt);
    // One failed day ends the whole build, so a report with a day missing from its totals is not
    // produced.
    if (!answer) co_return std::unexpected(answer.error());
    // Only totals are summed, never averages; salesSummary divides the week's net sales by the
    // week's orders. A day with 1 order of 1000 and one with 3 orders totalling 1000 give 2000 / 4
    // = 500.
    week.orderCount += answer->orderCount;
    week.grossSales += answer->grossSales;
    week.netSales += answer->netSales;
    week.taxAmount += answer->taxAmount;
    week.discountAmount += answer->discountAmount;
    week.refundAmount += answer->refundAmount;
    week.dailySales.append({english().toString(day, QStringLiteral("ddd dd")), day.toString(Qt::ISODate),
                            answer->orderCount, answer->netSales});
    // Cash of 5000 on Monday and 3000 on Tuesday becomes one entry of 8000. The two amounts summed
    // are those that paymentRows reads; a row showing another amount would need it added here too.
    for (const PaymentBreakdownSnapshot& payment : answer->paymentBreakdown) {
      addUpByKey(payments, payment, &PaymentBreakdownSnapshot::paymentMethod, [](auto& sum, const auto& more) {
        sum.refundsTotal += more.refundsTotal;
        sum.netTotal += more.netTotal;
      });
    }
    // The order types of the week: the server's of each day, added up by type.
    for (const ReportAmountBucketSnapshot& type : answer->orderTypeBreakdown) {
      addUpByKey(week.orderTypeBreakdown, type, &ReportAmountBucketSnapshot::key, [](auto& sum, const auto& more) {
        sum.amount += more.amount;
        sum.count += more.count;
      });
    }
  }
  week.paymentBreakdown = payments;
  PrintableReportData report = weeklyCurrentUserReport(week);
  // The shared layout knows no scope, so the line is put in front afterwards, ahead of the user's
  // name.
  report.metaLines.prepend(QStringLiteral("Scope: ") + scopeLabel);
  co_return report;
}

QCoro::Task<BuiltReport> buildWeeklyCurrentUserReport(QDateTime date) {
  // Mapped to the business day first, so that a moment after midnight that still belongs to
  // Sunday's working day asks for the week of that Sunday.
  const QDate day = businessDay(date);
  const auto answer = co_await PosReports::getWeeklyCurrentUserReport(day);
  if (!answer) co_return std::unexpected(answer.error());
  co_return weeklyCurrentUserReport(*answer);
}

QCoro::Task<BuiltReport> buildMonthlyReport(QString scopeLabel, std::optional<QString> staffId, QDateTime date) {
  const QDate day = date.date();
  const auto answer = co_await PosReports::getMonthlySalesReport(day, staffId);
  if (!answer) co_return std::unexpected(answer.error());
  // An empty optional passes through as a successful result without a report, which callers must
  // tell apart from an error.
  co_return monthlyReport(*answer, scopeLabel);
}

QCoro::Task<BuiltReport> buildProductReport(QDateTime date) {
  const QDate day = date.date();
  const auto answer = co_await PosReports::getProductSalesReport(day);
  if (!answer) co_return std::unexpected(answer.error());
  co_return productReport(*answer);
}

}  // namespace report_builders
}  // namespace norvale
