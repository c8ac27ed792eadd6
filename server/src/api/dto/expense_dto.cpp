/*
 * Reads the body of a new expense and fills in what the client left out. The view names the
 * accepted columns, readExpenseRequest applies it and then settles the payment source and date,
 * and the same view is registered as the documented request.
 */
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
  // Asks the body, not the record, because an empty text in the record could mean missing or sent
  // empty. Sent "Credit" becomes "cash", as the match is exact; with nothing sent, a filled shift
  // id gives "cash" and an empty or absent one "credit".
  if (expenseRequest().sends(body, "payment_source"))
    e.paymentSource = e.paymentSource == "credit" ? "credit" : "cash";
  else
    e.paymentSource = e.shiftId && !e.shiftId->empty() ? "cash" : "credit";
  if (e.expenseDate.isZero()) e.expenseDate = Time::now();
  return e;
}

void addExpenseDefinitions() {
  addDefinition("dto.ExpenseRequest", expenseRequest(), db::SchemaUse::Request);
  addDefinition<ExpenseResponse>("dto.ExpenseResponse");
  addDefinition<ExpenseStaffInfo>("dto.ExpenseStaffInfo");
  addDefinition<ExpenseShiftInfo>("dto.ExpenseShiftInfo");
  addDefinition<ExpenseSummaryBucket>("dto.ExpenseSummaryBucket");
  addDefinition<ExpenseSummaryResponse>("dto.ExpenseSummaryResponse");
  addDefinition<ExpenseReportResponse>("dto.ExpenseReportResponse");
}

}  // namespace norvale::dto
