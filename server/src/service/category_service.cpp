/*
 * Refuses category calls that lack a required id or name, hands the others to the category
 * repository and returns its answer unchanged. It keeps no state besides the reference to that
 * repository.
 */
#include "service/category_service.h"

namespace norvale::service {
namespace {

constexpr char kNameRequired[] = "category name is required";
constexpr char kIdRequired[] = "category id is required";

class categoryService final : public CategoryService {
 public:
  explicit categoryService(repository::CategoryRepository& repo) : repo_(repo) {}

  Status Create(model::Category& category) override {
    if (category.name.empty()) return fail(kNameRequired);
    return repo_.Create(category);
  }

  Status Delete(const std::string& id) override {
    if (id.empty()) return fail(kIdRequired);
    return repo_.Delete(id);
  }

  Result<std::vector<model::Category>> GetAll(int64_t licenseId) override { return repo_.GetAll(licenseId); }

  Result<model::Category> GetByID(const std::string& id) override { return repo_.GetByID(id); }

  // An empty id ends here with an error, unlike in GetByID, which hands it on to the repository.
  Result<std::vector<model::Product>> GetProductsByCategory(const std::string& id) override {
    if (id.empty()) return fail(kIdRequired);
    return repo_.GetProductsByCategory(id);
  }

  Status Update(model::Category& category) override {
    if (category.id.empty()) return fail(kIdRequired);
    if (category.name.empty()) return fail(kNameRequired);
    return repo_.Update(category);
  }

 private:
  // Not owned: the repository given to NewCategoryService must outlive the service.
  repository::CategoryRepository& repo_;
};

}  // namespace

std::unique_ptr<CategoryService> NewCategoryService(repository::CategoryRepository& repo) {
  return std::make_unique<categoryService>(repo);
}

}  // namespace norvale::service
