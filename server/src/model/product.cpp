/*
 * Declares the database tables behind the catalogue and the stock records, and keeps the product
 * count of categories in step with their products. The describe overloads are told apart by their
 * tag type; each builds its table on the first call and then hands back the same static object.
 * The three product hooks are wired into the Product table at the end, so creating, saving and
 * deleting a product reach moveProductsCount through that table. Relations are declared from both
 * ends, and the belongs-to end is marked noConstraint so that each foreign key is declared once.
 */
#include "model/product.h"

namespace norvale::model {

using db::JsonMode;

namespace {

// Adds `delta` (+1 or -1) to the live category's products_count. One statement on
// the one column: the category's change stamp stays as it is and no hook runs.
Status moveProductsCount(db::Db db, const std::string& categoryId, int delta) {
  // Only the sign of delta counts: the SQL text carries the plus or minus and the bound value is
  // 1. With products_count at 7, +1 stores 8 and -1 stores 6. The arithmetic runs in the database
  // on the stored value, so no count read earlier can overwrite a newer one.
  auto n = db::updateFields<Category>(
      db, {db::setExpr("products_count", delta > 0 ? "products_count + ?" : "products_count - ?", 1)},
      db::where("`id` = ?", categoryId), db::Stamp::No);
  // Only an error is passed on. The value in n is not looked at, so an id that matches no category
  // still ends in ok.
  if (!n) return fail(n.error());
  return ok();
}

// A new product with a category adds one to it; a failure fails the create.
Status productAfterCreate(db::Db db, Product& p) {
  // Without a category there is no count to raise, and the optional must not be dereferenced below
  // while it is empty.
  if (!p.categoryId) return ok();
  // The product's is_active flag plays no part here, so products_count includes inactive products.
  return moveProductsCount(db, *p.categoryId, +1);
}

// A save that moves the product to another category moves one from the stored category
// to the new one. The stored category is read whatever the deletion stamp says; when it
// cannot be read nothing moves, and failures of the moves never fail the save.
Status productBeforeUpdate(db::Db db, Product& p) {
  // Tells a missing row from a row whose category is NULL; both leave stored empty. Without it,
  // saving a product that has no row but carries category B would add one to B, as if the product
  // had moved there from no category.
  bool found = false;
  std::optional<std::string> stored;
  // This must run before the update is written. Afterwards the row would already hold the new
  // category, the comparison below would see no change and neither count would move. The id is the
  // primary key, so at most one row comes back.
  auto read = db.query("SELECT `category_id` FROM `products` WHERE `id` = ? ORDER BY `id` LIMIT 1", db::params(p.id),
                       [&](db::Row& row) -> Status {
                         found = true;
                         // A NULL category_id arrives as an empty optional, the same form that
                         // p.categoryId uses, so the two can be compared directly.
                         stored = row.getOptionalText(0);
                         return ok();
                       });
  // Two empty optionals compare equal, and an empty one differs from any set one. From A to B, A
  // loses one and B gains one; from no category to B, only B gains; from A to no category, only A
  // loses; from A to A, nothing is written.
  if (!read || !found || stored == p.categoryId) return ok();
  // Each move is tried on its own: the discarded Status means that a failed subtraction does not
  // stop the addition that follows.
  if (stored) (void)moveProductsCount(db, *stored, -1);
  if (p.categoryId) (void)moveProductsCount(db, *p.categoryId, +1);
  return ok();
}

// Deleting a live product with a category takes one from it; a failure fails the
// delete. The record given to the delete must carry the product's category.
Status productAfterDelete(db::Db db, Product& p) {
  // The category is taken from p and not read back from the database, so a record filled with only
  // its id ends here with ok and leaves the count as it was.
  if (!p.categoryId) return ok();
  // The products_count column has no check, unlike usage_count, so subtracting from 0 stores -1
  // and does not make the delete fail.
  return moveProductsCount(db, *p.categoryId, -1);
}

}  // namespace

// The rate is a whole number of basis points, so 1800 is 18% and the upper bound of 10000 is 100%;
// the check refuses anything outside 0 to 10000. Both unique() calls name the same index, which
// makes the pair of license and name unique: two licenses can each have a group with the same
// name.
const db::Table<ProductTaxGroup>& describe(db::Tag<ProductTaxGroup>) {
  // The beforeCreate hook fills the id only when it is empty, so an id set by the caller before
  // the create is kept. The other tables here follow the same rule.
  static const db::Table<ProductTaxGroup> t{
      "product_tax_groups",
      "ProductTaxGroup",
      {
          db::col("id", &ProductTaxGroup::id).primaryKey().json(),
          db::col("license_id", &ProductTaxGroup::licenseId).notNull().index().unique("idx_license_tax_name").json(),
          db::col("name", &ProductTaxGroup::name).notNull().unique("idx_license_tax_name").json(),
          db::col("tax_rate", &ProductTaxGroup::taxRate).notNull().check("tax_rate >= 0 AND tax_rate <= 10000").json(),
          db::col("is_active", &ProductTaxGroup::isActive).defaultValue(true).index().json(),
          db::hasMany("Variants", &ProductTaxGroup::variants, "tax_group_id").json(JsonMode::OmitEmpty),
          db::createdAt(&ProductTaxGroup::createdAt),
          db::updatedAt(&ProductTaxGroup::updatedAt),
          db::softDelete(&ProductTaxGroup::deletedAt),
      },
      {.beforeCreate = db::assignUuidIfEmpty(&ProductTaxGroup::id)}};
  return t;
}

// The ledger has no updated or deleted stamp, which fits rows that are only inserted. The table
// does not check that quantity differs from 0 or that type is one of the Movement constants, so a
// new writer has to keep both rules itself.
const db::Table<InventoryMovement>& describe(db::Tag<InventoryMovement>) {
  // The shared index leads with inventory_id and then type, so it serves a lookup of one stock
  // record's movements with or without a kind. A lookup by type alone gets little from it.
  static const db::Table<InventoryMovement> t{
      "inventory_movements",
      "InventoryMovement",
      {
          db::col("id", &InventoryMovement::id).primaryKey().json(),
          db::col("inventory_id", &InventoryMovement::inventoryId).notNull().index("idx_inventory_type").json(),
          db::col("license_id", &InventoryMovement::licenseId).notNull().json(),
          db::col("type", &InventoryMovement::type).notNull().index("idx_inventory_type").json(),
          db::col("quantity", &InventoryMovement::quantity).notNull().json(),
          db::col("reference", &InventoryMovement::reference).index().json(JsonMode::OmitEmpty),
          db::col("note", &InventoryMovement::note).json(JsonMode::OmitEmpty),
          db::col("created_by", &InventoryMovement::createdBy).json(JsonMode::OmitEmpty),
          db::createdAt(&InventoryMovement::createdAt),
          db::col("stock_after", &InventoryMovement::stockAfter).json(),
          // The stock record's has-many relation carries the foreign key of inventory_id.
          db::belongsTo("Inventory", &InventoryMovement::inventory, "inventory_id")
              .noConstraint()
              .json(JsonMode::OmitEmpty),
      },
      {.beforeCreate = db::assignUuidIfEmpty(&InventoryMovement::id)}};
  return t;
}

// A license has one stock record per variant, held by the unique index over both columns. The
// checks look at one column at a time: reserved_stock cannot go below 0, but the table does not
// compare it with stock, so 5 reserved with 3 on hand is accepted.
const db::Table<Inventory>& describe(db::Tag<Inventory>) {
  static const db::Table<Inventory> t{
      "inventories",
      "Inventory",
      {
          db::col("id", &Inventory::id).primaryKey().json(),
          db::col("license_id", &Inventory::licenseId).notNull().unique("idx_license_variant").json(),
          db::col("variant_id", &Inventory::variantId).notNull().unique("idx_license_variant").json(),
          // No check on the level: with the setting allow_negative_inventory on, the stock
          // ledger stores levels below 0; with it off, the ledger itself refuses them.
          db::col("stock", &Inventory::stock).defaultValue(0).json(),
          db::col("reserved_stock", &Inventory::reservedStock).defaultValue(0).check("reserved_stock >= 0").json(),
          db::col("min_stock_alert", &Inventory::minStockAlert).defaultValue(0).check("min_stock_alert >= 0").json(),
          db::col("track_inventory", &Inventory::trackInventory).defaultValue(true).json(),
          db::col("location_id", &Inventory::locationId).index().json(JsonMode::OmitEmpty),
          db::createdAt(&Inventory::createdAt),
          db::updatedAt(&Inventory::updatedAt),
          db::softDelete(&Inventory::deletedAt),
          // The variant's has-one relation carries the foreign key of variant_id.
          db::belongsTo("Variant", &Inventory::variant, "variant_id").noConstraint().json(JsonMode::OmitEmpty),
          db::hasMany("Movements", &Inventory::movements, "inventory_id").json(JsonMode::OmitEmpty),
      },
      {.beforeCreate = db::assignUuidIfEmpty(&Inventory::id)}};
  return t;
}

// Prices may be 0 but not negative. The optional discount_price and unit_value may also be empty,
// because a CHECK on NULL does not fail; once set, unit_value must be at least 1, so "no value"
// has to be stored as empty and not as 0.
const db::Table<ProductVariant>& describe(db::Tag<ProductVariant>) {
  // No index covers is_default, so the table itself accepts several default variants for one
  // product.
  static const db::Table<ProductVariant> t{
      "product_variants",
      "ProductVariant",
      {
          db::col("id", &ProductVariant::id).primaryKey().json(),
          db::col("license_id", &ProductVariant::licenseId).notNull().index("idx_variant_license_product").json(),
          db::col("product_id", &ProductVariant::productId).notNull().index("idx_variant_license_product").json(),
          db::col("name", &ProductVariant::name).notNull().json(),
          db::col("sku", &ProductVariant::sku).unique("idx_license_sku").json(JsonMode::OmitEmpty),
          db::col("barcode", &ProductVariant::barcode).unique("idx_license_barcode").json(JsonMode::OmitEmpty),
          db::col("image_url", &ProductVariant::imageUrl).json(JsonMode::OmitEmpty),
          db::col("selling_price", &ProductVariant::sellingPrice).check("selling_price >= 0").json(),
          db::col("cost_price", &ProductVariant::costPrice).check("cost_price >= 0").json(),
          db::col("wholesale_price", &ProductVariant::wholesalePrice).check("wholesale_price >= 0").json(),
          db::col("discount_price", &ProductVariant::discountPrice).check("discount_price >= 0").json(),
          db::col("tax_group_id", &ProductVariant::taxGroupId).index().json(JsonMode::OmitEmpty),
          // The tax group's has-many relation carries the foreign key of tax_group_id.
          db::belongsTo("TaxGroup", &ProductVariant::taxGroup, "tax_group_id").noConstraint().json(JsonMode::OmitEmpty),
          db::col("is_active", &ProductVariant::isActive).defaultValue(true).index().json(),
          db::col("is_default", &ProductVariant::isDefault).defaultValue(false).json(),
          db::col("unit", &ProductVariant::unit).defaultValue(std::string("pcs")).json(),
          db::col("unit_value", &ProductVariant::unitValue).check("unit_value > 0").json(JsonMode::OmitEmpty),
          db::createdAt(&ProductVariant::createdAt),
          db::updatedAt(&ProductVariant::updatedAt),
          db::softDelete(&ProductVariant::deletedAt),
          // The product's has-many relation carries the foreign key of product_id.
          db::belongsTo("Product", &ProductVariant::product, "product_id").noConstraint().json(JsonMode::OmitEmpty),
          db::hasOne("Inventory", &ProductVariant::inventory, "variant_id").json(JsonMode::OmitEmpty),
      },
      {.beforeCreate = db::assignUuidIfEmpty(&ProductVariant::id)}};
  return t;
}

// Neither name nor display_order is unique, so two add-ons of one product may share either. A
// listing sorted by display_order alone therefore has no fixed order among equal values.
const db::Table<ProductAddon>& describe(db::Tag<ProductAddon>) {
  static const db::Table<ProductAddon> t{
      "product_addons",
      "ProductAddon",
      {
          db::col("id", &ProductAddon::id).primaryKey().json(),
          db::col("license_id", &ProductAddon::licenseId).notNull().index("idx_addon_license_product").json(),
          db::col("product_id", &ProductAddon::productId).notNull().index("idx_addon_license_product").json(),
          db::col("name", &ProductAddon::name).notNull().json(),
          db::col("description", &ProductAddon::description).json(JsonMode::OmitEmpty),
          db::col("price", &ProductAddon::price).defaultValue(0).check("price >= 0").json(),
          db::col("is_active", &ProductAddon::isActive).defaultValue(true).json(),
          db::col("display_order", &ProductAddon::displayOrder).defaultValue(0).json(),
          db::createdAt(&ProductAddon::createdAt),
          db::updatedAt(&ProductAddon::updatedAt),
          db::softDelete(&ProductAddon::deletedAt),
          // The product's has-many relation carries the foreign key of product_id.
          db::belongsTo("Product", &ProductAddon::product, "product_id").noConstraint().json(JsonMode::OmitEmpty),
      },
      {.beforeCreate = db::assignUuidIfEmpty(&ProductAddon::id)}};
  return t;
}

// The unique index spans license, parent and name, so "Drinks" can stand under two different
// parents of one license but not twice under the same one. The tree lives in parent_id alone:
// Parent follows it upwards and Categories follows it downwards.
const db::Table<Category>& describe(db::Tag<Category>) {
  static const db::Table<Category> t{
      "categories",
      "Category",
      {
          db::col("id", &Category::id).primaryKey().json(),
          db::col("license_id", &Category::licenseId)
              .notNull()
              .index("idx_license_parent")
              .unique("idx_unique_category")
              .json(),
          db::col("parent_id", &Category::parentId)
              .index("idx_license_parent")
              .unique("idx_unique_category")
              .json(JsonMode::OmitEmpty),
          db::col("name", &Category::name).notNull().unique("idx_unique_category").json(),
          db::col("image_url", &Category::imageUrl).json(JsonMode::OmitEmpty),
          db::col("description", &Category::description).json(JsonMode::OmitEmpty),
          db::col("is_active", &Category::isActive).defaultValue(true).index().json(),
          db::col("display_order", &Category::displayOrder).defaultValue(0).json(),
          db::col("usage_count", &Category::usageCount).defaultValue(0).check("usage_count >= 0").json(),
          db::col("products_count", &Category::productsCount).defaultValue(0).json(),
          db::col("printer", &Category::printer).json(JsonMode::OmitEmpty),
          db::col("metadata", &Category::metadata).defaultValue(JSONRaw{"{}"}).json(),
          db::createdAt(&Category::createdAt),
          db::updatedAt(&Category::updatedAt),
          db::softDelete(&Category::deletedAt),
          // The child categories' has-many relation carries the foreign key of parent_id.
          db::belongsTo("Parent", &Category::parent, "parent_id").noConstraint().json(JsonMode::OmitEmpty),
          db::hasMany("Categories", &Category::categories, "parent_id").json(JsonMode::OmitEmpty),
          db::hasMany("Products", &Category::products, "category_id").json(JsonMode::OmitEmpty),
      },
      {.beforeCreate = db::assignUuidIfEmpty(&Category::id)}};
  return t;
}

// The unique index spans license, category and name, so a save that changes only category_id can
// still be refused when the target category already has a product of that name. The category id,
// the variants and the add-ons are declared without OmitEmpty, unlike most optional fields here.
const db::Table<Product>& describe(db::Tag<Product>) {
  // These hooks are what keeps products_count right. Code that changes category_id through a
  // statement that runs no hooks, as moveProductsCount does for its own column, has to adjust both
  // counts itself.
  static const db::Table<Product> t{
      "products",
      "Product",
      {
          db::col("id", &Product::id).primaryKey().json(),
          db::col("license_id", &Product::licenseId)
              .notNull()
              .index("idx_license_category")
              .unique("idx_unique_product")
              .json(),
          db::col("category_id", &Product::categoryId)
              .index("idx_license_category")
              .unique("idx_unique_product")
              .json(),
          db::col("name", &Product::name).notNull().unique("idx_unique_product").json(),
          db::col("description", &Product::description).json(JsonMode::OmitEmpty),
          db::col("image_url", &Product::imageUrl).json(JsonMode::OmitEmpty),
          db::col("base_price", &Product::basePrice).notNull().json(),
          db::col("is_active", &Product::isActive).defaultValue(true).index().json(),
          db::col("is_favorite", &Product::isFavorite).defaultValue(false).json(),
          db::col("usage_count", &Product::usageCount).defaultValue(0).check("usage_count >= 0").json(),
          db::col("is_veg", &Product::isVeg).defaultValue(false).json(),
          db::col("track_inventory", &Product::trackInventory).defaultValue(false).json(),
          db::col("inventory_mode", &Product::inventoryMode)
              .defaultValue(std::string(InventoryModeInherit))
              .index()
              .json(),
          db::col("metadata", &Product::metadata).defaultValue(std::string("{}")).json(JsonMode::OmitEmpty),
          db::col("tags", &Product::tags).json(JsonMode::OmitEmpty),
          db::col("allergens", &Product::allergens).json(JsonMode::OmitEmpty),
          db::createdAt(&Product::createdAt),
          db::updatedAt(&Product::updatedAt),
          db::softDelete(&Product::deletedAt),
          // The category's has-many relation carries the foreign key of category_id.
          db::belongsTo("Category", &Product::category, "category_id").noConstraint().json(JsonMode::OmitEmpty),
          db::hasMany("ProductVariants", &Product::productVariants, "product_id").json(),
          db::hasMany("ProductAddons", &Product::productAddons, "product_id").json(),
      },
      {
          .beforeCreate = db::assignUuidIfEmpty(&Product::id),
          .afterCreate = productAfterCreate,
          .beforeUpdate = productBeforeUpdate,
          .afterDelete = productAfterDelete,
      }};
  return t;
}

}  // namespace norvale::model
