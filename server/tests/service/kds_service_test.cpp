/*
 * Checks how order lines become kitchen tickets: routing rules choose a station for a product, a
 * sync run inside a transaction brings an order's tickets in line with its present state, and the
 * service then changes ticket status, stations and rules. A line gets a ticket only if a rule
 * matches, so tests set up category, product, station and rule before they sync. The account
 * travels two ways: the service reads it from the configuration, while the sync and routing
 * functions take it as an argument. Time stands still unless tick() is called, which lets stamps
 * be compared exactly.
 */
#include "service/kds_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>

#include "config/config_store.h"
#include "db/orm.h"
#include "support/catalogue_fixtures.h"
#include "support/test_store.h"

namespace norvale::service {
namespace {

using model::KitchenRoutingRule;
using model::KitchenStation;
using model::KitchenTicket;
using model::Order;
using testing::StockedProduct;

// The fixture's account, both stored in the configuration and passed to the transaction functions;
// kLicense + 1 plays the foreign account.
constexpr int64_t kLicense = 7;

// Fixture holding the store, the test clock and a waiter for the orders. Orders and products are
// written through rows_, stations and rules mostly through the service, and tickets are read back
// straight from the store.
class KdsTest : public ::testing::Test {
 protected:
  // Runs after the members are built, so rows_ cannot rely on the configured account and is given
  // kLicense directly.
  void SetUp() override {
    config::resetForTests();
    ASSERT_TRUE(config::UpdateConfig(db(), "license_id", std::to_string(kLicense)));
    // The callback reads clock_ through the fixture, so every later tick() is seen by the code
    // under test without installing it again.
    setClockForTests([this] { return clock_; });
  }
  void TearDown() override {
    // The installed callback points into this fixture and must be gone before the fixture is
    // destroyed.
    setClockForTests(nullptr);
    config::resetForTests();
  }

  db::Db db() { return store_.db(); }
  // Moves the test clock on by a minute and gives the new time.
  Time tick() {
    clock_ = clock_.addSeconds(60);
    return clock_;
  }

  // Returns the record after CreateStation has filled in its id, which the rules need. Does not
  // advance the clock.
  KitchenStation station(const std::string& name, int64_t displayOrder = 0) {
    KitchenStation s;
    s.name = name;
    s.displayOrder = displayOrder;
    s.isActive = true;
    EXPECT_TRUE(kds_->CreateStation(s));
    return s;
  }
  // Goes through the service, so the account comes from the configuration. Give a product, a
  // category or both; the later tick() keeps "earlier rule" meaningful when priorities are equal.
  KitchenRoutingRule rule(const KitchenStation& s, std::optional<std::string> productId,
                          std::optional<std::string> categoryId, int64_t priority = 100, bool active = true) {
    KitchenRoutingRule r;
    r.stationId = s.id;
    r.productId = std::move(productId);
    r.categoryId = std::move(categoryId);
    r.priority = priority;
    r.isActive = active;
    auto st = kds_->CreateRoutingRule(r);
    EXPECT_TRUE(st) << (st ? "" : st.error().message());
    tick();  // rules of one case differ in creation time
    return r;
  }

  // Passes only the order's id, so the sync works from the stored rows. Changes made to the Order
  // object in memory have no effect on it.
  Status sync(const Order& o) {
    return db().Transaction([&](db::Db tx) { return syncKitchenTicketsForOrderTx(tx, kLicense, o.id); });
  }
  std::string route(const std::string& productId) {
    // A placeholder that differs from the empty string, since empty is a valid answer meaning no
    // station. A failed lookup therefore cannot pass for "not routed".
    std::string station = "(error)";
    auto st = db().Transaction([&](db::Db tx) -> Status {
      NV_ASSIGN_OR_RETURN(station, resolveKitchenStationForProductTx(tx, kLicense, productId));
      return ok();
    });
    EXPECT_TRUE(st) << (st ? "" : st.error().message());
    return station;
  }
  // The order's tickets by order line id.
  std::map<std::string, KitchenTicket> ticketsOf(const Order& o) {
    std::map<std::string, KitchenTicket> out;
    auto rows = db::find<KitchenTicket>(db(), db::where("order_id = ?", o.id));
    for (auto& t : *rows) out[t.orderItemId] = t;
    return out;
  }
  // Lines are numbered as they were passed when the order was made. The id comes from the object
  // in memory, so it can still be used after the line's row has been purged.
  std::string line(const Order& o, size_t i) { return (*o.items)[i].id; }

  // An arbitrary fixed start; the tests compare stamps with values taken from this clock, not with
  // the real time.
  Time clock_ = Time::fromUnix(1714550400);
  // Must come before rows_, kds_ and waiter_, whose initialisers use it.
  testing::TestStore store_;
  testing::CatalogueRows rows_{store_.db(), kLicense};
  std::unique_ptr<KDSService> kds_ = NewKDSService(store_.db());
  model::Staff waiter_ = rows_.staff("Waiter");
};

// Matching is decided in steps: product rules before category rules, then the lower priority
// number, then the earlier creation time.
TEST_F(KdsTest, RoutingPicksProductRulesThenPriorityThenAge) {
  model::Category hot = rows_.category("Hot"), cold = rows_.category("Cold");
  StockedProduct tea = rows_.product("Tea", hot.id), water = rows_.product("Water");
  StockedProduct gone = rows_.product("Gone", hot.id);
  // The product keeps its category and later gets a product rule of its own, so an empty result
  // can only come from the deletion.
  ASSERT_TRUE(db::remove<model::Product>(db(), db::where("id = ?", gone.product.id)));
  KitchenStation a = station("A"), b = station("B"), idle = station("Idle");
  // The helper creates active stations, so this one is switched off by an update.
  idle.isActive = false;
  ASSERT_TRUE(kds_->UpdateStation(idle));

  struct Case {
    std::string name;
    // Kept as a function so that the rules are created inside the loop, after the previous case's
    // rules are gone.
    std::function<void()> rules;
    std::string productId;
    std::string want;
  };
  const std::vector<Case> cases{
      {"product rule of priority 500 beats category rule of priority 1",
       [&] {
         // The numbers are chosen against the expected winner: by priority alone the category rule
         // with 1 would beat 500.
         rule(a, tea.product.id, std::nullopt, 500);
         rule(b, std::nullopt, hot.id, 1);
       },
       tea.product.id, a.id},
      {"lower priority wins",
       [&] {
         // The losing rule is the older one, so age cannot be what decides here.
         rule(a, std::nullopt, hot.id, 10);
         rule(b, std::nullopt, hot.id, 5);
       },
       tea.product.id, b.id},
      {"equal priority: the earlier rule wins",
       [&] {
         // B is created first and wins, although A comes first by name.
         rule(b, std::nullopt, hot.id, 5);
         rule(a, std::nullopt, hot.id, 5);
       },
       tea.product.id, b.id},
      {"a rule naming product and category is a product rule",
       [&] {
         rule(b, std::nullopt, hot.id, 1);
         // Tea is in the hot category, not the cold one named here, and the rule still matches.
         // The product decides alone, and even priority 900 beats the category rule's 1.
         rule(a, tea.product.id, cold.id, 900);
       },
       tea.product.id, a.id},
      {"inactive rules never match",
       [&] {
         // Were it active, this rule would win both as a product rule and by priority; the choice
         // falls through to the category rule.
         rule(a, tea.product.id, std::nullopt, 1, false);
         rule(b, std::nullopt, hot.id, 100);
       },
       tea.product.id, b.id},
      {"no rule: no station", [] {}, tea.product.id, ""},
      {"a product without category matches no category rule", [&] { rule(a, std::nullopt, hot.id); }, water.product.id,
       ""},
      {"a product without category matches its product rule", [&] { rule(b, water.product.id, std::nullopt); },
       water.product.id, b.id},
      {"a deleted product has no station", [&] { rule(a, gone.product.id, std::nullopt); }, gone.product.id, ""},
      {"an inactive station still receives", [&] { rule(idle, tea.product.id, std::nullopt); }, tea.product.id,
       idle.id},
      {"another account's rules do not count",
       [&] {
         // Written straight to the store, because the helper goes through the service and would
         // file the rule under the configured account.
         KitchenRoutingRule other;
         other.licenseId = kLicense + 1;
         other.stationId = a.id;
         other.productId = tea.product.id;
         ASSERT_TRUE(db::insert(db(), other));
       },
       tea.product.id, ""},
  };
  for (const auto& c : cases) {
    // An empty condition matches every row, so each case starts without rules while products and
    // stations are shared.
    ASSERT_TRUE(db::purge<KitchenRoutingRule>(db(), db::Where{}));
    c.rules();
    EXPECT_EQ(route(c.productId), c.want) << c.name;
  }
}

// Follows one ticket through creation, rerouting, loss of its rule and return, checking that it
// remains the same row throughout.
TEST_F(KdsTest, SyncCreatesOneTicketPerRoutedLineAndRefreshesIt) {
  model::Category hot = rows_.category("Hot");
  StockedProduct tea = rows_.product("Tea", hot.id), water = rows_.product("Water");
  KitchenStation grill = station("Grill"), bar = station("Bar");
  KitchenRoutingRule byCategory = rule(grill, std::nullopt, hot.id);
  Order o = rows_.order(waiter_, model::StatusOpen, {{&tea, 2, true}, {&water, 1}}, "no sugar");
  model::Table table;
  table.licenseId = kLicense;
  table.tableNumber = "4";
  table.name = "Table 4";
  table.capacity = 4;
  table.status = "occupied";
  ASSERT_TRUE(db::insert(db(), table));
  // The table is set on the stored order only; the sync has to read it from there for the ticket
  // to carry it.
  ASSERT_TRUE(db::updateFields<Order>(db(), {db::set("table_id", table.id)}, db::where("id = ?", o.id)));

  // Advancing first gives the sync a time of its own, so the firing stamp cannot be confused with
  // that of an earlier step.
  const Time fired = tick();
  ASSERT_TRUE(sync(o));
  auto tickets = ticketsOf(o);
  ASSERT_EQ(tickets.size(), 1u);  // the water has no station
  // A copy, not a reference: the map is assigned anew after the next sync, and the old values are
  // still needed for comparison.
  const KitchenTicket t = tickets.at(line(o, 0));
  EXPECT_EQ(t.licenseId, kLicense);
  EXPECT_EQ(t.stationId, grill.id);
  EXPECT_EQ(t.status, TicketStatusNew);
  EXPECT_EQ(t.quantity, 2);
  EXPECT_EQ(t.productId, tea.product.id);
  EXPECT_EQ(t.productName, "Tea");
  EXPECT_EQ(t.variantName, "Default");
  EXPECT_EQ(t.orderType, model::OrderTypeInShop);
  EXPECT_EQ(t.tableId, table.id);
  EXPECT_EQ(t.orderNotes, "no sugar");
  EXPECT_EQ(t.firedAt, fired);
  // A new ticket carries a firing time but none of the four later stamps.
  EXPECT_FALSE(t.startedAt || t.readyAt || t.servedAt || t.cancelledAt);

  // A new rule moves the line to another station; every sync saves the live tickets again.
  rule(bar, tea.product.id, std::nullopt);
  // Changed in the store between syncs, to show that an existing ticket takes over the order's
  // current notes.
  ASSERT_TRUE(db::updateFields<Order>(db(), {db::set("order_notes", "extra hot")}, db::where("id = ?", o.id)));
  const Time later = tick();
  ASSERT_TRUE(sync(o));
  tickets = ticketsOf(o);
  ASSERT_EQ(tickets.size(), 1u);
  const KitchenTicket again = tickets.at(line(o, 0));
  // Same id as before: the ticket was updated in place, now at the product rule's station. The
  // firing time stays while the update time moves on.
  EXPECT_EQ(again.id, t.id);
  EXPECT_EQ(again.stationId, bar.id);
  EXPECT_EQ(again.orderNotes, "extra hot");
  EXPECT_EQ(again.firedAt, fired);
  EXPECT_EQ(again.updatedAt, later);

  // Without any rule the ticket is cancelled; with one again it is back to new, fired as before.
  ASSERT_TRUE(db::purge<KitchenRoutingRule>(db(), db::Where{}));
  ASSERT_TRUE(sync(o));
  // Losing its route cancels the ticket instead of deleting it, so the kitchen's record and its
  // firing time survive.
  EXPECT_EQ(ticketsOf(o).at(line(o, 0)).status, TicketStatusCancelled);
  rule(grill, std::nullopt, hot.id);
  ASSERT_TRUE(sync(o));
  const KitchenTicket revived = ticketsOf(o).at(line(o, 0));
  EXPECT_EQ(revived.status, TicketStatusNew);
  EXPECT_FALSE(revived.cancelledAt);
  EXPECT_EQ(revived.firedAt, fired);
  (void)byCategory;
}

TEST_F(KdsTest, SyncFollowsRefundsCancellationsAndRemovedLines) {
  model::Category hot = rows_.category("Hot");
  StockedProduct tea = rows_.product("Tea", hot.id), cake = rows_.product("Cake", hot.id);
  StockedProduct soup = rows_.product("Soup", hot.id);
  KitchenStation grill = station("Grill");
  rule(grill, std::nullopt, hot.id);
  Order o = rows_.order(waiter_, model::StatusOpen, {{&tea, 3}, {&cake, 1}, {&soup, 1}});
  ASSERT_TRUE(sync(o));
  ASSERT_EQ(ticketsOf(o).size(), 3u);

  // A partial return lowers the quantity; the cake is served and stays served.
  rows_.itemReturn(o, {{line(o, 0), 1}});
  auto served = kds_->UpdateTicketStatus(ticketsOf(o).at(line(o, 1)).id, TicketStatusServed, std::nullopt);
  ASSERT_TRUE(served);
  ASSERT_TRUE(sync(o));
  EXPECT_EQ(ticketsOf(o).at(line(o, 0)).quantity, 2);
  EXPECT_EQ(ticketsOf(o).at(line(o, 0)).status, TicketStatusNew);

  // Cancelling the order cancels all but the served ticket; a later sync stamps them again.
  rows_.setStatus(o, model::StatusCancelled);
  // Both cancelling syncs get their own minute. The second replaces the first stamp, so
  // cancelledAt tells the latest sync, not the first cancellation.
  const Time first = tick();
  ASSERT_TRUE(sync(o));
  auto tickets = ticketsOf(o);
  EXPECT_EQ(tickets.at(line(o, 0)).status, TicketStatusCancelled);
  EXPECT_EQ(tickets.at(line(o, 0)).cancelledAt, first);
  // Served is final as far as the sync goes: neither the cancelled order nor, further down, the
  // reopened one or the deleted product changes it.
  EXPECT_EQ(tickets.at(line(o, 1)).status, TicketStatusServed);
  EXPECT_FALSE(tickets.at(line(o, 1)).cancelledAt);
  const Time second = tick();
  ASSERT_TRUE(sync(o));
  EXPECT_EQ(ticketsOf(o).at(line(o, 0)).cancelledAt, second);

  // Open again: the tea is back; the rest of the tea returned cancels it; the soup's line is
  // removed, the cake's product deleted.
  rows_.setStatus(o, model::StatusOpen);
  ASSERT_TRUE(sync(o));
  EXPECT_EQ(ticketsOf(o).at(line(o, 0)).status, TicketStatusNew);
  EXPECT_EQ(ticketsOf(o).at(line(o, 1)).status, TicketStatusServed);
  // With the one returned earlier this makes 1 + 2 = 3 of 3, so nothing is left to prepare and the
  // ticket is cancelled.
  rows_.itemReturn(o, {{line(o, 0), 2}});
  // The row is purged while its ticket remains, so the sync has to deal with tickets that no
  // longer match a line, not just walk the order's lines.
  ASSERT_TRUE(db::purge<model::OrderItem>(db(), db::where("id = ?", line(o, 2))));
  ASSERT_TRUE(db::remove<model::Product>(db(), db::where("id = ?", cake.product.id)));
  ASSERT_TRUE(sync(o));
  tickets = ticketsOf(o);
  EXPECT_EQ(tickets.at(line(o, 0)).status, TicketStatusCancelled);
  EXPECT_EQ(tickets.at(line(o, 1)).status, TicketStatusServed);
  EXPECT_EQ(tickets.at(line(o, 2)).status, TicketStatusCancelled);

  // Voiding cancels, and what a status change appended to the notes is replaced by the order's notes.
  Order other = rows_.order(waiter_, model::StatusOpen, {{&soup, 1}}, "window seat");
  ASSERT_TRUE(sync(other));
  const std::string id = ticketsOf(other).at(line(other, 0)).id;
  // The actor's entry goes on a new line after the notes taken from the order.
  EXPECT_EQ(kds_->UpdateTicketStatus(id, TicketStatusReady, "chef")->orderNotes, "window seat\n[KDS:chef] ready");
  ASSERT_TRUE(sync(other));
  // The sync copies the order's notes over the ticket's, which drops the entry, but the ready
  // status set by the kitchen is kept.
  EXPECT_EQ(ticketsOf(other).at(line(other, 0)).orderNotes, "window seat");
  EXPECT_EQ(ticketsOf(other).at(line(other, 0)).status, TicketStatusReady);
  rows_.setStatus(other, model::StatusVoided);
  ASSERT_TRUE(sync(other));
  EXPECT_EQ(ticketsOf(other).at(line(other, 0)).status, TicketStatusCancelled);
}

// The sync belongs to its caller's transaction: its tickets stand or fall with whatever else is
// done there.
TEST_F(KdsTest, SyncErrorsAndRollback) {
  model::Category hot = rows_.category("Hot");
  StockedProduct tea = rows_.product("Tea", hot.id);
  rule(station("Grill"), std::nullopt, hot.id);
  Order o = rows_.order(waiter_, model::StatusOpen, {{&tea, 1}});

  // The order exists, but not in this account, so it is reported as not found instead of being
  // synced without effect.
  EXPECT_TRUE(db().Transaction([&](db::Db tx) { return syncKitchenTicketsForOrderTx(tx, kLicense + 1, o.id); })
                  .error()
                  .isNotFound());
  auto st = db().Transaction([&](db::Db tx) -> Status {
    NV_TRY(syncKitchenTicketsForOrderTx(tx, kLicense, o.id));
    // Counted through tx, which sees the uncommitted ticket. Without this check the empty result
    // afterwards could also mean that nothing had been written.
    EXPECT_EQ(db::count<KitchenTicket>(tx).value_or(-1), 1);
    // Stands for a later step of the same transaction failing; returning an error makes the
    // transaction roll back.
    return fail("table is already occupied by another order");
  });
  EXPECT_FALSE(st);
  EXPECT_TRUE(ticketsOf(o).empty());

  // One ticket per line, ever: a second one for the line is refused by the store.
  ASSERT_TRUE(sync(o));
  KitchenTicket twin = ticketsOf(o).begin()->second;
  // With the id cleared, the clash reported is the one on the order line and not one on the
  // ticket's own id.
  twin.id.clear();
  EXPECT_EQ(db::insert(db(), twin).error().message(), "UNIQUE constraint failed: kitchen_tickets.order_item_id");
}

// One ticket is taken through eight changes, forwards, backwards and repeated, and after each its
// four stamps are compared with the times of the steps.
TEST_F(KdsTest, TicketStatusStamps) {
  model::Category hot = rows_.category("Hot");
  StockedProduct tea = rows_.product("Tea", hot.id);
  rule(station("Grill"), std::nullopt, hot.id);
  Order o = rows_.order(waiter_, model::StatusOpen, {{&tea, 1}});
  ASSERT_TRUE(sync(o));
  const std::string id = ticketsOf(o).begin()->second.id;

  // Each step's stamps, as the index of the step whose time they hold (-1: absent).
  struct Step {
    std::string status;
    int started, ready, served, cancelled;
  };
  // Moving forward keeps earlier stamps, so step 3 still holds 0, 1 and 2. Going back to new
  // clears all four. Jumping from new to served at step 5 fills the skipped stages with that same
  // time, and preparing restarts the work: it stamps the start afresh, even when repeated, and
  // clears what came after.
  const std::vector<Step> steps{
      {TicketStatusPreparing, 0, -1, -1, -1}, {TicketStatusReady, 0, 1, -1, -1},      {TicketStatusServed, 0, 1, 2, -1},
      {TicketStatusCancelled, 0, 1, 2, 3},    {TicketStatusNew, -1, -1, -1, -1},      {TicketStatusServed, 5, 5, 5, -1},
      {TicketStatusPreparing, 6, -1, -1, -1}, {TicketStatusPreparing, 7, -1, -1, -1},
  };
  std::vector<Time> at;
  auto expectStamp = [&](const std::optional<Time>& got, int step, const std::string& what, size_t i) {
    if (step < 0) {
      EXPECT_FALSE(got) << what << " at step " << i;
    } else {
      // ASSERT leaves only this lambda, which is enough to avoid reading an absent value on the
      // next line; the loop itself goes on.
      ASSERT_TRUE(got) << what << " at step " << i;
      EXPECT_EQ(*got, at[step]) << what << " at step " << i;
    }
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    // Recorded before the call, so at[i] is the time the service sees during step i.
    at.push_back(tick());
    auto t = kds_->UpdateTicketStatus(id, steps[i].status, std::nullopt);
    ASSERT_TRUE(t) << t.error().message();
    // The returned ticket comes without its station loaded; callers that need it must get it
    // elsewhere, such as from the ticket list.
    EXPECT_FALSE(t->station);
    // Read again from the store, so the stamps checked are the saved ones and not merely those on
    // the returned object.
    auto stored = *db::first<KitchenTicket>(db(), db::where("id = ?", id));
    EXPECT_EQ(stored.status, steps[i].status);
    expectStamp(stored.startedAt, steps[i].started, "startedAt", i);
    expectStamp(stored.readyAt, steps[i].ready, "readyAt", i);
    expectStamp(stored.servedAt, steps[i].served, "servedAt", i);
    expectStamp(stored.cancelledAt, steps[i].cancelled, "cancelledAt", i);
  }
}

// Covers how a status change writes into the notes, and which error comes first when several would
// apply.
TEST_F(KdsTest, TicketStatusNotesAndErrors) {
  model::Category hot = rows_.category("Hot");
  StockedProduct tea = rows_.product("Tea", hot.id);
  rule(station("Grill"), std::nullopt, hot.id);
  // Blanks and a line break around the text make it visible when the notes are trimmed.
  Order withNotes = rows_.order(waiter_, model::StatusOpen, {{&tea, 1}}, "  Table 4  \n");
  Order bare = rows_.order(waiter_, model::StatusOpen, {{&tea, 1}});
  ASSERT_TRUE(sync(withNotes));
  ASSERT_TRUE(sync(bare));
  const std::string a = ticketsOf(withNotes).begin()->second.id, b = ticketsOf(bare).begin()->second.id;

  // A blank actor counts as none: no entry is added and the notes keep their surrounding blanks.
  EXPECT_EQ(kds_->UpdateTicketStatus(a, TicketStatusPreparing, "   ")->orderNotes, "  Table 4  \n");
  // With an actor the old notes are trimmed before the entry is added, but the actor's name is
  // written as given, blanks included.
  EXPECT_EQ(kds_->UpdateTicketStatus(a, TicketStatusReady, " chef ")->orderNotes, "Table 4\n[KDS: chef ] ready");
  // Without earlier notes the entry stands alone, with no line break in front.
  EXPECT_EQ(kds_->UpdateTicketStatus(b, TicketStatusPreparing, "s1")->orderNotes, "[KDS:s1] preparing");

  // Neither the ticket nor the status is valid; the status is checked first. It is also
  // case-sensitive, as "Ready" is refused.
  EXPECT_EQ(kds_->UpdateTicketStatus("no-such-ticket", "Ready", std::nullopt).error().message(),
            "invalid ticket status");
  EXPECT_EQ(kds_->UpdateTicketStatus(a, "done", std::nullopt).error().message(), "invalid ticket status");
  EXPECT_TRUE(kds_->UpdateTicketStatus("no-such-ticket", TicketStatusReady, std::nullopt).error().isNotFound());
  // The ticket exists and the status is valid, so only the changed account can make the next call
  // fail.
  ASSERT_TRUE(config::UpdateConfig(db(), "license_id", std::to_string(kLicense + 1)));
  EXPECT_TRUE(kds_->UpdateTicketStatus(a, TicketStatusReady, std::nullopt).error().isNotFound());
}

// Checks that a station's values are stored as given, including false and zero, which could be
// mistaken for fields left out.
TEST_F(KdsTest, StationsAreKeptAsGiven) {
  KitchenStation off;
  off.name = "Bar";
  off.displayOrder = 2;
  off.isActive = false;
  ASSERT_TRUE(kds_->CreateStation(off));
  EXPECT_FALSE(off.id.empty());
  EXPECT_EQ(off.licenseId, kLicense);
  station("Grill", 1);
  station("Alpha", 2);

  auto list = *kds_->ListStations();
  std::vector<std::string> names;
  for (const auto& s : list) names.push_back(s.name);
  // Display order comes first, then the name: Alpha and Bar share 2, and Alpha leads although Bar
  // was created earlier. The inactive Bar is listed as well.
  EXPECT_EQ(names, (std::vector<std::string>{"Grill", "Alpha", "Bar"}));
  EXPECT_FALSE(list.back().isActive);

  KitchenStation blank;
  blank.name = "  ";
  EXPECT_EQ(kds_->CreateStation(blank).error().message(), "station name is required");
  // The record is completed step by step to show the order of the checks: id, then name, then
  // whether the station exists.
  KitchenStation noId;
  EXPECT_EQ(kds_->UpdateStation(noId).error().message(), "station ID is required");
  noId.id = "x";
  EXPECT_EQ(kds_->UpdateStation(noId).error().message(), "station name is required");
  noId.name = "Ghost";
  EXPECT_TRUE(kds_->UpdateStation(noId).error().isNotFound());

  off.name = "Cold bar";
  off.description = "drinks";
  // Goes from 2 to 0, so an update that skipped zero values would be noticed when the row is read
  // back.
  off.displayOrder = 0;
  ASSERT_TRUE(kds_->UpdateStation(off));
  auto back = *db::first<KitchenStation>(db(), db::where("id = ?", off.id));
  EXPECT_EQ(back.name, "Cold bar");
  EXPECT_EQ(back.description, "drinks");
  EXPECT_EQ(back.displayOrder, 0);
  EXPECT_FALSE(back.isActive);

  // Another account sees none of them.
  ASSERT_TRUE(config::UpdateConfig(db(), "license_id", std::to_string(kLicense + 1)));
  EXPECT_TRUE(kds_->ListStations()->empty());
  EXPECT_TRUE(kds_->UpdateStation(off).error().isNotFound());
}

// Goes through the life of routing rules: what is refused on creation, how they are listed, what
// an update writes, and what remains when their station goes.
TEST_F(KdsTest, RoutingRulesValidationAndLists) {
  KitchenStation grill = station("Grill"), bar = station("Bar");

  struct Case {
    std::string stationId;
    std::optional<std::string> productId, categoryId;
    std::string error;  // empty: accepted
  };
  // Blank strings count as missing for station, product and category alike. The station must
  // exist, which the database enforces, while "p" and "c" match no product or category row and are
  // accepted all the same.
  const std::vector<Case> cases{
      {"", "p", std::nullopt, "station ID is required"},
      {"  ", "p", std::nullopt, "station ID is required"},
      {grill.id, std::nullopt, std::nullopt, "either productId or categoryId is required"},
      {grill.id, " ", "\t", "either productId or categoryId is required"},
      {"no-such-station", "p", std::nullopt, "FOREIGN KEY constraint failed"},
      {grill.id, "p", std::nullopt, ""},
      {grill.id, std::nullopt, "c", ""},
  };
  for (const auto& c : cases) {
    KitchenRoutingRule r;
    r.priority = 100;  // as the route defaults it
    r.isActive = true;
    r.stationId = c.stationId;
    r.productId = c.productId;
    r.categoryId = c.categoryId;
    auto st = kds_->CreateRoutingRule(r);
    if (c.error.empty()) {
      EXPECT_TRUE(st) << st.error().message();
    } else {
      ASSERT_FALSE(st) << c.error;
      EXPECT_EQ(st.error().message(), c.error);
    }
  }

  // Priority 0 and inactive are stored as given; the list goes by priority then age.
  KitchenRoutingRule zero = rule(bar, "p2", std::nullopt, 0, false);
  auto rules = *kds_->ListRoutingRules();
  // The two accepted cases plus the one just added. That one is the newest but comes first,
  // because its priority 0 is below their 100.
  ASSERT_EQ(rules.size(), 3u);
  EXPECT_EQ(rules[0].id, zero.id);
  EXPECT_EQ(rules[0].priority, 0);
  EXPECT_FALSE(rules[0].isActive);
  ASSERT_TRUE(rules[0].station);
  EXPECT_EQ(rules[0].station->name, "Bar");
  EXPECT_EQ(rules[1].productId, "p");
  EXPECT_EQ(rules[2].categoryId, "c");

  // Updating: id first, then the rule; the whole record is written, station included.
  KitchenRoutingRule noId;
  EXPECT_EQ(kds_->UpdateRoutingRule(noId).error().message(), "routing rule ID is required");
  // Only the id is filled in, so the missing station is reported; having a valid id does not let
  // an incomplete record through.
  noId.id = zero.id;
  EXPECT_EQ(kds_->UpdateRoutingRule(noId).error().message(), "station ID is required");
  // Three fields change at once, since an update replaces the stored rule with the record it is
  // given.
  zero.stationId = grill.id;
  zero.priority = 7;
  zero.isActive = true;
  ASSERT_TRUE(kds_->UpdateRoutingRule(zero));
  auto back = *db::first<KitchenRoutingRule>(db(), db::where("id = ?", zero.id));
  EXPECT_EQ(back.stationId, grill.id);
  EXPECT_EQ(back.priority, 7);
  EXPECT_TRUE(back.isActive);

  // Deleting a station deletes its rules, not its tickets; rules of a deleted station lose their station.
  ASSERT_TRUE(kds_->DeleteRoutingRule("no-such-rule"));
  // Unlike an unknown rule, whose deletion succeeds quietly, an unknown station is an error.
  EXPECT_EQ(kds_->DeleteStation("no-such-station").error().message(), "Kitchen station not found");
  KitchenRoutingRule onBar = rule(bar, "p3", std::nullopt);
  // Removed directly in the store and not through DeleteStation, which would take the rule along.
  // This is how a rule comes to outlive its station.
  ASSERT_TRUE(db::remove<KitchenStation>(db(), db::where("id = ?", bar.id)));
  auto orphan = *kds_->ListRoutingRules();
  auto it = std::find_if(orphan.begin(), orphan.end(), [&](const KitchenRoutingRule& r) { return r.id == onBar.id; });
  ASSERT_NE(it, orphan.end());
  EXPECT_FALSE(it->station);
  ASSERT_TRUE(kds_->DeleteStation(grill.id));
  // Grill had three rules by now, the two accepted cases and the one moved over from Bar. They go
  // with it, and only the rule left on the removed Bar remains.
  EXPECT_EQ(kds_->ListRoutingRules()->size(), 1u);
  EXPECT_TRUE(kds_->ListStations()->empty());
  ASSERT_TRUE(kds_->DeleteRoutingRule(onBar.id));
  EXPECT_TRUE(kds_->ListRoutingRules()->empty());
}

// Sets up three tickets that differ in station, status and firing time, so each filter and each
// sort key has something to separate.
TEST_F(KdsTest, TicketListFiltersAndOrder) {
  model::Category hot = rows_.category("Hot"), cold = rows_.category("Cold");
  StockedProduct tea = rows_.product("Tea", hot.id), juice = rows_.product("Juice", cold.id);
  KitchenStation grill = station("Grill"), bar = station("Bar");
  rule(grill, std::nullopt, hot.id);
  rule(bar, std::nullopt, cold.id);
  Order first = rows_.order(waiter_, model::StatusOpen, {{&tea, 1}, {&juice, 1}});
  // Advancing before each sync fires the second order's ticket later than the first's, which is
  // what orders the two teas in the list.
  tick();
  ASSERT_TRUE(sync(first));
  Order second = rows_.order(waiter_, model::StatusOpen, {{&tea, 1}});
  tick();
  ASSERT_TRUE(sync(second));
  ASSERT_TRUE(kds_->UpdateTicketStatus(ticketsOf(first).at(line(first, 1)).id, TicketStatusReady, std::nullopt));
  // Ids are taken now, by order line, so the expected lists can be written without relying on the
  // order under test.
  const std::string firstTea = ticketsOf(first).at(line(first, 0)).id;
  const std::string secondTea = ticketsOf(second).at(line(second, 0)).id;
  const std::string juiceTicket = ticketsOf(first).at(line(first, 1)).id;
  // Done after the syncs, so the juice ticket has already been routed to Bar and must stay in the
  // list without it.
  ASSERT_TRUE(db::remove<KitchenStation>(db(), db::where("id = ?", bar.id)));

  struct Case {
    std::optional<std::string> station, status;
    // Compared as a whole sequence, so both the selection and the order have to be right.
    std::vector<std::string> ids;
  };
  // The two filters treat blanks differently: a station id is trimmed before use, a status is not,
  // yet for both a value of nothing but blanks means no filter.
  const std::vector<Case> cases{
      {std::nullopt, std::nullopt, {firstTea, secondTea, juiceTicket}},  // "new" before "ready", then by firing
      {" " + grill.id + " ", std::nullopt, {firstTea, secondTea}},
      {"  ", " ", {firstTea, secondTea, juiceTicket}},
      {std::nullopt, "ready", {juiceTicket}},
      {std::nullopt, " ready ", {}},  // the status is compared exactly as given
      {std::nullopt, "Ready", {}},
      {grill.id, "ready", {}},
  };
  for (const auto& c : cases) {
    auto list = kds_->ListTickets(c.station, c.status);
    ASSERT_TRUE(list) << list.error().message();
    std::vector<std::string> ids;
    for (const auto& t : *list) ids.push_back(t.id);
    EXPECT_EQ(ids, c.ids) << c.station.value_or("(none)") << " / " << c.status.value_or("(none)");
  }
  auto all = *kds_->ListTickets(std::nullopt, std::nullopt);
  ASSERT_TRUE(all[0].station);
  EXPECT_EQ(all[0].station->name, "Grill");
  EXPECT_FALSE(all[2].station);  // its station is deleted
  // The ticket keeps the id of its removed station even though there is no station left to load.
  EXPECT_EQ(all[2].stationId, bar.id);
}

}  // namespace
}  // namespace norvale::service
