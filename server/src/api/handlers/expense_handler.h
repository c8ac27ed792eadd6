#pragma once
// The expense routes: recording an expense, the list, one expense, and the expense
// report, which joins the expenses with the manual withdrawals from the cash drawer.
//
// The payer of an expense is the signed-in member: a body that names another member as
// `paidBy` is refused with 403 "Forbidden"; a body that names none is filled from the
// session.

#include <memory>
#include <optional>
#include <vector>

#include "api/http/context.h"
#include "service/expense_report.h"
#include "service/expense_service.h"

namespace norvale::api::handlers {

class ExpenseHandler {
 public:
  ExpenseHandler(service::ExpenseService& service, service::ExpenseReportService& reports)
      : service_(service), reports_(reports) {}

  // GET /v1/expenses?shiftId=&staffId=&category=&paymentSource=&startDate=&endDate=:
  // 200 the expenses, newest expense date first; 400 for a date bound that does not
  // read, or with the service's text.
  void ListExpenses(Ctx& ctx);
  // GET /v1/expenses/report (the same query): 200 the expenses and the drawer
  // withdrawals with their summary; 400 as the list, or with the store's text.
  void GetExpenseReport(Ctx& ctx);
  // GET /v1/expenses/:id: 200 the expense; 404 with the service's text.
  void GetExpense(Ctx& ctx);
  // POST /v1/expenses: 201 the stored expense; 400 "invalid request body" or the
  // service's text; 403 "Forbidden" for another member as payer.
  void CreateExpense(Ctx& ctx);

 private:
  service::ExpenseService& service_;
  service::ExpenseReportService& reports_;
};

std::unique_ptr<ExpenseHandler> NewExpenseHandler(service::ExpenseService& service,
                                                  service::ExpenseReportService& reports);

// The filter of the list and the report from the query. A date bound that does not read
// answers 400 (and gives nothing): listing as if it were not given would pass a wrong
// answer off as the asked one.
std::optional<service::ExpenseFilter> buildExpenseFilter(Ctx& ctx);

}  // namespace norvale::api::handlers
