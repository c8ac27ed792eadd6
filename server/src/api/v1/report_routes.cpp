/*
 * Binds the /reports paths, read with GET, to the methods of one ReportHandler. Query parameters
 * used by several reports are built once as constants and copied into the operations that name
 * them; GuardedRoutes then completes each document and registers the permission guard ahead of the
 * method. The daily, shift and weekly reports share reports.daily.read, while the others have a
 * key each, so access to one report does not open the rest.
 */
#include "api/v1/report_routes.h"

#include <string>
#include <vector>

#include "api/dto/report_dto.h"
#include "api/v1/route_kit.h"

namespace norvale::api::v1 {

using docs::Parameter;
using docs::Response;

namespace {

Parameter query(const std::string& name, const std::string& description) {
  return Parameter{.name = name, .in = "query", .description = description};
}

Parameter integerQuery(const std::string& name, const std::string& description) {
  return Parameter{.name = name, .in = "query", .type = "integer", .description = description};
}

// These constants are copied into the parameter lists below, so completing one route's document
// cannot change the parameter another route shows.
const Parameter kDate = query("date", "The day, YYYY-MM-DD in the server's local zone (default today)");
const Parameter kMonth = query("month", "The month, YYYY-MM in the server's local zone (default this month)");
// Left out of the weekly, VAT and reconciliation routes: the weekly report covers the signed-in
// member alone, and reconciliation covers all staff.
const Parameter kScopedStaff = query("staffId",
                                     "Only this staff member's figures; heeded for owners and managers only, "
                                     "everyone else sees their own");
// Neither bound sets required, because the VAT report also accepts a year and month instead. The
// end is inclusive and a local date counts as its whole day, so a one-day range repeats the same
// date.
const Parameter kStart = query("startDate", "Start of the range (RFC 3339, a local date-time, or a local date)");
const Parameter kEnd =
    query("endDate", "End of the range, inclusive (RFC 3339, a local date-time, or a local date: its whole day)");

}  // namespace

void RegisterReportRoutes(const Router::Group& group, handlers::ReportHandler& handler,
                          service::PermissionService& permissionService) {
  dto::addReportDefinitions();
  using H = handlers::ReportHandler;
  const GuardedRoutes<H> routes(group, permissionService, handler);

  routes.get("/reports/daily", "reports.daily.read", &H::GetDailySalesReport,
             operation("reports", "Daily sales report",
                       "Orders and payments of one day: order summary and payment breakdown.", {kDate, kScopedStaff},
                       {{200, "The report", "dto.DailySalesReportResponse"},
                        {400, "invalid date, missing authenticated staff, or the service's error"}}));

  // The mention of expenses.read in this text does not stand in for the access note:
  // documentAccess looks for "Requires reports.daily.read", does not find it and appends it. The
  // route can be called without expenses.read; that key only decides whether the expenses are
  // included.
  routes.get("/reports/shift", "reports.daily.read", &H::GetShiftSalesReport,
             operation("reports", "Shift sales report",
                       "Sales, payments, shifts opened, drawer movements and (for members who hold "
                       "expenses.read) the expenses of one day.",
                       {kDate, kScopedStaff},
                       {{200, "The report", "dto.ShiftSalesReportResponse"},
                        {400, "invalid date, missing authenticated staff, or the service's error"}}));

  routes.get("/reports/shift-expenses", "expenses.read", &H::GetShiftExpenseReport,
             operation("reports", "Shift expense report",
                       "The expenses booked on the shifts of one day, line by line, with their totals "
                       "and categories.",
                       {kDate, kScopedStaff},
                       {{200, "The report", "dto.ShiftExpenseReportResponse"},
                        {400, "invalid date, missing authenticated staff, or the service's error"}}));

  // Takes no staffId. For a Wednesday the week runs from the Monday two days earlier to the Sunday
  // four days later; for a Sunday it began six days earlier.
  routes.get("/reports/weekly/current-user", "reports.daily.read", &H::GetWeeklyCurrentUserReport,
             operation("reports", "Weekly report of the signed-in member",
                       "The signed-in member's sales of the week (Monday to Sunday) that holds the day, "
                       "with a figure per day.",
                       {kDate},
                       {{200, "The report", "dto.WeeklyCurrentUserReportResponse"},
                        {400, "invalid date, or the service's error (staff not found)"}}));

  // Blocks count from the 1st, not from a weekday: a 31-day month gives 1-7, 8-14, 15-21, 22-28
  // and a last block of three days.
  routes.get(
      "/reports/monthly", "reports.monthly.read", &H::GetMonthlySalesReport,
      operation("reports", "Monthly sales report",
                "Orders and payments of one month, with blocks of seven days from the 1st.", {kMonth, kScopedStaff},
                {{200, "The report", "dto.MonthlySalesReportResponse"},
                 {400, "invalid month, missing authenticated staff, or the service's error"}}));

  routes.get("/reports/products", "reports.audit.read", &H::GetProductSalesReport,
             operation("reports", "Product sales report",
                       "Units and sales of one month per product, name and variant, best selling first.",
                       {kMonth, kScopedStaff},
                       {{200, "The report", "dto.ProductSalesReportResponse"},
                        {400, "invalid month, missing authenticated staff, or the service's error"}}));

  // month is an integer from 1 to 12 here, so kMonth with its YYYY-MM form does not fit. When year
  // and month select a month, that month is used even if a range is sent too.
  routes.get(
      "/reports/vat", "reports.vat.read", &H::GetVATReport,
      operation(
          "reports", "VAT report",
          "Tax collected on sales less refunds against tax paid on received purchases, over a calendar month "
          "(year and month) or a range (startDate and endDate, used when year and month select no month).",
          {integerQuery("year", "The year of the month"), integerQuery("month", "The month, 1 to 12"), kStart, kEnd},
          {{200, "The report", "dto.VATReportResponse"},
           {400,
            "year/month or startDate/endDate is required, invalid startDate, invalid endDate, or the "
            "service's error"}}));

  // Unlike the VAT report, this one has no year and month to fall back on, so a request lacking
  // the dates is answered with 400.
  routes.get("/reports/reconciliation", "reports.reconciliation.read", &H::GetReconciliationReport,
             operation("reports", "Reconciliation report",
                       "Sales, refunds, expenses, received purchases and drawer cash of a range across all "
                       "staff, with the cash the drawers should hold.",
                       {kStart, kEnd},
                       {{200, "The report", "dto.ReconciliationReportResponse"},
                        {400,
                         "startDate and endDate are required, a date that does not read, or the "
                         "service's error"}}));
}

}  // namespace norvale::api::v1
