/*
 * Reads and writes products together with their variants, stock records and add-ons. Create and
 * Update first pass the product through adoptChildren, which ties the carried rows to it and
 * refuses bad stock levels before anything reaches the store. Create then inserts the whole tree
 * with one call, while Update walks it row by row in a transaction and leaves the level of
 * existing stock records alone. The list reads share one helper that fetches the rows and then
 * loads the same relations for them.
 */
#include "repository/product_repository.h"

#include "db/orm.h"
#include "repository/row_writes.h"

namespace norvale::repository {
namespace {

using model::Inventory;
using model::Product;
using model::ProductAddon;
using model::ProductTaxGroup;
using model::ProductVariant;

// What the product lists and GetWithVariants load.
const db::PreloadNode& fullPreloads() {
  // Built once, on first use. The dotted path loads the variants and, under each, its stock
  // record.
  static const db::PreloadNode tree = db::buildPreloadTree({"Category", "ProductVariants.Inventory", "ProductAddons"});
  return tree;
}

// The rows a product carries belong to it and, unless they say otherwise, to its account.
// A new stock record must not start below 0: levels below 0 come only from the ledger.
Status adoptChildren(Product& p, bool onlyNewStock) {
  if (p.productVariants) {
    for (auto& v : *p.productVariants) {
      v.productId = p.id;
      if (v.licenseId == 0) v.licenseId = p.licenseId;
      if (!v.inventory) continue;
      Inventory& inv = *v.inventory;
      // The variant's account was filled in just above, so the stock record inherits it: under a
      // product of account 7, a variant and a stock record both holding 0 end up with 7.
      if (inv.licenseId == 0) inv.licenseId = v.licenseId;
      // Create passes false and refuses every negative level. Update passes true: a record with an
      // id and stock -3 passes, because its stored level is not overwritten, while -3 without an
      // id is refused.
      if (inv.stock < 0 && (!onlyNewStock || inv.id.empty())) return fail("inventory stock cannot be negative");
    }
  }
  if (p.productAddons) {
    for (auto& a : *p.productAddons) {
      a.productId = p.id;
      if (a.licenseId == 0) a.licenseId = p.licenseId;
    }
  }
  return ok();
}

class productRepository final : public ProductRepository {
 public:
  explicit productRepository(db::Db db) : db_(db) {}

  Status Create(Product& p) override {
    NV_TRY(adoptChildren(p, false));
    return db::insertWith(db_, p, {"ProductVariants.Inventory", "ProductAddons"});
  }

  Status CreateAddon(ProductAddon& a) override { return db::insert(db_, a); }

  Status CreateVariant(ProductVariant& v) override {
    return db_.Transaction([&](db::Db tx) -> Status {
      // The flag is cleared before the insert, so the new variant is not hit by it. Both steps
      // share a transaction: if the insert fails, the earlier default keeps its flag.
      if (v.isDefault) {
        NV_TRY(db::updateFields<ProductVariant>(tx, {db::set("is_default", false)},
                                                db::where("product_id = ?", v.productId)));
      }
      return db::insert(tx, v);
    });
  }

  Status Delete(const std::string& id) override {
    return db_.Transaction([&](db::Db tx) -> Status {
      auto p = db::first<Product>(tx, db::where("id = ?", id));
      if (!p) return fail(p.error().naming("Product"));
      // The removal works on the row just read in the same transaction, not on a bare id.
      NV_ASSIGN_OR_RETURN(const int64_t removed, db::remove(tx, *p));  // the after-delete hook needs the stored category
      if (removed == 0) return fail(Error::missing("Product"));
      return ok();
    });
  }

  Status DeleteAddon(const std::string& id) override {
    // The count of removed rows is not looked at, so an id that matches nothing is still a
    // success. DeleteVariant does the same.
    NV_TRY(db::remove<ProductAddon>(db_, db::where("id = ?", id)));
    return ok();
  }

  Status DeleteVariant(const std::string& id) override {
    NV_TRY(db::remove<ProductVariant>(db_, db::where("id = ?", id)));
    return ok();
  }

  Result<ProductAddon> GetAddonByID(const std::string& id) override {
    return db::first<ProductAddon>(db_, db::where("id = ?", id));
  }

  Result<std::vector<Product>> GetAll(int64_t licenseId) override {
    return list(db::where("license_id = ?", licenseId));
  }

  Result<std::vector<Product>> GetByCategory(const std::string& categoryId) override {
    return list(db::where("category_id = ?", categoryId));
  }

  Result<Product> GetByID(const std::string& id) override {
    NV_ASSIGN_OR_RETURN(Product p, db::first<Product>(db_, db::where("id = ?", id)));
    NV_TRY(db::preload(db_, p, {"Category", "ProductVariants.Inventory"}));
    return p;
  }

  Result<ProductTaxGroup> GetTaxGroupByID(const std::string& id) override {
    return db::first<ProductTaxGroup>(db_, db::where("id = ?", id));
  }

  Result<ProductVariant> GetVariantByID(const std::string& id) override {
    return db::first<ProductVariant>(db_, db::where("id = ?", id));
  }

  Result<Product> GetWithVariants(const std::string& id) override {
    NV_ASSIGN_OR_RETURN(Product p, db::first<Product>(db_, db::where("id = ?", id)));
    NV_TRY(db::preload(db_, p, fullPreloads()));
    return p;
  }

  Result<std::vector<Product>> Search(int64_t licenseId, const std::string& query,
                                      const std::optional<std::string>& categoryId) override {
    db::Where w = db::where("license_id = ?", licenseId);
    // An empty category id counts as no filter, the same as none given.
    if (categoryId && !categoryId->empty()) w.and_(db::where("category_id = ?", *categoryId));
    // The pattern is bound as a parameter: the query "am" becomes "%am%" and matches anywhere in
    // the name.
    if (!query.empty()) w.and_(db::where("name LIKE ?", "%" + query + "%"));
    return list(w);
  }

  Status Update(Product& p) override {
    NV_TRY(adoptChildren(p, true));
    return db_.Transaction([&](db::Db tx) -> Status {
      // The product goes first, then its children; an error at any row undoes them all. Stored
      // variants and add-ons that the product does not carry are left as they are, not deleted.
      NV_TRY(detail::overwriteOrInsert(tx, p));
      if (p.productVariants) {
        for (auto& v : *p.productVariants) {
          NV_TRY(detail::overwriteOrInsert(tx, v));
          if (!v.inventory) continue;
          // Set only after the variant is written, since a new variant may get its id in that
          // write.
          v.inventory->variantId = v.id;
          // The named column is left out when an existing record is overwritten, which keeps its
          // level with the stock ledger; a new record is inserted with the level it holds.
          NV_TRY(detail::overwriteOrInsert(tx, *v.inventory, {"stock"}));
        }
      }
      if (p.productAddons) {
        for (auto& a : *p.productAddons) NV_TRY(detail::overwriteOrInsert(tx, a));
      }
      return ok();
    });
  }

  Status UpdateAddon(ProductAddon& a) override { return detail::overwriteOrInsert(db_, a); }

  Status UpdateVariant(ProductVariant& v) override {
    return db_.Transaction([&](db::Db tx) -> Status {
      if (v.isDefault) {
        // The variant's own row is left out because it is written with its own flag right after.
        NV_TRY(db::updateFields<ProductVariant>(tx, {db::set("is_default", false)},
                                                db::where("product_id = ? AND id <> ?", v.productId, v.id)));
      }
      return detail::overwriteOrInsert(tx, v);
    });
  }

  std::unique_ptr<ProductRepository> WithTx(db::Db tx) override { return std::make_unique<productRepository>(tx); }

 private:
  // Relations are loaded for the whole result at once, not product by product. No order is asked
  // for, so callers must not rely on one.
  Result<std::vector<Product>> list(const db::Where& w) {
    NV_ASSIGN_OR_RETURN(auto rows, db::find<Product>(db_, w));
    NV_TRY(db::preload(db_, rows, fullPreloads()));
    return rows;
  }

  db::Db db_;
};

}  // namespace

std::unique_ptr<ProductRepository> NewProductRepository(db::Db db) { return std::make_unique<productRepository>(db); }

}  // namespace norvale::repository
