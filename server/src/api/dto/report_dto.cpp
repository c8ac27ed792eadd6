#include "api/dto/report_dto.h"

#include <utility>

#include "api/dto/doc_schema.h"
#include "service/report_types.h"

namespace norvale::dto {

using namespace norvale::service;

void addReportDefinitions() {
  auto ref = [](const char* name) { return db::Json{{"$ref", std::string("#/definitions/") + name}}; };
  auto listOf = [&](const char* name) { return db::Json{{"type", "array"}, {"items", ref(name)}}; };
  auto add = [](const char* name, db::Json schema) { docs::swaggerDocument().addDefinition(name, std::move(schema)); };

  addDefinition<PaymentBreakdownEntry>("dto.PaymentBreakdownEntry");
  addDefinition<ReportAmountBucket>("dto.ReportAmountBucket");
  addDefinition<ReportStaffSummary>("dto.ReportStaffSummary");
  addDefinition<WeeklySalesBucket>("dto.WeeklySalesBucket");
  addDefinition<WeeklySalesDay>("dto.WeeklySalesDay");
  addDefinition<ShiftCashMovementSummary>("dto.ShiftCashMovementSummary");
  addDefinition<ShiftExpenseReportItem>("dto.ShiftExpenseReportItem");
  addDefinition<ProductReportItem>("dto.ProductReportItem");
  addDefinition<VATReportResponse>("dto.VATReportResponse");

  db::Json daily = definitionSchema<DailySalesReportResponse>();
  daily["properties"]["paymentBreakdown"] = listOf("dto.PaymentBreakdownEntry");
  daily["properties"]["orderTypeBreakdown"] = listOf("dto.ReportAmountBucket");
  add("dto.DailySalesReportResponse", std::move(daily));

  db::Json monthly = definitionSchema<MonthlySalesReportResponse>();
  monthly["properties"]["weeklySales"] = listOf("dto.WeeklySalesBucket");
  monthly["properties"]["paymentBreakdown"] = listOf("dto.PaymentBreakdownEntry");
  add("dto.MonthlySalesReportResponse", std::move(monthly));

  db::Json weekly = definitionSchema<WeeklyCurrentUserReportResponse>();
  weekly["properties"]["staff"] = ref("dto.ReportStaffSummary");
  weekly["properties"]["paymentBreakdown"] = listOf("dto.PaymentBreakdownEntry");
  weekly["properties"]["orderTypeBreakdown"] = listOf("dto.ReportAmountBucket");
  weekly["properties"]["dailySales"] = listOf("dto.WeeklySalesDay");
  add("dto.WeeklyCurrentUserReportResponse", std::move(weekly));

  db::Json expenseSummary = definitionSchema<ShiftExpenseSummary>();
  expenseSummary["properties"]["byCategory"] = listOf("dto.ReportAmountBucket");
  add("dto.ShiftExpenseSummary", std::move(expenseSummary));

  db::Json shift = definitionSchema<ShiftSalesReportResponse>();
  shift["properties"]["staff"] = listOf("dto.ReportStaffSummary");
  shift["properties"]["paymentBreakdown"] = listOf("dto.PaymentBreakdownEntry");
  shift["properties"]["cashMovements"] = ref("dto.ShiftCashMovementSummary");
  shift["properties"]["expenseSummary"] = ref("dto.ShiftExpenseSummary");
  add("dto.ShiftSalesReportResponse", std::move(shift));

  db::Json shiftExpenses = definitionSchema<ShiftExpenseReportResponse>();
  shiftExpenses["properties"]["staff"] = listOf("dto.ReportStaffSummary");
  shiftExpenses["properties"]["byCategory"] = listOf("dto.ReportAmountBucket");
  shiftExpenses["properties"]["items"] = listOf("dto.ShiftExpenseReportItem");
  add("dto.ShiftExpenseReportResponse", std::move(shiftExpenses));

  db::Json reconciliation = definitionSchema<ReconciliationReportResponse>();
  reconciliation["properties"]["paymentBreakdown"] = listOf("dto.PaymentBreakdownEntry");
  add("dto.ReconciliationReportResponse", std::move(reconciliation));

  db::Json products = definitionSchema<ProductSalesReportResponse>();
  products["properties"]["items"] = listOf("dto.ProductReportItem");
  add("dto.ProductSalesReportResponse", std::move(products));
}

}  // namespace norvale::dto
