#pragma once
// The input records of a product's creation and of its edit, as the product routes
// read them, and the rules that turn them into a product with its default variant.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "core/error.h"
#include "db/orm.h"
#include "model/product.h"

namespace norvale::service {

// Body of POST /v1/products: the product and its one default variant.
struct ProductInput {
  std::string name;
  std::optional<std::string> categoryId;
  int64_t price = 0;  // the default variant's selling price
  int64_t basePrice = 0;
  bool trackInventory = false;  // used only when inventoryMode is absent or blank
  std::optional<std::string> inventoryMode;
  std::optional<int64_t> stock;  // the default variant's opening stock
  std::optional<int64_t> minStockAlert;
  std::optional<std::string> barcode;
  std::optional<int64_t> costPrice;
  std::optional<std::string> unit;
  std::optional<std::string> imageUrl;
  std::optional<db::Json> metadata;  // an object
};
const db::Shape<ProductInput>& describe(db::Tag<ProductInput>);

// Body of PUT /v1/products/:id: a present key replaces the stored value.
struct ProductPatch {
  std::optional<std::string> name;
  std::optional<std::string> categoryId;
  std::optional<int64_t> price;
  std::optional<int64_t> basePrice;
  std::optional<bool> trackInventory;
  std::optional<std::string> inventoryMode;
  std::optional<int64_t> stock;  // the level requested for the default variant
  std::optional<int64_t> minStockAlert;
  std::optional<std::string> barcode;  // blank: removes the barcode
  std::optional<int64_t> costPrice;
  std::optional<std::string> unit;  // blank: left as stored
  std::optional<std::string> imageUrl;
  std::optional<db::Json> metadata;
  std::optional<bool> isActive;
};
const db::Shape<ProductPatch>& describe(db::Tag<ProductPatch>);

// The inventory mode of a request: a blank or absent mode gives "track" when
// `trackInventory` is set, else "inherit"; otherwise "track", "inherit" or "ignore" in
// any case between blanks; anything else fails with "invalid inventory mode".
Result<std::string> resolveInventoryMode(const std::optional<std::string>& mode, bool trackInventory);

// The metadata text of a product: "{}" when absent or without keys, else the object's
// JSON text with its keys sorted.
std::string encodeProductMetadata(const std::optional<db::Json>& metadata);

// The default variant of a product: "Default", active, default, priced at `price`, with
// the optional cost, unit and barcode (trimmed; blank means none), and a stock record
// when a stock or a low-stock level is given.
model::ProductVariant defaultVariantConfig(int64_t price, const std::optional<int64_t>& costPrice,
                                           const std::optional<std::string>& unit,
                                           const std::optional<std::string>& barcode,
                                           const std::optional<int64_t>& stock,
                                           const std::optional<int64_t>& minStockAlert, int64_t licenseId);

// The product a creation asks for, with its one default variant; fails only with
// "invalid inventory mode".
Result<model::Product> productFromInput(const ProductInput& in, int64_t licenseId);

// Applies an edit to a stored product (with its variants): a present key replaces the
// stored value; the default variant (added when the product has none) takes the price,
// codes and stock settings. Gives the stock levels the edit requests, by variant
// position; fails only with "invalid inventory mode".
Result<std::map<std::size_t, int64_t>> applyProductPatch(const ProductPatch& patch, model::Product& product);

}  // namespace norvale::service
