#pragma once
// The records the report client reads the server's report answers into. Immutable values; money
// in minor units of the store currency, as on the wire.
//
// Reading rules shared by every record: a text key reads its value's text form (empty when
// missing or null); a whole-number key reads a number truncated toward zero (0 when missing or
// null) and refuses any other kind of value; a lenient list takes only a list (anything else is
// empty), a strict list refuses a value that is neither null nor a list; list elements that are
// not objects are skipped; a nested record that is not an object reads as its empty form. A
// refusal fails the whole read with a type error.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <expected>
#include <optional>

namespace norvale {

template <class T>
using SnapshotRead = std::expected<T, QString>;

struct ReportStaffSummary {
  QString id;
  QString name;
  QString role;
  static SnapshotRead<ReportStaffSummary> fromMap(const QJsonObject& map);
};

struct PaymentBreakdownSnapshot {
  QString paymentMethod;
  qint64 refundsTotal = 0;
  qint64 netTotal = 0;
  static SnapshotRead<PaymentBreakdownSnapshot> fromMap(const QJsonObject& map);
};

struct ReportAmountBucketSnapshot {
  QString key;
  QString label;
  qint64 amount = 0;
  qint64 count = 0;
  static SnapshotRead<ReportAmountBucketSnapshot> fromMap(const QJsonObject& map);
};

// The day's drawer movements as the terms of a shift's drawer, each meaning what the shift
// sheet's row of that name means: cash sales (less change handed back), cash in and out by
// hand, cash refunds, cash voids (voided payments and orders) and expenses.
struct ShiftCashMovementSummarySnapshot {
  qint64 cashIn = 0;
  qint64 cashOut = 0;
  qint64 sales = 0;
  qint64 refunds = 0;
  qint64 voids = 0;
  qint64 expenses = 0;
  static SnapshotRead<ShiftCashMovementSummarySnapshot> fromMap(const QJsonObject& map);
};

struct ShiftExpenseSummarySnapshot {
  bool available = false;  // only the JSON literal true
  qint64 totalCount = 0;
  qint64 totalAmount = 0;
  qint64 cashAmount = 0;
  qint64 creditAmount = 0;
  QList<ReportAmountBucketSnapshot> byCategory;
  static SnapshotRead<ShiftExpenseSummarySnapshot> fromMap(const QJsonObject& map);
};

// The sales totals that the shift, day, week and month answers share: the number of orders and
// the amounts in minor units.
struct SalesTotalsSnapshot {
  qint64 orderCount = 0;
  qint64 grossSales = 0;
  qint64 netSales = 0;
  qint64 taxAmount = 0;
  qint64 discountAmount = 0;
  qint64 refundAmount = 0;
};

struct ShiftSalesReportSnapshot : SalesTotalsSnapshot {
  QString businessDate;
  QList<ReportStaffSummary> staff;
  qint64 shiftCount = 0;
  qint64 openingCash = 0;
  qint64 expectedCash = 0;
  qint64 totalSales = 0;  // the shifts' "Total Received (net of refunds and voids)"
  QList<PaymentBreakdownSnapshot> paymentBreakdown;
  ShiftCashMovementSummarySnapshot cashMovements;
  ShiftExpenseSummarySnapshot expenseSummary;
  static SnapshotRead<ShiftSalesReportSnapshot> fromMap(const QJsonObject& map);
};

struct ShiftExpenseReportItemSnapshot {
  QString category;
  QString description;
  qint64 amount = 0;
  QString paymentSource;
  QString expenseDate;
  std::optional<QString> invoiceRef;
  QString paidByName;
  QString shiftStaff;
  static SnapshotRead<ShiftExpenseReportItemSnapshot> fromMap(const QJsonObject& map);
};

struct ShiftExpenseReportSnapshot {
  QString businessDate;
  QList<ReportStaffSummary> staff;
  qint64 shiftCount = 0;
  qint64 totalCount = 0;
  qint64 totalAmount = 0;
  qint64 cashAmount = 0;
  qint64 creditAmount = 0;
  QList<ReportAmountBucketSnapshot> byCategory;
  QList<ShiftExpenseReportItemSnapshot> items;
  static SnapshotRead<ShiftExpenseReportSnapshot> fromMap(const QJsonObject& map);
};

struct WeeklySalesDaySnapshot {
  QString label;
  QString date;
  qint64 orderCount = 0;
  qint64 salesTotal = 0;
  static SnapshotRead<WeeklySalesDaySnapshot> fromMap(const QJsonObject& map);
};

struct WeeklyCurrentUserReportSnapshot : SalesTotalsSnapshot {
  QString startDate;
  QString endDate;
  ReportStaffSummary staff;
  QList<PaymentBreakdownSnapshot> paymentBreakdown;
  QList<ReportAmountBucketSnapshot> orderTypeBreakdown;
  QList<WeeklySalesDaySnapshot> dailySales;
  static SnapshotRead<WeeklyCurrentUserReportSnapshot> fromMap(const QJsonObject& map);
};

struct WeeklySalesBucketSnapshot {
  QString label;
  QString startDate;
  QString endDate;
  qint64 orderCount = 0;
  qint64 salesTotal = 0;
  static SnapshotRead<WeeklySalesBucketSnapshot> fromMap(const QJsonObject& map);
};

struct MonthlySalesReportSnapshot : SalesTotalsSnapshot {
  QString month;
  QList<WeeklySalesBucketSnapshot> weeklySales;
  QList<PaymentBreakdownSnapshot> paymentBreakdown;
  static SnapshotRead<MonthlySalesReportSnapshot> fromMap(const QJsonObject& map);
};

// The figures of one day (the sales figures of the reports screen read these).
struct DailySalesReportSnapshot : SalesTotalsSnapshot {
  QString businessDate;
  QList<PaymentBreakdownSnapshot> paymentBreakdown;
  QList<ReportAmountBucketSnapshot> orderTypeBreakdown;  // the day's sales by order type
  static SnapshotRead<DailySalesReportSnapshot> fromMap(const QJsonObject& map);
};

struct ProductReportItemSnapshot {
  QString productName;
  QString variantName;
  qint64 totalQuantity = 0;
  qint64 salesTotal = 0;
  static SnapshotRead<ProductReportItemSnapshot> fromMap(const QJsonObject& map);
};

struct ProductSalesReportSnapshot {
  QString month;
  qint64 totalProducts = 0;
  qint64 totalQuantity = 0;
  qint64 totalSales = 0;
  QList<ProductReportItemSnapshot> items;
  static SnapshotRead<ProductSalesReportSnapshot> fromMap(const QJsonObject& map);
};

// Nine reals in minor units; a number is taken as it is, missing or null is 0, any other kind of
// value fails the read.
struct VATReportSnapshot {
  double salesAmount = 0;
  double salesVAT = 0;
  double salesTotal = 0;
  double purchasesAmount = 0;
  double purchasesVAT = 0;
  double purchasesTotal = 0;
  double netSalesAmount = 0;
  double netVAT = 0;
  double netTotal = 0;
  static SnapshotRead<VATReportSnapshot> fromMap(const QJsonObject& map);
};

}  // namespace norvale
