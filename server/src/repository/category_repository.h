#pragma once
// Data access of the category tree. Reads see live rows only.

#include <memory>
#include <string>
#include <vector>

#include "core/error.h"
#include "db/store.h"
#include "model/product.h"

namespace norvale::repository {

class CategoryRepository {
 public:
  virtual ~CategoryRepository() = default;

  virtual Status Create(model::Category& category) = 0;
  // Soft deletion; products keep their category id and children their parent id. An id
  // that names no live category is no error.
  virtual Status Delete(const std::string& id) = 0;
  // The account's categories by ascending display order, each with the live count of
  // its own products in `productsCount` (the stored count is not read).
  virtual Result<std::vector<model::Category>> GetAll(int64_t licenseId) = 0;
  // One category of any account with its parent and children; the stored product count.
  virtual Result<model::Category> GetByID(const std::string& id) = 0;
  // The account's category of exactly that name, whatever its parent; the smallest id wins.
  virtual Result<model::Category> GetByName(int64_t licenseId, const std::string& name) = 0;
  // The products of a category, of any account, with variants, add-ons and category (no stock records).
  virtual Result<std::vector<model::Product>> GetProductsByCategory(const std::string& categoryId) = 0;
  // Saves every column of the category; the parent follows `parentId`, never an attached record.
  virtual Status Update(model::Category& category) = 0;
  // Adds `delta` to the stored product count of the live category.
  virtual Status UpdateProductCount(const std::string& categoryId, int64_t delta) = 0;
};

std::unique_ptr<CategoryRepository> NewCategoryRepository(db::Db db);

}  // namespace norvale::repository
