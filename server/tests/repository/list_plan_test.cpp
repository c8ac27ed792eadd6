// The plan SQLite makes of a page of each list beside the order lists, first page and a
// page after a cursor: each searches an index led by the account (or by the shift) that
// starts at the cursor, never a SCAN of the table, so a page costs what it holds however
// many rows the store keeps.

#include <gtest/gtest.h>

#include "db/keyset.h"
#include "db/orm.h"
#include "model/audit.h"
#include "model/customer.h"
#include "model/finance.h"
#include "model/shift.h"
#include "repository/audit_repository.h"
#include "repository/customer_repository.h"
#include "repository/expense_repository.h"
#include "repository/purchase_repository.h"
#include "repository/shift_repository.h"
#include "repository/vendor_repository.h"
#include "support/test_store.h"

namespace norvale::testing {
namespace {

template <class R>
std::string planOf(db::Db db, const db::Where& w, const db::KeysetOrder& order, bool afterCursor) {
  db::Query q{w, order.orderBy(), 100, 0};
  if (afterCursor) {
    std::vector<db::Value> key(order.columns.size(), db::Value(std::string("k")));
    q.where.and_(order.after(key));
  }
  std::string plan;
  EXPECT_TRUE(db.query("EXPLAIN QUERY PLAN " + db::detail::selectSql(db::tableOf<R>(), q), q.where.params,
                       [&](db::Row& r) -> Status {
                         plan += r.getText(3) + "\n";
                         return ok();
                       }));
  return plan;
}

TEST(ListPlans, EveryListSearchesTheIndexOfItsOrder) {
  TestStore store;
  const db::Where account = db::where("license_id = ?", 1);
  struct Case {
    std::string name;
    std::function<std::string(bool)> plan;
    std::string search;  // what the plan must search
  };
  db::Db db = store.db();
  const std::vector<Case> cases{
      {"customers", [&](bool a) { return planOf<model::Customer>(db, account, repository::customerListOrder(), a); },
       "SEARCH customers USING INDEX idx_license_customer (license_id=?"},
      {"vendors", [&](bool a) { return planOf<model::Supplier>(db, account, repository::vendorListOrder(), a); },
       "SEARCH suppliers USING INDEX idx_supplier_license_name (license_id=?"},
      {"purchases", [&](bool a) { return planOf<model::Purchase>(db, account, repository::purchaseListOrder(), a); },
       "SEARCH purchases USING INDEX idx_purchase_license_created (license_id=?"},
      {"purchases of one status",
       [&](bool a) {
         return planOf<model::Purchase>(db, db::where("license_id = ? AND status = ?", 1, "pending"),
                                        repository::purchaseListOrder(), a);
       },
       "SEARCH purchases USING INDEX idx_purchase_license_status_created (license_id=? AND status=?"},
      {"expenses", [&](bool a) { return planOf<model::Expense>(db, account, repository::expenseListOrder(), a); },
       "SEARCH expenses USING INDEX idx_expense_license_date (license_id=?"},
      {"audit", [&](bool a) { return planOf<model::AuditLog>(db, account, repository::auditListOrder(), a); },
       "SEARCH audit_logs USING INDEX idx_audit_license_created (license_id=?"},
      {"shifts", [&](bool a) { return planOf<model::Shift>(db, account, repository::shiftListOrder(), a); },
       "SEARCH shifts USING INDEX idx_shift_license_created (license_id=?"},
      {"a shift's movements",
       [&](bool a) {
         return planOf<model::CashMovement>(db, db::where("shift_id = ?", "s"), repository::cashMovementListOrder(), a);
       },
       "SEARCH cash_movements USING INDEX idx_shift_movement (shift_id=?"},
  };
  for (const auto& tc : cases) {
    for (bool afterCursor : {false, true}) {
      const std::string plan = tc.plan(afterCursor);
      const std::string name = tc.name + (afterCursor ? " after a cursor" : "");
      EXPECT_EQ(plan.find("SCAN "), std::string::npos) << name << ":\n" << plan;
      EXPECT_NE(plan.find(tc.search), std::string::npos) << name << ":\n" << plan;
      // After a cursor the search starts at the cursor's stamp, not at the newest row.
      if (afterCursor) {
        EXPECT_NE(plan.find("AND "), std::string::npos) << name << ":\n" << plan;
      }
    }
  }
}

}  // namespace
}  // namespace norvale::testing
