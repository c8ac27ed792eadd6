/*
 * Registers the expense routes: a paged list, a report over the same filters, one expense by id
 * and the recording of a new one. The three reads ask for expenses.read, the recording for
 * expenses.manage. List and report take their query description from one helper, so the two cannot
 * drift apart in the documentation. No route here changes or deletes a stored expense.
 */
#include "api/v1/expense_routes.h"

#include <string>
#include <vector>

#include "api/dto/expense_dto.h"
#include "api/http/auth_middleware.h"
#include "api/v1/route_kit.h"

namespace norvale::api::v1 {

using docs::Operation;
using docs::Parameter;
using docs::Response;

namespace {

// The query of the list and the report.
std::vector<Parameter> filterParams() {
  // Both date bounds are inclusive, and a plain local date as endDate covers its whole day. With 5
  // March as both startDate and endDate the result holds all of that day, while an endDate of 5
  // March 10:00 leaves out an expense dated 10:01.
  return {
      {.name = "shiftId", .in = "query", .description = "Only entries of this shift"},
      {.name = "staffId", .in = "query", .description = "Only entries paid by this staff member"},
      {.name = "category", .in = "query", .description = "Only this category (exact)"},
      {.name = "paymentSource", .in = "query", .description = "Only this payment source (cash, credit)"},
      {.name = "startDate",
       .in = "query",
       .description = "Expense date at or after (RFC 3339, a local date-time, or a local date)"},
      {.name = "endDate",
       .in = "query",
       .description = "Expense date at or before (RFC 3339, a local date-time, or a local date: its whole day)"},
  };
}

}  // namespace

void RegisterExpenseRoutes(const Router::Group& group, handlers::ExpenseHandler& handler,
                           service::PermissionService& permissionService) {
  // The operations refer to these definitions by text such as dto.ExpenseResponse, so a misspelt
  // name still compiles.
  dto::addExpenseDefinitions();
  using H = handlers::ExpenseHandler;
  const GuardedRoutes<H> routes(group, permissionService, handler);

  // Three sort keys apply in turn: of two expenses dated the same, the one created later comes
  // first, and the id decides if the creation times match too. A date bound that does not read is
  // refused with 400, not ignored.
  routes.get("/expenses", "expenses.read", &H::ListExpenses,
             paged(Operation{.tag = "expenses",
                             .summary = "List expenses",
                             .description = "The account's expenses that meet the query, newest expense date first, "
                                            "then newest created first (ties by id).",
                             .parameters = filterParams(),
                             .responses = {{200, "The expenses", "[]dto.ExpenseResponse"},
                                           {400, "A date bound that does not read, or the store's error"}}},
                   "expenses"));

  // Before /expenses/:id, so that "report" is never taken for an expense id.
  routes.get("/expenses/report", "expenses.read", &H::GetExpenseReport,
             Operation{.tag = "expenses",
                       .summary = "Expense report",
                       .description = "The expenses and the manual withdrawals from the cash drawer that meet the "
                                      "query, newest first, with their sums by category, entry type, staff member, "
                                      "shift and day.",
                       .parameters = filterParams(),
                       .responses = {{200, "The report", "dto.ExpenseReportResponse"},
                                     {400, "A date bound that does not read, or the store's error"}}});

  // Has to stay below /expenses/report, and any further fixed path under /expenses belongs above
  // it. The path parameter is written out here instead of coming from idParam.
  routes.get("/expenses/:id", "expenses.read", &H::GetExpense,
             Operation{.tag = "expenses",
                       .summary = "One expense",
                       .description = "The expense with its vendor, shift and payer.",
                       .parameters = {{.name = "id", .in = "path", .required = true, .description = "Expense ID"}},
                       .responses = {{200, "The expense", "dto.ExpenseResponse"}, {404, "record not found"}}});

  // Can have a second effect besides the stored expense: a cash expense of 20 on an open shift
  // also books 20 out of the drawer. The payer is the signed-in member; paidBy may repeat that
  // member but cannot name another, so one member cannot record an expense for a colleague.
  routes.post(
      "/expenses", "expenses.manage", &H::CreateExpense,
      Operation{.tag = "expenses",
                .summary = "Record an expense",
                .description = "Records an expense paid by the signed-in staff member. A cash expense on an "
                               "open shift also books the cash leaving the drawer. paidBy may be left out; "
                               "naming another member is refused.",
                .parameters = {{.name = "body", .in = "body", .required = true, .schemaRef = "dto.ExpenseRequest"}},
                .responses = {{201, "The stored expense", "dto.ExpenseResponse"},
                              {400, "invalid request body, or the service's refusal"}}});
}

}  // namespace norvale::api::v1
