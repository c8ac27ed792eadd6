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

namespace norvale::service {
namespace {

using std::chrono::sys_days;

constexpr char kPurchaseReceived[] = "received";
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

// A bound in the form the store writes its times, so that the text comparison of the
// store's columns orders them as times.
db::Value bound(const Time& t) { return db::toValue(t.inLocal()); }

bool given(const std::optional<std::string>& staffId) { return staffId && !staffId->empty(); }

// Net sales of one order row: its stored net total when positive, else its grand total
// less what was refunded (0 for a full refund, negative beyond it).
constexpr char kNetOfRow[] =
    "CASE WHEN net_total_amount > 0 THEN net_total_amount ELSE grand_total - refunded_amount END";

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

struct ShiftSnapshot {
  int64_t shiftCount = 0, openingCash = 0, expectedCash = 0;
};

class reportService final : public ReportService {
 public:
  explicit reportService(db::Db db) : db_(db) {}

  Result<DailySalesReportResponse> GetDailySalesReport(const Time& day,
                                                       const std::optional<std::string>& staffId) override {
    const Period p = dayBounds(day);
    NV_ASSIGN_OR_RETURN(auto summary, loadOrderSummary(p, staffId));
    NV_ASSIGN_OR_RETURN(auto payments, loadPaymentBreakdown(p, staffId));
    DailySalesReportResponse r;
    r.businessDate = dateText(dayOf(day));
    r.staffId = staffId.value_or(std::string());
    copySummary(summary, r);
    r.paymentBreakdown = std::move(payments);
    return r;
  }

  Result<MonthlySalesReportResponse> GetMonthlySalesReport(const Time& month,
                                                           const std::optional<std::string>& staffId) override {
    const sys_days first = firstOfMonth(month);
    const sys_days next = firstOfNextMonth(first);
    NV_ASSIGN_OR_RETURN(auto summary, loadOrderSummary(daysPeriod(first, next), staffId));
    NV_ASSIGN_OR_RETURN(auto payments, loadPaymentBreakdown(daysPeriod(first, next), staffId));
    MonthlySalesReportResponse r;
    r.month = monthText(first);
    r.staffId = staffId.value_or(std::string());
    copySummary(summary, r);
    int number = 1;
    for (sys_days start = first; start < next; start += std::chrono::days{7}, ++number) {
      const sys_days end = std::min(start + std::chrono::days{7}, next);  // the day after the block
      NV_ASSIGN_OR_RETURN(auto block, loadOrderSummary(daysPeriod(start, end), staffId));
      r.weeklySales.push_back(WeeklySalesBucket{.label = fmt::format("Week {}", number),
                                                .startDate = dateText(start),
                                                .endDate = dateText(end - std::chrono::days{1}),
                                                .orderCount = block.orderCount,
                                                .salesTotal = block.netSales});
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
    db::Params params =
        db::params(account(), bound(p.start), bound(p.end), model::StatusCancelled, model::StatusVoided);
    if (given(staffId)) params.push_back(*staffId);
    NV_TRY(
        db_.query("SELECT i.product_id, i.product_name, COALESCE(i.variant_name, ''), COALESCE(SUM(i.quantity), 0), "
                  "COALESCE(SUM(i.total - i.discount_amount), 0) AS sales "
                  "FROM order_items i JOIN orders o ON o.id = i.order_id "
                  "WHERE o.license_id = ? AND o.deleted_at IS NULL AND o.created_at >= ? AND o.created_at <= ? "
                  "AND o.status NOT IN (?, ?) " +
                      std::string(given(staffId) ? "AND o.opened_by_user_id = ? " : "") +
                      "GROUP BY i.product_id, i.product_name, i.variant_name "
                      "ORDER BY sales DESC, 4 DESC, i.product_id, i.product_name, 3",
                  params, [&](db::Row& row) -> Status {
                    r.items.push_back(ProductReportItem{.productId = row.getText(0),
                                                        .productName = row.getText(1),
                                                        .variantName = row.getText(2),
                                                        .totalQuantity = row.getInt(3),
                                                        .salesTotal = row.getInt(4)});
                    return ok();
                  }));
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
    NV_TRY(
        sumOne("SELECT COALESCE(SUM(amount), 0) FROM expenses "
               "WHERE license_id = ? AND expense_date >= ? AND expense_date <= ?",
               db::params(account(), bound(p.start), bound(p.end)), r.expensesTotal));
    NV_TRY(
        sumOne("SELECT COALESCE(SUM(total_amount), 0) FROM purchases "
               "WHERE license_id = ? AND deleted_at IS NULL AND status = ? AND created_at >= ? AND created_at <= ?",
               db::params(account(), kPurchaseReceived, bound(p.start), bound(p.end)), r.purchasesTotal));
    std::map<std::string, int64_t> byType;
    NV_TRY(
        db_.query("SELECT type, COALESCE(SUM(amount), 0) FROM cash_movements "
                  "WHERE license_id = ? AND created_at >= ? AND created_at <= ? GROUP BY type",
                  db::params(account(), bound(p.start), bound(p.end)), [&](db::Row& row) -> Status {
                    byType[row.getText(0)] = row.getInt(1);
                    return ok();
                  }));
    r.cashIn = byType["cash_in"];
    r.cashExpenses = byType["expense"];
    r.cashOut = byType["cash_out"];
    for (const auto& entry : payments) {
      if (entry.paymentMethod != model::PaymentMethodCash) continue;
      r.cashSales = entry.paymentsTotal;
      r.cashRefunds = entry.refundsTotal;
    }
    // What the drawers took in and gave out: the sale movements carry the cash tendered
    // and the cash-out movements the change and voided tenders handed back, so the two
    // are taken together (the amounts applied to orders would count the change twice).
    r.expectedCash = byType["sale"] + r.cashIn - r.cashOut - byType["refund"] - r.cashExpenses;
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
    r.shiftCount = snapshot.shiftCount;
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
    r.shiftCount = snapshot.shiftCount;
    r.openingCash = snapshot.openingCash;
    r.expectedCash = snapshot.expectedCash;
    NV_ASSIGN_OR_RETURN(r.cashMovements, loadShiftCashMovementSummary(p, staffId));
    if (includeExpenses) {
      NV_ASSIGN_OR_RETURN(r.expenseSummary, loadShiftExpenseSummary(p, staffId));
    }
    return r;
  }

  Result<VATReportResponse> GetVATReport(const Time& start, const Time& end) override {
    const Period p{start, end};
    struct Sums {
      int64_t base = 0, tax = 0, total = 0;
    };
    auto sums = [&](const std::string& sql, const db::Params& params) -> Result<Sums> {
      Sums s;
      NV_TRY(db_.query(sql, params, [&](db::Row& row) -> Status {
        s = Sums{row.getInt(0), row.getInt(1), row.getInt(2)};
        return ok();
      }));
      return s;
    };
    // Sales of orders with money taken; voided ones count here and their void comes
    // off below as a refund.
    NV_ASSIGN_OR_RETURN(
        Sums sales,
        sums("SELECT COALESCE(SUM(grand_total - tax_amount), 0), COALESCE(SUM(tax_amount), 0), "
             "COALESCE(SUM(grand_total), 0) FROM orders "
             "WHERE license_id = ? AND deleted_at IS NULL AND created_at >= ? AND created_at <= ? AND status <> ? "
             "AND payment_status IN (?, ?, ?, ?)",
             db::params(account(), bound(p.start), bound(p.end), model::StatusCancelled, model::PaymentPaid,
                        model::PaymentPartiallyPaid, model::OrderPaymentRefunded, model::OrderPaymentVoided)));
    // A refund's base is its total less its tax, as a sale's is: its subtotal leaves
    // the tax out when the tax is added on top, so subtotal less tax would take the tax
    // off twice.
    NV_ASSIGN_OR_RETURN(Sums refunds,
                        sums("SELECT COALESCE(SUM(total_amount - tax_amount), 0), COALESCE(SUM(tax_amount), 0), "
                             "COALESCE(SUM(total_amount), 0) FROM order_refunds "
                             "WHERE license_id = ? AND status = ? AND created_at >= ? AND created_at <= ?",
                             db::params(account(), model::RefundRecordCompleted, bound(p.start), bound(p.end))));
    NV_ASSIGN_OR_RETURN(
        Sums purchases,
        sums("SELECT COALESCE(SUM(subtotal), 0), COALESCE(SUM(tax_amount), 0), COALESCE(SUM(total_amount), 0) "
             "FROM purchases WHERE license_id = ? AND deleted_at IS NULL AND status = ? "
             "AND created_at >= ? AND created_at <= ?",
             db::params(account(), kPurchaseReceived, bound(p.start), bound(p.end))));
    VATReportResponse r;
    r.salesAmount = sales.base - refunds.base;
    r.salesVAT = sales.tax - refunds.tax;
    r.salesTotal = sales.total - refunds.total;
    r.purchasesAmount = purchases.base;
    r.purchasesVAT = purchases.tax;
    r.purchasesTotal = purchases.total;
    r.netSalesAmount = r.salesAmount - r.purchasesAmount;
    r.netVAT = r.salesVAT - r.purchasesVAT;
    r.netTotal = r.salesTotal - r.purchasesTotal;
    return r;
  }

  Result<WeeklyCurrentUserReportResponse> GetWeeklyCurrentUserReport(const Time& day,
                                                                     const std::string& staffId) override {
    if (staffId.empty()) return fail("staff ID is required");
    const sys_days monday = mondayOf(day);
    const sys_days nextMonday = monday + std::chrono::days{7};
    const Period week = daysPeriod(monday, nextMonday);
    const std::optional<std::string> staff = staffId;
    NV_ASSIGN_OR_RETURN(auto summary, loadOrderSummary(week, staff));
    NV_ASSIGN_OR_RETURN(auto payments, loadPaymentBreakdown(week, staff));
    NV_ASSIGN_OR_RETURN(auto orderTypes, loadOrderTypeBreakdown(week, staff));
    NV_ASSIGN_OR_RETURN(auto members, loadReportStaff(week, staff));
    if (!members || members->empty()) return fail("staff not found");
    WeeklyCurrentUserReportResponse r;
    r.startDate = dateText(monday);
    r.endDate = dateText(nextMonday - std::chrono::days{1});
    r.staff = members->front();
    copySummary(summary, r);
    r.paymentBreakdown = std::move(payments);
    r.orderTypeBreakdown = std::move(orderTypes);
    for (sys_days d = monday; d < nextMonday; d += std::chrono::days{1}) {
      NV_ASSIGN_OR_RETURN(auto daily, loadOrderSummary(daysPeriod(d, d + std::chrono::days{1}), staff));
      r.dailySales.push_back(WeeklySalesDay{
          .label = dayLabel(d), .date = dateText(d), .orderCount = daily.orderCount, .salesTotal = daily.netSales});
    }
    return r;
  }

 private:
  static int64_t account() { return config::GetLicenseID().value_or(0); }

  Status sumOne(const std::string& sql, const db::Params& params, int64_t& out) {
    out = 0;
    return db_.query(sql, params, [&](db::Row& row) -> Status {
      out = row.getInt(0);
      return ok();
    });
  }

  // The orders of the period that count: not deleted, neither cancelled nor voided,
  // with a staff id only those it opened. Payment state plays no part.
  static std::string orderRows(const std::optional<std::string>& staffId) {
    std::string where =
        " FROM orders WHERE license_id = ? AND deleted_at IS NULL AND created_at >= ? AND created_at <= ? "
        "AND status NOT IN (?, ?)";
    if (given(staffId)) where += " AND opened_by_user_id = ?";
    return where;
  }
  static db::Params orderParams(const Period& p, const std::optional<std::string>& staffId) {
    db::Params params =
        db::params(account(), bound(p.start), bound(p.end), model::StatusCancelled, model::StatusVoided);
    if (given(staffId)) params.push_back(*staffId);
    return params;
  }

  Result<OrderSummary> loadOrderSummary(const Period& p, const std::optional<std::string>& staffId) {
    OrderSummary s;
    NV_TRY(db_.query(std::string("SELECT COUNT(*), COALESCE(SUM(grand_total), 0), COALESCE(SUM(") + kNetOfRow +
                         "), 0), COALESCE(SUM(tax_amount), 0), COALESCE(SUM(discount_amount), 0), "
                         "COALESCE(SUM(refunded_amount), 0)" +
                         orderRows(staffId),
                     orderParams(p, staffId), [&](db::Row& row) -> Status {
                       s = OrderSummary{row.getInt(0), row.getInt(1), row.getInt(2),
                                        row.getInt(3), row.getInt(4), row.getInt(5)};
                       return ok();
                     }));
    return s;
  }

  // Payment records by the time they were made (a reversal counts when it was made),
  // grouped by method; with a staff id only those of orders that member opened.
  Result<std::vector<PaymentBreakdownEntry>> loadPaymentBreakdown(const Period& p,
                                                                  const std::optional<std::string>& staffId) {
    std::string sql =
        "SELECT p.payment_method, "
        "COALESCE(SUM(CASE WHEN p.kind = ? AND p.status = ? THEN p.amount ELSE 0 END), 0), "
        "COALESCE(SUM(CASE WHEN p.kind IN (?, ?) OR p.status IN (?, ?) THEN p.amount ELSE 0 END), 0) "
        "FROM payments p";
    db::Params params = db::params(model::PaymentKindPayment, model::PaymentStatusCompleted, model::PaymentKindRefund,
                                   model::PaymentKindVoid, model::OrderPaymentRefunded, model::OrderPaymentVoided);
    if (given(staffId)) {
      sql += " JOIN orders o ON o.id = p.order_id AND o.opened_by_user_id = ?";
      params.push_back(*staffId);
    }
    sql +=
        " WHERE p.license_id = ? AND p.paid_at >= ? AND p.paid_at <= ? GROUP BY p.payment_method "
        "ORDER BY p.payment_method";
    for (auto v : {db::toValue(account()), bound(p.start), bound(p.end)}) params.push_back(std::move(v));
    std::vector<PaymentBreakdownEntry> out;
    NV_TRY(db_.query(sql, params, [&](db::Row& row) -> Status {
      PaymentBreakdownEntry e{
          .paymentMethod = row.getText(0), .paymentsTotal = row.getInt(1), .refundsTotal = row.getInt(2)};
      e.netTotal = e.paymentsTotal - e.refundsTotal;
      out.push_back(std::move(e));
      return ok();
    }));
    return out;
  }

  // The counted orders by type, largest net sales first; none without orders.
  Result<std::optional<std::vector<ReportAmountBucket>>> loadOrderTypeBreakdown(
      const Period& p, const std::optional<std::string>& staffId) {
    std::vector<ReportAmountBucket> out;
    NV_TRY(db_.query(std::string("SELECT order_type, COALESCE(SUM(") + kNetOfRow + "), 0) AS amount, COUNT(*)" +
                         orderRows(staffId) + " GROUP BY order_type ORDER BY amount DESC, order_type",
                     orderParams(p, staffId), [&](db::Row& row) -> Status {
                       std::string key = row.getText(0);
                       std::string label;
                       if (key == model::OrderTypeInShop)
                         label = "In Shop";
                       else if (key == model::OrderTypePickup)
                         label = "Pickup";
                       else if (key == model::OrderTypeDelivery)
                         label = "Delivery";
                       else
                         label = humanizeKey(key);
                       out.push_back(ReportAmountBucket{
                           .key = std::move(key), .label = label, .amount = row.getInt(1), .count = row.getInt(2)});
                       return ok();
                     }));
    if (out.empty()) return std::optional<std::vector<ReportAmountBucket>>();
    return std::optional(std::move(out));
  }

  // The members who opened a shift in the period (deleted ones too), by name; with a
  // staff id only that member, read from the directory when they opened none.
  Result<std::optional<std::vector<ReportStaffSummary>>> loadReportStaff(const Period& p,
                                                                         const std::optional<std::string>& staffId) {
    std::string sql =
        "SELECT DISTINCT st.id, st.name, st.role FROM shifts sh JOIN staffs st ON st.id = sh.staff_id "
        "AND st.license_id = sh.license_id WHERE sh.license_id = ? AND sh.opened_at >= ? AND sh.opened_at <= ?";
    db::Params params = db::params(account(), bound(p.start), bound(p.end));
    if (given(staffId)) {
      sql += " AND sh.staff_id = ?";
      params.push_back(*staffId);
    }
    sql += " ORDER BY st.name ASC, st.id ASC";
    std::vector<ReportStaffSummary> out;
    auto collect = [&](db::Row& row) -> Status {
      out.push_back(ReportStaffSummary{.id = row.getText(0), .name = row.getText(1), .role = row.getText(2)});
      return ok();
    };
    NV_TRY(db_.query(sql, params, collect));
    if (out.empty() && given(staffId))
      NV_TRY(db_.query("SELECT id, name, role FROM staffs WHERE id = ? AND license_id = ? AND deleted_at IS NULL",
                       db::params(*staffId, account()), collect));
    if (out.empty()) return std::optional<std::vector<ReportStaffSummary>>();
    return std::optional(std::move(out));
  }

  // The shifts opened in the period (with a staff id, that member's): their number, and
  // the sums of their opening and stored expected cash.
  Result<ShiftSnapshot> loadShiftSnapshot(const Period& p, const std::optional<std::string>& staffId) {
    std::string sql =
        "SELECT COUNT(*), COALESCE(SUM(opening_cash), 0), COALESCE(SUM(expected_cash), 0) FROM shifts "
        "WHERE license_id = ? AND opened_at >= ? AND opened_at <= ?";
    db::Params params = db::params(account(), bound(p.start), bound(p.end));
    if (given(staffId)) {
      sql += " AND staff_id = ?";
      params.push_back(*staffId);
    }
    ShiftSnapshot s;
    NV_TRY(db_.query(sql, params, [&](db::Row& row) -> Status {
      s = ShiftSnapshot{row.getInt(0), row.getInt(1), row.getInt(2)};
      return ok();
    }));
    return s;
  }

  // The drawer movements made in the period on existing shifts (with a staff id, that
  // member's shifts), summed by type.
  Result<ShiftCashMovementSummary> loadShiftCashMovementSummary(const Period& p,
                                                                const std::optional<std::string>& staffId) {
    std::string sql =
        "SELECT m.type, COALESCE(SUM(m.amount), 0) FROM cash_movements m JOIN shifts s ON s.id = m.shift_id "
        "WHERE m.license_id = ? AND m.created_at >= ? AND m.created_at <= ?";
    db::Params params = db::params(account(), bound(p.start), bound(p.end));
    if (given(staffId)) {
      sql += " AND s.staff_id = ?";
      params.push_back(*staffId);
    }
    sql += " GROUP BY m.type";
    ShiftCashMovementSummary s;
    NV_TRY(db_.query(sql, params, [&](db::Row& row) -> Status {
      const std::string type = row.getText(0);
      const int64_t amount = row.getInt(1);
      if (type == "sale") s.sales = amount;
      if (type == "refund") s.refunds = amount;
      if (type == "cash_in") s.cashIn = amount;
      if (type == "expense") s.expenses = amount;
      if (type == "cash_out") s.cashOut = amount;
      return ok();
    }));
    return s;
  }

  // The expenses dated in the period, with a staff id only those that member paid,
  // with or without a shift.
  Result<ShiftExpenseSummary> loadShiftExpenseSummary(const Period& p, const std::optional<std::string>& staffId) {
    std::string sql =
        "SELECT category, COUNT(*), COALESCE(SUM(amount), 0) AS total, "
        "COALESCE(SUM(CASE WHEN payment_source = ? THEN amount ELSE 0 END), 0), "
        "COALESCE(SUM(CASE WHEN payment_source = ? THEN amount ELSE 0 END), 0) FROM expenses "
        "WHERE license_id = ? AND expense_date >= ? AND expense_date <= ?";
    db::Params params = db::params(kExpenseCash, kExpenseCredit, account(), bound(p.start), bound(p.end));
    if (given(staffId)) {
      sql += " AND paid_by = ?";
      params.push_back(*staffId);
    }
    sql += " GROUP BY category ORDER BY total DESC, category";
    ShiftExpenseSummary s{.available = true};
    std::vector<ReportAmountBucket> buckets;
    NV_TRY(db_.query(sql, params, [&](db::Row& row) -> Status {
      const std::string category = row.getText(0);
      buckets.push_back(
          ReportAmountBucket{.key = category, .label = category, .amount = row.getInt(2), .count = row.getInt(1)});
      s.totalCount += row.getInt(1);
      s.totalAmount += row.getInt(2);
      s.cashAmount += row.getInt(3);
      s.creditAmount += row.getInt(4);
      return ok();
    }));
    if (!buckets.empty()) s.byCategory = std::move(buckets);
    return s;
  }

  // The expenses dated in the period that were booked on a shift of the account (with
  // a staff id, on that member's shifts), oldest first.
  Result<std::vector<ShiftExpenseReportItem>> loadShiftExpenseItems(const Period& p,
                                                                    const std::optional<std::string>& staffId) {
    std::string sql =
        "SELECT e.id, e.shift_id, e.category, e.description, e.amount, e.payment_source, e.expense_date, "
        "e.invoice_ref, COALESCE(payer.name, ''), COALESCE(owner.name, '') FROM expenses e "
        "JOIN shifts s ON s.id = e.shift_id AND s.license_id = e.license_id "
        "LEFT JOIN staffs payer ON payer.id = e.paid_by AND payer.license_id = e.license_id "
        "LEFT JOIN staffs owner ON owner.id = s.staff_id AND owner.license_id = e.license_id "
        "WHERE e.license_id = ? AND e.expense_date >= ? AND e.expense_date <= ?";
    db::Params params = db::params(account(), bound(p.start), bound(p.end));
    if (given(staffId)) {
      sql += " AND s.staff_id = ?";
      params.push_back(*staffId);
    }
    sql += " ORDER BY e.expense_date ASC, e.created_at ASC, e.id ASC";
    std::vector<ShiftExpenseReportItem> out;
    NV_TRY(db_.query(sql, params, [&](db::Row& row) -> Status {
      const std::string dateText = row.getText(6);
      const auto date = Time::parseStore(dateText);
      out.push_back(ShiftExpenseReportItem{.id = row.getText(0),
                                           .shiftId = row.getOptionalText(1),
                                           .category = row.getText(2),
                                           .description = row.getText(3),
                                           .amount = row.getInt(4),
                                           .paymentSource = row.getText(5),
                                           .expenseDate = date ? date->rfc3339Seconds() : dateText,
                                           .invoiceRef = row.getOptionalText(7),
                                           .paidByName = row.getText(8),
                                           .shiftStaff = row.getText(9)});
      return ok();
    }));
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
