// The records that matter most: the JSON form of an order, the checks that refuse a
// line without quantity, and the product hooks that keep category counts.

#include <gtest/gtest.h>

#include "model/orders.h"
#include "model/product.h"
#include "model/staff.h"
#include "support/test_store.h"

namespace norvale::model {
namespace {

// Writes orders, payments, refunds, products and categories to a test store and checks what comes
// back, as records and as JSON. One fixture stores the staff member, product and add-on that order
// records point to; the other stores two live categories and a deleted one. Inserting fills in the
// id of the struct passed in, so a parent has to be inserted before a child can copy its id.
// GoogleTest builds the fixture anew for each test, so records held in its members do not carry
// over from one test to the next.
std::vector<std::string> keysOf(const db::Json& j) {
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  return keys;
}

class RecordsTest : public ::testing::Test {
 protected:
  // The product goes in before the add-on because its id exists only after the insert. Failures
  // are reported with EXPECT, since the ASSERT macros return from the function and cannot be used
  // in a constructor.
  RecordsTest() {
    EXPECT_TRUE(db::insert(db(), staff_));
    EXPECT_TRUE(db::insert(db(), product_));
    addon_.productId = product_.id;
    EXPECT_TRUE(db::insert(db(), addon_));
  }
  db::Db db() { return store_.db(); }

  // The figures fit line(2) with addonLine(2): 2 x 500 for the tea and 2 x 100 for the honey make
  // 1200. The order is returned unsaved and without items.
  Order order(int64_t number) {
    return Order{.orderNumber = number,
                 .tokenNumber = number,
                 .tokenId = "7-" + std::to_string(number),
                 .businessDate = "2024-05-01",
                 .orderType = OrderTypePickup,
                 .orderChannel = ChannelPOS,
                 .orderContext = ContextCounter,
                 .status = StatusOpen,
                 .paymentStatus = PaymentUnpaid,
                 .subtotalAmount = 1200,
                 .grandTotal = 1200,
                 .startTime = Time::fromUnix(1714550400, 0, 4 * 3600),
                 .licenseId = 7,
                 .shiftId = "shift-1",
                 .openedByUserId = staff_.id};
  }
  // The total stays 1200 whatever the quantity, so it matches only a line of two with two add-ons.
  // The order id is left for the caller to set, unless the line is written together with its
  // order.
  OrderItem line(int64_t quantity) {
    return OrderItem{.productId = product_.id,
                     .quantity = quantity,
                     .price = 500,
                     .salePrice = 500,
                     .total = 1200,
                     .productName = "Tea",
                     .licenseId = 7};
  }
  OrderItemAddon addonLine(int64_t quantity) {
    return OrderItemAddon{
        .addonId = addon_.id, .quantity = quantity, .price = 100, .total = 200, .addonName = "Honey", .licenseId = 7};
  }

  testing::TestStore store_;
  // The pin is filled in so that its absence from the JSON later shows the field is withheld, not
  // merely skipped for being empty.
  Staff staff_{.licenseId = 7, .name = "Ann", .role = "cashier", .status = "active", .pin = "$2a$10$hash"};
  Product product_{.licenseId = 7, .name = "Tea", .basePrice = 500};
  ProductAddon addon_{.licenseId = 7, .name = "Honey", .price = 100};
};

// Stores one full order, then compares its JSON before and after its relations are loaded, and
// ends with a second order that has none.
TEST_F(RecordsTest, OrderJsonKeepsTheTableOrderAndTellsUnloadedFromEmpty) {
  Order o = order(1);
  OrderItem item = line(2);
  item.addons = std::vector<OrderItemAddon>{addonLine(2)};
  o.items = std::vector<OrderItem>{item};
  // The path names the relations to write along with the order: its items, and the add-ons under
  // each. The item ids are filled in on the way, which the refund lines below depend on.
  ASSERT_TRUE(db::insertWith(db(), o, {"Items.Addons"}));

  Payment pay{.orderId = o.id,
              .amount = 1200,
              .paymentMethod = PaymentMethodCash,
              .status = PaymentStatusCompleted,
              .kind = PaymentKindPayment,
              .paidAt = Time::now(),
              .licenseId = 7,
              .shiftId = "shift-1"};
  ASSERT_TRUE(db::insert(db(), pay));
  // The payment above names no currency, so this value comes from a default.
  EXPECT_EQ(pay.currency, "AED");
  // Two refunds written newest first, each with two lines written newest first.
  for (int i : {2, 1}) {
    // Refund 2 is stamped 120 seconds after the base time and refund 1 only 60, while 2 is
    // inserted first. Reading them back in insertion order would therefore give r2 before r1 and
    // fail the check below.
    OrderRefund r{.orderId = o.id,
                  .licenseId = 7,
                  .shiftId = "shift-1",
                  .createdByUserId = staff_.id,
                  .mode = RefundModeItemReturn,
                  .reason = "r" + std::to_string(i),
                  .idempotencyKey = "key-" + std::to_string(i),
                  .totalAmount = 100,
                  .createdAt = Time::fromUnix(1714550400 + 60 * i)};
    r.lines = std::vector<OrderRefundLine>{
        {.orderItemId = (*o.items)[0].id, .licenseId = 7, .quantity = 2, .createdAt = Time::fromUnix(1714550400 + 2)},
        {.orderItemId = (*o.items)[0].id, .licenseId = 7, .quantity = 1, .createdAt = Time::fromUnix(1714550400 + 1)}};
    ASSERT_TRUE(db::insertWith(db(), r, {"Lines"}));
  }

  // Read afresh because the order in memory still carries its items; the row read back has no
  // relation loaded.
  auto stored = db::first<Order>(db(), db::where("`id` = ?", o.id));
  ASSERT_TRUE(stored);
  const db::Json bare = db::toJson(*stored);
  // Comparing whole vectors checks the order of the keys as well as their presence, so a field
  // added to, dropped from or moved within the order's JSON fails here. An unset tableId has no
  // key at all, unlike the unset customerId.
  EXPECT_EQ(keysOf(bare), (std::vector<std::string>{"id",
                                                    "orderNumber",
                                                    "tokenNumber",
                                                    "tokenId",
                                                    "businessDate",
                                                    "customerId",
                                                    "orderType",
                                                    "orderChannel",
                                                    "orderContext",
                                                    "status",
                                                    "paymentStatus",
                                                    "taxAmount",
                                                    "taxCollectedAmount",
                                                    "discountAmount",
                                                    "subtotalAmount",
                                                    "grandTotal",
                                                    "refundStatus",
                                                    "refundedAmount",
                                                    "netTotalAmount",
                                                    "paidAmount",
                                                    "balanceAmount",
                                                    "changeAmount",
                                                    "startTime",
                                                    "endTime",
                                                    "items",
                                                    "payments",
                                                    "licenseId",
                                                    "shiftId",
                                                    "openedByUserId",
                                                    "closedByUserId",
                                                    "createdAt",
                                                    "updatedAt"}));
  EXPECT_TRUE(bare["customerId"].is_null());
  EXPECT_TRUE(bare["endTime"].is_null());
  EXPECT_TRUE(bare["closedByUserId"].is_null());
  EXPECT_TRUE(bare["items"].is_null());  // not loaded
  EXPECT_TRUE(bare["payments"].is_null());
  // Still none although two refunds are stored by now: inserting a refund record directly does not
  // touch its order.
  EXPECT_EQ(bare["refundStatus"], "none");
  // 1714550400 is 08:00 UTC on that day, and the four-hour offset makes it 12:00. The offset given
  // at creation survives storage instead of being turned into UTC.
  EXPECT_EQ(bare["startTime"], "2024-05-01T12:00:00+04:00");
  EXPECT_TRUE(bare["licenseId"].is_number_integer());

  Order loaded = *stored;
  ASSERT_TRUE(db::preload(db(), loaded, db::buildPreloadTree(orderPreloads())));
  const db::Json j = db::toJson(loaded);
  // An absent relation loses its key, while the id that would point to it stays as null, as
  // customerId did above.
  EXPECT_FALSE(j.contains("customer"));  // none: left out
  EXPECT_FALSE(j.contains("table"));
  EXPECT_FALSE(j.contains("closedByUser"));
  EXPECT_EQ(j["openedByUser"]["name"], "Ann");
  EXPECT_FALSE(j["openedByUser"].contains("pin"));
  EXPECT_FALSE(j["openedByUser"].contains("password"));

  ASSERT_EQ(j["items"].size(), 1u);
  const auto& li = j["items"][0];
  EXPECT_EQ(li["product"]["name"], "Tea");
  EXPECT_FALSE(li.contains("variant"));
  // On a line the unset id is left out too, unlike the order's customerId.
  EXPECT_FALSE(li.contains("variantId"));
  ASSERT_EQ(li["addons"].size(), 1u);
  EXPECT_EQ(li["addons"][0]["addon"]["name"], "Honey");
  EXPECT_EQ(li["addons"][0]["licenseId"], 7);
  EXPECT_EQ(keysOf(li).back(), "createdAt");

  ASSERT_EQ(j["payments"].size(), 1u);
  EXPECT_FALSE(j["payments"][0].contains("order"));
  EXPECT_FALSE(j["payments"][0].contains("tenderAmount"));
  ASSERT_EQ(j["refunds"].size(), 2u);
  // The lines follow the same rule as the refunds: quantity 1 is stamped a second before quantity
  // 2 but was written after it.
  EXPECT_EQ(j["refunds"][0]["reason"], "r1");  // oldest first
  EXPECT_EQ(j["refunds"][0]["lines"][0]["quantity"], 1);
  EXPECT_EQ(j["refunds"][0]["lines"][1]["quantity"], 2);

  // Loaded and empty: the lists are written as [], refunds are left out.
  Order empty = order(2);
  ASSERT_TRUE(db::insert(db(), empty));
  // Loading is what turns a missing list into an empty one; without this call the two lists would
  // be written as null.
  ASSERT_TRUE(db::preload(db(), empty, db::buildPreloadTree(orderPreloads())));
  const db::Json e = db::toJson(empty);
  EXPECT_EQ(e["items"], db::Json::array());
  EXPECT_EQ(e["payments"], db::Json::array());
  EXPECT_FALSE(e.contains("refunds"));
}

TEST_F(RecordsTest, AnAccountIdSentAsTextIsWrittenBackAsANumber) {
  Order o;
  // The text "42" has to become a number on the way in, since a JSON string would not compare
  // equal to 42 below.
  ASSERT_TRUE(db::fromJson(db::Json::parse(R"({"licenseId":"42","tableId":"t1","guestCount":3})"), o));
  const db::Json j = db::toJson(o);
  EXPECT_EQ(j["licenseId"], 42);
  EXPECT_EQ(j["tableId"], "t1");
  EXPECT_EQ(j["guestCount"], 3);
  // Text that merely starts with digits is refused outright, not read as 4.
  EXPECT_FALSE(db::fromJson(db::Json::parse(R"({"licenseId":"4x"})"), o));
}

// Each refusal is matched by the name of its constraint, so a failure for another reason, such as
// a missing parent, would not pass.
TEST_F(RecordsTest, ALineOrAddOnWithoutQuantityIsRefusedByTheCheck) {
  Order o = order(1);
  ASSERT_TRUE(db::insert(db(), o));
  OrderItem zero = line(0);
  zero.orderId = o.id;
  auto st = db::insert(db(), zero);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "CHECK constraint failed: chk_order_items_quantity");
  EXPECT_EQ(zero.quantity, 0);  // not replaced by the column's default

  OrderItem one = line(1);
  one.orderId = o.id;
  ASSERT_TRUE(db::insert(db(), one));
  // The add-on hangs on a line that was stored, so its zero quantity is what gets it refused.
  OrderItemAddon none = addonLine(0);
  none.orderItemId = one.id;
  st = db::insert(db(), none);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "CHECK constraint failed: chk_order_item_addons_quantity");

  // So is a payment of nothing.
  Payment nothing{.orderId = o.id, .amount = 0, .paidAt = Time::now(), .licenseId = 7};
  EXPECT_EQ(db::insert(db(), nothing).error().message(), "CHECK constraint failed: chk_payments_amount");
}

class ProductCountTest : public ::testing::Test {
 protected:
  ProductCountTest() {
    // The loop goes over pointers so that the ids filled in by the insert land in the members, not
    // in copies.
    for (Category* c : {&a_, &b_, &gone_}) EXPECT_TRUE(db::insert(db(), *c));
    EXPECT_TRUE(db::remove<Category>(db(), db::where("`id` = ?", gone_.id)));
  }
  db::Db db() { return store_.db(); }
  // Deleted categories are included so that the count of the deleted one can be read too. A
  // category that cannot be read gives -1, which matches none of the expected counts.
  int64_t count(const Category& c) {
    auto r = db::first<Category>(db(), db::where("`id` = ?", c.id), /*withDeleted=*/true);
    EXPECT_TRUE(r);
    return r ? r->productsCount : -1;
  }
  Product product(std::string name, std::optional<std::string> categoryId) {
    return Product{.licenseId = 7, .categoryId = std::move(categoryId), .name = std::move(name)};
  }
  // Makes every change of a category's count fail.
  void refuseCountChanges() {
    // ABORT undoes the statement that set off the trigger and hands its text back as the error.
    // The trigger stays in place, so rows whose insert must be counted have to go in before this
    // call.
    ASSERT_TRUE(
        db().exec("CREATE TRIGGER refuse_count BEFORE UPDATE OF products_count ON categories "
                  "BEGIN SELECT RAISE(ABORT, 'count refused'); END"));
  }

  testing::TestStore store_;
  Category a_{.licenseId = 7, .name = "A"}, b_{.licenseId = 7, .name = "B"}, gone_{.licenseId = 7, .name = "Gone"};
};

// Follows one product through create, move, rename and delete, reading the counts from the store
// after each step.
TEST_F(ProductCountTest, CreateMoveAndDeleteKeepTheCountWithoutStampingTheCategory) {
  // Taken before the first product is added, so a count change that also touched updatedAt would
  // show up as a difference.
  const Time stampA = db::first<Category>(db(), db::where("`id` = ?", a_.id))->updatedAt;
  Product p = product("Tea", a_.id);
  ASSERT_TRUE(db::insert(db(), p));
  // A product without a category is stored and adds to no count, so A stays at 1.
  Product loose = product("Loose", std::nullopt);
  ASSERT_TRUE(db::insert(db(), loose));
  EXPECT_EQ(count(a_), 1);
  EXPECT_EQ(db::first<Category>(db(), db::where("`id` = ?", a_.id))->updatedAt, stampA);

  // The old id is overwritten before the save, so the hook cannot learn from this field which
  // category to count down.
  p.categoryId = b_.id;
  ASSERT_TRUE(db::save(db(), p));
  EXPECT_EQ(count(a_), 0);
  EXPECT_EQ(count(b_), 1);
  p.name = "Green tea";  // same category: nothing moves
  ASSERT_TRUE(db::save(db(), p));
  EXPECT_EQ(count(b_), 1);

  // The result is the number of rows deleted. The second call finds no live row and gives 0, and
  // B's count must not drop below zero for it.
  EXPECT_EQ(*db::remove(db(), p), 1);
  EXPECT_EQ(count(b_), 0);
  EXPECT_EQ(*db::remove(db(), p), 0);  // already deleted: nothing changes
  EXPECT_EQ(count(b_), 0);

  // The deleted category's row is still there, so the reference holds. The orphan below names an
  // id with no row at all and is refused by the foreign key.
  Product inGone = product("Old", gone_.id);
  ASSERT_TRUE(db::insert(db(), inGone));  // a deleted category: stored, no count changes
  EXPECT_EQ(count(gone_), 0);
  Product orphan = product("Orphan", std::string("no-such-category"));
  EXPECT_EQ(db::insert(db(), orphan).error().message(), "FOREIGN KEY constraint failed");
}

TEST_F(ProductCountTest, HooksRunOnTheHandleOfTheWriteAndFailAsDescribed) {
  // An outer transaction that fails takes the hook's count change with it.
  Product rolled = product("Rolled", a_.id);
  // The insert succeeds and the failure comes after it, so both the product and the count of 1 are
  // rolled back. This works only if the hook writes through the same transaction handle as the
  // insert.
  auto st = db().Transaction([&](db::Db tx) -> Status {
    NV_TRY(db::insert(tx, rolled));
    return fail("later failure");
  });
  ASSERT_FALSE(st);
  EXPECT_EQ(count(a_), 0);

  Product p = product("Tea", a_.id);
  ASSERT_TRUE(db::insert(db(), p));
  // Comes after the product is stored, as its own count change would be refused otherwise.
  refuseCountChanges();

  // A failing count fails the create and leaves no product behind.
  Product refused = product("Coffee", a_.id);
  EXPECT_EQ(db::insert(db(), refused).error().message(), "count refused");
  // The insert and its count change stand or fall together: the product row must be gone, not just
  // the error returned.
  EXPECT_TRUE(db::first<Product>(db(), db::where("`name` = ?", "Coffee")).error().isNotFound());

  // A failing move is ignored: the save goes through.
  p.categoryId = b_.id;
  ASSERT_TRUE(db::save(db(), p));
  EXPECT_EQ(db::first<Product>(db(), db::where("`id` = ?", p.id))->categoryId, b_.id);
  // The product is now in B while A still counts it, because the failed count change did not undo
  // the move.
  EXPECT_EQ(count(a_), 1);

  // A failing count fails the delete and the product stays live.
  EXPECT_EQ(db::remove(db(), p).error().message(), "count refused");
  // The lookup leaves out deleted rows, so finding the product shows that the delete was undone
  // along with the count.
  EXPECT_TRUE(db::first<Product>(db(), db::where("`id` = ?", p.id)));
}

TEST_F(ProductCountTest, CatalogueJsonShapes) {
  Product p = product("Tea", std::nullopt);
  ASSERT_TRUE(db::insert(db(), p));
  auto back = *db::first<Product>(db(), db::where("`id` = ?", p.id));
  EXPECT_TRUE(db::toJson(back)["productVariants"].is_null());  // not loaded
  // Each name is a relation to load, and the dotted one goes on to the inventory of each variant.
  // This product has none of them, which gives the empty lists below.
  ASSERT_TRUE(db::preload(db(), back, {"ProductVariants.Inventory", "ProductAddons", "Category"}));
  const db::Json j = db::toJson(back);
  EXPECT_TRUE(j["categoryId"].is_null());
  EXPECT_EQ(j["metadata"], "{}");  // JSON text, as a string
  EXPECT_EQ(j["inventoryMode"], InventoryModeInherit);
  EXPECT_EQ(j["productVariants"], db::Json::array());
  EXPECT_EQ(j["productAddons"], db::Json::array());
  // With no category set, the relation's key is left out while categoryId stays as null.
  EXPECT_FALSE(j.contains("category"));
  EXPECT_FALSE(j.contains("tags"));

  const db::Json c = db::toJson(*db::first<Category>(db(), db::where("`id` = ?", a_.id)));
  // A category's metadata is written as a JSON object, whereas a product's is a string holding
  // JSON text; clients have to parse the latter themselves.
  EXPECT_EQ(c["metadata"], db::Json::object());  // the object itself
  EXPECT_TRUE(c["isActive"].get<bool>());
  // An unset parent has no key, unlike a product's unset categoryId.
  EXPECT_FALSE(c.contains("parentId"));
}

}  // namespace
}  // namespace norvale::model
