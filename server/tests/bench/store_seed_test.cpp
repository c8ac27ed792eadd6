// The benchmarks' seeded history books its cash sales as the server does: the drawer keeps
// the amount as the "sale" movement, the change goes back with the tender and is no movement,
// and every shift's figures agree with its drawer.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "db/database.h"
#include "db/orm.h"
#include "model/orders.h"
#include "model/shift.h"
#include "store_seed.h"
#include "support/temp_dir.h"

namespace norvale::testing {
namespace {

TEST(StoreSeed, CashSalesKeepTheAmountAndBookNoChange) {
  TempDir dir;
  const std::string path = dir.file("pos.db");
  bench::seedHistory(path, bench::HistoryOptions{.orders = 730, .years = 1, .quiet = true});

  auto store = db::NewSQLite(path);
  ASSERT_TRUE(store) << store.error().message();
  db::Db d = (*store)->handle();

  auto movements = db::find<model::CashMovement>(d, db::Query{});
  ASSERT_TRUE(movements);
  std::map<std::string, int64_t> kept;  // by payment id
  for (const auto& m : *movements) {
    EXPECT_EQ(m.type.text(), "sale") << m.purpose;
    if (m.referenceId) kept[*m.referenceId] += m.amount;
  }

  auto payments = db::find<model::Payment>(d, db::where("payment_method = ?", model::PaymentMethodCash));
  ASSERT_TRUE(payments);
  int withChange = 0;
  for (const auto& p : *payments) {
    EXPECT_EQ(kept[p.id], p.amount) << p.id;
    EXPECT_EQ(p.tenderAmount.value_or(p.amount) - p.changeAmount, p.amount) << p.id;
    if (p.changeAmount > 0) ++withChange;
  }
  EXPECT_GT(withChange, 0);  // the history has sales with change

  auto shifts = db::find<model::Shift>(d, db::Query{});
  ASSERT_TRUE(shifts);
  ASSERT_FALSE(shifts->empty());
  for (const auto& s : *shifts) {
    SCOPED_TRACE(s.id);
    EXPECT_EQ(s.totalCashOut, 0);
    EXPECT_EQ(s.totalCashIn, s.sumMovementSale);
    EXPECT_EQ(s.expectedCash.value_or(-1), s.openingCash + s.sumMovementSale);
    EXPECT_EQ(s.sumMovementCashOut, 0);
    EXPECT_EQ(s.difference.value_or(0), 0);
  }
}

}  // namespace
}  // namespace norvale::testing
