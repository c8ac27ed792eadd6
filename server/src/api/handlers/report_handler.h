#pragma once
// The report routes: the query read into days, months and ranges of the server's local
// zone, the staff member a caller may see in the shift reports, and whether the shift
// report carries its expense part.

#include <memory>

#include "api/http/context.h"
#include "service/permission_service.h"
#include "service/report_service.h"

namespace norvale::api::handlers {

class ReportHandler {
 public:
  ReportHandler(service::ReportService& reports, service::PermissionService& permissions)
      : reports_(reports), permissions_(permissions) {}

  // GET /v1/reports/daily?date=&staffId=
  void GetDailySalesReport(Ctx& ctx);
  // GET /v1/reports/shift?date=&staffId= (staffId only for owners and managers)
  void GetShiftSalesReport(Ctx& ctx);
  // GET /v1/reports/shift-expenses?date=&staffId= (the same staff rule)
  void GetShiftExpenseReport(Ctx& ctx);
  // GET /v1/reports/weekly/current-user?date=
  void GetWeeklyCurrentUserReport(Ctx& ctx);
  // GET /v1/reports/monthly?month=&staffId=
  void GetMonthlySalesReport(Ctx& ctx);
  // GET /v1/reports/products?month=
  void GetProductSalesReport(Ctx& ctx);
  // GET /v1/reports/vat?year=&month= or ?startDate=&endDate=
  void GetVATReport(Ctx& ctx);
  // GET /v1/reports/reconciliation?startDate=&endDate=
  void GetReconciliationReport(Ctx& ctx);

 private:
  service::ReportService& reports_;
  service::PermissionService& permissions_;
};

std::unique_ptr<ReportHandler> NewReportHandler(service::ReportService& reports,
                                                service::PermissionService& permissions);

}  // namespace norvale::api::handlers
