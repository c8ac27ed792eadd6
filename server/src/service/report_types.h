#pragma once
// The records the reports answer with, with their JSON shapes. Money figures are integer minor units, counts
// 64-bit integers.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/orm.h"

namespace norvale::service {

// One payment method of a period.
struct PaymentBreakdownEntry {
  std::string paymentMethod;
  int64_t paymentsTotal = 0;  // completed payments
  int64_t refundsTotal = 0;   // reversals (refunds and voids)
  int64_t netTotal = 0;       // paymentsTotal - refundsTotal, may be negative
};
const db::Shape<PaymentBreakdownEntry>& describe(db::Tag<PaymentBreakdownEntry>);

// A labelled amount: an order type, an expense category.
struct ReportAmountBucket {
  std::string key;
  std::string label;
  int64_t amount = 0;
  int64_t count = 0;  // omitted when 0
};
const db::Shape<ReportAmountBucket>& describe(db::Tag<ReportAmountBucket>);

struct ReportStaffSummary {
  std::string id;
  std::string name;
  std::string role;  // omitted when empty
};
const db::Shape<ReportStaffSummary>& describe(db::Tag<ReportStaffSummary>);

struct DailySalesReportResponse {
  std::string businessDate;  // YYYY-MM-DD
  std::string staffId;       // omitted when empty
  int64_t orderCount = 0;
  int64_t grossSales = 0;
  int64_t netSales = 0;
  int64_t taxAmount = 0;
  int64_t discountAmount = 0;
  int64_t refundAmount = 0;
  std::vector<PaymentBreakdownEntry> paymentBreakdown;
  std::optional<std::vector<ReportAmountBucket>> orderTypeBreakdown;  // null without orders
};
const db::Shape<DailySalesReportResponse>& describe(db::Tag<DailySalesReportResponse>);

// One block of seven days (or the month's rest) of the monthly report.
struct WeeklySalesBucket {
  std::string label;  // "Week N"
  std::string startDate;
  std::string endDate;
  int64_t orderCount = 0;
  int64_t salesTotal = 0;
};
const db::Shape<WeeklySalesBucket>& describe(db::Tag<WeeklySalesBucket>);

struct MonthlySalesReportResponse {
  std::string month;    // YYYY-MM
  std::string staffId;  // omitted when empty
  int64_t orderCount = 0;
  int64_t grossSales = 0;
  int64_t netSales = 0;
  int64_t taxAmount = 0;
  int64_t discountAmount = 0;
  int64_t refundAmount = 0;
  std::vector<WeeklySalesBucket> weeklySales;
  std::vector<PaymentBreakdownEntry> paymentBreakdown;
};
const db::Shape<MonthlySalesReportResponse>& describe(db::Tag<MonthlySalesReportResponse>);

struct WeeklySalesDay {
  std::string label;  // "Tue 07"
  std::string date;
  int64_t orderCount = 0;
  int64_t salesTotal = 0;
};
const db::Shape<WeeklySalesDay>& describe(db::Tag<WeeklySalesDay>);

struct WeeklyCurrentUserReportResponse {
  std::string startDate;  // the Monday
  std::string endDate;    // the Sunday
  ReportStaffSummary staff;
  int64_t orderCount = 0;
  int64_t grossSales = 0;
  int64_t netSales = 0;
  int64_t taxAmount = 0;
  int64_t discountAmount = 0;
  int64_t refundAmount = 0;
  std::vector<PaymentBreakdownEntry> paymentBreakdown;
  std::optional<std::vector<ReportAmountBucket>> orderTypeBreakdown;  // null without orders
  std::vector<WeeklySalesDay> dailySales;                             // Monday to Sunday
};
const db::Shape<WeeklyCurrentUserReportResponse>& describe(db::Tag<WeeklyCurrentUserReportResponse>);

// The day's drawer movements as the terms of a shift's drawer (model::ShiftDrawerFigures):
// cash sales (less the change handed back for orders), cash put in and taken out by hand,
// cash refunds, the cash of voided payments and orders taken back out, and expenses.
struct ShiftCashMovementSummary {
  int64_t cashIn = 0;
  int64_t cashOut = 0;
  int64_t sales = 0;
  int64_t refunds = 0;
  int64_t voids = 0;
  int64_t expenses = 0;
};
const db::Shape<ShiftCashMovementSummary>& describe(db::Tag<ShiftCashMovementSummary>);

struct ShiftExpenseSummary {
  bool available = false;
  int64_t totalCount = 0;
  int64_t totalAmount = 0;
  int64_t cashAmount = 0;
  int64_t creditAmount = 0;
  std::optional<std::vector<ReportAmountBucket>> byCategory;  // null when empty
};
const db::Shape<ShiftExpenseSummary>& describe(db::Tag<ShiftExpenseSummary>);

struct ShiftSalesReportResponse {
  std::string businessDate;
  std::optional<std::vector<ReportStaffSummary>> staff;  // null when empty
  int64_t shiftCount = 0;
  int64_t openingCash = 0;
  int64_t expectedCash = 0;
  int64_t totalSales = 0;  // the shifts' stored total sales: what they received, net of refunds
  int64_t orderCount = 0;
  int64_t grossSales = 0;
  int64_t netSales = 0;
  int64_t taxAmount = 0;
  int64_t discountAmount = 0;
  int64_t refundAmount = 0;
  std::vector<PaymentBreakdownEntry> paymentBreakdown;
  ShiftCashMovementSummary cashMovements;
  ShiftExpenseSummary expenseSummary;
};
const db::Shape<ShiftSalesReportResponse>& describe(db::Tag<ShiftSalesReportResponse>);

struct ShiftExpenseReportItem {
  std::string id;
  std::optional<std::string> shiftId;
  std::string category;
  std::string description;
  int64_t amount = 0;
  std::string paymentSource;
  std::string expenseDate;  // RFC 3339 without fraction of seconds
  std::optional<std::string> invoiceRef;
  std::string paidByName;  // omitted when empty
  std::string shiftStaff;  // omitted when empty
};
const db::Shape<ShiftExpenseReportItem>& describe(db::Tag<ShiftExpenseReportItem>);

struct ShiftExpenseReportResponse {
  std::string businessDate;
  std::optional<std::vector<ReportStaffSummary>> staff;  // null when empty
  int64_t shiftCount = 0;
  int64_t totalCount = 0;
  int64_t totalAmount = 0;
  int64_t cashAmount = 0;
  int64_t creditAmount = 0;
  std::vector<ReportAmountBucket> byCategory;
  std::vector<ShiftExpenseReportItem> items;
};
const db::Shape<ShiftExpenseReportResponse>& describe(db::Tag<ShiftExpenseReportResponse>);

struct ReconciliationReportResponse {
  std::string startDate;  // RFC 3339 without fraction, in the offset given
  std::string endDate;
  int64_t orderCount = 0;
  int64_t grossSales = 0;
  int64_t netSales = 0;
  int64_t refundAmount = 0;
  int64_t expensesTotal = 0;
  int64_t purchasesTotal = 0;
  int64_t cashSales = 0;
  int64_t cashRefunds = 0;
  int64_t cashExpenses = 0;
  int64_t cashIn = 0;
  int64_t cashOut = 0;
  int64_t expectedCash = 0;  // may be negative
  std::vector<PaymentBreakdownEntry> paymentBreakdown;
};
const db::Shape<ReconciliationReportResponse>& describe(db::Tag<ReconciliationReportResponse>);

struct VATReportResponse {
  int64_t salesAmount = 0;
  int64_t salesVAT = 0;
  int64_t salesTotal = 0;
  int64_t purchasesAmount = 0;
  int64_t purchasesVAT = 0;
  int64_t purchasesTotal = 0;
  int64_t netSalesAmount = 0;
  int64_t netVAT = 0;
  int64_t netTotal = 0;
};
const db::Shape<VATReportResponse>& describe(db::Tag<VATReportResponse>);

struct ProductReportItem {
  std::string productId;
  std::string productName;
  std::string variantName;  // omitted when empty
  int64_t totalQuantity = 0;
  int64_t salesTotal = 0;
};
const db::Shape<ProductReportItem>& describe(db::Tag<ProductReportItem>);

struct ProductSalesReportResponse {
  std::string month;
  int64_t totalProducts = 0;
  int64_t totalQuantity = 0;
  int64_t totalSales = 0;
  std::vector<ProductReportItem> items;
};
const db::Shape<ProductSalesReportResponse>& describe(db::Tag<ProductSalesReportResponse>);

}  // namespace norvale::service
