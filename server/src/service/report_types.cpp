/*
 * Ties the members of the report records to their JSON keys. One describe overload per record
 * builds a table of key and member pointer on its first call and returns the same table from then
 * on; no report figure is calculated here. The tag argument is unnamed and serves only to pick the
 * overload by its type. Records that hold other records, such as a report with its payment
 * breakdown, list them as a single field, and the inner record has its own overload. Keys marked
 * OmitEmpty drop out when their value is empty; the others stay, so a zero figure is still
 * written.
 */
#include "service/report_types.h"

#include <utility>

namespace norvale::service {

using db::JsonMode;

// The net figure is carried as a field of its own and not derived here, so whoever fills the entry
// has to keep it equal to payments less reversals: payments of 500 with reversals of 700 need a
// netTotal of -200.
const db::Shape<PaymentBreakdownEntry>& describe(db::Tag<PaymentBreakdownEntry>) {
  // A function-local static is built once, on the first call, and C++ guards that step against
  // concurrent callers. A member added to the record needs an entry in this list too. Key and
  // member are paired by hand, so a key beside the wrong member of the same type still compiles.
  static const db::Shape<PaymentBreakdownEntry> t{"",
                                                  "PaymentBreakdownEntry",
                                                  {db::field("paymentMethod", &PaymentBreakdownEntry::paymentMethod),
                                                   db::field("paymentsTotal", &PaymentBreakdownEntry::paymentsTotal),
                                                   db::field("refundsTotal", &PaymentBreakdownEntry::refundsTotal),
                                                   db::field("netTotal", &PaymentBreakdownEntry::netTotal)}};
  // The reference stays good after the return because the table has static storage; callers need
  // no copy.
  return t;
}

// Only the count may drop out. A bucket with amount 0 and count 0 still carries key, label and
// amount, so a reader has to take a missing count as 0.
const db::Shape<ReportAmountBucket>& describe(db::Tag<ReportAmountBucket>) {
  static const db::Shape<ReportAmountBucket> t{
      "",
      "ReportAmountBucket",
      {db::field("key", &ReportAmountBucket::key), db::field("label", &ReportAmountBucket::label),
       db::field("amount", &ReportAmountBucket::amount),
       db::field("count", &ReportAmountBucket::count, JsonMode::OmitEmpty)}};
  return t;
}

// Id and name stay even when empty; a role that is empty leaves no key behind.
const db::Shape<ReportStaffSummary>& describe(db::Tag<ReportStaffSummary>) {
  static const db::Shape<ReportStaffSummary> t{
      "",
      "ReportStaffSummary",
      {db::field("id", &ReportStaffSummary::id), db::field("name", &ReportStaffSummary::name),
       db::field("role", &ReportStaffSummary::role, JsonMode::OmitEmpty)}};
  return t;
}

// The staff id appears only when the report was narrowed to one member. The order type breakdown
// has no OmitEmpty, so a day without orders shows the key with null instead of losing it.
const db::Shape<DailySalesReportResponse>& describe(db::Tag<DailySalesReportResponse>) {
  using R = DailySalesReportResponse;
  static const db::Shape<R> t{
      "",
      "DailySalesReportResponse",
      {db::field("businessDate", &R::businessDate), db::field("staffId", &R::staffId, JsonMode::OmitEmpty),
       db::field("orderCount", &R::orderCount), db::field("grossSales", &R::grossSales),
       db::field("netSales", &R::netSales), db::field("taxAmount", &R::taxAmount),
       db::field("discountAmount", &R::discountAmount), db::field("refundAmount", &R::refundAmount),
       db::field("paymentBreakdown", &R::paymentBreakdown), db::field("orderTypeBreakdown", &R::orderTypeBreakdown)}};
  return t;
}

// Both dates are needed because the last bucket can be short: a month of 31 days gives four blocks
// of seven and a fifth from the 29th to the 31st, while one of 28 days ends with the fourth.
const db::Shape<WeeklySalesBucket>& describe(db::Tag<WeeklySalesBucket>) {
  using R = WeeklySalesBucket;
  static const db::Shape<R> t{
      "",
      "WeeklySalesBucket",
      {db::field("label", &R::label), db::field("startDate", &R::startDate), db::field("endDate", &R::endDate),
       db::field("orderCount", &R::orderCount), db::field("salesTotal", &R::salesTotal)}};
  return t;
}

// Follows the daily shape, with the month in place of the day and the weekly buckets in place of
// the order type breakdown.
const db::Shape<MonthlySalesReportResponse>& describe(db::Tag<MonthlySalesReportResponse>) {
  using R = MonthlySalesReportResponse;
  static const db::Shape<R> t{
      "",
      "MonthlySalesReportResponse",
      {db::field("month", &R::month), db::field("staffId", &R::staffId, JsonMode::OmitEmpty),
       db::field("orderCount", &R::orderCount), db::field("grossSales", &R::grossSales),
       db::field("netSales", &R::netSales), db::field("taxAmount", &R::taxAmount),
       db::field("discountAmount", &R::discountAmount), db::field("refundAmount", &R::refundAmount),
       db::field("weeklySales", &R::weeklySales), db::field("paymentBreakdown", &R::paymentBreakdown)}};
  return t;
}

// The label holds only weekday and day number, as in "Tue 07", so the full date goes beside it to
// tell apart days of different months.
const db::Shape<WeeklySalesDay>& describe(db::Tag<WeeklySalesDay>) {
  using R = WeeklySalesDay;
  static const db::Shape<R> t{"",
                              "WeeklySalesDay",
                              {db::field("label", &R::label), db::field("date", &R::date),
                               db::field("orderCount", &R::orderCount), db::field("salesTotal", &R::salesTotal)}};
  return t;
}

// The member is a nested object here, not the optional staffId string of the daily and monthly
// shapes, since this report is made for exactly one person. The week's totals stand beside the
// daily list as separate fields; nothing here checks that they agree.
const db::Shape<WeeklyCurrentUserReportResponse>& describe(db::Tag<WeeklyCurrentUserReportResponse>) {
  using R = WeeklyCurrentUserReportResponse;
  static const db::Shape<R> t{
      "",
      "WeeklyCurrentUserReportResponse",
      {db::field("startDate", &R::startDate), db::field("endDate", &R::endDate), db::field("staff", &R::staff),
       db::field("orderCount", &R::orderCount), db::field("grossSales", &R::grossSales),
       db::field("netSales", &R::netSales), db::field("taxAmount", &R::taxAmount),
       db::field("discountAmount", &R::discountAmount), db::field("refundAmount", &R::refundAmount),
       db::field("paymentBreakdown", &R::paymentBreakdown), db::field("orderTypeBreakdown", &R::orderTypeBreakdown),
       db::field("dailySales", &R::dailySales)}};
  return t;
}

// All terms are written, zeros included, so a day without drawer movements still gives the full
// set of keys.
const db::Shape<ShiftCashMovementSummary>& describe(db::Tag<ShiftCashMovementSummary>) {
  using R = ShiftCashMovementSummary;
  static const db::Shape<R> t{
      "",
      "ShiftCashMovementSummary",
      {db::field("cashIn", &R::cashIn), db::field("cashOut", &R::cashOut), db::field("sales", &R::sales),
       db::field("refunds", &R::refunds), db::field("voids", &R::voids), db::field("expenses", &R::expenses)}};
  return t;
}

// The available flag has to stay in the output even when false: it is what separates a day with no
// expenses from a request that left them out, as the counts and amounts are 0 in both cases.
const db::Shape<ShiftExpenseSummary>& describe(db::Tag<ShiftExpenseSummary>) {
  using R = ShiftExpenseSummary;
  static const db::Shape<R> t{"",
                              "ShiftExpenseSummary",
                              {db::field("available", &R::available), db::field("totalCount", &R::totalCount),
                               db::field("totalAmount", &R::totalAmount), db::field("cashAmount", &R::cashAmount),
                               db::field("creditAmount", &R::creditAmount), db::field("byCategory", &R::byCategory)}};
  return t;
}

// Sales appear under two readings that need not match: totalSales comes from the stored shifts,
// while the gross and net figures belong to the orders. The cash movements and the expense summary
// are plain members, not optionals, so both objects are present in each answer; the staff list can
// be null.
const db::Shape<ShiftSalesReportResponse>& describe(db::Tag<ShiftSalesReportResponse>) {
  using R = ShiftSalesReportResponse;
  static const db::Shape<R> t{
      "",
      "ShiftSalesReportResponse",
      {db::field("businessDate", &R::businessDate), db::field("staff", &R::staff),
       db::field("shiftCount", &R::shiftCount), db::field("openingCash", &R::openingCash),
       db::field("expectedCash", &R::expectedCash), db::field("totalSales", &R::totalSales),
       db::field("orderCount", &R::orderCount), db::field("grossSales", &R::grossSales),
       db::field("netSales", &R::netSales), db::field("taxAmount", &R::taxAmount),
       db::field("discountAmount", &R::discountAmount), db::field("refundAmount", &R::refundAmount),
       db::field("paymentBreakdown", &R::paymentBreakdown), db::field("cashMovements", &R::cashMovements),
       db::field("expenseSummary", &R::expenseSummary)}};
  return t;
}

// Shift id and invoice reference are optionals, whereas the two names are plain strings for which
// empty means unknown or not applicable. All four lose their key when there is nothing to show.
const db::Shape<ShiftExpenseReportItem>& describe(db::Tag<ShiftExpenseReportItem>) {
  using R = ShiftExpenseReportItem;
  static const db::Shape<R> t{
      "",
      "ShiftExpenseReportItem",
      {db::field("id", &R::id), db::field("shiftId", &R::shiftId, JsonMode::OmitEmpty),
       db::field("category", &R::category), db::field("description", &R::description), db::field("amount", &R::amount),
       db::field("paymentSource", &R::paymentSource), db::field("expenseDate", &R::expenseDate),
       db::field("invoiceRef", &R::invoiceRef, JsonMode::OmitEmpty),
       db::field("paidByName", &R::paidByName, JsonMode::OmitEmpty),
       db::field("shiftStaff", &R::shiftStaff, JsonMode::OmitEmpty)}};
  return t;
}

// The category list is a plain vector, unlike the optional one in the shift's expense summary, so
// it has no null state: without expenses it is an empty list. The staff list can still be null.
const db::Shape<ShiftExpenseReportResponse>& describe(db::Tag<ShiftExpenseReportResponse>) {
  using R = ShiftExpenseReportResponse;
  static const db::Shape<R> t{"",
                              "ShiftExpenseReportResponse",
                              {db::field("businessDate", &R::businessDate), db::field("staff", &R::staff),
                               db::field("shiftCount", &R::shiftCount), db::field("totalCount", &R::totalCount),
                               db::field("totalAmount", &R::totalAmount), db::field("cashAmount", &R::cashAmount),
                               db::field("creditAmount", &R::creditAmount), db::field("byCategory", &R::byCategory),
                               db::field("items", &R::items)}};
  return t;
}

// The drawer terms are listed beside their result so that a reader can redo the sum: cash sales
// 1000 and cash in 200, less cash out 100, refunds 50 and expenses 300, give an expected cash of
// 750. No opening cash is among the fields, and purchasesTotal is no term of it.
const db::Shape<ReconciliationReportResponse>& describe(db::Tag<ReconciliationReportResponse>) {
  using R = ReconciliationReportResponse;
  static const db::Shape<R> t{
      "",
      "ReconciliationReportResponse",
      {db::field("startDate", &R::startDate), db::field("endDate", &R::endDate),
       db::field("orderCount", &R::orderCount), db::field("grossSales", &R::grossSales),
       db::field("netSales", &R::netSales), db::field("refundAmount", &R::refundAmount),
       db::field("expensesTotal", &R::expensesTotal), db::field("purchasesTotal", &R::purchasesTotal),
       db::field("cashSales", &R::cashSales), db::field("cashRefunds", &R::cashRefunds),
       db::field("cashExpenses", &R::cashExpenses), db::field("cashIn", &R::cashIn), db::field("cashOut", &R::cashOut),
       db::field("expectedCash", &R::expectedCash), db::field("paymentBreakdown", &R::paymentBreakdown)}};
  return t;
}

// The keys are string literals, independent of the member names: renaming a member leaves the JSON
// as it was, while changing the spelling of "salesVAT" or "netVAT" changes what clients read. The
// figures are signed, so the net ones can go below zero.
const db::Shape<VATReportResponse>& describe(db::Tag<VATReportResponse>) {
  using R = VATReportResponse;
  static const db::Shape<R> t{
      "",
      "VATReportResponse",
      {db::field("salesAmount", &R::salesAmount), db::field("salesVAT", &R::salesVAT),
       db::field("salesTotal", &R::salesTotal), db::field("purchasesAmount", &R::purchasesAmount),
       db::field("purchasesVAT", &R::purchasesVAT), db::field("purchasesTotal", &R::purchasesTotal),
       db::field("netSalesAmount", &R::netSalesAmount), db::field("netVAT", &R::netVAT),
       db::field("netTotal", &R::netTotal)}};
  return t;
}

// Product id and name stay in each row. The variant name disappears when empty, so a row without
// that key is a product sold without a named variant.
const db::Shape<ProductReportItem>& describe(db::Tag<ProductReportItem>) {
  using R = ProductReportItem;
  static const db::Shape<R> t{"",
                              "ProductReportItem",
                              {db::field("productId", &R::productId), db::field("productName", &R::productName),
                               db::field("variantName", &R::variantName, JsonMode::OmitEmpty),
                               db::field("totalQuantity", &R::totalQuantity), db::field("salesTotal", &R::salesTotal)}};
  return t;
}

// The month is the only request value repeated in the answer. A staff filter is not, unlike in the
// monthly sales shape, so the caller has to remember whether it asked for one member.
const db::Shape<ProductSalesReportResponse>& describe(db::Tag<ProductSalesReportResponse>) {
  using R = ProductSalesReportResponse;
  static const db::Shape<R> t{"",
                              "ProductSalesReportResponse",
                              {db::field("month", &R::month), db::field("totalProducts", &R::totalProducts),
                               db::field("totalQuantity", &R::totalQuantity), db::field("totalSales", &R::totalSales),
                               db::field("items", &R::items)}};
  return t;
}

}  // namespace norvale::service
