#pragma once
// The stock ledger: the only code that changes a stock level and the only writer of
// stock movements. Every function runs on its caller's transaction handle and opens
// none; an error leaves the caller to roll its whole transaction back, so a business
// operation and its stock effect are stored together or not at all.
//
// The syncs never book an event blindly: each computes the effect an order line or a
// purchase line should have on stock now and books only the difference between that
// and what is already booked under the line's reference key. Running a sync any number
// of times therefore books a sale, a return or a receipt once.

#include <optional>
#include <string>
#include <unordered_map>

#include "core/error.h"
#include "db/store.h"
#include "model/finance.h"
#include "model/orders.h"
#include "model/product.h"

namespace norvale::service {

// Configuration keys the ledger reads.
inline constexpr char kInventoryEnabledByDefault[] = "inventory_enabled_by_default";
inline constexpr char kAllowNegativeInventory[] = "allow_negative_inventory";

// Reference keys and notes of the movements.
inline constexpr char kProductCreateReference[] = "product-create:";  // + product id
inline constexpr char kProductEditReference[] = "product-edit:";      // + product id
inline constexpr char kNoteOrderSale[] = "order sale sync";
inline constexpr char kNoteOrderReturn[] = "order inventory sync";
inline constexpr char kNotePurchaseReceive[] = "purchase receive sync";
inline constexpr char kNotePurchaseReversal[] = "purchase reversal sync";
inline constexpr char kNoteOpeningStock[] = "opening stock";
inline constexpr char kNoteProductStockAdjustment[] = "product stock adjustment";

// "order-item:<order id>:<line id>" and "purchase-item:<purchase id>:<line id>".
std::string orderItemReference(const std::string& orderId, const std::string& orderItemId);
std::string purchaseItemReference(const std::string& purchaseId, const std::string& purchaseItemId);

// Caches that live for one sync.
using RefundedQuantityCache = std::unordered_map<std::string, int64_t>;         // by order line id
using InventoryProductCache = std::unordered_map<std::string, model::Product>;  // by product id
using DefaultVariantCache = std::unordered_map<std::string, std::string>;       // variant id by product id

// Brings the stock of every counted line of the account's order in line with the
// order: a completed order has sold each line's quantity less its returned units; any
// other status has sold nothing. Movements: "SALE" / "RETURN" under "order-item:<order>:<line>".
Status syncOrderInventoryTx(db::Db tx, int64_t licenseId, const std::string& orderId);
// The same for an order the transaction has just read or written, with its lines. An
// order created in this transaction and synced for the first time (`fresh`) has no
// movements yet: none are looked for.
Status syncOrderInventoryTx(db::Db tx, int64_t licenseId, const model::Order& order, bool fresh = false);

// Brings the stock of every counted line of the purchase, as passed (it is not read
// again), in line with it: a "received" purchase has added each line's quantity,
// rounded half away from zero; any other status nothing. Movements: "PURCHASE" /
// "ADJUSTMENT" under "purchase-item:<purchase>:<line>", always on the default variant.
Status syncPurchaseInventoryTx(db::Db tx, const model::Purchase& purchase);

// A line typed as free text at the till (product id "custom-" and the moment it was typed)
// names no catalogue product: it is stored with its purchase and moves no stock.
inline bool isFreeTextPurchaseLine(const model::PurchaseItem& line) { return line.productId.starts_with("custom-"); }

// The refusal of a movement that would take the variant below zero, naming what a person
// sells: "Not enough stock for Falafel Wrap (Family size): 2 in stock" (the variant is left
// out when it is the product's "Default").
std::string notEnoughStockMessage(db::Db tx, const std::string& variantId, int64_t onHand);

// Sets the variant's stock level to `target` with one "ADJUSTMENT" (none when it is
// already there), creating the stock record when missing.
Status setVariantStockAbsoluteTx(db::Db tx, int64_t licenseId, const std::string& variantId, int64_t target,
                                 const std::string& reference, const std::string& note);

// Books one movement of `delta` on the stock record and stores its new level. A delta
// of 0 does nothing. A level below 0 is refused with notEnoughStockMessage unless the
// setting allow_negative_inventory is on. `inventory` is updated in place.
Status applyInventoryDeltaTx(db::Db tx, model::Inventory& inventory, int64_t delta, const std::string& type,
                             const std::string& reference, const std::string& note,
                             const std::optional<std::string>& createdBy);

// The account's live stock record of the variant, inserted at 0 when there is none.
Result<model::Inventory> ensureInventoryRecordTx(db::Db tx, int64_t licenseId, const std::string& variantId);

// The sum of the changes booked on the stock record under exactly this reference (0 when none).
Result<int64_t> sumInventoryReferenceDelta(db::Db tx, const std::string& inventoryId, const std::string& reference);

// Puts the units returned of the order line by the account's completed refunds into
// the cache (unless it already holds the line).
Status loadRefundedQuantity(db::Db tx, int64_t licenseId, const std::string& orderItemId, RefundedQuantityCache& cache);
// An order read with its refunds that has none has no returned units on any line: notes
// them in `cache` without a query per line.
void noteLinesWithoutRefunds(const model::Order& order, RefundedQuantityCache& cache);

// The account's live product, through the cache; "record not found" when there is none.
Result<model::Product> loadInventoryProduct(db::Db tx, int64_t licenseId, const std::string& productId,
                                            InventoryProductCache& cache);

// The line's own variant when it names one, else the product's default variant.
Result<std::string> resolveOrderItemVariantID(db::Db tx, int64_t licenseId, DefaultVariantCache& cache,
                                              const model::OrderItem& item);

// The purchase line's own variant when it names one (it must be a live variant of the line's
// product), else the product's default variant.
Result<std::string> resolvePurchaseLineVariantID(db::Db tx, int64_t licenseId, DefaultVariantCache& cache,
                                                const model::PurchaseItem& line);

// The product's live default variant (smallest id among several), else its oldest live
// variant; "record not found" when it has none.
Result<std::string> resolveDefaultVariantID(db::Db tx, int64_t licenseId, const std::string& productId,
                                            DefaultVariantCache& cache);

// Whether the product's stock is counted: mode "track" yes, "ignore" no, "inherit" as
// the setting inventory_enabled_by_default says (default off), any other mode as the
// product's trackInventory flag. `storeDefault`, when given, memoises the setting for one sync.
bool productTracksInventory(db::Db tx, const model::Product& product, std::optional<bool>* storeDefault = nullptr);

// A boolean setting: "1", "yes", "true" and "0", "no", "false" (trimmed, any case);
// anything else, a missing row or a failed read gives `fallback`.
bool configBool(db::Db tx, const std::string& key, bool fallback);

}  // namespace norvale::service
