#pragma once
// Expenses: inserted once, never changed or deleted.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/time.h"
#include "db/keyset.h"
#include "db/store.h"
#include "model/finance.h"

namespace norvale::repository {

// The conditions of an expense list; an absent or empty member sets no condition.
struct ExpenseFilter {
  std::optional<std::string> shiftId;
  std::optional<std::string> staffId;   // the payer
  std::optional<std::string> category;  // exact, case-sensitive
  std::optional<std::string> paymentSource;
  std::optional<Time> startDate;  // expense date at or after
  std::optional<Time> endDate;    // expense date at or before
};

class ExpenseRepository {
 public:
  virtual ~ExpenseRepository() = default;

  // Inserts the expense as given (a new id when it has none).
  virtual Status Create(model::Expense& expense) = 0;
  // The account's expenses that meet the filter, newest expense date first (then newest
  // created first), with vendor, shift (with its staff member) and payer.
  virtual Result<std::vector<model::Expense>> GetAll(int64_t licenseId, const ExpenseFilter& filter) = 0;
  // A window of GetAll's list (expenseListOrder: newest expense date first, then newest
  // created, ties by id), with the same relations.
  virtual Result<db::Page<model::Expense>> ListPage(int64_t licenseId, const ExpenseFilter& filter,
                                                    const db::Window& window) = 0;
  virtual Result<model::Expense> GetByID(int64_t licenseId, const std::string& id) = 0;
};

std::unique_ptr<ExpenseRepository> NewExpenseRepository(db::Db db);

// The order of the expense list: newest expense date first, then newest created, ties by id.
const db::KeysetOrder& expenseListOrder();

}  // namespace norvale::repository
