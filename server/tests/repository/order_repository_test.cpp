// The order store: fully loaded reads, JSON shape, soft deletion, filters, whole-row
// writes, line replacement, the ranking and the numbering sequences.

#include "repository/order_repository.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "app/store_upgrade.h"
#include "support/order_fixtures.h"

namespace norvale::orders_test {
namespace {

using model::Order;
using repository::OrderFilter;

const model::OrderItem& lineOf(const Order& o, const std::string& productId) {
  for (const auto& l : *o.items)
    if (l.productId == productId) return l;
  static const model::OrderItem none;
  ADD_FAILURE() << "no line of " << productId;
  return none;
}

int64_t rows(db::Db db, const std::string& table) {
  int64_t n = -1;
  EXPECT_TRUE(db.query("SELECT COUNT(*) FROM `" + table + "`", {}, [&](db::Row& r) -> Status {
    n = r.getInt(0);
    return ok();
  }));
  return n;
}

using OrderRepositoryTest = OrderStoreTest;

TEST_F(OrderRepositoryTest, ReadsLoadEveryRelation) {
  Order created =
      createOrder({line("p-plain", 2, 0, {}, {addon("a-cheese", 1)}), line("p-sized", 1, 0, "v-small")}, [](Order& o) {
        o.customerId = "c-1";
        o.tableId = "t-1";
        o.deliveryPersonId = "st-2";
        o.closedByUserId = "st-1";
      });
  ASSERT_TRUE(pay(created.id, "card", 500));
  model::OrderRefund refund{.orderId = created.id,
                            .licenseId = kLicense,
                            .shiftId = "sh-1",
                            .createdByUserId = "st-1",
                            .mode = model::RefundModeItemReturn,
                            .reason = "spilt",
                            .idempotencyKey = "k1",
                            .totalAmount = 100};
  refund.lines = std::vector<model::OrderRefundLine>{{.licenseId = kLicense, .quantity = 1, .totalAmount = 60},
                                                     {.licenseId = kLicense, .quantity = 1, .totalAmount = 40}};
  ASSERT_TRUE(refunds_->Create(refund));

  auto byId = orders_->GetByID(kLicense, created.id);
  ASSERT_TRUE(byId) << byId.error().message();
  auto all = orders_->GetAll(kLicense);
  ASSERT_TRUE(all);
  auto filtered = orders_->GetFilteredOrders(kLicense, OrderFilter{.status = {"open"}});
  ASSERT_TRUE(filtered);
  ASSERT_EQ(all->size(), 1u);
  ASSERT_EQ(filtered->size(), 1u);

  for (const Order* o : {&*byId, &all->front(), &filtered->front()}) {
    ASSERT_TRUE(o->customer);
    EXPECT_EQ(o->customer->name, "Cora");
    ASSERT_TRUE(o->table);
    EXPECT_EQ(o->table->tableNumber, "T1");
    ASSERT_TRUE(o->openedByUser && o->deliveryPerson && o->closedByUser);
    EXPECT_EQ(o->openedByUser->name, "Ana");
    EXPECT_EQ(o->deliveryPerson->name, "Ben");
    EXPECT_EQ(o->closedByUser->name, "Ana");
    ASSERT_TRUE(o->items);
    ASSERT_EQ(o->items->size(), 2u);
    const auto& plain = lineOf(*o, "p-plain");
    ASSERT_TRUE(plain.product);
    EXPECT_EQ(plain.product->name, "Tea");
    EXPECT_FALSE(plain.variant);
    ASSERT_TRUE(plain.addons);
    ASSERT_EQ(plain.addons->size(), 1u);
    ASSERT_TRUE(plain.addons->front().addon);
    EXPECT_EQ(plain.addons->front().addon->name, "Cheese");
    const auto& sized = lineOf(*o, "p-sized");
    ASSERT_TRUE(sized.variant);
    EXPECT_EQ(sized.variant->name, "Small");
    ASSERT_TRUE(o->payments);
    EXPECT_EQ(o->payments->size(), 1u);
    ASSERT_TRUE(o->refunds);
    ASSERT_EQ(o->refunds->size(), 1u);
    ASSERT_TRUE(o->refunds->front().lines);
    EXPECT_EQ(o->refunds->front().lines->size(), 2u);
  }
}

TEST_F(OrderRepositoryTest, ReturnedOrderHasItsJsonShape) {
  Order created = createOrder({line("p-plain", 1)});
  auto o = orders_->GetByID(kLicense, created.id);
  ASSERT_TRUE(o);
  const db::Json j = db::toJson(*o);

  EXPECT_TRUE(j.at("customerId").is_null());
  EXPECT_TRUE(j.at("endTime").is_null());
  EXPECT_TRUE(j.at("closedByUserId").is_null());
  EXPECT_EQ(j.at("payments"), db::Json::array());  // loaded and empty
  EXPECT_TRUE(j.at("items").is_array());
  EXPECT_TRUE(j.at("licenseId").is_number_integer());
  EXPECT_TRUE(j.at("openedByUser").is_object());
  for (const char* absent : {"tableId", "table", "customer", "refunds", "closedByUser", "deliveryPerson", "deletedAt",
                             "guestCount", "orderNotes", "voidedAt", "deviceId"})
    EXPECT_FALSE(j.contains(absent)) << absent;
  const db::Json& l = j.at("items").at(0);
  EXPECT_TRUE(l.at("product").is_object());
  EXPECT_TRUE(l.at("licenseId").is_number_integer());
  for (const char* absent : {"variantId", "variant", "variantName", "addons"})
    EXPECT_FALSE(l.contains(absent)) << absent;

  // A row read without its relations says so: null, not an empty list.
  auto bare = db::first<Order>(db(), db::where("id = ?", created.id));
  ASSERT_TRUE(bare);
  const db::Json b = db::toJson(*bare);
  EXPECT_TRUE(b.at("items").is_null());
  EXPECT_TRUE(b.at("payments").is_null());

  // An account id sent as numeric text comes back as a number.
  db::Json sent = j;
  sent["licenseId"] = "1";
  Order parsed;
  ASSERT_TRUE(db::fromJson(sent, parsed));
  EXPECT_EQ(db::toJson(parsed).at("licenseId"), 1);
}

TEST_F(OrderRepositoryTest, SoftDeletedOrdersAreNeverReturned) {
  Order kept = createOrder({line("p-plain", 1)});
  Order gone = createOrder({line("p-plain", 1)});
  ASSERT_EQ(*db::remove<Order>(db(), db::where("id = ?", gone.id)), 1);

  EXPECT_TRUE(orders_->GetByID(kLicense, gone.id).error().isNotFound());
  EXPECT_EQ(orders_->GetAll(kLicense)->size(), 1u);
  EXPECT_EQ(orders_->GetFilteredOrders(kLicense, {})->size(), 1u);
  auto st = orders_->Update(kLicense, gone);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "record not found");
  EXPECT_TRUE(orders_->GetByID(kLicense, kept.id));
}

TEST_F(OrderRepositoryTest, ReadsAreScopedToTheAccount) {
  Order o = createOrder({line("p-plain", 1)});
  auto other = orders_->GetByID(2, o.id);
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().message(), "record not found");
  EXPECT_TRUE(orders_->GetAll(2)->empty());
  EXPECT_TRUE(orders_->Update(2, o).error().isNotFound());
}

TEST_F(OrderRepositoryTest, FilteredListsMeetEveryCondition) {
  clockAt(2025, 3, 1);
  Order a = createOrder({line("p-plain", 1)}, [](Order& o) { o.orderType = model::OrderTypePickup; });
  clockAt(2025, 3, 2);
  Order b = createOrder({line("p-plain", 1)}, [](Order& o) {
    o.status = model::StatusCompleted;
    o.paymentStatus = model::PaymentPaid;
  });
  clockAt(2025, 3, 3);
  Order c = createOrder({line("p-plain", 1)}, [](Order& o) {
    o.paymentStatus = model::PaymentPartiallyPaid;
    o.orderType = model::OrderTypeDelivery;
  });
  const Time day2 = Time::fromLocalCivil({2025, 3, 2, 0, 0, 0, 0});
  const Time day2End = Time::fromLocalCivil({2025, 3, 2, 23, 59, 59, 0});
  // A bound written in another offset means the same instant: just after b was created,
  // written twelve hours west (its text sorts before b's stamp, its instant after it).
  const Time justAfterB = b.createdAt.addNanos(1000);
  const Time afterBElsewhere = Time::fromUnix(justAfterB.unixSeconds(), justAfterB.nanos(), -12 * 3600);

  struct Case {
    const char* name;
    OrderFilter filter;
    std::vector<std::string> ids;  // newest first
  };
  const std::vector<Case> cases{
      {"no condition", {}, {c.id, b.id, a.id}},
      {"status", {.status = {"completed"}}, {b.id}},
      {"two statuses", {.status = {"open", "completed"}}, {c.id, b.id, a.id}},
      {"payment statuses", {.paymentStatus = {"paid", "partially_paid"}}, {c.id, b.id}},
      {"not payment status", {.notPaymentStatus = "paid"}, {c.id, a.id}},
      {"order type", {.orderType = {"pickup", "delivery"}}, {c.id, a.id}},
      {"from", {.startDate = day2}, {c.id, b.id}},
      {"from, other offset", {.startDate = afterBElsewhere}, {c.id}},
      {"until", {.endDate = day2End}, {b.id, a.id}},
      {"range and status", {.status = {"open"}, .startDate = day2, .endDate = day2End}, {}},
  };
  for (const auto& tc : cases) {
    auto got = orders_->GetFilteredOrders(kLicense, tc.filter);
    ASSERT_TRUE(got) << tc.name;
    std::vector<std::string> ids;
    for (const auto& o : *got) ids.push_back(o.id);
    EXPECT_EQ(ids, tc.ids) << tc.name;
  }
  auto open = orders_->GetAll(kLicense, std::string("open"));
  ASSERT_TRUE(open);
  ASSERT_EQ(open->size(), 2u);
  EXPECT_EQ(open->front().id, c.id);
}

// Pages continue after the last order handed out, also when many orders share one stamp
// (a store moved from another machine, a clock that stood still): every order comes once,
// in the order of the whole list, whatever the page size, the limit and the offset.
TEST_F(OrderRepositoryTest, PagesAcrossEqualStampsGiveEveryOrderOnceInOrder) {
  clockAt(2025, 4, 1);
  std::vector<Order> made;
  for (int i = 0; i < 14; ++i)
    made.push_back(createOrder({line("p-plain", 1)}, [i](Order& o) {
      if (i % 4 == 3) o.status = model::StatusCompleted;
    }));
  // Orders 2 to 9 share the stamp of order 2, orders 11 to 13 that of order 11; an order of
  // another account stands on the first shared stamp too.
  std::string firstShared, secondShared;
  ASSERT_TRUE(db().query("SELECT created_at FROM `orders` WHERE id = ?", db::params(made[2].id), [&](db::Row& r) {
    firstShared = r.getText(0);
    return ok();
  }));
  ASSERT_TRUE(db().query("SELECT created_at FROM `orders` WHERE id = ?", db::params(made[11].id), [&](db::Row& r) {
    secondShared = r.getText(0);
    return ok();
  }));
  std::vector<std::string> ids;
  for (size_t i = 2; i <= 9; ++i) ids.push_back(made[i].id);
  ASSERT_TRUE(db().exec("UPDATE `orders` SET created_at = ? WHERE id IN (SELECT value FROM json_each(?))",
                        db::params(firstShared, db::jsonList(ids))));
  ids.clear();
  for (size_t i = 11; i <= 13; ++i) ids.push_back(made[i].id);
  ASSERT_TRUE(db().exec("UPDATE `orders` SET created_at = ? WHERE id IN (SELECT value FROM json_each(?))",
                        db::params(secondShared, db::jsonList(ids))));
  Order stranger = createOrder({line("p-plain", 1)}, [](Order& o) { o.licenseId = 2; });
  ASSERT_TRUE(db().exec("UPDATE `orders` SET created_at = ? WHERE id = ?", db::params(firstShared, stranger.id)));

  // The whole list's order: newest stamp first, and by id (largest first) within a stamp.
  auto stampRank = [](size_t i) { return i >= 11 ? 11 : (i >= 2 && i <= 9 ? 2 : i); };
  std::vector<size_t> byList(made.size());
  for (size_t i = 0; i < made.size(); ++i) byList[i] = i;
  std::sort(byList.begin(), byList.end(), [&](size_t a, size_t b) {
    if (stampRank(a) != stampRank(b)) return stampRank(a) > stampRank(b);
    return made[a].id > made[b].id;
  });
  auto expected = [&](bool completedOnly, int64_t limit, int64_t offset) {
    std::vector<std::string> out;
    for (size_t i : byList)
      if (!completedOnly || made[i].status == model::StatusCompleted) out.push_back(made[i].id);
    out.erase(out.begin(), out.begin() + std::min<int64_t>(offset, static_cast<int64_t>(out.size())));
    if (limit >= 0 && static_cast<int64_t>(out.size()) > limit) out.resize(static_cast<size_t>(limit));
    return out;
  };

  struct Case {
    int64_t pageSize, limit, offset;
    bool completedOnly;
  };
  const std::vector<Case> cases{
      {1, -1, 0, false}, {3, -1, 0, false}, {4, -1, 0, false}, {100, -1, 0, false},
      {3, 7, 0, false},  {3, -1, 4, false}, {2, 5, 3, false},  {1, -1, 0, true},
  };
  for (const auto& tc : cases) {
    const std::string name = "page " + std::to_string(tc.pageSize) + ", limit " + std::to_string(tc.limit) +
                             ", offset " + std::to_string(tc.offset) + (tc.completedOnly ? ", completed" : "");
    OrderFilter f{.limit = tc.limit, .offset = tc.offset, .relations = false};
    if (tc.completedOnly) f.status = {"completed"};
    std::vector<std::string> got;
    auto st = orders_->ForEachPage(kLicense, f, tc.pageSize, [&](std::vector<Order>& page) -> Status {
      EXPECT_LE(static_cast<int64_t>(page.size()), tc.pageSize) << name;
      for (const auto& o : page) got.push_back(o.id);
      return ok();
    });
    ASSERT_TRUE(st) << name << ": " << st.error().message();
    EXPECT_EQ(got, expected(tc.completedOnly, tc.limit, tc.offset)) << name;
  }

  // Pages joined by their cursors give the whole list, each order once, also where a page
  // ends inside a run of orders sharing one stamp; the last page answers no cursor.
  for (const auto& [limit, pageSize, completedOnly] : std::vector<std::tuple<int64_t, int64_t, bool>>{
           {1, 100, false}, {3, 2, false}, {4, 100, false}, {5, 2, false}, {2, 1, true}, {20, 100, false}}) {
    const std::string name =
        "limit " + std::to_string(limit) + ", page " + std::to_string(pageSize) + (completedOnly ? ", completed" : "");
    OrderFilter f{.limit = limit, .relations = false};
    if (completedOnly) f.status = {"completed"};
    std::vector<std::string> joined;
    for (int turn = 0; turn < 40; ++turn) {
      size_t before = joined.size();
      auto next = orders_->ForEachPage(kLicense, f, pageSize, [&](std::vector<Order>& page) -> Status {
        for (const auto& o : page) joined.push_back(o.id);
        return ok();
      });
      ASSERT_TRUE(next) << name << ": " << next.error().message();
      EXPECT_EQ(next->has_value(), static_cast<int64_t>(joined.size() - before) == limit) << name;
      if (!*next) break;
      auto key = db::readCursor(repository::orderListOrder(), **next);
      ASSERT_TRUE(key) << name;
      f.after = *key;
    }
    EXPECT_EQ(joined, expected(completedOnly, -1, 0)) << name;
  }
}

// A list of a period read a page at a time. Pages joined by their cursors give the period's
// list whole. A page after a cursor within the period bounds the time from above by the
// cursor alone: with the period's end beside it, SQLite searched the time index from the
// period's end and each page read again every order of the period newer than itself (the
// whole list cost the square of its length). A cursor later than the period's end (one of
// another list) still ends the list at the period's end.
TEST_F(OrderRepositoryTest, AListOfAPeriodPagesOnFromItsCursor) {
  std::vector<Order> made;  // two a day, from the 1st to the 9th
  for (int day = 1; day <= 9; ++day) {
    clockAt(2025, 5, day);
    for (int n = 0; n < 2; ++n) made.push_back(createOrder({line("p-plain", 1)}));
  }
  const Time from = Time::fromLocalCivil({2025, 5, 2, 0, 0, 0, 0});
  const Time to = Time::fromLocalCivil({2025, 5, 7, 23, 59, 59, 0});
  std::vector<std::string> period;  // the 7th back to the 2nd
  for (size_t i = 13; i >= 2; --i) period.push_back(made[i].id);
  auto keyOf = [&](const Order& o) {
    auto key = repository::orderListOrder().keyOf(db(), "id", o.id);
    EXPECT_TRUE(key && *key);
    return key && *key ? **key : std::vector<db::Value>{};
  };
  auto upperBounds = [](const db::Query& q) {
    size_t n = 0;
    for (size_t at = q.where.sql.find("created_at <="); at != std::string::npos;
         at = q.where.sql.find("created_at <=", at + 1))
      ++n;
    return n;
  };

  for (const auto& [limit, pageSize] : std::vector<std::pair<int64_t, int64_t>>{{1, 100}, {3, 2}, {5, 100}, {4, 1}}) {
    const std::string name = "limit " + std::to_string(limit) + ", page " + std::to_string(pageSize);
    OrderFilter f{.startDate = from, .endDate = to, .limit = limit, .relations = false};
    std::vector<std::string> joined;
    for (int turn = 0; turn < 20; ++turn) {
      auto next = orders_->ForEachPage(kLicense, f, pageSize, [&](std::vector<Order>& page) -> Status {
        for (const auto& o : page) joined.push_back(o.id);
        return ok();
      });
      ASSERT_TRUE(next) << name << ": " << next.error().message();
      if (!*next) break;
      auto key = db::readCursor(repository::orderListOrder(), **next);
      ASSERT_TRUE(key) << name;
      f.after = *key;
      EXPECT_EQ(upperBounds(repository::orderListQuery(kLicense, f, pageSize)), 1u) << name << ", turn " << turn;
    }
    EXPECT_EQ(joined, period) << name;
  }

  // After the newest order (the 9th, past the period): the period's end still holds.
  OrderFilter late{.startDate = from, .endDate = to, .after = keyOf(made.back()), .relations = false};
  EXPECT_EQ(upperBounds(repository::orderListQuery(kLicense, late, 100)), 2u);
  std::vector<std::string> got;
  ASSERT_TRUE(orders_->ForEachPage(kLicense, late, 100, [&](std::vector<Order>& page) -> Status {
    for (const auto& o : page) got.push_back(o.id);
    return ok();
  }));
  EXPECT_EQ(got, period);
}

// The plan SQLite makes of each order list, first page and a page after a cursor: every
// list searches an index led by the account (no SCAN of the orders), the active and the
// one-type lists the index of their status or type, so that a short list costs a few
// index pages whatever the store holds; only a date range may add its own bounds.
TEST_F(OrderRepositoryTest, EveryListSearchesAnIndex) {
  const std::vector<db::Value> key{std::string("2026-01-01 10:00:00.000000+00:00"), std::string("x")};
  struct Case {
    std::string name;
    OrderFilter filter;
    std::string index;  // the index the list must search
  };
  OrderFilter completed{.status = {"completed"}};
  OrderFilter dated{.startDate = Time::now(), .endDate = Time::now()};
  const std::vector<Case> cases{
      {"all", {}, "idx_order_license_created"},
      {"active", repository::activeOrders(), "idx_order_license_status_created"},
      {"delivery", repository::ordersOfType(model::OrderTypeDelivery), "idx_order_license_type_created"},
      {"takeaway", repository::ordersOfType(model::OrderTypePickup), "idx_order_license_type_created"},
      {"table", repository::ordersOfType(model::OrderTypeInShop), "idx_order_license_type_created"},
      {"sales", repository::sales(), "idx_order_license_created"},
      {"one status", completed, "idx_order_license_status_created"},
      {"a date range", dated, "idx_order_license_created"},
  };
  for (const auto& tc : cases) {
    for (bool afterCursor : {false, true}) {
      OrderFilter f = tc.filter;
      f.limit = 100;
      if (afterCursor) f.after = key;
      const db::Query q = repository::orderListQuery(kLicense, f, 200);
      std::string plan;
      ASSERT_TRUE(db().query("EXPLAIN QUERY PLAN " + db::detail::selectSql(db::tableOf<Order>(), q), q.where.params,
                             [&](db::Row& r) -> Status {
                               plan += r.getText(3) + "\n";
                               return ok();
                             }));
      const std::string name = tc.name + (afterCursor ? " after a cursor" : "");
      EXPECT_EQ(plan.find("SCAN orders"), std::string::npos) << name << ":\n" << plan;
      EXPECT_NE(plan.find("SEARCH orders USING INDEX " + tc.index + " (license_id=?"), std::string::npos)
          << name << ":\n"
          << plan;
    }
  }
}

TEST_F(OrderRepositoryTest, UpdateWritesTheWholeRowAndNothingElse) {
  Order o = createOrder({line("p-plain", 2)}, [](Order& x) {
    x.orderNotes = "no ice";
    x.guestCount = 3;
  });
  o.orderNotes.reset();
  o.guestCount.reset();
  o.discountAmount = 0;
  o.status = model::StatusInProgress;
  o.items->front().quantity = 9;  // related rows are not written
  ASSERT_TRUE(orders_->Update(kLicense, o));

  Order back = reload(o.id);
  EXPECT_FALSE(back.orderNotes);
  EXPECT_FALSE(back.guestCount);
  EXPECT_EQ(back.status, "in_progress");
  EXPECT_EQ(back.items->front().quantity, 2);

  ASSERT_TRUE(orders_->UpdateStatus(kLicense, o.id, "open"));
  EXPECT_EQ(reload(o.id).status, "open");
  EXPECT_TRUE(orders_->UpdateStatus(kLicense, "missing", "open"));  // no row is no error
}

TEST_F(OrderRepositoryTest, ReplaceItemsSwapsLinesAndAddOnsPhysically) {
  Order o = createOrder({line("p-plain", 1, 0, {}, {addon("a-cheese", 1), addon("a-sauce", 2)}), line("p-sized", 1)});
  ASSERT_EQ(rows(db(), "order_item_addons"), 2);

  std::vector<model::OrderItem> next{line("p-plain", 3, 0, {}, {addon("a-sauce", 1)})};
  ASSERT_TRUE(db().Transaction([&](db::Db tx) -> Status {
    NV_TRY(service::prepareItems(tx, kLicense, o.id, next));
    return orders_->WithTx(tx)->ReplaceItems(kLicense, o.id, next);
  }));
  Order back = reload(o.id);
  ASSERT_EQ(back.items->size(), 1u);
  EXPECT_EQ(back.items->front().quantity, 3);
  EXPECT_EQ(back.items->front().addons->front().addonName, "Sauce");
  EXPECT_EQ(rows(db(), "order_items"), 1);
  EXPECT_EQ(rows(db(), "order_item_addons"), 1);

  std::vector<model::OrderItem> none;
  ASSERT_TRUE(orders_->ReplaceItems(kLicense, o.id, none));
  EXPECT_TRUE(reload(o.id).items->empty());
  EXPECT_EQ(rows(db(), "order_item_addons"), 0);
}

TEST_F(OrderRepositoryTest, LinesWithEmptyIdsGetNewOnes) {
  Order o = createOrder({line("p-plain", 1)});
  model::OrderItem raw{.productId = "p-plain",
                       .quantity = 1,
                       .price = 5,
                       .salePrice = 5,
                       .total = 5,
                       .productName = "Tea",
                       .licenseId = kLicense};
  raw.addons = std::vector<model::OrderItemAddon>{
      {.addonId = "a-sauce", .quantity = 1, .price = 30, .total = 30, .addonName = "Sauce", .licenseId = kLicense}};
  std::vector<model::OrderItem> added{raw};
  ASSERT_TRUE(orders_->AddItems(kLicense, o.id, added));
  EXPECT_EQ(added.front().id.size(), 36u);
  EXPECT_EQ(added.front().addons->front().id.size(), 36u);
  EXPECT_EQ(added.front().addons->front().orderItemId, added.front().id);
  EXPECT_EQ(reload(o.id).items->size(), 2u);
}

TEST_F(OrderRepositoryTest, AddItemsIsAllOrNothing) {
  Order o = createOrder({line("p-plain", 1)});
  std::vector<model::OrderItem> lines{line("p-plain", 1), line("p-plain", 1)};
  ASSERT_TRUE(service::prepareItems(db(), kLicense, o.id, lines));
  lines[1].quantity = 0;  // the store's check refuses it
  auto st = orders_->AddItems(kLicense, o.id, lines);
  ASSERT_FALSE(st);
  EXPECT_NE(st.error().message().find("CHECK constraint failed"), std::string::npos) << st.error().message();
  EXPECT_EQ(reload(o.id).items->size(), 1u);

  lines = {line("p-plain", 1)};
  ASSERT_TRUE(service::prepareItems(db(), kLicense, o.id, lines));
  lines[0].addons = std::vector<model::OrderItemAddon>{
      {.addonId = "a-sauce", .quantity = 0, .price = 30, .addonName = "Sauce", .licenseId = kLicense}};
  EXPECT_FALSE(orders_->AddItems(kLicense, o.id, lines));
  EXPECT_EQ(rows(db(), "order_items"), 1);
}

TEST_F(OrderRepositoryTest, DeletedProductLeavesTheLineAsSold) {
  Order o = createOrder({line("p-gone", 2)});
  ASSERT_EQ(*db::remove<model::Product>(db(), db::where("id = ?", "p-gone")), 1);
  Order back = reload(o.id);
  const auto& l = back.items->front();
  EXPECT_FALSE(l.product);
  EXPECT_EQ(l.productName, "Old");
  EXPECT_EQ(l.price, 300);
  EXPECT_FALSE(db::toJson(back).at("items").at(0).contains("product"));
}

TEST_F(OrderRepositoryTest, MostOrderedCountsEveryOrderAndEveryName) {
  createOrder({line("p-plain", 2), line("p-sized", 1)});
  createOrder({line("p-plain", 3)}, [](Order& o) { o.status = model::StatusVoided; });
  createOrder({line("p-sized", 1)}, [](Order& o) { o.status = model::StatusCancelled; });
  Order renamed = createOrder({line("p-plain", 1)});
  ASSERT_TRUE(db::updateFields<model::OrderItem>(db(), {db::set("product_name", std::string("Green tea"))},
                                                 db::where("order_id = ?", renamed.id)));

  auto top = orders_->GetMostOrderedItems(kLicense, 10);
  ASSERT_TRUE(top);
  ASSERT_EQ(top->size(), 3u);
  EXPECT_EQ((*top)[0].productName, "Tea");
  EXPECT_EQ((*top)[0].quantity, 5);
  EXPECT_EQ((*top)[1].productName, "Juice");
  EXPECT_EQ((*top)[1].quantity, 2);
  EXPECT_EQ((*top)[2].productName, "Green tea");
  EXPECT_EQ(db::toJson((*top)[0]).dump(), R"({"productId":"p-plain","productName":"Tea","totalQuantity":5})");
  EXPECT_EQ(orders_->GetMostOrderedItems(kLicense, 1)->size(), 1u);
  EXPECT_TRUE(orders_->GetMostOrderedItems(2, 10)->empty());
}

// ---- Numbering

TEST_F(OrderRepositoryTest, NumbersRunOnAndTokensRestartEachBusinessDay) {
  clockAt(2025, 6, 1, 9);
  Order a = createOrder({line("p-plain", 1)});
  Order b = createOrder({line("p-plain", 1)});
  clockAt(2025, 6, 2, 9);
  Order c = createOrder({line("p-plain", 1)});

  EXPECT_EQ(a.orderNumber, 1);
  EXPECT_EQ(b.orderNumber, 2);
  EXPECT_EQ(c.orderNumber, 3);
  EXPECT_EQ(a.tokenNumber, 1);
  EXPECT_EQ(b.tokenNumber, 2);
  EXPECT_EQ(c.tokenNumber, 1);
  EXPECT_EQ(a.businessDate, "2025-06-01");
  EXPECT_EQ(c.businessDate, "2025-06-02");
  EXPECT_EQ(b.tokenId, "1-2");
  EXPECT_EQ(reload(c.id).tokenId, "1-1");

  // Each account has its own sequences.
  EXPECT_EQ(*orders_->GetNextOrderNumber(2), 1);
  EXPECT_EQ(*orders_->GetNextTokenNumber(2, "2025-06-02"), 1);
  EXPECT_EQ(*orders_->GetNextOrderNumber(kLicense), 4);
}

TEST_F(OrderRepositoryTest, FailedCreationGivesItsNumbersBack) {
  clockAt(2025, 6, 1, 9);
  createOrder({line("p-plain", 1)});
  auto st = db().Transaction([&](db::Db tx) -> Status {
    auto repo = orders_->WithTx(tx);
    EXPECT_EQ(*repo->GetNextOrderNumber(kLicense), 2);
    EXPECT_EQ(*repo->GetNextTokenNumber(kLicense, "2025-06-01"), 2);
    EXPECT_EQ(*repo->GetNextTokenNumber(kLicense, "2025-06-05"), 1);
    return fail("pricing failed");
  });
  ASSERT_FALSE(st);
  Order next = createOrder({line("p-plain", 1)});
  EXPECT_EQ(next.orderNumber, 2);
  EXPECT_EQ(next.tokenNumber, 2);
  EXPECT_EQ(*orders_->GetNextTokenNumber(kLicense, "2025-06-05"), 1);
}

TEST_F(OrderRepositoryTest, UniqueIndexesRefuseRepeatedNumbers) {
  Order first = createOrder({line("p-plain", 1)});
  Order copy = first;
  copy.id.clear();
  copy.items.reset();
  copy.tokenNumber = 99;
  auto st = orders_->Create(copy);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "UNIQUE constraint failed: orders.order_number, orders.license_id");

  copy.id.clear();
  copy.orderNumber = 99;
  copy.tokenNumber = first.tokenNumber;
  st = orders_->Create(copy);
  ASSERT_FALSE(st);
  EXPECT_TRUE(st.error().message().starts_with("UNIQUE constraint failed: ") &&
              st.error().message().find("orders.token_number") != std::string::npos)
      << st.error().message();
}

// The ranking reads the running totals the order lines' triggers keep: it follows every line
// written, changed, replaced or deleted, through the repository or round it in plain SQL (as
// another process would), and a store that had lines before the totals existed gets them
// filled from its lines.
TEST_F(OrderRepositoryTest, MostOrderedFollowsEveryChangeOfTheLines) {
  const auto ranking = [&] {
    std::vector<std::pair<std::string, int64_t>> out;
    // Held by name: the list inside the returned result must outlive the loop.
    const auto items = orders_->GetMostOrderedItems(kLicense, 10);
    EXPECT_TRUE(items.has_value());
    if (!items) return out;
    for (const auto& item : *items) out.emplace_back(item.productName, item.quantity);
    return out;
  };
  using Ranking = std::vector<std::pair<std::string, int64_t>>;
  Order first = createOrder({line("p-plain", 2), line("p-sized", 1)});
  createOrder({line("p-sized", 4)});
  EXPECT_EQ(ranking(), (Ranking{{"Juice", 5}, {"Tea", 2}}));

  // A line's quantity changed, and an order's lines replaced.
  ASSERT_TRUE(db::updateFields<model::OrderItem>(db(), {db::set("quantity", int64_t(7))},
                                                 db::where("order_id = ? AND product_id = ?", first.id, "p-plain")));
  EXPECT_EQ(ranking(), (Ranking{{"Tea", 7}, {"Juice", 5}}));
  std::vector<model::OrderItem> replaced{line("p-sized", 1)};
  replaced[0].productName = "Juice";
  ASSERT_TRUE(orders_->ReplaceItems(kLicense, first.id, replaced));
  EXPECT_EQ(ranking(), (Ranking{{"Juice", 5}}));

  // A delete in plain SQL is counted as well, and a store filled before the totals existed gets
  // them from its lines.
  ASSERT_TRUE(db().exec("DELETE FROM order_items WHERE order_id = '" + first.id + "'"));
  EXPECT_EQ(ranking(), (Ranking{{"Juice", 4}}));
  ASSERT_TRUE(db().exec("DROP TABLE product_order_totals"));
  ASSERT_TRUE(app::ensureProductTotals(db()));
  EXPECT_EQ(ranking(), (Ranking{{"Juice", 4}}));
}

}  // namespace
}  // namespace norvale::orders_test
