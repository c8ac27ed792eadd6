#pragma once
// Named reads and writes of single rows that the money steps (pricing, stock, the
// settlement's drawer) run inside their transactions: the catalogue rows a sale is
// priced from, the stock records it moves, and the drawer movements an order names.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "db/store.h"
#include "model/orders.h"
#include "model/product.h"
#include "model/shift.h"

namespace norvale::repository::queries {

// ---- the catalogue, as a sale is priced (any account's row by its id) ----
Result<model::ProductVariant> variantByID(db::Db db, const std::string& id);
Result<model::Product> productByID(db::Db db, const std::string& id);
// The first default variant of a product, in the store's order of its variants.
Result<model::ProductVariant> firstDefaultVariant(db::Db db, const std::string& productId);
Result<model::ProductTaxGroup> taxGroupByID(db::Db db, const std::string& id);
Result<model::ProductAddon> addonByID(db::Db db, const std::string& id);

// ---- the staff ----
// A member by id (of any account), as an order's relations name them.
Result<model::Staff> memberByID(db::Db db, const std::string& id);

// ---- stock ----
// The account's product by id.
Result<model::Product> accountProduct(db::Db db, int64_t licenseId, const std::string& productId);
// The account's default variant of a product; else its oldest variant.
Result<model::ProductVariant> stockVariantOf(db::Db db, int64_t licenseId, const std::string& productId);
// The account's stock record of a variant.
Result<model::Inventory> inventoryOfVariant(db::Db db, int64_t licenseId, const std::string& variantId);
Status insertInventory(db::Db db, model::Inventory& inventory);
// Stores the record's stock level; gives the number of rows changed.
Result<int64_t> storeStockLevel(db::Db db, model::Inventory& inventory);
Status insertInventoryMovement(db::Db db, model::InventoryMovement& movement);
// The account's order row (no relations) with its lines.
Result<model::Order> orderWithLines(db::Db db, int64_t licenseId, const std::string& orderId);

// ---- the drawer ----
// The account's cash movements (of any shift) whose reference id is one of `ids`, oldest first.
Result<std::vector<model::CashMovement>> cashMovementsByReference(db::Db db, int64_t licenseId,
                                                                  const std::vector<std::string>& ids);

}  // namespace norvale::repository::queries
