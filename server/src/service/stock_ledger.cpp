/*
 * Turns order lines, purchase lines and directly set levels into stock changes. Both syncs take a
 * line through the same steps: find the product, skip it when its stock is not counted, settle on
 * a variant, fetch or insert the stock record, and compare the line's target with what its
 * reference has already booked. Only the difference goes on to applyInventoryDeltaTx, which stores
 * the level and then the movement. The caches and the memoised store setting belong to one sync
 * and spare repeated queries. The first error ends a sync with earlier lines already written, so
 * the caller must roll back.
 */
#include "service/stock_ledger.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "config/config_store.h"
#include "core/text.h"
#include "db/orm.h"
#include "repository/queries/lookups.h"
#include "repository/queries/sums.h"

namespace norvale::service {
namespace {

namespace queries = repository::queries;

using model::Inventory;
using model::InventoryMovement;
using model::Product;
using model::ProductVariant;

inline constexpr char kRefundStatusCompleted[] = "completed";

// The result points into the argument's characters, so the string passed in must outlive it.
std::string_view trimmed(std::string_view s) { return text::trimView(s); }

// A purchase line's quantity as whole units, halves away from zero.
Result<int64_t> wholeUnits(double quantity) {
  // Beyond 2^53 a double holds no fractions any more, and far beyond it no stock level fits.
  if (!std::isfinite(quantity) || std::fabs(quantity) > 9.0e15) return fail("purchase item quantity is out of range");
  // The range check has to come first, because llround has no defined result for a value that does
  // not fit. 2.5 gives 3 and -2.5 gives -3.
  return static_cast<int64_t>(std::llround(quantity));
}

}  // namespace

// Failed lookups never replace the refusal with another error: the wording falls back from product
// and variant name to one of them, and at last to the variant id.
std::string notEnoughStockMessage(db::Db tx, const std::string& variantId, int64_t onHand) {
  auto variant = queries::variantByID(tx, variantId);
  if (!variant) return "Not enough stock for variant " + variantId;
  auto product = queries::productByID(tx, variant->productId);
  std::string what = product ? product->name : std::string();
  const std::string_view variantName = trimmed(variant->name);
  // A product sold in one form has its single variant named "Default": the product's name says it all.
  const bool plain = variantName.empty() || text::lower(std::string(variantName)) == "default";
  // Without a product name the variant's name stands alone, even when it is "Default".
  if (what.empty()) {
    what = std::string(variantName);
  } else if (!plain) {
    what += fmt::format(" ({})", variantName);
  }
  // Reached with an empty text only when neither the product nor the variant has a usable name.
  if (what.empty()) what = "variant " + variantId;
  return fmt::format("Not enough stock for {}: {} in stock", what, onHand);
}

std::string orderItemReference(const std::string& orderId, const std::string& orderItemId) {
  return fmt::format("order-item:{}:{}", orderId, orderItemId);
}

std::string purchaseItemReference(const std::string& purchaseId, const std::string& purchaseItemId) {
  return fmt::format("purchase-item:{}:{}", purchaseId, purchaseItemId);
}

bool configBool(db::Db tx, const std::string& key, bool fallback) {
  auto row = config::GetConfigValue(tx, key);
  if (!row || !row->found) return fallback;
  const std::string v = text::lower(std::string(trimmed(row->value)));
  if (v == "1" || v == "yes" || v == "true") return true;
  if (v == "0" || v == "no" || v == "false") return false;
  return fallback;
}

bool productTracksInventory(db::Db tx, const Product& product, std::optional<bool>* storeDefault) {
  if (product.inventoryMode == model::InventoryModeTrack) return true;
  if (product.inventoryMode == model::InventoryModeIgnore) return false;
  if (product.inventoryMode == model::InventoryModeInherit) {
    if (!storeDefault) return configBool(tx, kInventoryEnabledByDefault, false);
    // The outer pointer says whether to memoise, the inner optional whether the setting was read
    // yet. A stored false counts as read, so the setting is queried once per sync at most.
    if (!*storeDefault) *storeDefault = configBool(tx, kInventoryEnabledByDefault, false);
    return **storeDefault;
  }
  return product.trackInventory;
}

Result<Inventory> ensureInventoryRecordTx(db::Db tx, int64_t licenseId, const std::string& variantId) {
  auto found = queries::inventoryOfVariant(tx, licenseId, variantId);
  if (found) return std::move(*found);
  // Only a missing record leads to an insert. Any other failure is passed on, since inserting
  // after a failed read could add a second record for the variant.
  if (!found.error().isNotFound()) return fail(found.error());
  Inventory inv;
  inv.licenseId = licenseId;
  inv.variantId = variantId;
  inv.trackInventory = true;
  NV_TRY(queries::insertInventory(tx, inv));
  return inv;
}

// Checks the new level first, then stores it, then books the movement. The movement is what later
// syncs add up, so a level stored without one would be applied again by the next run.
Status applyInventoryDeltaTx(db::Db tx, Inventory& inventory, int64_t delta, const std::string& type,
                             const std::string& reference, const std::string& note,
                             const std::optional<std::string>& createdBy) {
  if (delta == 0) return ok();
  int64_t level = 0;
  if (__builtin_add_overflow(inventory.stock, delta, &level))
    return fail("stock level out of range for variant " + inventory.variantId);
  // The setting is read only when the level would fall below 0. With 3 in stock and a delta of -5
  // the level would be -2, and the message names the 3 still there.
  if (level < 0 && !configBool(tx, kAllowNegativeInventory, false))
    return fail(notEnoughStockMessage(tx, inventory.variantId, inventory.stock));

  const int64_t before = inventory.stock;
  // The record is changed before the write because storeStockLevel takes the level from it. The
  // old value is put back when the write fails or touches no row, so the caller's copy does not
  // show a level that was not stored.
  inventory.stock = level;
  auto n = queries::storeStockLevel(tx, inventory);
  if (!n || *n == 0) {
    inventory.stock = before;
    return n ? fail(Error::notFound()) : fail(n.error());
  }

  InventoryMovement m;
  m.inventoryId = inventory.id;
  m.licenseId = inventory.licenseId;
  m.type = type;
  m.quantity = delta;
  m.reference = reference;
  // The movement keeps both the change and the level it led to: 10 in stock and a delta of -3 book
  // quantity -3 and stockAfter 7.
  m.stockAfter = level;
  m.createdBy = createdBy;
  // A note of white space only is left unset; any other is stored untrimmed.
  if (!trimmed(note).empty()) m.note = note;
  return queries::insertInventoryMovement(tx, m);
}

Result<int64_t> sumInventoryReferenceDelta(db::Db tx, const std::string& inventoryId, const std::string& reference) {
  return queries::sumInventoryReferenceDelta(tx, inventoryId, reference);
}

Status setVariantStockAbsoluteTx(db::Db tx, int64_t licenseId, const std::string& variantId, int64_t target,
                                 const std::string& reference, const std::string& note) {
  NV_ASSIGN_OR_RETURN(Inventory inv, ensureInventoryRecordTx(tx, licenseId, variantId));
  if (inv.stock == target) return ok();
  int64_t delta = 0;
  // The delta is the target less the present level: 15 in stock and a target of 12 book -3. The
  // subtraction itself can overflow when the two lie far apart with opposite signs. A negative
  // target still has to pass the check in applyInventoryDeltaTx.
  if (__builtin_sub_overflow(target, inv.stock, &delta))
    return fail("stock level out of range for variant " + variantId);
  return applyInventoryDeltaTx(tx, inv, delta, model::MovementAdjustment, reference, note, std::nullopt);
}

Status loadRefundedQuantity(db::Db tx, int64_t licenseId, const std::string& orderItemId,
                            RefundedQuantityCache& cache) {
  if (cache.contains(orderItemId)) return ok();
  NV_ASSIGN_OR_RETURN(const int64_t sum,
                      queries::sumRefundedQuantity(tx, licenseId, orderItemId, kRefundStatusCompleted));
  cache[orderItemId] = sum;
  return ok();
}

void noteLinesWithoutRefunds(const model::Order& order, RefundedQuantityCache& cache) {
  // Refunds that were not loaded say nothing about returned units, so only a loaded and empty list
  // allows the zeros. In the other cases the cache stays as it is and loadRefundedQuantity queries
  // line by line.
  if (!order.refunds || !order.refunds->empty() || !order.items) return;
  for (const auto& item : *order.items) cache.emplace(item.id, 0);
}

Result<Product> loadInventoryProduct(db::Db tx, int64_t licenseId, const std::string& productId,
                                     InventoryProductCache& cache) {
  // Only products that were found are cached; a failed lookup is tried again at the next call.
  if (auto it = cache.find(productId); it != cache.end()) return it->second;
  NV_ASSIGN_OR_RETURN(Product p, queries::accountProduct(tx, licenseId, productId));
  cache.emplace(productId, p);
  return p;
}

Result<std::string> resolveDefaultVariantID(db::Db tx, int64_t licenseId, const std::string& productId,
                                            DefaultVariantCache& cache) {
  if (auto it = cache.find(productId); it != cache.end()) return it->second;
  NV_ASSIGN_OR_RETURN(const ProductVariant chosen, queries::stockVariantOf(tx, licenseId, productId));
  cache.emplace(productId, chosen.id);
  return chosen.id;
}

Result<std::string> resolveOrderItemVariantID(db::Db tx, int64_t licenseId, DefaultVariantCache& cache,
                                              const model::OrderItem& item) {
  if (item.variantId) {
    // A variant id of white space only counts as none and leads to the default variant.
    std::string_view own = trimmed(*item.variantId);
    if (!own.empty()) return std::string(own);
  }
  return resolveDefaultVariantID(tx, licenseId, item.productId, cache);
}

Status syncOrderInventoryTx(db::Db tx, int64_t licenseId, const std::string& orderId) {
  NV_ASSIGN_OR_RETURN(model::Order order, queries::orderWithLines(tx, licenseId, orderId));
  // Leaves `fresh` false, so movements booked earlier are taken into account.
  return syncOrderInventoryTx(tx, licenseId, order);
}

// Sales are booked as negative changes. A completed line of 5 has target 5 and nothing booked, so
// the change is -5, a sale. After 2 units are refunded the target is 3 against -5 booked, and the
// change -3 + 5 = 2 is a return. If the order then leaves the completed status, the target is 0
// and the remaining 3 come back.
Status syncOrderInventoryTx(db::Db tx, int64_t licenseId, const model::Order& order, bool fresh) {
  // An order without lines passes with nothing to do; lines that were not loaded are an error,
  // since the sync could not tell what to book.
  if (!order.items) return fail(Error::internal("the order's lines are not loaded"));
  InventoryProductCache products;
  DefaultVariantCache defaults;
  RefundedQuantityCache refunded;
  // Must run before the loop, where loadRefundedQuantity skips its query for lines already in the
  // cache.
  noteLinesWithoutRefunds(order, refunded);
  std::optional<bool> storeDefault;
  const bool completed = order.status == model::OrderStatus::Completed;
  const std::optional<std::string> author = order.openedByUserId;

  for (const auto& item : *order.items) {
    NV_TRY(loadRefundedQuantity(tx, licenseId, item.id, refunded));
    NV_ASSIGN_OR_RETURN(Product product, loadInventoryProduct(tx, licenseId, item.productId, products));
    // Skipped before the variant is resolved, so an uncounted product gets no stock record and
    // needs no variant.
    if (!productTracksInventory(tx, product, &storeDefault)) continue;
    NV_ASSIGN_OR_RETURN(std::string variantId, resolveOrderItemVariantID(tx, licenseId, defaults, item));
    // Read anew for each line and not cached: two lines of one variant must each start from the
    // level the line before has stored.
    NV_ASSIGN_OR_RETURN(Inventory inv, ensureInventoryRecordTx(tx, licenseId, variantId));

    // The floor of 0 keeps a line with more units refunded than sold from adding stock that was
    // never taken.
    const int64_t target = completed ? std::max<int64_t>(0, item.quantity - refunded[item.id]) : 0;
    const std::string reference = orderItemReference(order.id, item.id);
    int64_t booked = 0;
    if (!fresh) {
      NV_ASSIGN_OR_RETURN(booked, sumInventoryReferenceDelta(tx, inv.id, reference));
    }
    const int64_t change = -target - booked;
    if (change == 0) continue;
    if (change < 0) {
      NV_TRY(applyInventoryDeltaTx(tx, inv, change, model::MovementSale, reference, kNoteOrderSale, author));
    } else {
      NV_TRY(applyInventoryDeltaTx(tx, inv, change, model::MovementReturn, reference, kNoteOrderReturn, author));
    }
  }
  return ok();
}

Result<std::string> resolvePurchaseLineVariantID(db::Db tx, int64_t licenseId, DefaultVariantCache& cache,
                                                const model::PurchaseItem& line) {
  const std::string_view own = line.variantId ? trimmed(*line.variantId) : std::string_view();
  if (own.empty()) return resolveDefaultVariantID(tx, licenseId, line.productId, cache);
  auto variant = queries::variantByID(tx, std::string(own));
  // A missing variant gets a message about the purchase line; other failures keep their own error.
  if (!variant) {
    if (variant.error().isNotFound()) return fail("purchase item variant not found");
    return fail(variant.error());
  }
  // The lookup goes by id alone, so the account and the product have to be compared here.
  // Otherwise a line could move the stock of another account or product.
  if (variant->licenseId != licenseId || variant->productId != line.productId)
    return fail("purchase item variant does not belong to its product");
  return variant->id;
}

Status syncPurchaseInventoryTx(db::Db tx, const model::Purchase& purchase) {
  if (!purchase.items) return ok();
  const int64_t licenseId = purchase.licenseId;
  InventoryProductCache products;
  DefaultVariantCache defaults;
  std::optional<bool> storeDefault;
  const bool received = purchase.status == model::PurchaseStatus::Received;

  for (const auto& line : *purchase.items) {
    // Has to come before the product lookup, which would end the sync with "record not found" for
    // such a line.
    if (isFreeTextPurchaseLine(line)) continue;
    NV_ASSIGN_OR_RETURN(Product product, loadInventoryProduct(tx, licenseId, line.productId, products));
    if (!productTracksInventory(tx, product, &storeDefault)) continue;
    NV_ASSIGN_OR_RETURN(std::string variantId, resolvePurchaseLineVariantID(tx, licenseId, defaults, line));
    NV_ASSIGN_OR_RETURN(Inventory inv, ensureInventoryRecordTx(tx, licenseId, variantId));

    int64_t target = 0;
    if (received) {
      // Converted only for a received purchase, so an out-of-range quantity does not stop the sync
      // in any other status.
      NV_ASSIGN_OR_RETURN(target, wholeUnits(line.quantity));
    }
    const std::string reference = purchaseItemReference(purchase.id, line.id);
    NV_ASSIGN_OR_RETURN(int64_t booked, sumInventoryReferenceDelta(tx, inv.id, reference));
    // Receipts are positive, the reverse of a sale. Receiving 10 books +10; lowering the line to 8
    // books -2, and leaving the received status then books -8.
    const int64_t change = target - booked;
    if (change == 0) continue;
    if (change > 0) {
      NV_TRY(applyInventoryDeltaTx(tx, inv, change, model::MovementPurchase, reference, kNotePurchaseReceive,
                                   purchase.createdBy));
    } else {
      // Taking back a receipt can meet the below-zero refusal when the units have been sold since,
      // and that ends the sync.
      NV_TRY(applyInventoryDeltaTx(tx, inv, change, model::MovementAdjustment, reference, kNotePurchaseReversal,
                                   purchase.createdBy));
    }
  }
  return ok();
}

}  // namespace norvale::service
