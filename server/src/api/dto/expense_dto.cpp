#include "api/dto/expense_dto.h"

#include "api/dto/doc_schema.h"
#include "service/expense_report.h"

namespace norvale::dto {

using namespace norvale::service;

const db::View<model::Expense>& expenseRequest() {
  using db::Form;
  using db::ViewColumn;
  static const db::View<model::Expense> v{"ExpenseRequest",
                                          {"id", "shift_id", "category", "description", "amount", "payment_source",
                                           "supplier_id", "invoice_ref", ViewColumn("expense_date", Form::LooseTime),
                                           ViewColumn("paid_at", Form::LooseTime), "paid_by",
                                           ViewColumn("attachments", Form::TextList)}};
  return v;
}

Result<model::Expense> readExpenseRequest(const db::Json& body) {
  model::Expense e;
  NV_TRY(expenseRequest().fromJson(body, e));
  if (expenseRequest().sends(body, "payment_source"))
    e.paymentSource = e.paymentSource == "credit" ? "credit" : "cash";
  else
    e.paymentSource = e.shiftId && !e.shiftId->empty() ? "cash" : "credit";
  if (e.expenseDate.isZero()) e.expenseDate = Time::now();
  return e;
}

void addExpenseDefinitions() {
  docs::swaggerDocument().addDefinition("dto.ExpenseRequest", expenseRequest().definition());
  addDefinition<ExpenseStaffInfo>("dto.ExpenseStaffInfo");
  addDefinition<ExpenseSummaryBucket>("dto.ExpenseSummaryBucket");

  auto ref = [](const char* name) { return db::Json{{"$ref", std::string("#/definitions/") + name}}; };
  auto listOf = [&](const char* name) { return db::Json{{"type", "array"}, {"items", ref(name)}}; };

  db::Json shift = definitionSchema<ExpenseShiftInfo>();
  shift["properties"]["staff"] = ref("dto.ExpenseStaffInfo");
  docs::swaggerDocument().addDefinition("dto.ExpenseShiftInfo", std::move(shift));

  db::Json response = definitionSchema<ExpenseResponse>();
  response["properties"]["paidByStaff"] = ref("dto.ExpenseStaffInfo");
  response["properties"]["shift"] = ref("dto.ExpenseShiftInfo");
  response["properties"]["attachments"] = {{"type", "array"}, {"items", {{"type", "string"}}}};
  docs::swaggerDocument().addDefinition("dto.ExpenseResponse", std::move(response));

  db::Json summary = definitionSchema<ExpenseSummaryResponse>();
  for (const char* list : {"byCategory", "byEntryType", "byStaff", "byShift", "byDay"})
    summary["properties"][list] = listOf("dto.ExpenseSummaryBucket");
  docs::swaggerDocument().addDefinition("dto.ExpenseSummaryResponse", std::move(summary));

  db::Json report = definitionSchema<ExpenseReportResponse>();
  report["properties"]["items"] = listOf("dto.ExpenseResponse");
  report["properties"]["summary"] = ref("dto.ExpenseSummaryResponse");
  docs::swaggerDocument().addDefinition("dto.ExpenseReportResponse", std::move(report));
}

}  // namespace norvale::dto
