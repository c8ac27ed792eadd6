// The product service: its checks, the account of variants and add-ons, and products
// written with their variants and stock in one transaction.

#include "service/product_service.h"

#include <gtest/gtest.h>

#include <functional>

#include "db/orm.h"
#include "repository/category_repository.h"
#include "repository/product_repository.h"
#include "service/stock_ledger.h"
#include "support/catalogue_fixtures.h"
#include "support/test_store.h"

namespace norvale::service {
namespace {

using model::Inventory;
using model::InventoryMovement;
using model::Product;
using model::ProductAddon;
using model::ProductVariant;

constexpr int64_t kLicense = 7;
// A second account, so that the ownership test has rows that kLicense must not touch.
constexpr int64_t kOtherLicense = 8;

// Success gets a text of its own, so a call that unexpectedly succeeds fails the comparison with a
// readable difference.
std::string errorOf(const Status& st) { return st ? std::string("<ok>") : st.error().message(); }

class ProductServiceTest : public ::testing::Test {
 protected:
  db::Db db() { return store_.db(); }

  // A product with one default variant; with `stock`, a stock record opened at that level.
  Product newProduct(const std::string& name, std::optional<int64_t> stock = {},
                     std::optional<std::string> categoryId = {}) {
    Product p;
    p.licenseId = kLicense;
    p.name = name;
    p.basePrice = 300;
    p.inventoryMode = model::InventoryModeTrack;
    p.categoryId = std::move(categoryId);
    ProductVariant v;
    v.licenseId = kLicense;
    v.name = "Default";
    v.isDefault = true;
    v.sellingPrice = 300;
    // Without a level the variant's inventory stays unset, which is not the same as a record at 0:
    // Create makes a row for the second and none for the first.
    if (stock) {
      Inventory inv;
      inv.licenseId = kLicense;
      inv.stock = *stock;
      v.inventory = inv;
    }
    p.productVariants = std::vector<ProductVariant>{v};
    return p;
  }

  // An empty result means the variant has no stock record, and a record at level 0 answers 0. The
  // tests rely on that difference.
  std::optional<int64_t> stockOf(const std::string& variantId) {
    auto inv = db::first<Inventory>(db(), db::where("variant_id = ?", variantId));
    if (!inv) return std::nullopt;
    return inv->stock;
  }
  std::vector<InventoryMovement> movements() {
    // Sorted by time and then by id, so that movements booked at the same instant still come back
    // in a fixed order and can be checked by index.
    return *db::find<InventoryMovement>(db(), db::Query{.order = "created_at ASC, id ASC"});
  }

  // The order of these members matters: the repositories are built from the store's database, and
  // the service from the database and both repositories. Members are initialised in the order they
  // are declared and destroyed in reverse, so the service goes first and the store after it.
  testing::TestStore store_;
  std::unique_ptr<repository::ProductRepository> repo_ = repository::NewProductRepository(store_.db());
  std::unique_ptr<repository::CategoryRepository> categories_ = repository::NewCategoryRepository(store_.db());
  std::unique_ptr<ProductService> service_ = NewProductService(store_.db(), *repo_, *categories_);
  testing::CatalogueRows rows_{store_.db(), kLicense};
};

// Create writes the new ids and the booked stock record back into the caller's product, which is
// why the test reads them from p without loading it again. The opening level arrives as one
// adjustment from 0 to 5, and its reference carries the product's id.
TEST_F(ProductServiceTest, CreateBooksTheOpeningStockThroughTheLedger) {
  Product p = newProduct("Tea", 5);
  ASSERT_TRUE(service_->Create(p)) << "create";
  const ProductVariant& v = (*p.productVariants)[0];
  ASSERT_FALSE(v.id.empty());
  ASSERT_TRUE(v.inventory);
  EXPECT_EQ(v.inventory->stock, 5);  // the record as the ledger left it
  EXPECT_EQ(stockOf(v.id), 5);
  auto m = movements();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].type, model::MovementAdjustment);
  EXPECT_EQ(m[0].quantity, 5);
  EXPECT_EQ(m[0].stockAfter, 5);
  EXPECT_EQ(m[0].reference, "product-create:" + p.id);
  EXPECT_EQ(m[0].note, "opening stock");
  EXPECT_FALSE(m[0].createdBy);

  // No stock record: none is made; a record at 0: made, but nothing is booked.
  Product plain = newProduct("Coffee");
  ASSERT_TRUE(service_->Create(plain));
  EXPECT_EQ(stockOf((*plain.productVariants)[0].id), std::nullopt);
  Product zero = newProduct("Juice", 0);
  ASSERT_TRUE(service_->Create(zero));
  EXPECT_EQ(stockOf((*zero.productVariants)[0].id), 0);
  // Still the single movement of the first product: neither the missing record nor the one at 0
  // added another.
  EXPECT_EQ(movements().size(), 1u);
}

// The opening level of -2 would take a new record from 0 to below 0, so the ledger refuses it
// after the product's rows have been written in the same transaction. The rollback must take back
// the product, the variant, the stock record and the category's count of products.
TEST_F(ProductServiceTest, AFailedCreateLeavesNothingStored) {
  const auto cat = rows_.category("Drinks");
  Product p = newProduct("Tea", -2, cat.id);
  const std::string error = errorOf(service_->Create(p));
  // The id was assigned in the caller's object before the failure and stays there, although no row
  // with that id exists. The error text names it.
  ASSERT_FALSE((*p.productVariants)[0].id.empty());
  EXPECT_EQ(error, "insufficient stock for variant " + (*p.productVariants)[0].id);
  EXPECT_EQ(*db::count<Product>(db()), 0);
  EXPECT_EQ(*db::count<ProductVariant>(db()), 0);
  EXPECT_EQ(*db::count<Inventory>(db()), 0);
  EXPECT_EQ(db::first<model::Category>(db(), db::where("id = ?", cat.id))->productsCount, 0);
}

// Each case breaks one field of an otherwise valid product and runs it through both Create and
// Update, so the two must give the same message for the same fault.
TEST_F(ProductServiceTest, ChecksComeBeforeAnyWrite) {
  struct Case {
    std::string name;
    std::function<void(Product&)> change;
    std::string message;
  };
  // Returns a reference, so the cases change the variant inside the product and not a copy of it.
  auto variant = [](Product& p) -> ProductVariant& { return (*p.productVariants)[0]; };
  auto withAddon = [](Product& p, std::string name, int64_t price) {
    ProductAddon a;
    a.name = std::move(name);
    a.price = price;
    p.productAddons = std::vector<ProductAddon>{a};
  };
  const std::vector<Case> cases = {
      {"empty name", [](Product& p) { p.name = ""; }, "product name is required"},
      {"negative base price", [](Product& p) { p.basePrice = -1; }, "base price must be non-negative"},
      {"blank variant name", [&](Product& p) { variant(p).name = " \t"; }, "variant name is required"},
      {"negative selling", [&](Product& p) { variant(p).sellingPrice = -1; }, "selling price must be non-negative"},
      {"negative cost", [&](Product& p) { variant(p).costPrice = -1; }, "cost price must be non-negative"},
      {"negative wholesale", [&](Product& p) { variant(p).wholesalePrice = -1; },
       "wholesale price must be non-negative"},
      {"negative discount", [&](Product& p) { variant(p).discountPrice = -1; }, "discount price must be non-negative"},
      {"zero unit value", [&](Product& p) { variant(p).unitValue = 0; }, "unit value must be greater than zero"},
      {"blank addon name", [&](Product& p) { withAddon(p, "  ", 0); }, "addon name is required"},
      {"negative addon price", [&](Product& p) { withAddon(p, "Milk", -5); }, "addon price must be non-negative"},
  };
  for (const auto& c : cases) {
    // Opened with a stock of 3, so that a check which ran too late would leave a movement behind
    // for the final assertion to find.
    Product p = newProduct("Tea", 3);
    c.change(p);
    EXPECT_EQ(errorOf(service_->Create(p)), c.message) << c.name;
    // The same checks guard an edit of a stored product.
    Product stored = newProduct("Stored " + c.name);
    // This product has no stock record, so storing it books nothing and the list of movements can
    // still be expected to be empty.
    ASSERT_TRUE(service_->Create(stored));
    c.change(stored);
    EXPECT_EQ(errorOf(service_->Update(stored, {})), c.message) << c.name;
  }
  // One product for each case: those stored for the edit half. The refused creations added none.
  EXPECT_EQ(*db::count<Product>(db()), static_cast<int64_t>(cases.size()));
  EXPECT_TRUE(movements().empty());

  // A product name of blanks is a name; only an empty one is refused.
  Product blanks = newProduct("  ");
  EXPECT_TRUE(service_->Create(blanks));
  Product noId = newProduct("No id");
  EXPECT_EQ(errorOf(service_->Update(noId, {})), "product ID is required");
}

// Follows one variant through its edits. The level goes from 5 to 8 and stays there, while the
// number of movements shows whether an edit booked anything.
TEST_F(ProductServiceTest, AnEditSetsRequestedLevelsAndOtherwiseKeepsTheStoredOnes) {
  Product p = newProduct("Tea", 5);
  ASSERT_TRUE(service_->Create(p));
  const std::string variantId = (*p.productVariants)[0].id;

  // A stale level in the record does not reach the store: the save never moves stock.
  Product edit = *service_->GetWithVariants(p.id);
  (*edit.productVariants)[0].inventory->stock = 99;
  (*edit.productVariants)[0].inventory->minStockAlert = 2;
  ASSERT_TRUE(service_->Update(edit, {}));
  EXPECT_EQ(stockOf(variantId), 5);
  EXPECT_EQ(db::first<Inventory>(db(), db::where("variant_id = ?", variantId))->minStockAlert, 2);
  EXPECT_EQ(movements().size(), 1u);

  // A requested level books the difference once.
  for (int round = 0; round < 2; ++round) {
    Product again = *service_->GetWithVariants(p.id);
    // The second argument pairs a variant's position in productVariants with the level wanted. The
    // first round books 8 - 5 = 3; the second finds 8 already there and books nothing, which
    // leaves two movements in all with the opening one.
    ASSERT_TRUE(service_->Update(again, {{0, 8}}));
    EXPECT_EQ((*again.productVariants)[0].inventory->stock, 8);
  }
  EXPECT_EQ(stockOf(variantId), 8);
  auto m = movements();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[1].quantity, 3);
  EXPECT_EQ(m[1].reference, "product-edit:" + p.id);
  EXPECT_EQ(m[1].note, "product stock adjustment");

  // A variant that the edit adds, with a new stock record, can be given a level too.
  Product grown = *service_->GetWithVariants(p.id);
  ProductVariant extra;
  extra.name = "Large";
  Inventory inv;
  inv.stock = 40;  // ignored: a new record starts at 0
  extra.inventory = inv;
  grown.productVariants->push_back(extra);
  // Position 1 is the variant just appended. Its record is first stored at 0 and then raised by 4,
  // so the movements grow from two to three and the 40 in the record has no effect.
  ASSERT_TRUE(service_->Update(grown, {{1, 4}}));
  const ProductVariant& added = (*grown.productVariants)[1];
  ASSERT_FALSE(added.id.empty());
  EXPECT_EQ(stockOf(added.id), 4);
  EXPECT_EQ(movements().size(), 3u);

  // A level that cannot be booked undoes the whole edit.
  Product failing = *service_->GetWithVariants(p.id);
  failing.name = "Renamed";
  // The new name is valid by itself, but the level of -1 cannot be booked from 8. Both belong to
  // one transaction, so the name must still be the old one afterwards.
  EXPECT_EQ(errorOf(service_->Update(failing, {{0, -1}})), "insufficient stock for variant " + variantId);
  EXPECT_EQ(service_->GetWithVariants(p.id)->name, "Tea");
  EXPECT_EQ(stockOf(variantId), 8);

  Product missing = newProduct("Ghost");
  // An id that matches no row is an error: Update must not insert the product under the id it was
  // given.
  missing.id = "no-such-product";
  EXPECT_EQ(errorOf(service_->Update(missing, {})), "record not found");
  EXPECT_FALSE(db::first<Product>(db(), db::where("id = ?", "no-such-product")));
}

TEST_F(ProductServiceTest, VariantsAndAddonsBelongToTheirAccountAndProduct) {
  Product mine = newProduct("Tea");
  ASSERT_TRUE(service_->Create(mine));
  Product theirs = newProduct("Their tea");
  // newProduct fills in kLicense, so the account has to be changed on the product and on its
  // variant separately, and set on the add-on as well.
  theirs.licenseId = kOtherLicense;
  (*theirs.productVariants)[0].licenseId = kOtherLicense;
  ProductAddon theirAddon;
  theirAddon.licenseId = kOtherLicense;
  theirAddon.name = "Sugar";
  theirs.productAddons = std::vector<ProductAddon>{theirAddon};
  ASSERT_TRUE(service_->Create(theirs));
  // Copied after Create, because only then do the variant and the add-on carry the ids that the
  // refused calls below need.
  ProductVariant theirVariant = (*theirs.productVariants)[0];
  theirAddon = (*theirs.productAddons)[0];

  ProductVariant v;
  v.productId = theirs.id;
  v.name = "Large";
  // The variant names no account of its own. The refusal comes from comparing the caller's account
  // with that of the parent product.
  EXPECT_EQ(errorOf(service_->CreateVariant(kLicense, v)), "unauthorized");
  ProductAddon a;
  a.productId = theirs.id;
  a.name = "Milk";
  EXPECT_EQ(errorOf(service_->CreateAddon(kLicense, a)), "unauthorized");
  EXPECT_EQ(errorOf(service_->UpdateVariant(kLicense, theirVariant)), "unauthorized");
  EXPECT_EQ(errorOf(service_->DeleteVariant(kLicense, theirVariant.id)), "unauthorized");
  EXPECT_EQ(errorOf(service_->UpdateAddon(kLicense, theirAddon)), "unauthorized");
  EXPECT_EQ(errorOf(service_->DeleteAddon(kLicense, theirAddon.id)), "unauthorized");
  // The refused deletes must have left both rows in place.
  EXPECT_TRUE(service_->GetVariantByID(theirVariant.id));
  EXPECT_TRUE(service_->GetAddonByID(theirAddon.id));

  // A missing product id and an unknown one get different messages, so a caller can tell an
  // incomplete request from a parent that does not exist.
  v.productId = "";
  EXPECT_EQ(errorOf(service_->CreateVariant(kLicense, v)), "product ID is required");
  v.productId = "no-such-product";
  EXPECT_EQ(errorOf(service_->CreateVariant(kLicense, v)), "parent product not found");
  a.productId = "no-such-product";
  EXPECT_EQ(errorOf(service_->CreateAddon(kLicense, a)), "parent product not found");
  ProductVariant ghost;
  ghost.id = "no-such-variant";
  // The ghost has a name, so that the check for a blank name cannot be what refuses it; the same
  // goes for the add-on below.
  ghost.name = "Ghost";
  EXPECT_EQ(errorOf(service_->UpdateVariant(kLicense, ghost)), "variant not found");
  EXPECT_EQ(errorOf(service_->DeleteVariant(kLicense, ghost.id)), "variant not found");
  ProductAddon ghostAddon;
  ghostAddon.id = "no-such-addon";
  ghostAddon.name = "Ghost";
  EXPECT_EQ(errorOf(service_->UpdateAddon(kLicense, ghostAddon)), "addon not found");
  EXPECT_EQ(errorOf(service_->DeleteAddon(kLicense, ghostAddon.id)), "addon not found");

  // A variant of my own never moves to another product, whatever the record says.
  v.productId = mine.id;
  // The account comes from the argument: v never had one set, and Create fills it in.
  ASSERT_TRUE(service_->CreateVariant(kLicense, v));
  EXPECT_EQ(v.licenseId, kLicense);
  // The record now points at the other account's product. The update keeps the stored parent but
  // takes the new price, so a changed product id is ignored and does not make the call fail.
  v.productId = theirs.id;
  v.sellingPrice = 450;
  ASSERT_TRUE(service_->UpdateVariant(kLicense, v));
  auto stored = service_->GetVariantByID(v.id);
  EXPECT_EQ(stored->productId, mine.id);
  EXPECT_EQ(stored->sellingPrice, 450);
  a.productId = mine.id;
  ASSERT_TRUE(service_->CreateAddon(kLicense, a));
  a.productId = theirs.id;
  ASSERT_TRUE(service_->UpdateAddon(kLicense, a));
  EXPECT_EQ(service_->GetAddonByID(a.id)->productId, mine.id);
}

}  // namespace
}  // namespace norvale::service
