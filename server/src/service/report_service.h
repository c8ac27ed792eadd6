#pragma once
// The reports for managers: daily, monthly and weekly sales, the shift sales and shift
// expense reports, the reconciliation of a range, the VAT report and the monthly
// product sales. Each report is computed on request by aggregate statements over the
// account's stored rows; nothing is stored or cached.
//
// Periods are closed at both ends and taken in the server's local zone: a day runs
// from 00:00 to one nanosecond before the next day's 00:00, a month from its 1st, a
// week from Monday to Sunday. The statements of one report run one after another
// outside any transaction.

#include <memory>
#include <optional>
#include <string>

#include "core/error.h"
#include "core/time.h"
#include "db/store.h"
#include "service/report_types.h"

namespace norvale::service {

class ReportService {
 public:
  virtual ~ReportService() = default;

  // An optional staff id counts as absent when empty; it is matched against the opener
  // of the orders (and of the orders of the payments). The day's sales by order type come
  // with it, so that a week of them adds up from its days.
  virtual Result<DailySalesReportResponse> GetDailySalesReport(const Time& day,
                                                               const std::optional<std::string>& staffId) = 0;
  virtual Result<MonthlySalesReportResponse> GetMonthlySalesReport(const Time& month,
                                                                   const std::optional<std::string>& staffId) = 0;
  // The staff id keeps the lines of the orders that member opened.
  virtual Result<ProductSalesReportResponse> GetProductSalesReport(const Time& month,
                                                                   const std::optional<std::string>& staffId) = 0;
  // The range is closed and taken as given. Its expected cash is the drawer's: sale
  // and cash-in movements less cash-out, refund and expense movements of the range.
  virtual Result<ReconciliationReportResponse> GetReconciliationReport(const Time& start, const Time& end) = 0;
  // The staff id is the owner of the shifts the expenses were booked on.
  virtual Result<ShiftExpenseReportResponse> GetShiftExpenseReport(const Time& day,
                                                                   const std::optional<std::string>& staffId) = 0;
  // The staff id filters orders by opener, shifts and drawer movements by the shift's
  // owner and expenses by payer. Without `includeExpenses` the expense part is the
  // empty form (`available` false).
  virtual Result<ShiftSalesReportResponse> GetShiftSalesReport(const Time& day,
                                                               const std::optional<std::string>& staffId,
                                                               bool includeExpenses) = 0;
  // Refunds are taken off sales with the base of their total less their tax.
  virtual Result<VATReportResponse> GetVATReport(const Time& start, const Time& end) = 0;
  // Errors: "staff ID is required", "staff not found", the store's.
  virtual Result<WeeklyCurrentUserReportResponse> GetWeeklyCurrentUserReport(const Time& day,
                                                                             const std::string& staffId) = 0;
};

std::unique_ptr<ReportService> NewReportService(db::Db db);

// The label form of a key: trimmed, "_" and "-" as blanks, each word capitalised
// ("in_shop" -> "In Shop", "office-supplies" -> "Office Supplies"); empty -> "Unknown".
std::string humanizeKey(std::string_view key);

}  // namespace norvale::service
