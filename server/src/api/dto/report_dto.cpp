/*
 * Enters the records of the report answers in the API document, one definition for each. The types
 * come from service/report_types.h through the using directive; nothing is computed or converted
 * here.
 */
#include "api/dto/report_dto.h"

#include "api/dto/doc_schema.h"
#include "service/report_types.h"

namespace norvale::dto {

using namespace norvale::service;

// A record added to the report types does not appear in the document by itself: it needs a line
// here. The definition names are written out by hand, so renaming a type leaves its published name
// as it was unless the text changes too.
void addReportDefinitions() {
  addDefinition<PaymentBreakdownEntry>("dto.PaymentBreakdownEntry");
  addDefinition<ReportAmountBucket>("dto.ReportAmountBucket");
  addDefinition<ReportStaffSummary>("dto.ReportStaffSummary");
  addDefinition<WeeklySalesBucket>("dto.WeeklySalesBucket");
  addDefinition<WeeklySalesDay>("dto.WeeklySalesDay");
  addDefinition<ShiftCashMovementSummary>("dto.ShiftCashMovementSummary");
  addDefinition<ShiftExpenseReportItem>("dto.ShiftExpenseReportItem");
  addDefinition<ProductReportItem>("dto.ProductReportItem");
  addDefinition<VATReportResponse>("dto.VATReportResponse");
  addDefinition<DailySalesReportResponse>("dto.DailySalesReportResponse");
  addDefinition<MonthlySalesReportResponse>("dto.MonthlySalesReportResponse");
  addDefinition<WeeklyCurrentUserReportResponse>("dto.WeeklyCurrentUserReportResponse");
  addDefinition<ShiftExpenseSummary>("dto.ShiftExpenseSummary");
  addDefinition<ShiftSalesReportResponse>("dto.ShiftSalesReportResponse");
  addDefinition<ShiftExpenseReportResponse>("dto.ShiftExpenseReportResponse");
  addDefinition<ReconciliationReportResponse>("dto.ReconciliationReportResponse");
  addDefinition<ProductSalesReportResponse>("dto.ProductSalesReportResponse");
}

}  // namespace norvale::dto
