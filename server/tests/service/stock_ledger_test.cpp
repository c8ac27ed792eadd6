/*
 * Runs the stock ledger against a test database and checks two results: the stock level on a
 * variant's inventory record and the movement rows that explain it. A test builds products and an
 * order or purchase, calls a sync inside a transaction, then reads both back. A sync books the
 * difference between what a line should have moved and what is already booked under its reference,
 * so repeating it changes nothing. Order changes must reach the database before the sync, which
 * gets only the order's id, while purchases are passed as values and can be changed in memory.
 */
#include "service/stock_ledger.h"

#include <gtest/gtest.h>

#include <cmath>

#include "config/config_store.h"
#include "db/orm.h"
#include "model/config.h"
#include "support/catalogue_fixtures.h"
#include "support/test_store.h"

namespace norvale::service {
namespace {

using model::Inventory;
using model::InventoryMovement;
using model::Order;
using testing::LineSpec;
using testing::StockedProduct;

// The fixture rows belong to this license. One test uses the number above it as a license that
// does not own the order.
constexpr int64_t kLedgerLicense = 7;

// Holds the database and rows of one test. Googletest builds a new fixture object for each test,
// so ids such as "purchase-1" can be used again and movement counts start from 0.
class StockLedgerTest : public ::testing::Test {
 protected:
  db::Db db() { return store_.db(); }

  // Passing nullopt deletes the row instead of storing an empty value, so the ledger meets a key
  // that is not set. It also clears what an earlier loop case left behind.
  void setConfig(const std::string& key, const std::optional<std::string>& value) {
    if (value) {
      ASSERT_TRUE(config::UpdateConfig(db(), key, *value));
    } else {
      ASSERT_TRUE(db::purge<model::Config>(db(), db::where("`key` = ?", key)));
    }
  }

  // Only the id goes in, so the ledger works from the stored status, lines and returns, not from
  // the fields of `o`.
  Status syncOrder(const Order& o) {
    return db().Transaction([&](db::Db tx) { return syncOrderInventoryTx(tx, kLedgerLicense, o.id); });
  }
  // The whole purchase goes in, so a test can change its status or lines in memory and sync again
  // without saving it.
  Status syncPurchase(const model::Purchase& p) {
    return db().Transaction([&](db::Db tx) { return syncPurchaseInventoryTx(tx, p); });
  }
  // `target` is the level to end at, not a change to apply. No staff id is passed, so the
  // movements it books have no creator.
  Status setLevel(const std::string& variantId, int64_t target, const std::string& reference) {
    return db().Transaction([&](db::Db tx) {
      return setVariantStockAbsoluteTx(tx, kLedgerLicense, variantId, target, reference, kNoteProductStockAdjustment);
    });
  }

  // The live stock level of the variant, or nullopt when it has no stock record.
  std::optional<int64_t> stockOf(const std::string& variantId) {
    auto inv = db::first<Inventory>(db(), db::where("license_id = ? AND variant_id = ?", kLedgerLicense, variantId));
    if (!inv) return std::nullopt;
    return inv->stock;
  }
  // Sorted by creation time so that tests can check the bookings by index; the id gives rows with
  // equal times a fixed order.
  std::vector<InventoryMovement> movements(const std::string& reference) {
    return *db::find<InventoryMovement>(db(), db::where("reference = ?", reference), "created_at ASC, id ASC");
  }
  // Counts across all references, so a movement booked under an unexpected reference is noticed
  // too.
  int64_t movementCount() { return *db::count<InventoryMovement>(db()); }

  // These three are initialised in the order declared: rows_ needs the open database, and cashier_
  // is made through rows_. Reordering them would use a member before it exists.
  testing::TestStore store_;
  testing::CatalogueRows rows_{store_.db(), kLedgerLicense};
  model::Staff cashier_ = rows_.staff();
};

// Walks one order through its statuses. Only completed keeps the sale booked; each of the other
// statuses used here brings the units back.
TEST_F(StockLedgerTest, OrderSalesAreBookedOnceAcrossStatusChanges) {
  StockedProduct tea = rows_.product("Tea", std::nullopt, 10), cake = rows_.product("Cake", std::nullopt, 10);
  // The third field says whether the line names its variant. Tea's does and cake's does not, so
  // both ways of finding the variant go through the same steps.
  Order o = rows_.order(cashier_, model::StatusOpen, {{&tea, 3, true}, {&cake, 2, false}});

  struct Step {
    std::string status;
    int64_t tea, cake, movements;
  };
  // Each step gives the expected tea stock, cake stock and total movements. Entering or leaving
  // completed books one movement per line, so the total grows by 2: completed takes tea from 10 to
  // 7 and cake from 10 to 8. The repeated completed step stays at 2 movements.
  const std::vector<Step> steps{
      {model::StatusOpen, 10, 10, 0},       {model::StatusCompleted, 7, 8, 2}, {model::StatusCompleted, 7, 8, 2},
      {model::StatusInProgress, 10, 10, 4}, {model::StatusCompleted, 7, 8, 6}, {model::StatusCancelled, 10, 10, 8},
      {model::StatusCompleted, 7, 8, 10},   {model::StatusVoided, 10, 10, 12},
  };
  for (const auto& s : steps) {
    rows_.setStatus(o, s.status);
    auto st = syncOrder(o);
    ASSERT_TRUE(st) << s.status << ": " << st.error().message();
    EXPECT_EQ(stockOf(tea.variant.id), s.tea) << s.status;
    EXPECT_EQ(stockOf(cake.variant.id), s.cake) << s.status;
    EXPECT_EQ(movementCount(), s.movements) << s.status;
  }

  const std::string ref = orderItemReference(o.id, (*o.items)[0].id);
  // The format is spelled out because the ledger finds a line's earlier bookings by this text.
  // With another format, a stored sale would no longer be matched to its line.
  EXPECT_EQ(ref, "order-item:" + o.id + ":" + (*o.items)[0].id);
  auto booked = movements(ref);
  // Half of the 12 movements belong to the tea line: three sales, each followed by its return, so
  // even indexes are sales.
  ASSERT_EQ(booked.size(), 6u);
  for (size_t i = 0; i < booked.size(); ++i) {
    const bool sale = i % 2 == 0;
    EXPECT_EQ(booked[i].type, sale ? model::MovementSale : model::MovementReturn);
    EXPECT_EQ(booked[i].quantity, sale ? -3 : 3);
    EXPECT_EQ(booked[i].stockAfter, sale ? 7 : 10);
    EXPECT_EQ(booked[i].note, sale ? kNoteOrderSale : kNoteOrderReturn);
    EXPECT_EQ(booked[i].createdBy, cashier_.id);
    EXPECT_EQ(booked[i].licenseId, kLedgerLicense);
  }
}

// Returned units lower what a completed line should have taken, and the next sync books only the
// gap.
TEST_F(StockLedgerTest, ItemReturnsGiveBackTheReturnedUnits) {
  StockedProduct tea = rows_.product("Tea", std::nullopt, 10);
  Order o = rows_.order(cashier_, model::StatusCompleted, {{&tea, 3}});
  const std::string line = (*o.items)[0].id, ref = orderItemReference(o.id, line);
  ASSERT_TRUE(syncOrder(o));
  EXPECT_EQ(stockOf(tea.variant.id), 7);

  rows_.itemReturn(o, {});  // an amount-only refund has no lines and moves nothing
  ASSERT_TRUE(syncOrder(o));
  EXPECT_EQ(movementCount(), 1);

  // One of the 3 sold units comes back, so the line should now stand at -2. With -3 booked, the
  // sync adds a single +1.
  rows_.itemReturn(o, {{line, 1}});
  ASSERT_TRUE(syncOrder(o));
  EXPECT_EQ(stockOf(tea.variant.id), 8);
  auto booked = movements(ref);
  ASSERT_EQ(booked.size(), 2u);
  EXPECT_EQ(booked[1].type, model::MovementReturn);
  EXPECT_EQ(booked[1].quantity, 1);
  EXPECT_EQ(*sumInventoryReferenceDelta(db(), tea.inventory.id, ref), -2);

  // A void brings back what is still booked; returning more than was sold moves nothing more.
  rows_.setStatus(o, model::StatusVoided);
  ASSERT_TRUE(syncOrder(o));
  EXPECT_EQ(stockOf(tea.variant.id), 10);
  rows_.setStatus(o, model::StatusCompleted);
  // With the earlier return this makes 6 units back for 3 sold. The line's target stops at 0, and
  // -3 + 1 + 2 is already 0 after the void, so completing the order again books no fourth
  // movement.
  rows_.itemReturn(o, {{line, 5}});
  ASSERT_TRUE(syncOrder(o));
  EXPECT_EQ(stockOf(tea.variant.id), 10);
  EXPECT_EQ(movements(ref).size(), 3u);
}

TEST_F(StockLedgerTest, InventoryModesDecideWhetherStockIsCounted) {
  struct Case {
    std::string mode;
    bool trackFlag;
    std::optional<std::string> storeDefault;  // inventory_enabled_by_default
    bool counted;
  };
  // "track" and "ignore" win over both the flag and the store default. "inherit" follows the
  // default, where "1", "true" and "yes" count in any case and with blanks around them, while an
  // unset or unknown text means not counted. "legacy" follows the flag alone.
  const std::vector<Case> cases{
      {"track", false, std::nullopt, true}, {"ignore", true, "true", false},    {"inherit", false, std::nullopt, false},
      {"inherit", false, " YES ", true},    {"inherit", false, "1", true},      {"inherit", false, "True", true},
      {"inherit", false, "no", false},      {"inherit", false, "maybe", false}, {"legacy", true, std::nullopt, true},
      {"legacy", false, "true", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    setConfig(kInventoryEnabledByDefault, c.storeDefault);
    StockedProduct p = rows_.product("Product " + std::to_string(++n), std::nullopt, 5, c.mode);
    // Written straight to the column so that each case fixes the flag itself, whatever the mode
    // given to the product.
    ASSERT_TRUE(db::updateFields<model::Product>(db(), {db::set("track_inventory", c.trackFlag)},
                                                 db::where("id = ?", p.product.id)));
    Order o = rows_.order(cashier_, model::StatusCompleted, {{&p, 1}});
    ASSERT_TRUE(syncOrder(o)) << c.mode;
    // Each product starts at 5 and sells 1, so 4 means the sale was counted and 5 that it was left
    // alone.
    EXPECT_EQ(stockOf(p.variant.id), c.counted ? 4 : 5)
        << c.mode << " with default " << c.storeDefault.value_or("(none)");
  }
}

// Once the product is ignored, the void no longer touches its stock: the 2 units sold stay booked
// and the level remains 8, not 10.
TEST_F(StockLedgerTest, ASaleBookedBeforeAModeChangeStaysBooked) {
  StockedProduct tea = rows_.product("Tea", std::nullopt, 10);
  Order o = rows_.order(cashier_, model::StatusCompleted, {{&tea, 2}});
  ASSERT_TRUE(syncOrder(o));
  ASSERT_TRUE(db::updateFields<model::Product>(db(), {db::set("inventory_mode", "ignore")},
                                               db::where("id = ?", tea.product.id)));
  rows_.setStatus(o, model::StatusVoided);
  ASSERT_TRUE(syncOrder(o));
  EXPECT_EQ(stockOf(tea.variant.id), 8);
}

TEST_F(StockLedgerTest, LinesWithoutAVariantUseTheDefaultElseTheOldest) {
  StockedProduct tea = rows_.product("Tea", std::nullopt, 10);
  model::ProductVariant large = rows_.variant(tea.product, "Large");
  // Gives Large its own level of 10, so that each sale below shows which of the two variants it
  // moved.
  ASSERT_TRUE(db().Transaction(
      [&](db::Db tx) { return setVariantStockAbsoluteTx(tx, kLedgerLicense, large.id, 10, "setup", ""); }));

  // A line naming a variant moves that variant's stock.
  StockedProduct named = tea;
  named.variant = large;
  ASSERT_TRUE(syncOrder(rows_.order(cashier_, model::StatusCompleted, {{&named, 1, true}})));
  EXPECT_EQ(stockOf(large.id), 9);
  // Without a variant: the default one.
  ASSERT_TRUE(syncOrder(rows_.order(cashier_, model::StatusCompleted, {{&tea, 1}})));
  EXPECT_EQ(stockOf(tea.variant.id), 9);
  // Without any default: the oldest live variant.
  ASSERT_TRUE(db::updateFields<model::ProductVariant>(db(), {db::set("is_default", false)},
                                                      db::where("product_id = ?", tea.product.id)));
  ASSERT_TRUE(syncOrder(rows_.order(cashier_, model::StatusCompleted, {{&tea, 1}})));
  EXPECT_EQ(stockOf(tea.variant.id), 8);
  // With the first variant removed, Large is the oldest one left and goes from 9 to 8.
  ASSERT_TRUE(db::remove<model::ProductVariant>(db(), db::where("id = ?", tea.variant.id)));
  ASSERT_TRUE(syncOrder(rows_.order(cashier_, model::StatusCompleted, {{&tea, 1}})));
  EXPECT_EQ(stockOf(large.id), 8);
  // No live variant at all: the product cannot be counted.
  ASSERT_TRUE(db::remove<model::ProductVariant>(db(), db::where("id = ?", large.id)));
  EXPECT_EQ(syncOrder(rows_.order(cashier_, model::StatusCompleted, {{&tea, 1}})).error().message(),
            "record not found");
}

// The same order is tried under each setting. A refused sync leaves the stock at 2 and no
// movement, so the last case starts from an unchanged state and ends at 2 - 3 = -1.
TEST_F(StockLedgerTest, NegativeStockIsRefusedUnlessAllowed) {
  StockedProduct tea = rows_.product("Tea", std::nullopt, 2);
  Order o = rows_.order(cashier_, model::StatusCompleted, {{&tea, 3}});

  struct Case {
    std::optional<std::string> allow;
    std::optional<int64_t> stock;  // nullopt: refused
  };
  const std::vector<Case> cases{{std::nullopt, std::nullopt}, {"false", std::nullopt}, {"true", -1}};
  for (const auto& c : cases) {
    setConfig(kAllowNegativeInventory, c.allow);
    auto st = syncOrder(o);
    if (!c.stock) {
      ASSERT_FALSE(st);
      EXPECT_EQ(st.error().message(), "Not enough stock for Tea: 2 in stock");
      EXPECT_EQ(stockOf(tea.variant.id), 2);
      EXPECT_EQ(movementCount(), 0);
      continue;
    }
    ASSERT_TRUE(st) << st.error().message();
    EXPECT_EQ(stockOf(tea.variant.id), *c.stock);
    auto booked = movements(orderItemReference(o.id, (*o.items)[0].id));
    ASSERT_EQ(booked.size(), 1u);
    EXPECT_EQ(booked[0].stockAfter, -1);
  }

  // With the setting off again, stock may still come back up from below 0.
  setConfig(kAllowNegativeInventory, "false");
  // Cancelling brings the 3 units back: -1 + 3 = 2.
  rows_.setStatus(o, model::StatusCancelled);
  ASSERT_TRUE(syncOrder(o));
  EXPECT_EQ(stockOf(tea.variant.id), 2);
}

// The syncs run in the caller's transaction, so a later failure of the caller must undo them as
// well.
TEST_F(StockLedgerTest, ARolledBackCallerTransactionLeavesNoTrace) {
  StockedProduct tea = rows_.product("Tea", std::nullopt, 10);
  StockedProduct cake = rows_.product("Cake", std::nullopt, 10);
  // Without a stock record for cake, the purchase has to create one inside the transaction, which
  // the rollback must then remove.
  ASSERT_TRUE(db::purge<Inventory>(db(), db::where("id = ?", cake.inventory.id)));
  Order o = rows_.order(cashier_, model::StatusCompleted, {{&tea, 3}});
  model::Purchase p;
  p.id = "purchase-1";
  p.licenseId = kLedgerLicense;
  p.status = "received";
  p.items = std::vector<model::PurchaseItem>{{.id = "line-1", .productId = cake.product.id, .quantity = 4}};

  auto st = db().Transaction([&](db::Db tx) -> Status {
    NV_TRY(syncOrderInventoryTx(tx, kLedgerLicense, o.id));
    NV_TRY(syncPurchaseInventoryTx(tx, p));
    // Read through `tx`, since the sale is not committed yet. It shows that the sale really was
    // booked before the rollback.
    EXPECT_EQ(*sumInventoryReferenceDelta(tx, tea.inventory.id, orderItemReference(o.id, (*o.items)[0].id)), -3);
    // Returning an error rolls the transaction back and hands the same error to the caller.
    return fail("payment refused");
  });
  EXPECT_EQ(st.error().message(), "payment refused");
  EXPECT_EQ(stockOf(tea.variant.id), 10);
  EXPECT_FALSE(stockOf(cake.variant.id).has_value());  // the stock record made on the way is gone too
  EXPECT_EQ(movementCount(), 0);
}

TEST_F(StockLedgerTest, MissingOrdersAndProductsAreNotFound) {
  StockedProduct tea = rows_.product("Tea", std::nullopt, 10);
  Order o = rows_.order(cashier_, model::StatusCompleted, {{&tea, 1}});
  // The order exists, but under another license, and that gives the same answer as an unknown id.
  EXPECT_TRUE(db().Transaction([&](db::Db tx) { return syncOrderInventoryTx(tx, kLedgerLicense + 1, o.id); })
                  .error()
                  .isNotFound());
  EXPECT_TRUE(db().Transaction([&](db::Db tx) { return syncOrderInventoryTx(tx, kLedgerLicense, "nope"); })
                  .error()
                  .isNotFound());
  // The order itself is still there; its line now points at a removed product, which fails the
  // whole sync.
  ASSERT_TRUE(db::remove<model::Product>(db(), db::where("id = ?", tea.product.id)));
  EXPECT_EQ(syncOrder(o).error().message(), "record not found");
}

TEST_F(StockLedgerTest, PurchaseReceiptsRoundFractionsAndReverse) {
  struct Case {
    double quantity;
    int64_t units;
  };
  // Fractions round to the nearest whole unit, with halves going up: 2.5 becomes 3 and 2.4 becomes
  // 2. A line that rounds to 0 books no movement at all.
  const std::vector<Case> cases{{2.5, 3}, {2.4, 2}, {0.5, 1}, {1.0, 1}, {0.4, 0}};
  model::Purchase p;
  p.id = "purchase-1";
  p.licenseId = kLedgerLicense;
  p.status = "pending";
  p.createdBy = "buyer-1";
  std::vector<StockedProduct> products;
  products.reserve(cases.size());
  std::vector<model::PurchaseItem> lines;
  for (size_t i = 0; i < cases.size(); ++i) {
    products.push_back(rows_.product("Flour " + std::to_string(i), std::nullopt, 10));
    lines.push_back(
        {.id = "line-" + std::to_string(i), .productId = products[i].product.id, .quantity = cases[i].quantity});
  }
  p.items = lines;

  ASSERT_TRUE(syncPurchase(p));  // pending: nothing
  EXPECT_EQ(movementCount(), 0);

  p.status = "received";
  for (int round = 0; round < 2; ++round) {  // the second sync books nothing
    ASSERT_TRUE(syncPurchase(p));
    for (size_t i = 0; i < cases.size(); ++i) {
      EXPECT_EQ(stockOf(products[i].variant.id), 10 + cases[i].units) << cases[i].quantity;
      auto booked = movements(purchaseItemReference(p.id, lines[i].id));
      ASSERT_EQ(booked.size(), cases[i].units ? 1u : 0u) << cases[i].quantity;
      if (booked.empty()) continue;
      EXPECT_EQ(booked[0].type, model::MovementPurchase);
      EXPECT_EQ(booked[0].quantity, cases[i].units);
      EXPECT_EQ(booked[0].note, kNotePurchaseReceive);
      EXPECT_EQ(booked[0].createdBy, "buyer-1");
    }
  }

  // A copy with another status, as deletion passes it, reverses each receipt.
  model::Purchase cancelled = p;
  cancelled.status = "cancelled";
  // The creator of a movement comes from the purchase passed in, so a copy without one gives
  // reversals without one, even though the receipts name "buyer-1".
  cancelled.createdBy.reset();
  ASSERT_TRUE(syncPurchase(cancelled));
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(stockOf(products[i].variant.id), 10);
    auto booked = movements(purchaseItemReference(p.id, lines[i].id));
    if (booked.empty()) continue;
    ASSERT_EQ(booked.size(), 2u);
    EXPECT_EQ(booked[1].type, model::MovementAdjustment);
    EXPECT_EQ(booked[1].quantity, -cases[i].units);
    EXPECT_EQ(booked[1].note, kNotePurchaseReversal);
    EXPECT_FALSE(booked[1].createdBy);
  }

  // A quantity that is no number is refused, nothing is booked.
  const int64_t before = movementCount();
  p.items->front().quantity = std::nan("");
  EXPECT_EQ(syncPurchase(p).error().message(), "purchase item quantity is out of range");
  EXPECT_EQ(movementCount(), before);
}

TEST_F(StockLedgerTest, PurchasesCreateTheStockRecordOfTheDefaultVariant) {
  StockedProduct flour = rows_.product("Flour");
  // A second variant, so that the ledger has to pick the default one.
  rows_.variant(flour.product, "Bulk");
  ASSERT_TRUE(db::purge<Inventory>(db(), db::where("id = ?", flour.inventory.id)));
  model::Purchase p;
  p.id = "purchase-1";
  p.licenseId = kLedgerLicense;
  p.status = "received";
  p.items = std::vector<model::PurchaseItem>{{.id = "line-1", .productId = flour.product.id, .quantity = 6}};
  ASSERT_TRUE(syncPurchase(p));
  auto inv = *db::first<Inventory>(db(), db::where("variant_id = ?", flour.variant.id));
  EXPECT_EQ(inv.stock, 6);
  EXPECT_TRUE(inv.trackInventory);
  // The receipt made one record only, for the default variant; Bulk still has none.
  EXPECT_EQ(*db::count<Inventory>(db()), 1);
}

TEST_F(StockLedgerTest, APurchaseLineNamingAVariantStocksThatVariant) {
  StockedProduct wrap = rows_.product("Falafel Wrap", std::nullopt, 4);
  model::ProductVariant family = rows_.variant(wrap.product, "Family size");
  StockedProduct other = rows_.product("Tea");
  model::Purchase p;
  p.id = "purchase-1";
  p.licenseId = kLedgerLicense;
  p.status = "received";
  // The first line stocks the family size, which goes to 6. The second adds 1 to the default
  // variant's 4.
  p.items = std::vector<model::PurchaseItem>{
      {.id = "line-1", .productId = wrap.product.id, .variantId = family.id, .quantity = 6},
      {.id = "line-2", .productId = wrap.product.id, .variantId = " ", .quantity = 1}};
  ASSERT_TRUE(syncPurchase(p));
  EXPECT_EQ(stockOf(family.id), 6);
  EXPECT_EQ(stockOf(wrap.variant.id), 5);  // a blank variant is the default one

  // A variant that is not the line's product's is refused, nothing booked.
  struct Case {
    std::string variantId, error;
  };
  // The first id is a real variant, but of Tea, while the line names the wrap. The second matches
  // no variant, which gives a different message.
  for (const Case& c : {Case{other.variant.id, "purchase item variant does not belong to its product"},
                        Case{"no-such-variant", "purchase item variant not found"}}) {
    // The copy keeps the license and the received status, so the sync does try to book it. The new
    // ids give the line a reference without earlier bookings.
    model::Purchase wrong = p;
    wrong.id = "purchase-2";
    wrong.items = std::vector<model::PurchaseItem>{
        {.id = "line-3", .productId = wrap.product.id, .variantId = c.variantId, .quantity = 2}};
    EXPECT_EQ(syncPurchase(wrong).error().message(), c.error);
  }
  EXPECT_EQ(stockOf(family.id), 6);
}

// The message reports the units in stock, not the units asked for, and adds the variant in
// brackets only when it is not the default one.
TEST_F(StockLedgerTest, ARefusedSaleNamesTheProductAndVariant) {
  StockedProduct wrap = rows_.product("Falafel Wrap", std::nullopt, 3);
  model::ProductVariant family = rows_.variant(wrap.product, "Family size");
  ASSERT_TRUE(db().Transaction(
      [&](db::Db tx) { return setVariantStockAbsoluteTx(tx, kLedgerLicense, family.id, 1, "setup", ""); }));
  StockedProduct familyLine = wrap;
  familyLine.variant = family;
  auto refused = syncOrder(rows_.order(cashier_, model::StatusCompleted, {{&familyLine, 2, true}}));
  EXPECT_EQ(refused.error().message(), "Not enough stock for Falafel Wrap (Family size): 1 in stock");
  // The default variant is the product itself to the cashier.
  refused = syncOrder(rows_.order(cashier_, model::StatusCompleted, {{&wrap, 5}}));
  EXPECT_EQ(refused.error().message(), "Not enough stock for Falafel Wrap: 3 in stock");
  EXPECT_EQ(stockOf(family.id), 1);
  EXPECT_EQ(stockOf(wrap.variant.id), 3);
}

TEST_F(StockLedgerTest, AbsoluteLevelsOfProductWrites) {
  StockedProduct tea = rows_.product("Tea");
  model::ProductVariant large = rows_.variant(tea.product, "Large");
  // Both variants of the product share these references, so movements(create) would also list a
  // movement booked for Large.
  const std::string create = kProductCreateReference + tea.product.id, edit = kProductEditReference + tea.product.id;

  ASSERT_TRUE(setLevel(tea.variant.id, 5, create));
  ASSERT_TRUE(setLevel(large.id, 0, create));  // a record at 0, no movement
  EXPECT_EQ(stockOf(large.id), 0);
  auto opening = movements(create);
  ASSERT_EQ(opening.size(), 1u);
  EXPECT_EQ(opening[0].type, model::MovementAdjustment);
  EXPECT_EQ(opening[0].quantity, 5);
  EXPECT_EQ(opening[0].stockAfter, 5);
  EXPECT_FALSE(opening[0].createdBy);

  // Only the difference is booked: 8 - 5 = 3. The second call finds the level already at 8 and
  // books nothing.
  ASSERT_TRUE(setLevel(tea.variant.id, 8, edit));
  ASSERT_TRUE(setLevel(tea.variant.id, 8, edit));
  auto edits = movements(edit);
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(edits[0].quantity, 3);
  EXPECT_EQ(edits[0].note, kNoteProductStockAdjustment);
  EXPECT_EQ(stockOf(tea.variant.id), 8);

  // The error comes from the database's foreign key, so an unknown variant does not give the
  // "record not found" of an order sync.
  EXPECT_EQ(setLevel("no-such-variant", 1, edit).error().message(), "FOREIGN KEY constraint failed");
  // An absolute level below 0 meets the same refusal as a sale, and the message gives the current
  // 8.
  EXPECT_EQ(setLevel(tea.variant.id, -1, edit).error().message(), "Not enough stock for Tea: 8 in stock");
}

TEST_F(StockLedgerTest, MovementsKeepTheirReferenceAndOnlyANonBlankNote) {
  StockedProduct tea = rows_.product("Tea", std::nullopt, 1);
  Inventory inv = tea.inventory;
  ASSERT_TRUE(db().Transaction([&](db::Db tx) -> Status {
    // A change of 0 writes no movement, even with a reference and a note.
    NV_TRY(applyInventoryDeltaTx(tx, inv, 0, model::MovementAdjustment, "zero", "nothing", std::nullopt));
    // An empty reference is stored as it is, but a note of blanks only is dropped. A note with any
    // text keeps its outer blanks.
    NV_TRY(applyInventoryDeltaTx(tx, inv, 2, model::MovementAdjustment, "", "  ", std::nullopt));
    return applyInventoryDeltaTx(tx, inv, -1, model::MovementAdjustment, "r", " padded ", "staff-1");
  }));
  // Each call also updates the `inv` passed in, so the next one builds on it: 1 + 2 - 1 = 2.
  EXPECT_EQ(inv.stock, 2);
  // The two rows have stock_after 3 and 2, so sorting by it gives a fixed order without relying on
  // creation times.
  auto all = *db::find<InventoryMovement>(db(), db::Where{}, "stock_after DESC");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].reference, "");
  EXPECT_FALSE(all[0].note);
  EXPECT_EQ(all[1].note, " padded ");
  EXPECT_EQ(all[1].createdBy, "staff-1");
  EXPECT_EQ(all[1].stockAfter, 2);
}

}  // namespace
}  // namespace norvale::service
