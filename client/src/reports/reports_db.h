#pragma once
// The sales figures of the reports screen: a business day, its week (Monday to Sunday) and
// its month, the seven business days ending on a day, the four weeks of a month beside those of
// the month before, and a business day's orders.
//
// What counts as sold is the server's rule: voided and cancelled orders are left out and refunds
// are taken off (an order counts with its net total). The figures come from the server's day and
// month reports, which add them up over the store's indexed rows, so a store with years of
// orders answers as fast as a new one. The server's days are calendar days; a store open past
// midnight (closing hour before opening hour) counts a sale made before the closing time on the
// previous business day, so each period's figure takes off the sales of its first morning before
// closing time and adds those of the morning after it, read as orders.
//
// A day's orders are read a page at a time (the list loads more as it scrolls), never the whole
// day at once: a busy day holds tens of thousands of them.
//
// Nothing is kept between instances: make one per load. An instance remembers the server's
// answers it already read, so the six figures of one load ask for each day once.
//
// No operation fails: on any error it writes "Error in <operation>: <error>" to the debug log
// and completes with zero or an empty collection.

#include <qcoro/qcorotask.h>

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <expected>
#include <optional>

#include "core/api/paging.h"
#include "core/records/order_records.h"
#include "core/records/ordered_map.h"
#include "reports/report_snapshots.h"

namespace norvale {

// The four week totals of a month: days 1-7, 8-14, 15-21, 22 to the end.
struct MonthlyWeeklySales {
  QList<double> thisMonth{0, 0, 0, 0};
  QList<double> lastMonth{0, 0, 0, 0};
};

// Day key ("2025-03-05") to sales, oldest first.
using DailySales = records::OrderedMap<double>;

// What a period sold, as the server's sales reports count it: the orders that count (voided and
// cancelled ones left out), their totals, what was refunded of them, and the rest. Amounts in
// minor units; gross less refunds is net.
struct SalesSums {
  qint64 orderCount = 0;
  double grossSales = 0;
  double refunds = 0;
  double netSales = 0;

  SalesSums& operator+=(const SalesSums& other);
  SalesSums& operator-=(const SalesSums& other);
  friend bool operator==(const SalesSums&, const SalesSums&) = default;
};

class ReportsDB {
 public:
  // `staffId`: none or empty for all staff.
  // One page of the business day's orders, newest first, as their summaries (no lines or
  // payments); `query` is the first page's (its limit) or the `next` of the page before. With a
  // staff id only that member's orders are kept, so a page may hold fewer rows than its limit
  // and still have more after it. On an error it logs and answers it, so that a list can keep
  // what it shows and try again.
  QCoro::Task<PageResult<OrderModel>> getOrderPageForDay(QDateTime date, std::optional<QString> staffId,
                                                         PageQuery query);
  // The business day's sums: what the day card and the day's transactions count.
  QCoro::Task<SalesSums> getDayTotals(QDateTime date, std::optional<QString> staffId);
  QCoro::Task<double> getSalesForDay(QDateTime date, std::optional<QString> staffId);
  QCoro::Task<double> getSalesForWeek(QDateTime date, std::optional<QString> staffId);
  QCoro::Task<double> getSalesForMonth(QDateTime date, std::optional<QString> staffId);
  QCoro::Task<DailySales> getLast7DaysSales(QDateTime date, std::optional<QString> staffId);
  QCoro::Task<MonthlyWeeklySales> getMonthlyWeeklySales(QDateTime date, std::optional<QString> staffId);

  // The order was opened by the staff member (its cashier id or its opener's id, exactly).
  static bool _matchesStaff(const OrderModel& order, const QString& staffId);
  // The week of the month a day falls in: 0 for days 1-7, 1 for 8-14, 2 for 15-21, 3 after.
  static int weekOfMonth(const QDate& day);
  // The day key of the seven-day figures: "2025-03-05".
  static QString dayKey(const QDate& day);

 private:
  using Figure = std::expected<SalesSums, QString>;

  // The store's day: the time of the night up to which sales belong to the day before (none for
  // a store that closes before midnight), or the error when the hours do not read.
  struct StoreDay {
    std::optional<int> spillSeconds;  // seconds after midnight
  };
  static std::expected<StoreDay, QString> storeDay();
  static std::expected<QDate, QString> businessDateOf(const QDateTime& t);

  QCoro::Task<Figure> calendarDay(QDate day, QString staffId);
  QCoro::Task<std::expected<MonthlySalesReportSnapshot, QString>> calendarMonth(QDate first, QString staffId);
  // The sales made on the calendar day before its closing time (0 for a store closing before
  // midnight); they belong to the business day before.
  QCoro::Task<Figure> morningSpill(QDate day, QString staffId, StoreDay store);
  // The business day of `date`; none (and the log line of `operation`) on any error.
  QCoro::Task<std::optional<SalesSums>> businessDay(const char* operation, QDateTime date, QString staffId);
  // The business days from `first` to `last`, both included, from the server's calendar days.
  QCoro::Task<Figure> businessDays(QDate first, QDate last, QString staffId, StoreDay store);
  // The business days of the month that starts on `first`, in its four weeks.
  QCoro::Task<std::expected<QList<double>, QString>> monthWeeks(QDate first, QString staffId, StoreDay store);

  QHash<QString, SalesSums> days_;
  QHash<QString, SalesSums> spills_;
  QHash<QString, MonthlySalesReportSnapshot> months_;
};

}  // namespace norvale
