#include "api/dto/expense_dto.h"

#include <algorithm>
#include <map>

#include "api/dto/doc_schema.h"

namespace norvale::dto {

using namespace norvale::service;

using db::JsonMode;

const db::Shape<ExpenseRequest>& describe(db::Tag<ExpenseRequest>) {
  static const db::Shape<ExpenseRequest> t{
      "",
      "ExpenseRequest",
      {db::field("id", &ExpenseRequest::id), db::field("shiftId", &ExpenseRequest::shiftId),
       db::field("category", &ExpenseRequest::category), db::field("description", &ExpenseRequest::description),
       db::field("amount", &ExpenseRequest::amount), db::field("paymentSource", &ExpenseRequest::paymentSource),
       db::field("supplierId", &ExpenseRequest::supplierId), db::field("invoiceRef", &ExpenseRequest::invoiceRef),
       db::field("expenseDate", &ExpenseRequest::expenseDate), db::field("paidAt", &ExpenseRequest::paidAt),
       db::field("paidBy", &ExpenseRequest::paidBy), db::field("attachments", &ExpenseRequest::attachments)}};
  return t;
}

namespace {

std::optional<Time> readTime(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  return Time::parseRFC3339(*text);
}

}  // namespace

model::Expense mapExpenseRequest(const ExpenseRequest& req, const std::optional<std::string>& paidBy) {
  model::Expense e;
  e.id = req.id;
  e.shiftId = req.shiftId;
  e.category = req.category;
  e.description = req.description;
  e.amount = req.amount;
  e.supplierId = req.supplierId;
  e.invoiceRef = req.invoiceRef;
  e.paidBy = paidBy;
  if (req.paymentSource)
    e.paymentSource = *req.paymentSource == "credit" ? "credit" : "cash";
  else
    e.paymentSource = req.shiftId && !req.shiftId->empty() ? "cash" : "credit";
  e.expenseDate = readTime(req.expenseDate).value_or(Time::now());
  e.paidAt = readTime(req.paidAt);
  db::Json attachments = db::Json::array();
  for (const auto& a : req.attachments) attachments.push_back(a);
  e.attachments = attachments.dump();
  return e;
}

void addExpenseDefinitions() {
  addDefinition<ExpenseRequest>("dto.ExpenseRequest");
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
