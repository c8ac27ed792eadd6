#include "service/report_service.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

#include "config/config_store.h"
#include "model/orders.h"
#include "service/money/amount.h"
#include "service/money/tax.h"
#include "repository/queries/reports.h"

namespace norvale::service {
namespace {

namespace queries = repository::queries;

using model::MovementType;
using std::chrono::sys_days;

constexpr char kExpenseCash[] = "cash";
constexpr char kExpenseCredit[] = "credit";

// A closed period: a row belongs to it when its time lies at or after `start` and at
// or before `end`.
struct Period {
  Time start;
  Time end;
};

sys_days dayOf(const Time& t) {
  const CivilTime c = t.inLocal().civil();
  return sys_days{std::chrono::year{c.year} / c.month / c.day};
}

CivilTime civilOf(sys_days d) {
  const std::chrono::year_month_day ymd{d};
  return CivilTime{.year = static_cast<int>(ymd.year()),
                   .month = static_cast<int>(static_cast<unsigned>(ymd.month())),
                   .day = static_cast<int>(static_cast<unsigned>(ymd.day()))};
}

Time localMidnight(sys_days d) { return Time::fromLocalCivil(civilOf(d)); }

// From 00:00 of `first` to one nanosecond before 00:00 of `next`, in the local zone;
// days are calendar days, so a day with a clock change is still one day.
Period daysPeriod(sys_days first, sys_days next) { return {localMidnight(first), localMidnight(next).addNanos(-1)}; }

Period dayBounds(const Time& t) {
  const sys_days d = dayOf(t);
  return daysPeriod(d, d + std::chrono::days{1});
}

sys_days firstOfMonth(const Time& t) {
  const std::chrono::year_month_day ymd{dayOf(t)};
  return sys_days{ymd.year() / ymd.month() / 1};
}

sys_days firstOfNextMonth(sys_days first) {
  const std::chrono::year_month_day ymd{first};
  return sys_days{(ymd.year() / ymd.month() + std::chrono::months{1}) / 1};
}

sys_days mondayOf(const Time& t) {
  const sys_days d = dayOf(t);
  const unsigned sinceMonday = (std::chrono::weekday{d}.c_encoding() + 6) % 7;
  return d - std::chrono::days{sinceMonday};
}

std::string dateText(sys_days d) {
  const CivilTime c = civilOf(d);
  return fmt::format("{:04d}-{:02d}-{:02d}", c.year, c.month, c.day);
}

std::string monthText(sys_days d) {
  const CivilTime c = civilOf(d);
  return fmt::format("{:04d}-{:02d}", c.year, c.month);
}

// "Tue 07".
std::string dayLabel(sys_days d) {
  static constexpr const char* kNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  return fmt::format("{} {:02d}", kNames[std::chrono::weekday{d}.c_encoding()], civilOf(d).day);
}

// a − b of two report sums (each already held to 64 bits), held to 64 bits in turn.
int64_t minusHeld(int64_t a, int64_t b) { return money::saturate(money::Wide(a) - b); }

struct OrderSummary {
  int64_t orderCount = 0, grossSales = 0, netSales = 0, taxAmount = 0, discountAmount = 0, refundAmount = 0;
};

template <class R>
void copySummary(const OrderSummary& s, R& r) {
  r.orderCount = s.orderCount;
  r.grossSales = s.grossSales;
  r.netSales = s.netSales;
  r.refundAmount = s.refundAmount;
  if constexpr (requires { r.taxAmount; }) {
    r.taxAmount = s.taxAmount;
    r.discountAmount = s.discountAmount;
  }
}

class reportService final : public ReportService {
 public:
  explicit reportService(db::Db db) : db_(db) {}

  Result<DailySalesReportResponse> GetDailySalesReport(const Time& day,
                                                       const std::optional<std::string>& staffId) override {
    const Period p = dayBounds(day);
    NV_ASSIGN_OR_RETURN(auto orders, loadSplitOrders(p, staffId));
    NV_ASSIGN_OR_RETURN(auto payments, loadPaymentBreakdown(p, staffId));
    DailySalesReportResponse r;
    r.businessDate = dateText(dayOf(day));
    r.staffId = staffId.value_or(std::string());
    copySummary(orders.summary, r);
    r.paymentBreakdown = std::move(payments);
    r.orderTypeBreakdown = std::move(orders.orderTypes);
    return r;
  }

  Result<MonthlySalesReportResponse> GetMonthlySalesReport(const Time& month,
                                                           const std::optional<std::string>& staffId) override {
    const sys_days first = firstOfMonth(month);
    const sys_days next = firstOfNextMonth(first);
    // Blocks of seven days from the 1st, the last one ending with the month.
    std::vector<sys_days> starts;
    std::vector<Time> blockEnds;
    for (sys_days start = first; start < next; start += std::chrono::days{7}) {
      starts.push_back(start);
      blockEnds.push_back(daysPeriod(start, std::min(start + std::chrono::days{7}, next)).end);
    }
    NV_ASSIGN_OR_RETURN(auto orders, loadSplitOrders(daysPeriod(first, next), staffId, blockEnds));
    NV_ASSIGN_OR_RETURN(auto payments, loadPaymentBreakdown(daysPeriod(first, next), staffId));
    MonthlySalesReportResponse r;
    r.month = monthText(first);
    r.staffId = staffId.value_or(std::string());
    copySummary(orders.summary, r);
    for (size_t i = 0; i < starts.size(); ++i) {
      const sys_days end = std::min(starts[i] + std::chrono::days{7}, next);  // the day after the block
      r.weeklySales.push_back(WeeklySalesBucket{.label = fmt::format("Week {}", i + 1),
                                                .startDate = dateText(starts[i]),
                                                .endDate = dateText(end - std::chrono::days{1}),
                                                .orderCount = orders.blocks[i].count,
                                                .salesTotal = orders.blocks[i].net});
    }
    r.paymentBreakdown = std::move(payments);
    return r;
  }

  Result<ProductSalesReportResponse> GetProductSalesReport(const Time& month,
                                                           const std::optional<std::string>& staffId) override {
    const sys_days first = firstOfMonth(month);
    const Period p = daysPeriod(first, firstOfNextMonth(first));
    ProductSalesReportResponse r;
    r.month = monthText(first);
    NV_ASSIGN_OR_RETURN(auto rows, queries::productSales(db_, period(p, staffId)));
    for (auto& row : rows)
      r.items.push_back(ProductReportItem{.productId = std::move(row.productId),
                                          .productName = std::move(row.productName),
                                          .variantName = std::move(row.variantName),
                                          .totalQuantity = row.quantity,
                                          .salesTotal = row.sales});
    r.totalProducts = static_cast<int64_t>(r.items.size());
    for (const auto& item : r.items) {
      r.totalQuantity += item.totalQuantity;
      r.totalSales += item.salesTotal;
    }
    return r;
  }

  Result<ReconciliationReportResponse> GetReconciliationReport(const Time& start, const Time& end) override {
    const Period p{start, end};
    NV_ASSIGN_OR_RETURN(auto summary, loadOrderSummary(p, std::nullopt));
    NV_ASSIGN_OR_RETURN(auto payments, loadPaymentBreakdown(p, std::nullopt));
    ReconciliationReportResponse r;
    r.startDate = start.rfc3339Seconds();
    r.endDate = end.rfc3339Seconds();
    copySummary(summary, r);
    const queries::ReportPeriod all = period(p, std::nullopt);
    NV_ASSIGN_OR_RETURN(r.expensesTotal, queries::sumExpenses(db_, all));
    NV_ASSIGN_OR_RETURN(r.purchasesTotal, queries::sumReceivedPurchases(db_, all));
    NV_ASSIGN_OR_RETURN(auto byType, queries::cashMovementsByType(db_, all));
    // Cash in and out as people moved it; a sale's change or a voided payment given back is
    // neither, though the expected cash below takes every movement of the drawers.
    NV_ASSIGN_OR_RETURN(auto drawer, queries::cashMovementsByType(db_, all, true));
    r.cashIn = drawer[MovementType::CashIn];
    r.cashExpenses = byType[MovementType::Expense];
    r.cashOut = drawer[MovementType::CashOut];
    for (const auto& entry : payments) {
      if (entry.paymentMethod != model::PaymentMethodCash) continue;
      r.cashSales = entry.paymentsTotal;
      r.cashRefunds = entry.refundsTotal;
    }
    // What the drawers took in and gave out: the sale movements carry the cash tendered
    // and the cash-out movements the change and voided tenders handed back, so the two
    // are taken together (the amounts applied to orders would count the change twice).
    r.expectedCash = byType[MovementType::Sale] + byType[MovementType::CashIn] - byType[MovementType::CashOut] -
                     byType[MovementType::Refund] - r.cashExpenses;
    r.paymentBreakdown = std::move(payments);
    return r;
  }

  Result<ShiftExpenseReportResponse> GetShiftExpenseReport(const Time& day,
                                                           const std::optional<std::string>& staffId) override {
    const Period p = dayBounds(day);
    ShiftExpenseReportResponse r;
    r.businessDate = dateText(dayOf(day));
    NV_ASSIGN_OR_RETURN(r.staff, loadReportStaff(p, staffId));
    NV_ASSIGN_OR_RETURN(auto snapshot, loadShiftSnapshot(p, staffId));
    r.shiftCount = snapshot.count;
    NV_ASSIGN_OR_RETURN(r.items, loadShiftExpenseItems(p, staffId));
    std::map<std::string, ReportAmountBucket> categories;
    for (const auto& item : r.items) {
      ++r.totalCount;
      r.totalAmount += item.amount;
      (item.paymentSource == kExpenseCredit ? r.creditAmount : r.cashAmount) += item.amount;
      auto& bucket = categories[item.category];
      if (bucket.label.empty()) {
        bucket.key = item.category;
        bucket.label = humanizeKey(item.category.empty() ? "other" : item.category);
      }
      bucket.amount += item.amount;
      ++bucket.count;
    }
    for (auto& [key, bucket] : categories) r.byCategory.push_back(std::move(bucket));
    return r;
  }

  Result<ShiftSalesReportResponse> GetShiftSalesReport(const Time& day, const std::optional<std::string>& staffId,
                                                       bool includeExpenses) override {
    const Period p = dayBounds(day);
    ShiftSalesReportResponse r;
    r.businessDate = dateText(dayOf(day));
    NV_ASSIGN_OR_RETURN(auto summary, loadOrderSummary(p, staffId));
    copySummary(summary, r);
    NV_ASSIGN_OR_RETURN(r.paymentBreakdown, loadPaymentBreakdown(p, staffId));
    NV_ASSIGN_OR_RETURN(r.staff, loadReportStaff(p, staffId));
    NV_ASSIGN_OR_RETURN(auto snapshot, loadShiftSnapshot(p, staffId));
    r.shiftCount = snapshot.count;
    r.openingCash = snapshot.openingCash;
    r.expectedCash = snapshot.expectedCash;
    r.totalSales = snapshot.totalSales;
    NV_ASSIGN_OR_RETURN(r.cashMovements, loadShiftCashMovementSummary(p, staffId));
    if (includeExpenses) {
      NV_ASSIGN_OR_RETURN(r.expenseSummary, loadShiftExpenseSummary(p, staffId));
    }
    return r;
  }

  Result<VATReportResponse> GetVATReport(const Time& start, const Time& end) override {
    const Period p{start, end};
    const queries::ReportPeriod all = period(p, std::nullopt);
    // Sales of orders with money taken; voided ones count here and their void comes
    // off below as a refund.
    NV_ASSIGN_OR_RETURN(const queries::TaxSums sales, queries::sumTaxedSales(db_, all, &money::taxCollected));
    // A refund's base is its total less its tax, as a sale's is: its subtotal leaves
    // the tax out when the tax is added on top, so subtotal less tax would take the tax
    // off twice.
    NV_ASSIGN_OR_RETURN(const queries::TaxSums refunds, queries::sumTaxedRefunds(db_, all, &money::taxCollected));
    NV_ASSIGN_OR_RETURN(const queries::TaxSums purchases, queries::sumTaxedPurchases(db_, all));
    VATReportResponse r;
    r.salesAmount = minusHeld(sales.base, refunds.base);
    r.salesVAT = minusHeld(sales.tax, refunds.tax);
    r.salesTotal = minusHeld(sales.total, refunds.total);
    r.purchasesAmount = purchases.base;
    r.purchasesVAT = purchases.tax;
    r.purchasesTotal = purchases.total;
    r.netSalesAmount = minusHeld(r.salesAmount, r.purchasesAmount);
    r.netVAT = minusHeld(r.salesVAT, r.purchasesVAT);
    r.netTotal = minusHeld(r.salesTotal, r.purchasesTotal);
    return r;
  }

  Result<WeeklyCurrentUserReportResponse> GetWeeklyCurrentUserReport(const Time& day,
                                                                     const std::string& staffId) override {
    if (staffId.empty()) return fail("staff ID is required");
    const sys_days monday = mondayOf(day);
    const sys_days nextMonday = monday + std::chrono::days{7};
    const Period week = daysPeriod(monday, nextMonday);
    const std::optional<std::string> staff = staffId;
    std::vector<Time> dayEnds;
    for (sys_days d = monday; d < nextMonday; d += std::chrono::days{1})
      dayEnds.push_back(daysPeriod(d, d + std::chrono::days{1}).end);
    NV_ASSIGN_OR_RETURN(auto orders, loadSplitOrders(week, staff, dayEnds));
    NV_ASSIGN_OR_RETURN(auto payments, loadPaymentBreakdown(week, staff));
    NV_ASSIGN_OR_RETURN(auto members, loadReportStaff(week, staff));
    if (!members || members->empty()) return fail("staff not found");
    WeeklyCurrentUserReportResponse r;
    r.startDate = dateText(monday);
    r.endDate = dateText(nextMonday - std::chrono::days{1});
    r.staff = members->front();
    copySummary(orders.summary, r);
    r.paymentBreakdown = std::move(payments);
    r.orderTypeBreakdown = std::move(orders.orderTypes);
    for (size_t i = 0; i < dayEnds.size(); ++i) {
      const sys_days d = monday + std::chrono::days{static_cast<int>(i)};
      r.dailySales.push_back(WeeklySalesDay{.label = dayLabel(d),
                                            .date = dateText(d),
                                            .orderCount = orders.blocks[i].count,
                                            .salesTotal = orders.blocks[i].net});
    }
    return r;
  }

 private:
  static int64_t account() { return config::GetLicenseID().value_or(0); }

  static queries::ReportPeriod period(const Period& p, const std::optional<std::string>& staffId) {
    return queries::ReportPeriod{.licenseId = account(), .start = p.start, .end = p.end, .staffId = staffId};
  }

  Result<OrderSummary> loadOrderSummary(const Period& p, const std::optional<std::string>& staffId) {
    NV_ASSIGN_OR_RETURN(const queries::OrderSums s, queries::sumCountedOrders(db_, period(p, staffId), &money::taxCollected));
    return OrderSummary{s.count, s.gross, s.net, s.tax, s.discount, s.refunded};
  }

  // Payment records by the time they were made (a reversal counts when it was made),
  // grouped by method; with a staff id only those of orders that member opened.
  Result<std::vector<PaymentBreakdownEntry>> loadPaymentBreakdown(const Period& p,
                                                                  const std::optional<std::string>& staffId) {
    NV_ASSIGN_OR_RETURN(auto rows, queries::paymentsByMethod(db_, period(p, staffId)));
    std::vector<PaymentBreakdownEntry> out;
    for (auto& row : rows) {
      PaymentBreakdownEntry e{
          .paymentMethod = std::move(row.method), .paymentsTotal = row.payments, .refundsTotal = row.reversals};
      e.netTotal = minusHeld(e.paymentsTotal, e.refundsTotal);
      out.push_back(std::move(e));
    }
    return out;
  }

  // The counted orders of the period read once: their summary, the order-type breakdown
  // (largest net sales first; none without orders) and the count and net sales of each block
  // ending at `blockEnds`.
  struct SplitOrders {
    OrderSummary summary;
    std::optional<std::vector<ReportAmountBucket>> orderTypes;
    std::vector<queries::BlockSales> blocks;
  };
  Result<SplitOrders> loadSplitOrders(const Period& p, const std::optional<std::string>& staffId,
                                      const std::vector<Time>& blockEnds = {}) {
    NV_ASSIGN_OR_RETURN(auto read,
                        queries::splitCountedOrders(db_, period(p, staffId), &money::taxCollected, blockEnds));
    const queries::OrderSums& s = read.sums;
    SplitOrders out{.summary = OrderSummary{s.count, s.gross, s.net, s.tax, s.discount, s.refunded},
                    .orderTypes = std::nullopt,
                    .blocks = std::move(read.blocks)};
    std::vector<ReportAmountBucket> types;
    for (auto& row : read.byType) {
      std::string label;
      if (row.orderType == model::OrderTypeInShop)
        label = "In Shop";
      else if (row.orderType == model::OrderTypePickup)
        label = "Pickup";
      else if (row.orderType == model::OrderTypeDelivery)
        label = "Delivery";
      else
        label = humanizeKey(row.orderType);
      types.push_back(ReportAmountBucket{
          .key = std::move(row.orderType), .label = label, .amount = row.amount, .count = row.count});
    }
    if (!types.empty()) out.orderTypes = std::move(types);
    return out;
  }

  // The members who opened a shift in the period (deleted ones too), by name; with a
  // staff id only that member, read from the directory when they opened none.
  Result<std::optional<std::vector<ReportStaffSummary>>> loadReportStaff(const Period& p,
                                                                         const std::optional<std::string>& staffId) {
    NV_ASSIGN_OR_RETURN(auto rows, queries::shiftStaff(db_, period(p, staffId)));
    if (rows.empty() && staffId && !staffId->empty()) {
      NV_ASSIGN_OR_RETURN(rows, queries::liveStaffMember(db_, account(), *staffId));
    }
    std::vector<ReportStaffSummary> out;
    for (auto& row : rows)
      out.push_back(ReportStaffSummary{.id = std::move(row.id), .name = std::move(row.name), .role = std::move(row.role)});
    if (out.empty()) return std::optional<std::vector<ReportStaffSummary>>();
    return std::optional(std::move(out));
  }

  // The shifts opened in the period (with a staff id, that member's): their number, and
  // the sums of their opening cash and stored expected cash and total sales.
  Result<queries::ShiftSums> loadShiftSnapshot(const Period& p, const std::optional<std::string>& staffId) {
    return queries::sumShiftsOpened(db_, period(p, staffId));
  }

  // The drawer movements made in the period on existing shifts (with a staff id, that
  // member's shifts), as the terms of a shift's drawer: each figure means here what it
  // means on the shift's sheet (a void, of a payment or of an order, is no refund).
  Result<ShiftCashMovementSummary> loadShiftCashMovementSummary(const Period& p,
                                                                const std::optional<std::string>& staffId) {
    NV_ASSIGN_OR_RETURN(const queries::ShiftDrawerSums d, queries::shiftDrawerSums(db_, period(p, staffId)));
    return ShiftCashMovementSummary{.cashIn = d.paidIn,
                                    .cashOut = d.paidOut,
                                    .sales = d.sales,
                                    .refunds = d.refunds,
                                    .voids = d.voids,
                                    .expenses = d.expenses};
  }

  // The expenses dated in the period, with a staff id only those that member paid,
  // with or without a shift.
  Result<ShiftExpenseSummary> loadShiftExpenseSummary(const Period& p, const std::optional<std::string>& staffId) {
    NV_ASSIGN_OR_RETURN(auto rows,
                        queries::expensesByCategory(db_, period(p, staffId), kExpenseCash, kExpenseCredit));
    ShiftExpenseSummary s{.available = true};
    std::vector<ReportAmountBucket> buckets;
    for (const auto& row : rows) {
      buckets.push_back(
          ReportAmountBucket{.key = row.category, .label = row.category, .amount = row.total, .count = row.count});
      s.totalCount += row.count;
      s.totalAmount += row.total;
      s.cashAmount += row.cash;
      s.creditAmount += row.credit;
    }
    if (!buckets.empty()) s.byCategory = std::move(buckets);
    return s;
  }

  // The expenses dated in the period that were booked on a shift of the account (with
  // a staff id, on that member's shifts), oldest first.
  Result<std::vector<ShiftExpenseReportItem>> loadShiftExpenseItems(const Period& p,
                                                                    const std::optional<std::string>& staffId) {
    NV_ASSIGN_OR_RETURN(auto rows, queries::shiftExpenses(db_, period(p, staffId)));
    std::vector<ShiftExpenseReportItem> out;
    for (auto& row : rows) {
      const auto date = Time::parseStore(row.expenseDate);
      out.push_back(ShiftExpenseReportItem{.id = std::move(row.id),
                                           .shiftId = std::move(row.shiftId),
                                           .category = std::move(row.category),
                                           .description = std::move(row.description),
                                           .amount = row.amount,
                                           .paymentSource = std::move(row.paymentSource),
                                           .expenseDate = date ? date->rfc3339Seconds() : row.expenseDate,
                                           .invoiceRef = std::move(row.invoiceRef),
                                           .paidByName = std::move(row.paidByName),
                                           .shiftStaff = std::move(row.shiftStaff)});
    }
    return out;
  }

  db::Db db_;
};

}  // namespace

std::string humanizeKey(std::string_view key) {
  const auto first = key.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return "Unknown";
  std::string text(key.substr(first));
  for (char& ch : text)
    if (ch == '_' || ch == '-') ch = ' ';
  std::istringstream words(text);
  std::string word, out;
  while (words >> word) {
    for (char& ch : word) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
    if (!out.empty()) out += ' ';
    out += word;
  }
  return out;
}

std::unique_ptr<ReportService> NewReportService(db::Db db) { return std::make_unique<reportService>(db); }

}  // namespace norvale::service
