/*
 * Turns the request records of a product's creation and edit into the stored product model. The
 * two shape tables tie request keys to record fields; the functions after them compute on values
 * in memory and write nothing to the database. productFromInput builds a new product around one
 * default variant, while applyProductPatch changes a loaded product in place, and both share the
 * rules for inventory mode, metadata text and the default variant. A stock level in an edit is not
 * put into the product but returned by variant position, because the service books it apart from
 * the save.
 */
#include "service/product_input.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "core/text.h"

namespace norvale::service {
namespace {

using model::Product;
using model::ProductVariant;

}  // namespace

const db::Shape<ProductInput>& describe(db::Tag<ProductInput>) {
  using R = ProductInput;
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const db::Shape<R> s{
      "",
      "CreateProductRequest",
      {db::field("name", &R::name), db::field("categoryId", &R::categoryId), db::field("price", &R::price),
       db::field("basePrice", &R::basePrice), db::field("trackInventory", &R::trackInventory),
       db::field("inventoryMode", &R::inventoryMode), db::field("stock", &R::stock),
       db::field("minStockAlert", &R::minStockAlert), db::field("barcode", &R::barcode),
       db::field("costPrice", &R::costPrice), db::field("unit", &R::unit), db::field("imageUrl", &R::imageUrl),
       db::field("metadata", &R::metadata)}};
  return s;
}

const db::Shape<ProductPatch>& describe(db::Tag<ProductPatch>) {
  using R = ProductPatch;
  // Has one key more than the creation shape, isActive: productFromInput sets that flag itself.
  static const db::Shape<R> s{
      "",
      "UpdateProductRequest",
      {db::field("name", &R::name), db::field("categoryId", &R::categoryId), db::field("price", &R::price),
       db::field("basePrice", &R::basePrice), db::field("trackInventory", &R::trackInventory),
       db::field("inventoryMode", &R::inventoryMode), db::field("stock", &R::stock),
       db::field("minStockAlert", &R::minStockAlert), db::field("barcode", &R::barcode),
       db::field("costPrice", &R::costPrice), db::field("unit", &R::unit), db::field("imageUrl", &R::imageUrl),
       db::field("metadata", &R::metadata), db::field("isActive", &R::isActive)}};
  return s;
}

Result<std::string> resolveInventoryMode(const std::optional<std::string>& mode, bool trackInventory) {
  // Absent and blank modes both become the empty string here, so the flag decides for either; "
  // Track " becomes "track" and passes the check below.
  const std::string m = mode ? text::lower(text::trim(*mode)) : std::string();
  if (m.empty()) return std::string(trackInventory ? model::InventoryModeTrack : model::InventoryModeInherit);
  if (m == model::InventoryModeTrack || m == model::InventoryModeInherit || m == model::InventoryModeIgnore) return m;
  return fail("invalid inventory mode");
}

std::string encodeProductMetadata(const std::optional<db::Json>& metadata) {
  // A value that is not an object, such as an array, also gives "{}" instead of an error.
  if (!metadata || !metadata->is_object() || metadata->empty()) return "{}";
  // The unordered form sorts the keys, at every level.
  return nlohmann::json(*metadata).dump();
}

ProductVariant defaultVariantConfig(int64_t price, const std::optional<int64_t>& costPrice,
                                    const std::optional<std::string>& unit, const std::optional<std::string>& barcode,
                                    const std::optional<int64_t>& stock, const std::optional<int64_t>& minStockAlert,
                                    int64_t licenseId) {
  ProductVariant v;
  v.licenseId = licenseId;
  v.name = "Default";
  v.isActive = true;
  v.isDefault = true;
  v.sellingPrice = price;
  if (costPrice) v.costPrice = *costPrice;
  if (unit) {
    if (std::string u = text::trim(*unit); !u.empty()) v.unit = std::move(u);
  }
  if (barcode) {
    if (std::string b = text::trim(*barcode); !b.empty()) v.barcode = std::move(b);
  }
  // One of the two values is enough to make a stock record; the other then keeps the model's own
  // default.
  if (stock || minStockAlert) {
    model::Inventory inv;
    inv.licenseId = licenseId;
    if (stock) inv.stock = *stock;
    if (minStockAlert) inv.minStockAlert = *minStockAlert;
    v.inventory = std::move(inv);
  }
  return v;
}

Result<Product> productFromInput(const ProductInput& in, int64_t licenseId) {
  auto mode = resolveInventoryMode(in.inventoryMode, in.trackInventory);
  if (!mode) return fail(mode.error());
  Product p;
  p.licenseId = licenseId;
  p.name = in.name;
  p.categoryId = in.categoryId;
  p.basePrice = in.basePrice;
  p.inventoryMode = *mode;
  // Derived from the resolved mode, not copied from the request: trackInventory true with mode
  // "ignore" gives false.
  p.trackInventory = *mode == model::InventoryModeTrack;
  p.imageUrl = in.imageUrl;
  p.metadata = encodeProductMetadata(in.metadata);
  p.isActive = true;
  p.productVariants = std::vector<ProductVariant>{
      defaultVariantConfig(in.price, in.costPrice, in.unit, in.barcode, in.stock, in.minStockAlert, licenseId)};

  return p;
}

Result<std::map<std::size_t, int64_t>> applyProductPatch(const ProductPatch& patch, Product& p) {
  if (patch.name) p.name = *patch.name;
  if (patch.categoryId) p.categoryId = patch.categoryId;
  if (patch.basePrice) p.basePrice = *patch.basePrice;
  if (patch.imageUrl) p.imageUrl = patch.imageUrl;
  if (patch.metadata) p.metadata = encodeProductMetadata(patch.metadata);
  if (patch.isActive) p.isActive = *patch.isActive;
  // Either key alone resolves the mode afresh, without looking at the stored one: trackInventory
  // false by itself turns a stored "ignore" into "inherit". A failure here returns after earlier
  // fields were changed, so the caller must drop the product.
  if (patch.inventoryMode || patch.trackInventory) {
    auto mode = resolveInventoryMode(patch.inventoryMode, patch.trackInventory.value_or(false));
    if (!mode) return fail(mode.error());
    p.inventoryMode = *mode;
    p.trackInventory = *mode == model::InventoryModeTrack;
  }

  // The default variant carries the price, codes and stock of the request; a product
  // without one gets one.
  if (!p.productVariants) p.productVariants.emplace();
  auto& variants = *p.productVariants;
  auto it = std::find_if(variants.begin(), variants.end(), [](const ProductVariant& v) { return v.isDefault; });
  // A position is kept because push_back may move the elements and invalidate the iterator; it is
  // also the key of the returned map.
  std::size_t index = static_cast<std::size_t>(it - variants.begin());
  if (it == variants.end()) {
    // The base price already holds the edit's value and is only the starting price: basePrice 500
    // with price 650 ends as 650 below.
    variants.push_back(defaultVariantConfig(p.basePrice, {}, {}, {}, {}, {}, p.licenseId));
    index = variants.size() - 1;
  }
  ProductVariant& v = variants[index];
  if (patch.price) v.sellingPrice = *patch.price;
  if (patch.costPrice) v.costPrice = *patch.costPrice;
  if (patch.unit) {
    if (std::string u = text::trim(*patch.unit); !u.empty()) v.unit = std::move(u);
  }
  if (patch.barcode) {
    std::string b = text::trim(*patch.barcode);
    v.barcode = b.empty() ? std::nullopt : std::optional<std::string>(std::move(b));
  }
  std::map<std::size_t, int64_t> levels;
  if (patch.stock || patch.minStockAlert) {
    if (!v.inventory) {
      model::Inventory inv;
      inv.licenseId = p.licenseId;
      inv.variantId = v.id;
      v.inventory = std::move(inv);
    }
    if (patch.minStockAlert) v.inventory->minStockAlert = *patch.minStockAlert;
    // The level goes into the map only and the record keeps its stock; an edit of minStockAlert
    // alone therefore requests no level.
    if (patch.stock) levels[index] = *patch.stock;
  }

  return levels;
}

}  // namespace norvale::service
