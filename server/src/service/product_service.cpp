/*
 * Checks catalogue changes and passes them to the product repository, keeping stock levels apart
 * from the other product data. Create and Update each work in one transaction: the product is
 * saved first with its stock at zero or at the stored level, then the requested levels are set
 * through the stock ledger, and the resulting records are read back into the caller's product.
 * Patch loads a product, applies the edit and goes through Update. The separate calls that write
 * variants and add-ons compare the caller's account with that of the stored row or the parent
 * product before they write.
 */
#include "service/product_service.h"

#include <string_view>
#include <unordered_map>
#include <utility>

#include "core/text.h"
#include "service/stock_ledger.h"

namespace norvale::service {
namespace {

using model::Product;
using model::ProductAddon;
using model::ProductVariant;

constexpr char kProductIdRequired[] = "product ID is required";
constexpr char kUnauthorized[] = "unauthorized";

using text::isBlank;

// The checks of Create and Update, before anything is written.
Status validateProduct(const Product& p) {
  if (p.name.empty()) return fail("product name is required");
  if (p.basePrice < 0) return fail("base price must be non-negative");
  if (p.productVariants) {
    for (const auto& v : *p.productVariants) NV_TRY(validateVariantPricing(v));
  }
  if (p.productAddons) {
    for (const auto& a : *p.productAddons) NV_TRY(validateAddonPricing(a));
  }
  return ok();
}

// A stock level below 0 given with a product (opening or edited) is refused while the store
// does not allow negative stock. Booked as a movement it would be refused as a sale beyond the
// stock on hand ("Not enough stock ...: 0 in stock"), which is not what the caller did wrong.
Status checkStockLevel(db::Db tx, const ProductVariant& v, int64_t level) {
  // The setting is read only for a negative level, since the first test ends the condition for 0
  // and above.
  if (level < 0 && !configBool(tx, kAllowNegativeInventory, false))
    return fail("insufficient stock for variant " + v.id);
  return ok();
}

// Puts the variant's stored stock record, as the ledger left it, into the record.
Status refreshInventory(db::Db tx, int64_t licenseId, ProductVariant& v) {
  // The ledger works by variant id and never sees this object, so without this step the caller's
  // product would still show the level from before the booking, which is 0 after Create.
  NV_ASSIGN_OR_RETURN(model::Inventory inv, ensureInventoryRecordTx(tx, licenseId, v.id));
  v.inventory = std::move(inv);
  return ok();
}

class productService final : public ProductService {
 public:
  productService(db::Db db, repository::ProductRepository& repo, repository::CategoryRepository& categoryRepo)
      : db_(db), repo_(repo), categoryRepo_(categoryRepo) {}

  Status Create(Product& product) override {
    NV_TRY(validateProduct(product));
    return db_.Transaction([&](db::Db tx) -> Status {
      // Bound to the transaction, so the product save and the ledger's bookings belong to the same
      // unit of work.
      auto repo = repo_.WithTx(tx);
      // Stock records are inserted at 0; their opening levels are booked by the ledger.
      std::vector<std::pair<std::size_t, int64_t>> opening;
      if (product.productVariants) {
        auto& variants = *product.productVariants;
        for (std::size_t i = 0; i < variants.size(); ++i) {
          if (!variants[i].inventory) continue;
          // The wanted level is remembered by position before it is cleared: an opening stock of
          // 12 on the first variant is kept as (0, 12), the record is inserted with 0, and the
          // ledger then sets it to 12.
          opening.emplace_back(i, variants[i].inventory->stock);
          variants[i].inventory->stock = 0;
        }
      }
      // Must come before the bookings, which use the product and variant ids as they stand after
      // the save.
      NV_TRY(repo->Create(product));
      const std::string reference = std::string(kProductCreateReference) + product.id;
      for (const auto& [i, level] : opening) {
        ProductVariant& v = (*product.productVariants)[i];
        // Checked before the ledger call so that a negative level gets this message; a failure
        // leaves the transaction with an error.
        NV_TRY(checkStockLevel(tx, v, level));
        NV_TRY(setVariantStockAbsoluteTx(tx, product.licenseId, v.id, level, reference, kNoteOpeningStock));
        NV_TRY(refreshInventory(tx, product.licenseId, v));
      }
      return ok();
    });
  }

  Status CreateAddon(int64_t licenseId, ProductAddon& addon) override {
    // The account argument replaces whatever the record carried, so a request cannot choose its
    // own account.
    addon.licenseId = licenseId;
    if (addon.productId.empty()) return fail(kProductIdRequired);
    NV_TRY(validateAddonPricing(addon));
    NV_TRY(checkParent(licenseId, addon.productId));
    return repo_.CreateAddon(addon);
  }

  Status CreateVariant(int64_t licenseId, ProductVariant& variant) override {
    variant.licenseId = licenseId;
    if (variant.productId.empty()) return fail(kProductIdRequired);
    NV_TRY(validateVariantPricing(variant));
    // Comes after the checks that need no lookup, so a badly priced variant is refused before the
    // parent is read.
    NV_TRY(checkParent(licenseId, variant.productId));
    return repo_.CreateVariant(variant);
  }

  Status Delete(const std::string& id) override {
    if (id.empty()) return fail(kProductIdRequired);
    return repo_.Delete(id);
  }

  Status DeleteAddon(int64_t licenseId, const std::string& id) override {
    // Ownership is judged on the stored row, as the caller gives only an id. A failed lookup of
    // whatever kind is reported as not found.
    auto stored = repo_.GetAddonByID(id);
    if (!stored) return fail("addon not found");
    if (stored->licenseId != licenseId) return fail(kUnauthorized);
    return repo_.DeleteAddon(id);
  }

  Status DeleteVariant(int64_t licenseId, const std::string& id) override {
    auto stored = repo_.GetVariantByID(id);
    if (!stored) return fail("variant not found");
    if (stored->licenseId != licenseId) return fail(kUnauthorized);
    return repo_.DeleteVariant(id);
  }

  Result<ProductAddon> GetAddonByID(const std::string& id) override {
    if (id.empty()) return fail("addon ID is required");
    return repo_.GetAddonByID(id);
  }

  Result<std::vector<Product>> GetAll(int64_t licenseId) override { return repo_.GetAll(licenseId); }

  Result<std::vector<Product>> GetByCategory(const std::string& categoryId) override {
    if (categoryId.empty()) return fail("category ID is required");
    return repo_.GetByCategory(categoryId);
  }

  Result<Product> GetByID(const std::string& id) override {
    if (id.empty()) return fail(kProductIdRequired);
    return repo_.GetByID(id);
  }

  Result<ProductVariant> GetVariantByID(const std::string& id) override {
    if (id.empty()) return fail("variant ID is required");
    return repo_.GetVariantByID(id);
  }

  Result<Product> GetWithVariants(const std::string& id) override {
    if (id.empty()) return fail(kProductIdRequired);
    return repo_.GetWithVariants(id);
  }

  Result<ImportCounts> ImportFromExcel(int64_t licenseId, std::string_view workbookBytes) override {
    // The import receives this service itself, along with the category repository that the service
    // otherwise only holds.
    return importFromExcel(*this, categoryRepo_, licenseId, workbookBytes);
  }

  Result<std::vector<Product>> Search(int64_t licenseId, const std::string& query,
                                      const std::optional<std::string>& categoryId) override {
    return repo_.Search(licenseId, query, categoryId);
  }

  Result<Product> Patch(const std::string& id, const ProductPatch& patch) override {
    // The variants must be loaded too: applyProductPatch looks for the default one among them and
    // would add another if the list were missing.
    auto stored = GetWithVariants(id);
    if (!stored) return fail(Error::notFound("Product not found"));
    auto levels = applyProductPatch(patch, *stored);
    if (!levels) return fail(Error::generic(levels.error().message()));
    // Errors from the edit and the save are rewrapped as generic ones, so their message survives
    // but their original kind does not.
    if (auto st = Update(*stored, *levels); !st) return fail(Error::generic(st.error().message()));
    // Read again so the answer shows what is stored after the save and the bookings. A failure at
    // this point does not undo the edit, whose transaction has already ended.
    auto saved = GetWithVariants(id);
    if (!saved) return fail(Error::internal(saved.error().message()));
    return saved;
  }

  Status Update(Product& product, const RequestedStockLevels& stockLevels) override {
    if (product.id.empty()) return fail(kProductIdRequired);
    NV_TRY(validateProduct(product));
    const std::size_t variantCount = product.productVariants ? product.productVariants->size() : 0;
    // Positions are checked before the transaction because they index the variant list unchecked
    // further down; a product without a list has a count of 0, so it refuses every position.
    for (const auto& [i, level] : stockLevels) {
      if (i >= variantCount) return fail(Error::internal("stock level requested for a variant the product lacks"));
    }
    return db_.Transaction([&](db::Db tx) -> Status {
      auto repo = repo_.WithTx(tx);
      // Read inside the transaction, because the caller's copy may be older than the stored
      // levels.
      NV_ASSIGN_OR_RETURN(Product stored, repo->GetWithVariants(product.id));
      // The save never moves stock: a stock record keeps the level stored for it, and
      // one that the save creates starts at 0.
      std::unordered_map<std::string, int64_t> storedLevels;
      if (stored.productVariants) {
        for (const auto& v : *stored.productVariants) {
          if (v.inventory) storedLevels[v.inventory->id] = v.inventory->stock;
        }
      }
      if (product.productVariants) {
        for (auto& v : *product.productVariants) {
          if (!v.inventory) continue;
          // An empty id marks a stock record not saved yet, so it is not looked up and starts at
          // 0, as does an id missing from the stored product.
          auto it = v.inventory->id.empty() ? storedLevels.end() : storedLevels.find(v.inventory->id);
          // If the caller loaded the product at 10 and sales have since brought the record to 7,
          // the save writes 7 and the sales are kept.
          v.inventory->stock = it == storedLevels.end() ? 0 : it->second;
        }
      }
      NV_TRY(repo->Update(product));
      const std::string reference = std::string(kProductEditReference) + product.id;
      // Only variants with a requested level are booked, and this follows the save so that a
      // variant added by the edit is stored first.
      for (const auto& [i, level] : stockLevels) {
        ProductVariant& v = (*product.productVariants)[i];
        NV_TRY(checkStockLevel(tx, v, level));
        NV_TRY(setVariantStockAbsoluteTx(tx, product.licenseId, v.id, level, reference, kNoteProductStockAdjustment));
        NV_TRY(refreshInventory(tx, product.licenseId, v));
      }
      return ok();
    });
  }

  Status UpdateAddon(int64_t licenseId, ProductAddon& addon) override {
    auto stored = repo_.GetAddonByID(addon.id);
    if (!stored) return fail("addon not found");
    if (stored->licenseId != licenseId) return fail(kUnauthorized);
    NV_TRY(validateAddonPricing(addon));
    addon.licenseId = licenseId;
    // The parent comes from the stored row, so an edit cannot move an add-on to another product.
    addon.productId = stored->productId;
    return repo_.UpdateAddon(addon);
  }

  Status UpdateVariant(int64_t licenseId, ProductVariant& variant) override {
    auto stored = repo_.GetVariantByID(variant.id);
    if (!stored) return fail("variant not found");
    if (stored->licenseId != licenseId) return fail(kUnauthorized);
    NV_TRY(validateVariantPricing(variant));
    // Account and parent are both set again from checked values, whatever the caller's record
    // holds.
    variant.licenseId = licenseId;
    variant.productId = stored->productId;
    return repo_.UpdateVariant(variant);
  }

 private:
  // The product a new variant or add-on joins: live, and of the caller's account.
  Status checkParent(int64_t licenseId, const std::string& productId) {
    auto parent = repo_.GetByID(productId);
    if (!parent) return fail("parent product not found");
    if (parent->licenseId != licenseId) return fail(kUnauthorized);
    return ok();
  }

  db::Db db_;
  // Held by reference, like the category repository below: both must outlive the service.
  repository::ProductRepository& repo_;
  repository::CategoryRepository& categoryRepo_;  // the spreadsheet import's
};

}  // namespace

Status validateVariantPricing(const ProductVariant& v) {
  if (isBlank(v.name)) return fail("variant name is required");
  if (v.sellingPrice < 0) return fail("selling price must be non-negative");
  if (v.costPrice < 0) return fail("cost price must be non-negative");
  if (v.wholesalePrice < 0) return fail("wholesale price must be non-negative");
  if (v.discountPrice && *v.discountPrice < 0) return fail("discount price must be non-negative");
  // Zero is refused here but allowed for the prices above: a discount price of 0 passes, a unit
  // value of 0 does not. Both optional values are tested only when set.
  if (v.unitValue && *v.unitValue <= 0) return fail("unit value must be greater than zero");
  return ok();
}

Status validateAddonPricing(const ProductAddon& a) {
  if (isBlank(a.name)) return fail("addon name is required");
  // A price of 0 passes, so an add-on can be free.
  if (a.price < 0) return fail("addon price must be non-negative");
  return ok();
}

std::unique_ptr<ProductService> NewProductService(db::Db db, repository::ProductRepository& repo,
                                                  repository::CategoryRepository& categoryRepo) {
  return std::make_unique<productService>(db, repo, categoryRepo);
}

}  // namespace norvale::service
