/*
 * Runs the product store against a test database: products are saved together with their variants,
 * stock records and add-ons, then read back, edited, deleted and searched. Tests build rows with
 * fullProduct() or CatalogueRows, call the repository, and check the outcome through its reads
 * and, where another row is affected, by reading the tables directly. One rule runs through many
 * of them: an insert replaces a false active flag with the default, while an update writes the
 * value held. Another is that a category's stored product count must follow each create, move and
 * delete.
 */
#include "repository/product_repository.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "db/orm.h"
#include "repository/category_repository.h"
#include "support/catalogue_fixtures.h"
#include "support/test_store.h"

namespace norvale::repository {
namespace {

using model::Category;
using model::Inventory;
using model::Product;
using model::ProductAddon;
using model::ProductVariant;

// The tests use the next number, kProductLicense + 1, as a second account whose rows must stay
// apart.
constexpr int64_t kProductLicense = 7;

// GoogleTest builds a new fixture for each test, so the rows one test stores through store_ are
// not handed on to the next.
class ProductRepositoryTest : public ::testing::Test {
 protected:
  db::Db db() { return store_.db(); }

  // A product carrying two variants (the first default, the second created inactive
  // with a stock record) and two add-ons.
  Product fullProduct(const std::string& name, std::optional<std::string> categoryId) {
    Product p;
    p.licenseId = kProductLicense;
    p.name = name;
    p.categoryId = std::move(categoryId);
    p.basePrice = 1200;
    ProductVariant regular;
    regular.licenseId = kProductLicense;
    regular.name = "Regular";
    regular.sellingPrice = 1200;
    regular.isDefault = true;
    // Derived from the name, so "Latte" gives "Latte-R". SKUs are unique in the table, and
    // products with different names therefore do not clash unless a test makes them.
    regular.sku = name + "-R";
    Inventory stock;
    stock.licenseId = kProductLicense;
    stock.stock = 5;
    stock.minStockAlert = 2;
    // Only Regular carries a stock record. Large has none, which lets a later test add one through
    // an update. Product and variant ids are not set here; they are filled in when the product is
    // created.
    regular.inventory = stock;
    ProductVariant large;
    large.licenseId = kProductLicense;
    large.name = "Large";
    large.sellingPrice = 1500;
    large.isActive = false;  // defaults on insert make it active
    ProductAddon cheese, sauce;
    cheese.licenseId = sauce.licenseId = kProductLicense;
    cheese.name = "Cheese";
    cheese.price = 200;
    sauce.name = "Sauce";
    p.productVariants = std::vector<ProductVariant>{regular, large};
    p.productAddons = std::vector<ProductAddon>{cheese, sauce};
    return p;
  }

  // Reads the count kept on the category row, not a count of products, so it shows whether the
  // repository maintained it. The category must exist and not be deleted, since the result is used
  // unchecked.
  int64_t storedCount(const std::string& categoryId) {
    return db::first<Category>(db(), db::where("id = ?", categoryId))->productsCount;
  }

  // Finds a variant by name so that tests need not rely on the order in which variants are read.
  // The pointer leads into p, so p must be a named object that outlives it, and it is null when no
  // variant matches.
  const ProductVariant* variantNamed(const Product& p, const std::string& name) {
    for (const auto& v : *p.productVariants)
      if (v.name == name) return &v;
    return nullptr;
  }

  // Must stay the first member: rows_ and repo_ are built from it, and members are initialised in
  // the order they are declared and destroyed in reverse.
  testing::TestStore store_;
  testing::CatalogueRows rows_{store_.db(), kProductLicense};
  std::unique_ptr<ProductRepository> repo_ = NewProductRepository(store_.db());
};

TEST_F(ProductRepositoryTest, CreateRoundTripsVariantsStockAndAddons) {
  Category drinks = rows_.category("Drinks");
  Product p = fullProduct("Latte", drinks.id);
  ASSERT_TRUE(repo_->Create(p));
  ASSERT_FALSE(p.id.empty());

  auto back = repo_->GetWithVariants(p.id);
  ASSERT_TRUE(back) << back.error().message();
  ASSERT_TRUE(back->category);
  // The category was created with no products, so the 1 comes from Create(). The local drinks
  // object is not refreshed by it.
  EXPECT_EQ(back->category->productsCount, 1);
  ASSERT_EQ(back->productVariants->size(), 2u);
  ASSERT_EQ(back->productAddons->size(), 2u);
  const ProductVariant* regular = variantNamed(*back, "Regular");
  const ProductVariant* large = variantNamed(*back, "Large");
  ASSERT_TRUE(regular && large);
  EXPECT_EQ(regular->productId, p.id);
  EXPECT_TRUE(regular->isDefault);
  // The fixture never sets a unit or the tracking flag; these values and Large's active flag below
  // are the defaults applied on insert.
  EXPECT_EQ(regular->unit, "pcs");
  ASSERT_TRUE(regular->inventory);
  EXPECT_EQ(regular->inventory->stock, 5);
  EXPECT_EQ(regular->inventory->minStockAlert, 2);
  EXPECT_TRUE(regular->inventory->trackInventory);
  EXPECT_TRUE(large->isActive);
  EXPECT_FALSE(large->inventory);

  // The single read leaves the add-ons unloaded; the lists load everything.
  auto byId = *repo_->GetByID(p.id);
  // A relation that was not loaded is null in JSON, which a reader can tell from an empty list.
  EXPECT_TRUE(db::toJson(byId)["productAddons"].is_null());
  EXPECT_EQ(db::toJson(byId)["productVariants"].size(), 2u);
  auto all = *repo_->GetAll(kProductLicense);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].productAddons->size(), 2u);
  EXPECT_TRUE(repo_->GetAll(kProductLicense + 1)->empty());
  EXPECT_EQ(repo_->GetByCategory(drinks.id)->size(), 1u);
}

TEST_F(ProductRepositoryTest, CreateIsAllOrNothing) {
  Product first = fullProduct("Latte", std::nullopt);
  ASSERT_TRUE(repo_->Create(first));
  // The second product's variant repeats the first one's SKU: nothing of it is stored.
  Product second = fullProduct("Mocha", std::nullopt);
  (*second.productVariants)[0].sku = "Latte-R";
  EXPECT_EQ(repo_->Create(second).error().message(), "UNIQUE constraint failed: product_variants.sku");
  // The counts are those of the first product alone: one product and its two add-ons. Anything
  // left over from the failed Create() would raise them.
  EXPECT_EQ(*db::count<Product>(db()), 1);
  EXPECT_EQ(*db::count<ProductAddon>(db()), 2);

  // A stock record never starts below 0.
  Product negative = fullProduct("Chai", std::nullopt);
  (*negative.productVariants)[0].inventory->stock = -1;
  EXPECT_EQ(repo_->Create(negative).error().message(), "inventory stock cannot be negative");
}

TEST_F(ProductRepositoryTest, SoftDeletionHidesRowsFromReadsAndPreloads) {
  Category drinks = rows_.category("Drinks");
  Product p = fullProduct("Latte", drinks.id);
  ASSERT_TRUE(repo_->Create(p));
  // Taken after Create(), which writes the new ids into p. The vectors keep the order of
  // fullProduct(), so index 0 is Regular and index 1 is Large, and add-on 1 is Sauce.
  const ProductVariant regular = (*p.productVariants)[0];
  const ProductVariant large = (*p.productVariants)[1];

  ASSERT_TRUE(repo_->DeleteVariant(large.id));
  ASSERT_TRUE(repo_->DeleteAddon((*p.productAddons)[1].id));
  auto back = *repo_->GetWithVariants(p.id);
  ASSERT_EQ(back.productVariants->size(), 1u);
  EXPECT_EQ(back.productVariants->front().id, regular.id);
  ASSERT_EQ(back.productAddons->size(), 1u);
  EXPECT_EQ(back.productAddons->front().name, "Cheese");
  EXPECT_TRUE(repo_->GetVariantByID(large.id).error().isNotFound());
  EXPECT_TRUE(repo_->GetAddonByID((*p.productAddons)[1].id).error().isNotFound());

  // A deleted category is not preloaded.
  ASSERT_TRUE(db::remove<Category>(db(), db::where("id = ?", drinks.id)));
  // The product itself is still found; only its category is left unset.
  EXPECT_FALSE(repo_->GetWithVariants(p.id)->category);
}

TEST_F(ProductRepositoryTest, DeleteKeepsVariantsAndMovesTheCategoryCountOnce) {
  Category drinks = rows_.category("Drinks");
  Product p = fullProduct("Latte", drinks.id);
  ASSERT_TRUE(repo_->Create(p));
  const ProductVariant regular = (*p.productVariants)[0];
  EXPECT_EQ(storedCount(drinks.id), 1);

  ASSERT_TRUE(repo_->Delete(p.id));
  // The count falls with the product although the product's row is only marked as deleted.
  EXPECT_EQ(storedCount(drinks.id), 0);
  EXPECT_TRUE(repo_->GetByID(p.id).error().isNotFound());
  EXPECT_TRUE(repo_->GetWithVariants(p.id).error().isNotFound());
  EXPECT_TRUE(repo_->GetAll(kProductLicense)->empty());
  EXPECT_TRUE(repo_->GetByCategory(drinks.id)->empty());
  EXPECT_TRUE(repo_->GetVariantByID(regular.id));  // variants stay, so do stock records
  EXPECT_TRUE(db::first<Inventory>(db(), db::where("variant_id = ?", regular.id)));

  // A second delete changes nothing and says the product is missing.
  EXPECT_EQ(repo_->Delete(p.id).error().message(), "Product not found");
  EXPECT_TRUE(repo_->Delete("no-such-product").error().isNotFound());
  // Still 0 and not -1: the count may move only when a live product was really deleted.
  EXPECT_EQ(storedCount(drinks.id), 0);
}

TEST_F(ProductRepositoryTest, DefaultVariantSwitching) {
  auto coffee = rows_.product("Coffee");  // its variant "Default" is the default
  // Reads the flags straight from the table and returns every match, so two defaults at once would
  // show as two names. Deleted variants are left out by db::find, and sorting makes the comparison
  // independent of row order.
  auto defaults = [&] {
    std::vector<std::string> names;
    auto rows = db::find<ProductVariant>(db(), db::where("product_id = ? AND is_default = 1", coffee.product.id));
    for (const auto& v : *rows) names.push_back(v.name);
    std::sort(names.begin(), names.end());
    return names;
  };

  ProductVariant small;
  small.licenseId = kProductLicense;
  small.productId = coffee.product.id;
  small.name = "Small";
  ASSERT_TRUE(repo_->CreateVariant(small));
  EXPECT_EQ(defaults(), std::vector<std::string>{"Default"});

  // Clearing the flag on the former default counts as a change to that row, so its updatedAt has
  // to move on as well.
  const Time before = db::first<ProductVariant>(db(), db::where("id = ?", coffee.variant.id))->updatedAt;
  ProductVariant large = small;
  // The copy was made after small was stored and so carries its id. It is cleared to let
  // CreateVariant() store a new row.
  large.id.clear();
  large.name = "Large";
  large.isDefault = true;
  ASSERT_TRUE(repo_->CreateVariant(large));
  EXPECT_EQ(defaults(), std::vector<std::string>{"Large"});
  EXPECT_GT(db::first<ProductVariant>(db(), db::where("id = ?", coffee.variant.id))->updatedAt, before);

  // Saving a variant as default clears the live ones only; a deleted default keeps its flag.
  ASSERT_TRUE(repo_->DeleteVariant(large.id));
  small.isDefault = true;
  ASSERT_TRUE(repo_->UpdateVariant(small));
  EXPECT_EQ(defaults(), std::vector<std::string>{"Small"});
  // The last argument includes deleted rows, which is the only way to see that Large still has its
  // flag.
  EXPECT_TRUE(db::first<ProductVariant>(db(), db::where("id = ?", large.id), true)->isDefault);

  // Saving it as not default leaves the product without one.
  small.isDefault = false;
  ASSERT_TRUE(repo_->UpdateVariant(small));
  // No other variant is promoted in its place.
  EXPECT_TRUE(defaults().empty());

  // A failing save leaves the other flags as they were.
  coffee.variant.isDefault = true;
  ASSERT_TRUE(repo_->UpdateVariant(coffee.variant));
  small.isDefault = true;
  small.sellingPrice = -1;
  // The save has to clear the flag on "Default" and store the new price together. If the clearing
  // were kept when the price check fails, the product would be left with no default variant.
  EXPECT_EQ(repo_->UpdateVariant(small).error().message(),
            "CHECK constraint failed: chk_product_variants_selling_price");
  EXPECT_EQ(defaults(), std::vector<std::string>{"Default"});
}

TEST_F(ProductRepositoryTest, UpdateOverwritesCarriedRowsWithTheValuesHeld) {
  Category drinks = rows_.category("Drinks"), food = rows_.category("Food");
  Product p = fullProduct("Latte", drinks.id);
  ASSERT_TRUE(repo_->Create(p));
  // Loaded with variants, stock and add-ons because Update() also writes the rows the product
  // carries. The attached category record is still Drinks when categoryId is changed to Food
  // below.
  Product edit = *repo_->GetWithVariants(p.id);

  // Zero values are written, the category follows categoryId whatever record is attached.
  edit.categoryId = food.id;
  edit.isActive = false;
  for (auto& v : *edit.productVariants) {
    v.isActive = false;
    v.unit.clear();
    if (v.inventory) {
      v.inventory->minStockAlert = 0;
      v.inventory->stock = 99;  // levels belong to the ledger: not written by a save
    }
  }
  edit.productAddons->front().isActive = false;
  // Neither the account nor the product id is set on the new variant. The checks below expect
  // Update() to give it the product's account.
  ProductVariant added;
  added.name = "Oat";
  added.isActive = false;  // a new row takes the defaults on insert
  edit.productVariants->push_back(added);
  auto saved = repo_->Update(edit);
  ASSERT_TRUE(saved) << (saved ? std::string() : saved.error().message());

  auto back = *repo_->GetWithVariants(p.id);
  EXPECT_FALSE(back.isActive);
  EXPECT_EQ(back.categoryId, food.id);
  // The move takes one from Drinks and adds one to Food; doing only half of it would leave a
  // stored count wrong.
  EXPECT_EQ(storedCount(drinks.id), 0);
  EXPECT_EQ(storedCount(food.id), 1);
  ASSERT_EQ(back.productVariants->size(), 3u);
  for (const auto& v : *back.productVariants) {
    EXPECT_EQ(v.licenseId, kProductLicense) << v.name;
    // Oat was sent inactive and without a unit, like the others, yet comes back active and in
    // "pcs", because it was inserted. The existing variants keep the false and empty values that
    // were sent.
    if (v.name == "Oat") {
      EXPECT_TRUE(v.isActive);
      EXPECT_EQ(v.unit, "pcs");
      continue;
    }
    EXPECT_FALSE(v.isActive) << v.name;
    EXPECT_EQ(v.unit, "") << v.name;
    if (v.inventory) {
      // The edit held 99, but the stored level is still the 5 from creation, while the alert level
      // from the same record was written.
      EXPECT_EQ(v.inventory->stock, 5);
      EXPECT_EQ(v.inventory->minStockAlert, 0);
    }
  }
  // One add-on was changed through front(). Counting the inactive ones avoids assuming that the
  // next read returns them in the same order.
  EXPECT_EQ(std::count_if(back.productAddons->begin(), back.productAddons->end(),
                          [](const ProductAddon& a) { return !a.isActive; }),
            1);
  EXPECT_EQ(back.createdAt, p.createdAt);

  // A new stock record for a variant that had none is inserted with it.
  Product again = back;
  for (auto& v : *again.productVariants)
    if (v.name == "Large") {
      // Only the alert level is given. The account on the stored record, checked at the end, comes
      // from the save.
      Inventory inv;
      inv.minStockAlert = 3;
      v.inventory = inv;
    }
  ASSERT_TRUE(repo_->Update(again));
  const Product reread = *repo_->GetWithVariants(p.id);
  const ProductVariant* large = variantNamed(reread, "Large");
  ASSERT_TRUE(large && large->inventory);
  EXPECT_EQ(large->inventory->minStockAlert, 3);
  EXPECT_EQ(large->inventory->licenseId, kProductLicense);
}

TEST_F(ProductRepositoryTest, SearchMatchesLikePatterns) {
  Category drinks = rows_.category("Drinks");
  rows_.product("Iced Tea", drinks.id);
  rows_.product("Green tea");
  rows_.product("Tea_Pot");
  rows_.product("100% Juice", drinks.id);
  // This name would match "tea" and the empty text, so its absence from the results shows that the
  // search stays within the account.
  testing::CatalogueRows(db(), kProductLicense + 1).product("Tea");

  struct Case {
    std::string text;
    std::optional<std::string> category;
    std::vector<std::string> names;
  };
  // The text may match anywhere in the name and case does not matter, as "TEA" finding "Iced Tea"
  // shows. Wildcards in the text keep their meaning: "a_p" matches the "a_P" in "Tea_Pot", and
  // "c_d" matches the "ced" in "Iced Tea".
  const std::vector<Case> cases{
      {"tea", std::nullopt, {"Green tea", "Iced Tea", "Tea_Pot"}},
      {"TEA", drinks.id, {"Iced Tea"}},
      {"", std::nullopt, {"100% Juice", "Green tea", "Iced Tea", "Tea_Pot"}},
      {"", std::string(), {"100% Juice", "Green tea", "Iced Tea", "Tea_Pot"}},  // an empty id does not narrow
      {"", drinks.id, {"100% Juice", "Iced Tea"}},
      {"%", std::nullopt, {"100% Juice", "Green tea", "Iced Tea", "Tea_Pot"}},  // a wildcard, not a percent sign
      {"a_p", std::nullopt, {"Tea_Pot"}},
      {"c_d", std::nullopt, {"Iced Tea"}},  // "_" is any one character
      {"coffee", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    auto found = repo_->Search(kProductLicense, c.text, c.category);
    ASSERT_TRUE(found) << c.text;
    std::vector<std::string> names;
    for (const auto& p : *found) names.push_back(p.name);
    // Both sides are compared in sorted order, so this test says nothing about the order in which
    // the search returns rows.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.names) << "search \"" << c.text << "\"";
  }
}

TEST_F(ProductRepositoryTest, WithTxRunsInsideTheCallersTransaction) {
  Category drinks = rows_.category("Drinks");
  auto st = db().Transaction([&](db::Db tx) -> Status {
    Product p = fullProduct("Latte", drinks.id);
    // WithTx() gives a repository bound to the caller's transaction, so Create() must not commit
    // by itself. The read below sees the new product before the outcome is decided.
    NV_TRY(repo_->WithTx(tx)->Create(p));
    EXPECT_EQ(repo_->WithTx(tx)->GetAll(kProductLicense)->size(), 1u);
    // Returning an error is what makes Transaction() roll back. The variants and the category
    // count have to go back along with the product.
    return fail("rolled back");
  });
  EXPECT_EQ(st.error().message(), "rolled back");
  EXPECT_TRUE(repo_->GetAll(kProductLicense)->empty());
  EXPECT_EQ(*db::count<ProductVariant>(db()), 0);
  EXPECT_EQ(storedCount(drinks.id), 0);
}

TEST_F(ProductRepositoryTest, TaxGroupsAndAddonsByID) {
  model::ProductTaxGroup vat;
  vat.licenseId = kProductLicense;
  vat.name = "VAT";
  vat.taxRate = 500;
  ASSERT_TRUE(db::insert(db(), vat));
  EXPECT_EQ(repo_->GetTaxGroupByID(vat.id)->taxRate, 500);
  EXPECT_TRUE(repo_->GetTaxGroupByID("missing").error().isNotFound());

  auto tea = rows_.product("Tea");
  ProductAddon honey;
  honey.licenseId = kProductLicense;
  honey.productId = tea.product.id;
  honey.name = "Honey";
  honey.isActive = false;
  ASSERT_TRUE(repo_->CreateAddon(honey));
  EXPECT_TRUE(repo_->GetAddonByID(honey.id)->isActive);  // the default on insert
  // Sent again with a price of 0: an update stores both values as held, where the insert had
  // replaced false with the default.
  honey.isActive = false;
  honey.price = 0;
  ASSERT_TRUE(repo_->UpdateAddon(honey));
  auto back = *repo_->GetAddonByID(honey.id);
  EXPECT_FALSE(back.isActive);
  EXPECT_EQ(back.price, 0);
}

}  // namespace
}  // namespace norvale::repository
