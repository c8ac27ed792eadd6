/*
 * Runs the category repository against a real store: listing, single reads, lookup by name, a
 * category's products, moving, deleting and name clashes. Tests make their categories through make
 * and their products through the catalogue helper, then check what the repository gives back. The
 * product repository is there because part of what is tested is the product count on the category
 * row, which the list works out afresh and a single read takes as stored.
 */
#include "repository/category_repository.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "db/orm.h"
#include "repository/product_repository.h"
#include "support/catalogue_fixtures.h"
#include "support/test_store.h"

namespace norvale::repository {
namespace {

using model::Category;
using model::Product;

constexpr int64_t kLicense = 7;

class CategoryRepositoryTest : public ::testing::Test {
 protected:
  db::Db db() { return store_.db(); }

  Category make(const std::string& name, int64_t displayOrder, std::optional<std::string> parent = {}) {
    Category c;
    c.licenseId = kLicense;
    c.name = name;
    c.displayOrder = displayOrder;
    c.parentId = std::move(parent);
    EXPECT_TRUE(repo_->Create(c));
    return c;
  }

  // store_ must stay the first member: the three below are built from its handle, in declaration
  // order, and are destroyed before it.
  testing::TestStore store_;
  testing::CatalogueRows rows_{store_.db(), kLicense};
  std::unique_ptr<CategoryRepository> repo_ = NewCategoryRepository(store_.db());
  std::unique_ptr<ProductRepository> products_ = NewProductRepository(store_.db());
};

TEST_F(CategoryRepositoryTest, ListCountsLiveProductsInDisplayOrder) {
  // The display orders put Food first, then Drinks, Hot and Tea. Gone has 0 and would lead the
  // list if deletion did not hide it.
  Category drinks = make("Drinks", 2), food = make("Food", 1), hot = make("Hot", 3);
  Category hotTea = make("Tea", 5, hot.id);
  Category gone = make("Gone", 0);
  testing::CatalogueRows(db(), kLicense + 1).category("Other account");
  rows_.product("Cola", drinks.id);
  rows_.product("Juice", drinks.id);
  auto water = rows_.product("Water", drinks.id);
  rows_.product("Green", hotTea.id);  // counts for its own category, not for the parent
  // Drinks had three products and keeps two. The stored count is expected to follow as well, as
  // the single read at the end shows.
  ASSERT_TRUE(products_->Delete(water.product.id));
  ASSERT_TRUE(repo_->Delete(gone.id));
  // A stale stored count does not show in the list.
  ASSERT_TRUE(repo_->UpdateProductCount(food.id, 40));

  auto all = repo_->GetAll(kLicense);
  ASSERT_TRUE(all) << all.error().message();
  std::vector<std::pair<std::string, int64_t>> got;
  for (const auto& c : *all) got.emplace_back(c.name, c.productsCount);
  const std::vector<std::pair<std::string, int64_t>> want{{"Food", 0}, {"Drinks", 2}, {"Hot", 0}, {"Tea", 1}};
  EXPECT_EQ(got, want);

  // The single read gives the stored count.
  EXPECT_EQ(repo_->GetByID(food.id)->productsCount, 40);
  EXPECT_EQ(repo_->GetByID(drinks.id)->productsCount, 2);
}

TEST_F(CategoryRepositoryTest, SingleReadLoadsParentAndLiveChildren) {
  Category hot = make("Hot", 1);
  Category tea = make("Tea", 1, hot.id), coffee = make("Coffee", 2, hot.id), cocoa = make("Cocoa", 3, hot.id);
  ASSERT_TRUE(repo_->Delete(cocoa.id));

  auto parent = *repo_->GetByID(hot.id);
  EXPECT_FALSE(parent.parent);
  ASSERT_TRUE(parent.categories);
  std::vector<std::string> children;
  for (const auto& c : *parent.categories) children.push_back(c.name);
  // The order of the children is not part of what is tested, so it is evened out before comparing.
  std::sort(children.begin(), children.end());
  EXPECT_EQ(children, (std::vector<std::string>{"Coffee", "Tea"}));

  auto child = *repo_->GetByID(tea.id);
  ASSERT_TRUE(child.parent);
  EXPECT_EQ(child.parent->id, hot.id);
  EXPECT_TRUE(child.categories->empty());

  EXPECT_TRUE(repo_->GetByID(cocoa.id).error().isNotFound());
  // Deleting again, or an unknown id, deletes nothing and says which record is missing.
  EXPECT_EQ(repo_->Delete(cocoa.id).error().message(), "Category not found");
  EXPECT_TRUE(repo_->Delete("no-such-category").error().isNotFound());

  // Saving with a new parent id moves the category, whatever parent record is attached.
  coffee.parentId.reset();
  // Tea is attached while parentId is empty. The id decides, so the category must end up at the
  // top level and not under Tea.
  coffee.parent = *repo_->GetByID(tea.id);
  coffee.isActive = false;
  ASSERT_TRUE(repo_->Update(coffee));
  auto moved = *repo_->GetByID(coffee.id);
  EXPECT_FALSE(moved.parentId);
  EXPECT_FALSE(moved.isActive);
}

TEST_F(CategoryRepositoryTest, GetByNameIsExact) {
  Category a = make("Drinks", 1);
  Category nested = make("Drinks", 1, a.id);  // same name under another parent
  testing::CatalogueRows(db(), kLicense + 1).category("Snacks");

  struct Case {
    std::string name;
    std::optional<std::string> id;
  };
  // Both categories called Drinks match whatever their parent, and the one with the smaller id in
  // byte order is returned. Ids are made at run time, so the expected one is worked out here.
  const std::vector<Case> cases{
      {"Drinks", std::min(a.id, nested.id)},
      {"drinks", std::nullopt},
      {"Drinks ", std::nullopt},
      {"Snacks", std::nullopt},  // another account's
  };
  for (const auto& c : cases) {
    auto found = repo_->GetByName(kLicense, c.name);
    if (c.id) {
      ASSERT_TRUE(found) << c.name;
      EXPECT_EQ(found->id, *c.id);
    } else {
      EXPECT_TRUE(found.error().isNotFound()) << "\"" << c.name << "\"";
    }
  }
}

TEST_F(CategoryRepositoryTest, ProductsOfACategoryComeWithoutStockRecords) {
  Category drinks = make("Drinks", 1);
  auto cola = rows_.product("Cola", drinks.id, 4);
  auto list = *repo_->GetProductsByCategory(drinks.id);
  ASSERT_EQ(list.size(), 1u);
  ASSERT_TRUE(list[0].category);
  ASSERT_EQ(list[0].productVariants->size(), 1u);
  EXPECT_FALSE(list[0].productVariants->front().inventory);
  EXPECT_TRUE(list[0].productAddons->empty());
}

TEST_F(CategoryRepositoryTest, UniqueNamesPerParent) {
  make("Drinks", 1);
  Category again;
  again.licenseId = kLicense;
  again.name = "Drinks";
  // SQLite treats nulls in a unique index as different from each other, and a top-level category
  // has a null parent. With a real parent all three columns compare equal, so the twin below is
  // refused.
  EXPECT_TRUE(repo_->Create(again));  // two top-level categories never collide
  Category parent = make("Hot", 1);
  make("Tea", 1, parent.id);
  Category twin;
  twin.licenseId = kLicense;
  twin.name = "Tea";
  twin.parentId = parent.id;
  EXPECT_EQ(repo_->Create(twin).error().message(),
            "UNIQUE constraint failed: categories.license_id, categories.parent_id, categories.name");
}

}  // namespace
}  // namespace norvale::repository
