/*
 * Works out sales by business day, week and month from server reports that count by calendar day.
 * A store that closes after midnight has early-morning sales belonging to the day before, so a
 * span's calendar total loses the spill of its first morning and gains the spill of the morning
 * after its last day. The public getters read the store hours and the business day first, then
 * combine calendarDay or calendarMonth with morningSpill. Successful answers are kept in days_,
 * months_ and spills_ and reused; failures are not. Errors travel inside as results, are logged by
 * the getters and mostly end as zero or empty figures.
 */
#include "reports/reports_db.h"

#include <QStringList>
#include <QtDebug>
#include <algorithm>

#include "core/api/pos_orders.h"
#include "core/storage/main_db.h"
#include "core/storage/store_configs.h"
#include "reports/pos_reports.h"

namespace norvale {
namespace {

QDateTime midnightOf(const QDate& day) { return QDateTime(day, QTime(0, 0)); }

void logError(const char* operation, const QString& error) {
  qDebug().noquote() << QStringLiteral("Error in %1: %2").arg(QLatin1String(operation), error);
}

// Hours and minutes as the store settings write them ("02:30"): two whole numbers around ":".
std::optional<std::pair<int, int>> hourMinute(const QString& text) {
  // "02:30" gives 2 and 30, with blanks around either number allowed; "02:30:00" has three parts
  // and "02:" an empty one, so both give none.
  const QStringList parts = text.split(QLatin1Char(':'));
  if (parts.size() != 2) return std::nullopt;
  bool okHour = false;
  bool okMinute = false;
  const int hour = parts[0].trimmed().toInt(&okHour);
  const int minute = parts[1].trimmed().toInt(&okMinute);
  if (!okHour || !okMinute) return std::nullopt;
  return std::pair{hour, minute};
}

// Gives the whole store its own cache entry beside those of the staff, since an empty id means
// everyone in this class.
QString staffKey(const QString& staffId) { return staffId.isEmpty() ? QStringLiteral("*") : staffId; }

// The report calls take "everyone" as no value, not as an empty id.
std::optional<QString> staffOrNone(const QString& staffId) {
  if (staffId.isEmpty()) return std::nullopt;
  return staffId;
}

QDate firstOfMonth(const QDate& day) { return QDate(day.year(), day.month(), 1); }

}  // namespace

// The four fields move together, so the count and the amounts keep describing the same orders.
SalesSums& SalesSums::operator+=(const SalesSums& other) {
  orderCount += other.orderCount;
  grossSales += other.grossSales;
  refunds += other.refunds;
  netSales += other.netSales;
  return *this;
}

SalesSums& SalesSums::operator-=(const SalesSums& other) {
  orderCount -= other.orderCount;
  grossSales -= other.grossSales;
  refunds -= other.refunds;
  netSales -= other.netSales;
  return *this;
}

// Either role is enough, so an order opened by one person and cashed by another counts for both,
// and staff figures need not add up to the store's. Callers handle the empty id, meaning everyone,
// before asking.
bool ReportsDB::_matchesStaff(const OrderModel& order, const QString& staffId) {
  if (order.cashierId && *order.cashierId == staffId) return true;
  return order.openedByUser && order.openedByUser->id == staffId;
}

// Days 1-7 give 0, 8-14 give 1, 15-21 give 2 and the rest 3: day 29 computes (29 - 1) / 7 = 4 and
// is clamped, so the last block runs to the month's end.
int ReportsDB::weekOfMonth(const QDate& day) { return std::clamp((day.day() - 1) / 7, 0, 3); }

QString ReportsDB::dayKey(const QDate& day) { return day.toString(QStringLiteral("yyyy-MM-dd")); }

std::expected<ReportsDB::StoreDay, QString> ReportsDB::storeDay() {
  const QString openingText = MainDB::storeOpeningTime();
  const QString closingText = MainDB::storeClosingTime();
  const auto opening = hourMinute(openingText);
  const auto closing = hourMinute(closingText);
  if (!opening || !closing) {
    return std::unexpected(
        QStringLiteral("the store hours \"%1\" to \"%2\" do not read as hours:minutes").arg(openingText, closingText));
  }
  StoreDay store;
  // A closing hour below the opening hour means closing on the next morning: 10:00 to 02:30 gives
  // 2 * 3600 + 30 * 60 = 9000 seconds. For 10:00 to 23:00 the value stays unset, and business days
  // equal calendar days.
  if (closing->first < opening->first) store.spillSeconds = closing->first * 3600 + closing->second * 60;
  return store;
}

// Converts to local time first, because the store hours are times of the local clock.
std::expected<QDate, QString> ReportsDB::businessDateOf(const QDateTime& t) {
  const auto day = StoreConfigs::getWorkingTime(t.toLocalTime());
  if (!day) return std::unexpected(QStringLiteral("the store hours do not read as hours:minutes"));
  return *day;
}

// The parameters are taken by value because they must live on in the coroutine while it is
// suspended.
QCoro::Task<ReportsDB::Figure> ReportsDB::calendarDay(QDate day, QString staffId) {
  const QString key = dayKey(day) + QLatin1Char('|') + staffKey(staffId);
  if (auto it = days_.constFind(key); it != days_.constEnd()) co_return *it;
  const std::optional<QString> staff = staffOrNone(staffId);
  const auto report = co_await PosReports::getDailySalesReport(day, staff);
  if (!report) co_return std::unexpected(report.error().message);
  // The order is count, gross, refunds, net; the last three are all doubles, so a swap would go
  // unnoticed by the compiler.
  const SalesSums sums{report->orderCount, static_cast<double>(report->grossSales),
                       static_cast<double>(report->refundAmount), static_cast<double>(report->netSales)};
  days_.insert(key, sums);
  co_return sums;
}

// `first` must be the first of the month, as the callers pass it; another day would cache the same
// month under a second key. The month total and the week blocks share this one answer.
QCoro::Task<std::expected<MonthlySalesReportSnapshot, QString>> ReportsDB::calendarMonth(QDate first, QString staffId) {
  const QString key = dayKey(first) + QLatin1Char('|') + staffKey(staffId);
  if (auto it = months_.constFind(key); it != months_.constEnd()) co_return *it;
  const std::optional<QString> staff = staffOrNone(staffId);
  const auto report = co_await PosReports::getMonthlySalesReport(first, staff);
  if (!report) co_return std::unexpected(report.error().message);
  months_.insert(key, *report);
  co_return *report;
}

// Sums the sales made on `day` after midnight that belong to the business day before. With a spill
// of 9000 seconds, an order at 01:15 on the 6th counts for the 5th. No spill, or closing at
// exactly midnight, gives zero sums without a request.
QCoro::Task<ReportsDB::Figure> ReportsDB::morningSpill(QDate day, QString staffId, StoreDay store) {
  if (!store.spillSeconds || *store.spillSeconds <= 0) co_return SalesSums{};
  const QString key = dayKey(day) + QLatin1Char('|') + staffKey(staffId);
  if (auto it = spills_.constFind(key); it != spills_.constEnd()) co_return *it;
  const QDateTime start = midnightOf(day);
  const QDateTime end = start.addSecs(*store.spillSeconds);
  const QList<OrderModel> orders = co_await PosOrders::getOrderSummariesByDateRange(start, end);
  SalesSums sums;
  const QDate previous = day.addDays(-1);
  for (const OrderModel& order : orders) {
    if (!order.countsAsSale()) continue;
    if (!staffId.isEmpty() && !_matchesStaff(order, staffId)) continue;
    const auto business = businessDateOf(order.createdAt);
    if (!business) co_return std::unexpected(business.error());
    // The time range only narrows the request; this test decides. An order counts if it was made
    // on this date and its business day is the previous one, so one at the edge of the range is
    // not moved by mistake.
    if (order.createdAt.toLocalTime().date() != day || *business != previous) continue;
    sums += SalesSums{1, order.grandTotal(), order.refundedAmount, order.countedNetSales()};
  }
  spills_.insert(key, sums);
  co_return sums;
}

// Only the two ends need correcting: a spill inside the span moves between two days that are both
// in it. If the 5th has 1000 by calendar, 80 of it before closing, and the morning of the 6th has
// 120, the business day is 1000 - 80 + 120 = 1040.
QCoro::Task<ReportsDB::Figure> ReportsDB::businessDays(QDate first, QDate last, QString staffId, StoreDay store) {
  SalesSums sum;
  for (QDate day = first; day <= last; day = day.addDays(1)) {
    const Figure figure = co_await calendarDay(day, staffId);
    if (!figure) co_return figure;
    sum += *figure;
  }
  const Figure before = co_await morningSpill(first, staffId, store);
  if (!before) co_return before;
  const QDate after = last.addDays(1);
  const Figure next = co_await morningSpill(after, staffId, store);
  if (!next) co_return next;
  // Applied only once both mornings are known, so a half-corrected sum is never returned.
  sum -= *before;
  sum += *next;
  co_return sum;
}

QCoro::Task<std::expected<QList<double>, QString>> ReportsDB::monthWeeks(QDate first, QString staffId, StoreDay store) {
  const auto month = co_await calendarMonth(first, staffId);
  if (!month) co_return std::unexpected(month.error());
  QList<double> weeks{0, 0, 0, 0};
  for (const WeeklySalesBucketSnapshot& block : month->weeklySales) {
    const QDate start = QDate::fromString(block.startDate, QStringLiteral("yyyy-MM-dd"));
    // Drops blocks that start in another month, which would otherwise be added to the week with
    // the same day numbers.
    if (!start.isValid() || firstOfMonth(start) != first) continue;
    // Added rather than assigned, since a block starting on the 29th shares the last slot with the
    // one starting on the 22nd.
    weeks[weekOfMonth(start)] += static_cast<double>(block.salesTotal);
  }
  if (store.spillSeconds) {
    const QDate next = first.addMonths(1);
    for (int w = 0; w < 4; ++w) {
      const QDate weekStart = first.addDays(7 * w);
      // The fourth block ends at the next month, not after seven days, to match weekOfMonth. Each
      // block's end is the next one's start, so that morning is fetched once and then comes from
      // spills_.
      const QDate weekEnd = w < 3 ? first.addDays(7 * (w + 1)) : next;
      const Figure before = co_await morningSpill(weekStart, staffId, store);
      if (!before) co_return std::unexpected(before.error());
      const Figure after = co_await morningSpill(weekEnd, staffId, store);
      if (!after) co_return std::unexpected(after.error());
      // A block of 500 with 30 spilled at its start and 50 at its end becomes 500 + 50 - 30 = 520.
      weeks[w] += after->netSales - before->netSales;
    }
  }
  co_return weeks;
}

// Hands errors back to the caller as well as logging them, unlike the figure getters, which fall
// back to zero or empty.
QCoro::Task<PageResult<OrderModel>> ReportsDB::getOrderPageForDay(QDateTime date, std::optional<QString> staffId,
                                                                  PageQuery query) {
  const auto store = storeDay();
  const auto day = businessDateOf(date);
  if (!store || !day) {
    const QString error = store ? day.error() : store.error();
    logError("getOrderPageForDay", error);
    co_return std::unexpected(error);
  }
  // The business day runs from its closing time after midnight (none: midnight) to the same
  // time of the next day.
  const int spill = store->spillSeconds.value_or(0);
  // With a spill of 9000 seconds the 5th runs from 02:30 on the 5th to 02:30 on the 6th.
  const QDateTime start = midnightOf(*day).addSecs(spill);
  const QDateTime end = midnightOf(day->addDays(1)).addSecs(spill);
  auto page = co_await PosOrders::getOrderSummaryPage(start, end, query);
  if (!page) {
    logError("getOrderPageForDay", page.error());
    co_return page;
  }
  const QString staff = staffId.value_or(QString());
  QList<OrderModel> kept;
  kept.reserve(page->rows.size());
  for (OrderModel& order : page->rows) {
    if (!staff.isEmpty() && !_matchesStaff(order, staff)) continue;
    // The end is inclusive on the server: an order made at that very instant is the next day's.
    const auto business = businessDateOf(order.createdAt);
    if (!business) {
      logError("getOrderPageForDay", business.error());
      co_return std::unexpected(business.error());
    }
    if (*business == *day) kept.append(std::move(order));
  }
  // Only the rows are replaced, after the server has cut the page: a page may hold fewer rows than
  // asked for, even none, without being the last.
  page->rows = std::move(kept);
  co_return page;
}

// Shared by the two day getters; `operation` puts the name of the calling getter in the log. No
// value means failure, which is distinct from a day without sales until the getters turn both into
// zero.
QCoro::Task<std::optional<SalesSums>> ReportsDB::businessDay(const char* operation, QDateTime date, QString staffId) {
  const auto store = storeDay();
  const auto day = businessDateOf(date);
  if (!store || !day) {
    logError(operation, store ? day.error() : store.error());
    co_return std::nullopt;
  }
  const Figure figure = co_await businessDays(*day, *day, staffId, *store);
  if (!figure) {
    logError(operation, figure.error());
    co_return std::nullopt;
  }
  co_return *figure;
}

QCoro::Task<SalesSums> ReportsDB::getDayTotals(QDateTime date, std::optional<QString> staffId) {
  const auto sums = co_await businessDay("getDayTotals", date, staffId.value_or(QString()));
  co_return sums.value_or(SalesSums{});
}

QCoro::Task<double> ReportsDB::getSalesForDay(QDateTime date, std::optional<QString> staffId) {
  const auto sums = co_await businessDay("getSalesForDay", date, staffId.value_or(QString()));
  co_return sums ? sums->netSales : 0.0;
}

QCoro::Task<double> ReportsDB::getSalesForWeek(QDateTime date, std::optional<QString> staffId) {
  const auto store = storeDay();
  const auto day = businessDateOf(date);
  if (!store || !day) {
    logError("getSalesForWeek", store ? day.error() : store.error());
    co_return 0.0;
  }
  const QString staff = staffId.value_or(QString());
  // dayOfWeek runs from 1 for Monday to 7 for Sunday: a Wednesday goes back 2 days, a Sunday 6.
  // The week may cross into another month, which is why it is summed by day.
  const QDate monday = day->addDays(1 - day->dayOfWeek());
  const QDate sunday = monday.addDays(6);
  const Figure figure = co_await businessDays(monday, sunday, staff, *store);
  if (!figure) {
    logError("getSalesForWeek", figure.error());
    co_return 0.0;
  }
  co_return figure->netSales;
}

QCoro::Task<double> ReportsDB::getSalesForMonth(QDateTime date, std::optional<QString> staffId) {
  const auto store = storeDay();
  const auto day = businessDateOf(date);
  if (!store || !day) {
    logError("getSalesForMonth", store ? day.error() : store.error());
    co_return 0.0;
  }
  const QString staff = staffId.value_or(QString());
  const QDate first = firstOfMonth(*day);
  // One month report replaces a request for each day; the spill at either end is then corrected as
  // in businessDays.
  const auto month = co_await calendarMonth(first, staff);
  if (!month) {
    logError("getSalesForMonth", month.error());
    co_return 0.0;
  }
  const Figure before = co_await morningSpill(first, staff, *store);
  const QDate next = first.addMonths(1);
  const Figure after = co_await morningSpill(next, staff, *store);
  if (!before || !after) {
    logError("getSalesForMonth", before ? after.error() : before.error());
    co_return 0.0;
  }
  co_return static_cast<double>(month->netSales) - before->netSales + after->netSales;
}

QCoro::Task<DailySales> ReportsDB::getLast7DaysSales(QDateTime date, std::optional<QString> staffId) {
  const auto store = storeDay();
  const auto day = businessDateOf(date);
  if (!store || !day) {
    logError("getLast7DaysSales", store ? day.error() : store.error());
    co_return DailySales{};
  }
  const QString staff = staffId.value_or(QString());
  DailySales out;
  // Oldest day first, ending with the current business day. Neighbouring days share a morning, so
  // seven days need at most eight spill requests. One failing day empties the whole result rather
  // than leaving a gap that reads as no sales.
  for (int n = 6; n >= 0; --n) {
    const QDate one = day->addDays(-n);
    const Figure figure = co_await businessDays(one, one, staff, *store);
    if (!figure) {
      logError("getLast7DaysSales", figure.error());
      co_return DailySales{};
    }
    out.insert(dayKey(one), figure->netSales);
  }
  co_return out;
}

QCoro::Task<MonthlyWeeklySales> ReportsDB::getMonthlyWeeklySales(QDateTime date, std::optional<QString> staffId) {
  const auto store = storeDay();
  const auto day = businessDateOf(date);
  if (!store || !day) {
    logError("getMonthlyWeeklySales", store ? day.error() : store.error());
    co_return MonthlyWeeklySales{};
  }
  const QString staff = staffId.value_or(QString());
  const QDate thisMonth = firstOfMonth(*day);
  // Stepping back from the first of the month always lands on a first, and January leads to
  // December of the year before.
  const QDate lastMonth = thisMonth.addMonths(-1);
  const StoreDay hours = *store;
  const auto current = co_await monthWeeks(thisMonth, staff, hours);
  if (!current) {
    logError("getMonthlyWeeklySales", current.error());
    co_return MonthlyWeeklySales{};
  }
  // Its final boundary is the first morning of this month, already in spills_ from the call above
  // when the store has a spill. Both months must succeed, or neither is returned.
  const auto previous = co_await monthWeeks(lastMonth, staff, hours);
  if (!previous) {
    logError("getMonthlyWeeklySales", previous.error());
    co_return MonthlyWeeklySales{};
  }
  co_return MonthlyWeeklySales{*current, *previous};
}

}  // namespace norvale
