// The benchmarks' seeded history books its cash sales as the server does: the drawer keeps
// the amount as the "sale" movement, the change goes back with the tender and is no movement,
// and every shift's figures agree with its drawer.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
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

// A kept store is timed as this build would write it: one left by an older seeder (no stamp
// of the seeder's format beside it) is seeded anew, not grown, and its ids lead with the
// time they were made, as the server's own do; one in this format is left as it is, and
// one grown from older orders is not stamped.
TEST(StoreSeed, AKeptStoreFromAnOlderSeederIsSeededAnew) {
  TempDir dir;
  const std::string path = dir.file("kept/pos.db");
  constexpr int64_t kOrders = 5 * 365;  // one a day over the five years
  const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  auto orderIds = [&] {
    auto store = db::NewSQLite(path);
    EXPECT_TRUE(store) << store.error().message();
    std::vector<std::string> ids;
    if (!store) return ids;
    auto orders = db::find<model::Order>((*store)->handle(), db::Query{});
    EXPECT_TRUE(orders);
    if (orders)
      for (const auto& o : *orders) ids.push_back(o.id);
    return ids;
  };

  bench::keepSeeded(path, kOrders);
  ASSERT_TRUE(bench::seededInThisFormat(path));
  const auto first = orderIds();
  ASSERT_EQ(static_cast<int64_t>(first.size()), kOrders);
  for (const auto& id : {first.front(), first.back()}) {
    const int64_t made = std::stoll(id.substr(0, 8) + id.substr(9, 4), nullptr, 16);
    EXPECT_GE(made, before) << id;
    EXPECT_LE(made, before + 600'000) << id;
  }

  bench::keepSeeded(path, kOrders);  // in this format: kept
  EXPECT_EQ(orderIds(), first);

  std::filesystem::remove(bench::seedStampPath(path));  // as an older seeder left it
  bench::keepSeeded(path, kOrders);
  EXPECT_TRUE(bench::seededInThisFormat(path));
  const auto again = orderIds();
  EXPECT_EQ(static_cast<int64_t>(again.size()), kOrders);  // seeded anew, not grown
  EXPECT_NE(again, first);

  // A store grown from orders of an older seeder is not stamped as this format's.
  std::filesystem::remove(bench::seedStampPath(path));
  bench::seedHistory(path, bench::HistoryOptions{.orders = 365, .years = 1, .quiet = true});
  EXPECT_FALSE(bench::seededInThisFormat(path));
}

}  // namespace
}  // namespace norvale::testing
