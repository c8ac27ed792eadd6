/*
 * Small lookups and stock writes as free functions, each run on the handle it is given. Catalogue
 * and staff rows go through keptIn, which is given the table a lookup depends on and queries only
 * when it holds nothing for the key. Stock records, orders and cash movements are read from the
 * store on every call, and the stock writes go straight to it.
 */
#include "repository/queries/lookups.h"

#include "db/kept.h"
#include "db/orm.h"

namespace norvale::repository::queries {
namespace {

// Every sale reads its lines' catalogue rows several times (pricing, stock, the kitchen);
// they change seldom, so they are kept in memory until their tables change.
constexpr size_t kKeptRows = 4096;

}  // namespace

Result<model::ProductVariant> variantByID(db::Db db, const std::string& id) {
  // Each lookup has a name of its own, because several share a row type but not the meaning of
  // their key: here the key is a variant id, while "default variant" is keyed by product id.
  return db::keptIn<model::ProductVariant>(db, "variant by id", {"product_variants"}, kKeptRows).get(db, id, [&] {
    return db::first<model::ProductVariant>(db, db::where("id = ?", id));
  });
}

Result<model::Product> productByID(db::Db db, const std::string& id) {
  return db::keptIn<model::Product>(db, "product by id", {"products"}, kKeptRows).get(db, id, [&] {
    return db::first<model::Product>(db, db::where("id = ?", id));
  });
}

Result<model::ProductVariant> firstDefaultVariant(db::Db db, const std::string& productId) {
  return db::keptIn<model::ProductVariant>(db, "default variant", {"product_variants"}, kKeptRows)
      .get(db, productId, [&] {
        // Keyed and filtered by product alone, without the account; stockVariantOf is the lookup
        // that checks both.
        return db::take<model::ProductVariant>(
            db, db::Query{db::where("product_id = ? AND is_default = ?", productId, true)});
      });
}

Result<model::ProductTaxGroup> taxGroupByID(db::Db db, const std::string& id) {
  return db::keptIn<model::ProductTaxGroup>(db, "tax group by id", {"product_tax_groups"}, kKeptRows)
      .get(db, id, [&] { return db::first<model::ProductTaxGroup>(db, db::where("id = ?", id)); });
}

Result<model::ProductAddon> addonByID(db::Db db, const std::string& id) {
  return db::keptIn<model::ProductAddon>(db, "add-on by id", {"product_addons"}, kKeptRows).get(db, id, [&] {
    return db::first<model::ProductAddon>(db, db::where("id = ?", id));
  });
}

Result<model::Staff> memberByID(db::Db db, const std::string& id) {
  return db::keptIn<model::Staff>(db, "member by id", {"staffs"}, kKeptRows).get(db, id, [&] {
    return db::first<model::Staff>(db, db::where("id = ?", id));
  });
}

Result<model::Product> accountProduct(db::Db db, int64_t licenseId, const std::string& productId) {
  // The account is part of the key as well as of the query, so a product held for one account does
  // not answer a lookup by another.
  return db::keptIn<model::Product>(db, "account product", {"products"}, kKeptRows)
      .get(db, db::keptKey(licenseId, productId), [&] {
        return db::first<model::Product>(db, db::where("license_id = ? AND id = ?", licenseId, productId));
      });
}

// Picks the variant that stands for a product's stock: the default one, or the oldest when none is
// flagged. With variants created on Monday and Tuesday and no default, Monday's is chosen.
Result<model::ProductVariant> stockVariantOf(db::Db db, int64_t licenseId, const std::string& productId) {
  return db::keptIn<model::ProductVariant>(db, "stock variant", {"product_variants"}, kKeptRows)
      .get(db, db::keptKey(licenseId, productId), [&]() -> Result<model::ProductVariant> {
        auto chosen = db::first<model::ProductVariant>(
            db, db::where("license_id = ? AND product_id = ? AND is_default = ?", licenseId, productId, true));
        // Only "not found" leads on to the fallback; a real store error is returned as it is, not
        // hidden behind another variant.
        if (chosen || !chosen.error().isNotFound()) return chosen;
        // Ordering by id after the creation time keeps the choice the same when two variants were
        // created at the same moment.
        return db::take<model::ProductVariant>(
            db,
            db::Query{db::where("license_id = ? AND product_id = ?", licenseId, productId), "created_at ASC, id ASC"});
      });
}

Result<model::Inventory> inventoryOfVariant(db::Db db, int64_t licenseId, const std::string& variantId) {
  // Not kept in memory like the catalogue rows, because the level in this record is what
  // storeStockLevel changes.
  return db::first<model::Inventory>(db, db::where("license_id = ? AND variant_id = ?", licenseId, variantId));
}

Status insertInventory(db::Db db, model::Inventory& inventory) { return db::insert(db, inventory); }

Result<int64_t> storeStockLevel(db::Db db, model::Inventory& inventory) {
  // Writes the level alone, so the record's other columns keep their stored values. The result is
  // the number of rows written; 0 means no record has that id.
  return db::update(db, inventory, db::Columns::only({"stock"}), db::where("id = ?", inventory.id));
}

Status insertInventoryMovement(db::Db db, model::InventoryMovement& movement) { return db::insert(db, movement); }

Result<model::Order> orderWithLines(db::Db db, int64_t licenseId, const std::string& orderId) {
  NV_ASSIGN_OR_RETURN(model::Order order,
                      db::first<model::Order>(db, db::where("license_id = ? AND id = ?", licenseId, orderId)));
  NV_TRY(db::preload(db, order, {"Items"}));
  return order;
}

Result<std::vector<model::CashMovement>> cashMovementsByReference(db::Db db, int64_t licenseId,
                                                                  const std::vector<std::string>& ids) {
  // In SQLite the unary plus bars license_id from index use, which steers the planner to the
  // reference ids; the account is still checked on each row found.
  return db::find<model::CashMovement>(
      db, db::whereIn("reference_id", ids).and_(db::where("+license_id = ?", licenseId)),
      "created_at ASC");
}

}  // namespace norvale::repository::queries
