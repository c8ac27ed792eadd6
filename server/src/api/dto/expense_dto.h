#pragma once
// The request record of the expense routes; their answers are service/expense_report.h.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/time.h"
#include "db/orm.h"
#include "model/finance.h"
#include "service/expense_report.h"

namespace norvale::dto {

// Body of POST /v1/expenses; every key may be missing (empty, 0 or absent).
struct ExpenseRequest {
  std::string id;  // empty: a new id
  std::optional<std::string> shiftId;
  std::string category;
  std::string description;
  int64_t amount = 0;
  std::optional<std::string> paymentSource;  // "credit", anything else is cash
  std::optional<std::string> supplierId;
  std::optional<std::string> invoiceRef;
  std::optional<std::string> expenseDate;  // RFC 3339
  std::optional<std::string> paidAt;       // RFC 3339
  std::optional<std::string> paidBy;       // the signed-in member; absent: taken from the session
  std::vector<std::string> attachments;
};
const db::Shape<ExpenseRequest>& describe(db::Tag<ExpenseRequest>);

// The expense a request asks for, with `paidBy` as its payer. It never fails: a payment
// source that is present is "credit" only when exactly "credit", else "cash"; a missing
// one is "cash" on a shift, else "credit". An expense date that is missing or does not
// read is the current time; a payment time that does not read is absent.
model::Expense mapExpenseRequest(const ExpenseRequest& req, const std::optional<std::string>& paidBy);

// Adds the records of the expense routes to the API document.
void addExpenseDefinitions();

}  // namespace norvale::dto
