/*
 * Reads and writes product categories, with a product count that has two sources. GetAll counts
 * live products in its query, whereas GetByID returns the stored column that UpdateProductCount
 * maintains, so the two can differ. Lookups by id take no licence, so a caller that must stay
 * within one account has to check the record's licence itself.
 */
#include "repository/category_repository.h"

#include "db/orm.h"
#include "repository/row_writes.h"

namespace norvale::repository {
namespace {

using model::Category;
using model::Product;

class categoryRepository final : public CategoryRepository {
 public:
  explicit categoryRepository(db::Db db) : db_(db) {}

  Status Create(Category& c) override { return db::insert(db_, c); }

  Status Delete(const std::string& id) override {
    NV_ASSIGN_OR_RETURN(const int64_t removed, db::remove<Category>(db_, db::where("id = ?", id)));
    // No removed row means the id matched nothing, and the caller gets a missing-category error
    // instead of ok.
    if (removed == 0) return fail(Error::missing("Category"));
    return ok();
  }

  Result<std::vector<Category>> GetAll(int64_t licenseId) override {
    // The live count comes after the stored column, so it is the value read into the record.
    static const std::string sql =
        "SELECT categories.*, (SELECT COUNT(*) FROM products WHERE products.category_id = categories.id AND "
        "products.deleted_at IS NULL) as products_count FROM categories WHERE categories.license_id = ? AND "
        "categories.deleted_at IS NULL ORDER BY display_order asc";
    return db::findRaw<Category>(db_, sql, db::params(licenseId));
  }

  Result<Category> GetByID(const std::string& id) override {
    NV_ASSIGN_OR_RETURN(Category c, db::first<Category>(db_, db::where("id = ?", id)));
    // Parent and children are loaded after the row itself, so an unknown id returns its error
    // before any relation is read.
    NV_TRY(db::preload(db_, c, {"Parent", "Categories"}));
    return c;
  }

  Result<Category> GetByName(int64_t licenseId, const std::string& name) override {
    return db::first<Category>(db_, db::where("license_id = ? AND name = ?", licenseId, name));
  }

  Result<std::vector<Product>> GetProductsByCategory(const std::string& categoryId) override {
    NV_ASSIGN_OR_RETURN(auto rows, db::find<Product>(db_, db::where("category_id = ?", categoryId)));
    NV_TRY(db::preload(db_, rows, {"ProductVariants", "ProductAddons", "Category"}));
    return rows;
  }

  Status Update(Category& c) override { return detail::overwriteOrInsert(db_, c); }

  Status UpdateProductCount(const std::string& categoryId, int64_t delta) override {
    // The addition happens inside the database, so concurrent changes add up: from 5, a +2 and a
    // -1 give 6 in either order. Stamp::No leaves the update time alone, and an id that matches no
    // row is still ok.
    NV_TRY(db::updateFields<Category>(db_, {db::setExpr("products_count", "products_count + ?", delta)},
                                      db::where("id = ?", categoryId), db::Stamp::No));
    return ok();
  }

 private:
  db::Db db_;
};

}  // namespace

std::unique_ptr<CategoryRepository> NewCategoryRepository(db::Db db) {
  return std::make_unique<categoryRepository>(db);
}

}  // namespace norvale::repository
