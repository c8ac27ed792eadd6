#pragma once
// The request shape of the expense routes, picked from the expense record's table; their
// answers are service/expense_report.h.

#include "core/error.h"
#include "db/orm.h"
#include "model/finance.h"

namespace norvale::dto {

// Body of POST /v1/expenses; every key may be missing (empty, 0 or absent). The id may
// be empty (a new id); paidBy is the signed-in member (absent: taken from the session);
// attachments are a list of texts; expenseDate and paidAt are RFC 3339.
const db::View<model::Expense>& expenseRequest();

// The expense a request body asks for. Only a body that does not read fails: a payment
// source that is present is "credit" only when exactly "credit", else "cash"; a missing
// one is "cash" on a shift, else "credit". An expense date that is missing or does not
// read is the current time; a payment time that does not read is absent.
Result<model::Expense> readExpenseRequest(const db::Json& body);

// Adds the records of the expense routes to the API document.
void addExpenseDefinitions();

}  // namespace norvale::dto
