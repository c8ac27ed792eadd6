#pragma once
// Categories: the two rules of a category write, the reads passed through to the
// category repository. Categories are read, changed and deleted by id alone.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/error.h"
#include "model/product.h"
#include "repository/category_repository.h"

namespace norvale::service {

class CategoryService {
 public:
  virtual ~CategoryService() = default;

  // "category name is required" for an empty name (a name of blanks is a name).
  virtual Status Create(model::Category& category) = 0;
  // Soft deletion; products and child categories keep pointing at the category. An id
  // that names no live category is no error.
  virtual Status Delete(const std::string& id) = 0;
  // The account's live categories by ascending display order, with live product counts.
  virtual Result<std::vector<model::Category>> GetAll(int64_t licenseId) = 0;
  // One category with its parent and children; the stored product count.
  virtual Result<model::Category> GetByID(const std::string& id) = 0;
  virtual Result<std::vector<model::Product>> GetProductsByCategory(const std::string& id) = 0;
  // Saves every column: "category id is required", then "category name is required".
  virtual Status Update(model::Category& category) = 0;
};

std::unique_ptr<CategoryService> NewCategoryService(repository::CategoryRepository& repo);

}  // namespace norvale::service
