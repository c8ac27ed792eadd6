/*
 * Inserts linked rows through the ORM and returns the structs, so a test can chain them: a stocked
 * product goes into a LineSpec, the specs into an order, and the order's item ids into a return.
 * One CatalogueRows holds the database handle, the license id stamped on the rows and a counter
 * that orders and returns share. A failed insert is a non-fatal test failure and the struct is
 * still returned, so later steps run on with it. Order and return amounts rest on a flat 500 a
 * unit.
 */
#pragma once
// Small builders of catalogue, staff and order rows for tests that need them in the
// store (the kitchen tests use them too). Rows are inserted directly, not through the
// services under test.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/orm.h"
#include "model/orders.h"
#include "model/product.h"
#include "model/staff.h"

namespace norvale::testing {

// A product with its one default variant and that variant's stock record.
struct StockedProduct {
  model::Product product;
  model::ProductVariant variant;
  model::Inventory inventory;
};

// One order line to insert: a product, units and, when named, a variant.
struct LineSpec {
  // Must be set before the line reaches order(), which dereferences it without a check.
  const StockedProduct* item = nullptr;
  int64_t quantity = 1;
  // When false, the order item names the product alone and its variant fields keep the model's
  // defaults, although the product does have a variant.
  bool namesVariant = false;
};

class CatalogueRows {
 public:
  CatalogueRows(db::Db db, int64_t license) : db_(db), license_(license) {}

  int64_t license() const { return license_; }

  model::Category category(const std::string& name, std::optional<std::string> parentId = {}) {
    model::Category c;
    c.licenseId = license_;
    c.name = name;
    c.parentId = std::move(parentId);
    EXPECT_TRUE(db::insert(db_, c));
    return c;
  }

  StockedProduct product(const std::string& name, std::optional<std::string> categoryId = {}, int64_t stock = 0,
                         const std::string& mode = model::InventoryModeTrack) {
    model::Product p;
    p.licenseId = license_;
    p.name = name;
    p.categoryId = std::move(categoryId);
    p.basePrice = 500;
    p.inventoryMode = mode;
    // Derived from the mode so that the two fields agree: true for the default mode, false for any
    // other.
    p.trackInventory = mode == model::InventoryModeTrack;
    model::ProductVariant v;
    v.licenseId = license_;
    v.name = "Default";
    v.sellingPrice = 500;
    v.isDefault = true;
    model::Inventory inv;
    inv.licenseId = license_;
    inv.stock = stock;
    v.inventory = inv;
    // The nested rows are copies, so the local v and inv stay as built here; what the insert
    // filled in is read back from p.
    p.productVariants = std::vector<model::ProductVariant>{v};
    // The dotted path names the variants and the stock record under each, so one call covers all
    // three levels.
    auto st = db::insertWith(db_, p, {"ProductVariants.Inventory"});
    EXPECT_TRUE(st) << (st ? "" : st.error().message());
    StockedProduct out;
    // Both copies are taken before p is moved from; after the move its variants could no longer be
    // read.
    out.variant = (*p.productVariants)[0];
    out.inventory = *out.variant.inventory;
    out.product = std::move(p);
    return out;
  }

  // A further variant of the product, without a stock record.
  model::ProductVariant variant(const model::Product& p, const std::string& name, bool isDefault = false) {
    // No price is set, so sellingPrice keeps the model's default rather than the 500 that
    // product() gives its variant.
    model::ProductVariant v;
    v.licenseId = license_;
    v.productId = p.id;
    v.name = name;
    v.isDefault = isDefault;
    EXPECT_TRUE(db::insert(db_, v));
    return v;
  }

  model::Staff staff(const std::string& name = "Cashier") {
    model::Staff s;
    s.licenseId = license_;
    s.name = name;
    s.role = "cashier";
    s.status = "active";
    EXPECT_TRUE(db::insert(db_, s));
    return s;
  }

  // Sums the lines while building them, then inserts order and items together. Lines of 2 and 3
  // units give totals of 1000 and 1500, so subtotal and grand total are both 2500; nothing is
  // added for tax or taken off as discount.
  model::Order order(const model::Staff& openedBy, const std::string& status, const std::vector<LineSpec>& lines,
                     std::optional<std::string> notes = {}) {
    model::Order o;
    o.licenseId = license_;
    // Counts from 1, so the first order of license 7 gets the token id "7-1". A return also
    // advances the counter, which leaves a gap in the order numbers after it.
    o.orderNumber = ++numbers_;
    o.tokenNumber = numbers_;
    o.tokenId = std::to_string(license_) + "-" + std::to_string(numbers_);
    // Fixed, while startTime follows the server's clock, so the two need not fall on the same day.
    o.businessDate = "2024-05-01";
    o.orderType = model::OrderTypeInShop;
    o.orderChannel = model::ChannelPOS;
    o.orderContext = model::ContextCounter;
    o.status = status;
    o.paymentStatus = "unpaid";
    o.startTime = Time::now();
    o.shiftId = "shift-1";
    o.openedByUserId = openedBy.id;
    o.orderNotes = std::move(notes);
    std::vector<model::OrderItem> items;
    for (const auto& l : lines) {
      model::OrderItem it;
      it.licenseId = license_;
      it.productId = l.item->product.id;
      if (l.namesVariant) {
        it.variantId = l.item->variant.id;
        it.variantName = l.item->variant.name;
      }
      it.productName = l.item->product.name;
      it.quantity = l.quantity;
      it.price = it.salePrice = 500;
      it.total = 500 * l.quantity;
      o.subtotalAmount += it.total;
      items.push_back(std::move(it));
    }
    o.grandTotal = o.subtotalAmount;
    o.items = std::move(items);
    auto st = db::insertWith(db_, o, {"Items"});
    EXPECT_TRUE(st) << (st ? "" : st.error().message());
    return o;
  }

  void setStatus(const model::Order& o, const std::string& status) {
    // Changes the stored row alone; the caller's copy of the order keeps its old status.
    EXPECT_TRUE(db::updateFields<model::Order>(db_, {db::set("status", status)}, db::where("id = ?", o.id)));
  }

  // A completed item return of the given units of order lines.
  model::OrderRefund itemReturn(const model::Order& o, const std::vector<std::pair<std::string, int64_t>>& lines) {
    // Adds the refund and its lines but leaves the order's own row as it is, and does not compare
    // the quantities with what was sold. Returning 2 units of one line and 1 of another gives 1000
    // + 500 = 1500.
    model::OrderRefund r;
    r.licenseId = license_;
    r.orderId = o.id;
    r.shiftId = o.shiftId;
    r.createdByUserId = o.openedByUserId;
    r.mode = "item_return";
    r.status = "completed";
    r.reason = "returned";
    // The shared counter keeps the keys of one builder's returns distinct: after a single order
    // the first return gets "refund-2".
    r.idempotencyKey = "refund-" + std::to_string(++numbers_);
    std::vector<model::OrderRefundLine> out;
    for (const auto& [itemId, qty] : lines) {
      model::OrderRefundLine l;
      l.licenseId = license_;
      l.orderItemId = itemId;
      l.quantity = qty;
      l.totalAmount = 500 * qty;
      r.totalAmount += l.totalAmount;
      out.push_back(std::move(l));
    }
    r.lines = std::move(out);
    auto st = db::insertWith(db_, r, {"Lines"});
    EXPECT_TRUE(st) << (st ? "" : st.error().message());
    return r;
  }

 private:
  db::Db db_;
  int64_t license_;
  // Starts at 0 in each builder, so two builders for the same license would give out the same
  // order numbers.
  int64_t numbers_ = 0;
};

}  // namespace norvale::testing
