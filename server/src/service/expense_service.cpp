/*
 * Stores expenses of the current account and reads them back. Create checks and completes the
 * record before opening the transaction, then inside it tests the shift, writes the expense, books
 * the drawer movement where one is due and rereads the row. The read methods hand the account and
 * the caller's filter straight to the repository.
 */
#include "service/expense_service.h"

#include "core/time.h"
#include "service/account.h"
#include "service/shift_service.h"

namespace norvale::service {
namespace {

using model::Expense;

constexpr char kCash[] = "cash";
constexpr char kCredit[] = "credit";

bool given(const std::optional<std::string>& v) { return v && !v->empty(); }

// An empty reference is no reference: it names no row, so storing it would only make
// the store refuse the expense with its foreign-key text.
void dropEmpty(std::optional<std::string>& v) {
  if (v && v->empty()) v.reset();
}

class expenseService final : public ExpenseService {
 public:
  expenseService(db::Db db, repository::ExpenseRepository& repo, repository::ShiftRepository& shiftRepo)
      : db_(db), repo_(repo), shiftRepo_(shiftRepo) {}

  Result<Expense> Create(Expense expense) override {
    if (expense.description.empty()) return fail("expense description is required");
    if (expense.category.empty()) return fail("expense category is required");
    if (expense.amount <= 0) return fail("expense amount must be greater than zero");
    // These must run before onShift is computed: a shiftId of "" becomes no shift, so the source
    // below defaults to credit, not cash.
    dropEmpty(expense.shiftId);
    dropEmpty(expense.supplierId);
    dropEmpty(expense.paidBy);
    const bool onShift = given(expense.shiftId);
    if (expense.paymentSource.empty()) expense.paymentSource = onShift ? kCash : kCredit;
    // Tested after the default is filled in, so an empty source passes and any other text is
    // refused.
    if (expense.paymentSource != kCash && expense.paymentSource != kCredit)
      return fail("invalid expense payment source");

    const int64_t lic = accountId();
    expense.licenseId = lic;
    const Time now = Time::now();
    if (expense.expenseDate.isZero()) expense.expenseDate = now;
    const bool cash = expense.paymentSource == kCash;
    // A credit expense gets no paidAt here; a paidAt the caller gave stays in either case.
    if (cash && !expense.paidAt) expense.paidAt = now;

    Expense out;
    NV_TRY(db_.Transaction([&](db::Db tx) -> Status {
      auto shifts = shiftRepo_.WithTx(tx);
      // Any expense that names a shift needs that shift open, credit ones included. The test
      // shares the transaction with the writes that rely on it.
      if (onShift) {
        NV_ASSIGN_OR_RETURN(model::Shift shift, shifts->GetRowByID(lic, *expense.shiftId));
        if (shift.status != model::ShiftStatus::Open) return fail("cannot record expense on a closed shift");
      }
      // The expense repository runs on the store handle, whose statements join the
      // transaction this thread holds.
      NV_TRY(repo_.Create(expense));
      // Without a payer no movement is written, since createdById is taken from paidBy.
      if (cash && onShift && expense.paidBy) {
        model::CashMovement m;
        m.shiftId = *expense.shiftId;
        m.licenseId = lic;
        m.type = model::MovementType::Expense;
        m.purpose = "expense";
        m.amount = expense.amount;
        // Links the movement to its expense, which is why the expense is stored first.
        m.referenceId = expense.id;
        m.note = expense.description;
        m.createdById = *expense.paidBy;
        NV_TRY(shifts->AddCashMovement(m));
        // Runs after the movement is added, so that the totals take it in.
        NV_TRY(syncShiftAggregates(tx, lic, *expense.shiftId));
      }
      // Read within the transaction, so a failed read also undoes the writes.
      NV_ASSIGN_OR_RETURN(out, repo_.GetByID(lic, expense.id));
      return ok();
    }));
    return out;
  }

  Result<std::vector<Expense>> GetAll(const repository::ExpenseFilter& filter) override {
    return repo_.GetAll(accountId(), filter);
  }

  Result<db::Page<Expense>> ListPage(const repository::ExpenseFilter& filter, const db::Window& window) override {
    return repo_.ListPage(accountId(), filter, window);
  }

  Result<Expense> GetByID(const std::string& id) override {
    if (id.empty()) return fail("expense ID is required");
    return repo_.GetByID(accountId(), id);
  }

 private:
  db::Db db_;
  repository::ExpenseRepository& repo_;
  repository::ShiftRepository& shiftRepo_;
};

}  // namespace

std::unique_ptr<ExpenseService> NewExpenseService(db::Db db, repository::ExpenseRepository& repo,
                                                  repository::ShiftRepository& shiftRepo) {
  return std::make_unique<expenseService>(db, repo, shiftRepo);
}

}  // namespace norvale::service
