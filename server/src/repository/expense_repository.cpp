/*
 * Inserts expenses and reads them back with their supplier, shift and payer attached. ListPage
 * does the list work: it turns the filter into conditions, reads a window in keyset order and then
 * loads the relations for those rows. GetAll goes through it too, so a change to filtering, order
 * or relations reaches both lists.
 */
#include "repository/expense_repository.h"

#include "db/orm.h"

namespace norvale::repository {
namespace {

using model::Expense;

// Built once on first use and shared by the list and single reads. "Shift.Staff" loads the shift
// and then that shift's staff member.
const db::PreloadNode& expenseRelations() {
  static const db::PreloadNode tree = db::buildPreloadTree({"Supplier", "Shift.Staff", "PaidByStaff"});
  return tree;
}

void addEqual(db::Where& w, const char* column, const std::optional<std::string>& value) {
  // An empty string counts as no filter, just like an absent one. The column name is joined into
  // the SQL text, so it must be a fixed name from the code; only the value is bound.
  if (value && !value->empty()) w.and_(db::Where{std::string(column) + " = ?", {*value}});
}

class expenseRepository final : public ExpenseRepository {
 public:
  explicit expenseRepository(db::Db db) : db_(db) {}

  Status Create(Expense& expense) override { return db::insert(db_, expense); }

  Result<db::Page<Expense>> ListPage(int64_t licenseId, const ExpenseFilter& f, const db::Window& window) override {
    NV_ASSIGN_OR_RETURN(auto page, db::findPage<Expense>(db_, filterWhere(licenseId, f), expenseListOrder(), window));
    NV_TRY(db::preload(db_, page.rows, expenseRelations()));
    return page;
  }

  // The whole list: the window that leaves nothing out.
  Result<std::vector<Expense>> GetAll(int64_t licenseId, const ExpenseFilter& f) override {
    NV_ASSIGN_OR_RETURN(auto all, ListPage(licenseId, f, db::Window{}));
    // rows is a member of a local, which the language does not move on return by itself; without
    // std::move the whole list would be copied.
    return std::move(all.rows);
  }

  static db::Where filterWhere(int64_t licenseId, const ExpenseFilter& f) {
    db::Where w = db::where("license_id = ?", licenseId);
    addEqual(w, "shift_id", f.shiftId);
    addEqual(w, "paid_by", f.staffId);
    addEqual(w, "category", f.category);
    addEqual(w, "payment_source", f.paymentSource);
    // Stored times are local text: bounds compare in the same form.
    if (f.startDate) w.and_(db::where("expense_date >= ?", f.startDate->inLocal()));
    // Both bounds are inclusive and compare the full time: an end at midnight leaves out an
    // expense made at 09:00 that day.
    if (f.endDate) w.and_(db::where("expense_date <= ?", f.endDate->inLocal()));
    return w;
  }

  Result<Expense> GetByID(int64_t licenseId, const std::string& id) override {
    // The licence is part of the condition, so another account's expense id is simply not found.
    NV_ASSIGN_OR_RETURN(Expense expense,
                        db::first<Expense>(db_, db::where("license_id = ? AND id = ?", licenseId, id)));
    NV_TRY(db::preload(db_, expense, expenseRelations()));
    return expense;
  }

 private:
  db::Db db_;
};

}  // namespace

std::unique_ptr<ExpenseRepository> NewExpenseRepository(db::Db db) { return std::make_unique<expenseRepository>(db); }

const db::KeysetOrder& expenseListOrder() {
  // Expenses often share a date, so created_at and then id settle the order and a cursor can
  // resume between two of them.
  static const db::KeysetOrder o{
      .list = "expenses", .table = "expenses", .columns = {"expense_date", "created_at", "id"}};
  return o;
}

}  // namespace norvale::repository
