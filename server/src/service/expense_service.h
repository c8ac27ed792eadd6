#pragma once
// Expenses: money the store spends outside purchases, paid from a shift's cash drawer
// ("cash") or not ("credit").
//
// A cash expense on an open shift with a payer also books the money leaving the drawer
// as an "expense" movement of that shift and brings the shift's totals up to date. The
// expense, its movement and the totals are written in one transaction: a failure leaves
// none of them stored.

#include <memory>
#include <string>
#include <vector>

#include "core/error.h"
#include "db/store.h"
#include "model/finance.h"
#include "repository/expense_repository.h"
#include "repository/shift_repository.h"

namespace norvale::service {

// What a list of expenses is narrowed by (the account, dates, category, shift).
using ExpenseFilter = repository::ExpenseFilter;

class ExpenseService {
 public:
  virtual ~ExpenseService() = default;

  // Checks and completes the expense, stores it (with its drawer movement) and gives it
  // back as stored, with its vendor, shift (with its staff member) and payer.
  virtual Result<model::Expense> Create(model::Expense expense) = 0;
  // The account's expenses that meet the filter, newest expense date first.
  virtual Result<std::vector<model::Expense>> GetAll(const repository::ExpenseFilter& filter) = 0;
  // A window of GetAll's list (ExpenseRepository::ListPage).
  virtual Result<db::Page<model::Expense>> ListPage(const repository::ExpenseFilter& filter,
                                                    const db::Window& window) = 0;
  // One expense of the account with its relations; "record not found" when there is none.
  virtual Result<model::Expense> GetByID(const std::string& id) = 0;
};

// `db` opens the transaction of a creation.
std::unique_ptr<ExpenseService> NewExpenseService(db::Db db, repository::ExpenseRepository& repo,
                                                  repository::ShiftRepository& shiftRepo);

}  // namespace norvale::service
