#pragma once
// The catalogue: categories, products, their variants and add-ons, tax groups, and the
// stock record of each variant with its ledger of movements.

#include <optional>
#include <string>
#include <vector>

#include "core/box.h"
#include "core/time.h"
#include "db/orm.h"
#include "model/types.h"

namespace norvale::model {

struct Category;
struct Product;
struct ProductVariant;
struct Inventory;

// How a product's stock is counted.
inline constexpr char InventoryModeTrack[] = "track";
inline constexpr char InventoryModeIgnore[] = "ignore";
inline constexpr char InventoryModeInherit[] = "inherit";  // follows the store's stock default

// Kinds of stock movement.
inline constexpr char MovementSale[] = "SALE";
inline constexpr char MovementReturn[] = "RETURN";
inline constexpr char MovementPurchase[] = "PURCHASE";
inline constexpr char MovementAdjustment[] = "ADJUSTMENT";

// A named tax rate, in basis points, that variants can point to.
struct ProductTaxGroup {
  std::string id;
  int64_t licenseId = 0;
  std::string name;
  int64_t taxRate = 0;
  bool isActive = false;
  std::optional<std::vector<ProductVariant>> variants;
  Time createdAt;
  Time updatedAt;
  std::optional<Time> deletedAt;
};
const db::Table<ProductTaxGroup>& describe(db::Tag<ProductTaxGroup>);

// One change of one stock record. Movements are only ever inserted.
struct InventoryMovement {
  std::string id;
  std::string inventoryId;
  int64_t licenseId = 0;
  std::string type;
  int64_t quantity = 0;  // signed, never 0
  std::optional<std::string> reference;
  std::optional<std::string> note;
  std::optional<std::string> createdBy;
  Time createdAt;
  int64_t stockAfter = 0;
  Box<Inventory> inventory;
};
const db::Table<InventoryMovement>& describe(db::Tag<InventoryMovement>);

// The stock record of one variant: units on hand.
struct Inventory {
  std::string id;
  int64_t licenseId = 0;
  std::string variantId;
  int64_t stock = 0;
  int64_t reservedStock = 0;
  int64_t minStockAlert = 0;
  bool trackInventory = false;
  std::optional<std::string> locationId;
  Time createdAt;
  Time updatedAt;
  std::optional<Time> deletedAt;
  Box<ProductVariant> variant;
  std::optional<std::vector<InventoryMovement>> movements;
};
const db::Table<Inventory>& describe(db::Tag<Inventory>);

// One sellable form of a product, with its own price, codes, unit and tax group.
struct ProductVariant {
  std::string id;
  int64_t licenseId = 0;
  std::string productId;
  std::string name;
  std::optional<std::string> sku;
  std::optional<std::string> barcode;
  std::optional<std::string> imageUrl;
  int64_t sellingPrice = 0;
  int64_t costPrice = 0;
  int64_t wholesalePrice = 0;
  std::optional<int64_t> discountPrice;
  std::optional<std::string> taxGroupId;
  Box<ProductTaxGroup> taxGroup;
  bool isActive = false;
  bool isDefault = false;
  std::string unit;
  std::optional<int64_t> unitValue;
  Time createdAt;
  Time updatedAt;
  std::optional<Time> deletedAt;
  Box<Product> product;
  Box<Inventory> inventory;
};
const db::Table<ProductVariant>& describe(db::Tag<ProductVariant>);

// An optional extra sold with an order line of its product.
struct ProductAddon {
  std::string id;
  int64_t licenseId = 0;
  std::string productId;
  std::string name;
  std::optional<std::string> description;
  int64_t price = 0;
  bool isActive = false;
  int64_t displayOrder = 0;
  Time createdAt;
  Time updatedAt;
  std::optional<Time> deletedAt;
  Box<Product> product;
};
const db::Table<ProductAddon>& describe(db::Tag<ProductAddon>);

// A node of the category tree. `productsCount` is kept by the product hooks.
struct Category {
  std::string id;
  int64_t licenseId = 0;
  std::optional<std::string> parentId;
  std::string name;
  std::optional<std::string> imageUrl;
  std::optional<std::string> description;
  bool isActive = false;
  int64_t displayOrder = 0;
  int64_t usageCount = 0;
  int64_t productsCount = 0;
  std::optional<std::string> printer;
  JSONRaw metadata;
  Time createdAt;
  Time updatedAt;
  std::optional<Time> deletedAt;
  Box<Category> parent;
  std::optional<std::vector<Category>> categories;
  std::optional<std::vector<Product>> products;
};
const db::Table<Category>& describe(db::Tag<Category>);

// Something the store sells. Creating, moving and deleting a product keeps its
// category's `productsCount` in step (see the hooks of its declaration).
struct Product {
  std::string id;
  int64_t licenseId = 0;
  std::optional<std::string> categoryId;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> imageUrl;
  int64_t basePrice = 0;
  bool isActive = false;
  bool isFavorite = false;
  int64_t usageCount = 0;
  bool isVeg = false;
  bool trackInventory = false;
  std::string inventoryMode;
  std::string metadata;  // JSON text, written to JSON as a string
  std::string tags;
  std::optional<std::string> allergens;
  Time createdAt;
  Time updatedAt;
  std::optional<Time> deletedAt;
  Box<Category> category;
  std::optional<std::vector<ProductVariant>> productVariants;
  std::optional<std::vector<ProductAddon>> productAddons;
};
const db::Table<Product>& describe(db::Tag<Product>);

}  // namespace norvale::model
