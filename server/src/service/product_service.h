#pragma once
// Products, their variants and their add-ons: which values are valid, which account
// may change a variant or an add-on, and how a product is written together with its
// variants and stock in one transaction. Stock levels move only through the stock
// ledger (service/stock_ledger.h).
//
// Products are read, changed and deleted by id alone; a variant or an add-on is
// changed or deleted only by its own account and never moves to another product.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "db/store.h"
#include "model/product.h"
#include "repository/category_repository.h"
#include "repository/product_repository.h"
#include "service/product_import.h"
#include "service/product_input.h"

namespace norvale::service {

// Stock levels requested by an edit, by the position of the variant in the product's
// `productVariants` (so a variant that the edit adds can be named before it has an id).
using RequestedStockLevels = std::map<std::size_t, int64_t>;

class ProductService {
 public:
  virtual ~ProductService() = default;

  // Inserts the product with its variants, their stock records and its add-ons; each
  // stock record the product carries is opened at its `stock` through the ledger
  // ("product-create:<id>", "opening stock"). The record receives the new ids and the
  // stored levels. All or nothing.
  virtual Status Create(model::Product& product) = 0;
  virtual Status CreateAddon(int64_t licenseId, model::ProductAddon& addon) = 0;
  // A new default variant takes the default flag from the product's other variants.
  virtual Status CreateVariant(int64_t licenseId, model::ProductVariant& variant) = 0;
  virtual Status Delete(const std::string& id) = 0;
  virtual Status DeleteAddon(int64_t licenseId, const std::string& id) = 0;
  virtual Status DeleteVariant(int64_t licenseId, const std::string& id) = 0;
  virtual Result<model::ProductAddon> GetAddonByID(const std::string& id) = 0;
  virtual Result<std::vector<model::Product>> GetAll(int64_t licenseId) = 0;
  virtual Result<std::vector<model::Product>> GetByCategory(const std::string& categoryId) = 0;
  virtual Result<model::Product> GetByID(const std::string& id) = 0;
  virtual Result<model::ProductVariant> GetVariantByID(const std::string& id) = 0;
  virtual Result<model::Product> GetWithVariants(const std::string& id) = 0;
  // Creates one product per data row of an .xlsx workbook (service/product_import.h).
  // An error refuses the whole file and nothing is written.
  virtual Result<ImportCounts> ImportFromExcel(int64_t licenseId, std::string_view workbookBytes) = 0;
  virtual Result<std::vector<model::Product>> Search(int64_t licenseId, const std::string& query,
                                                     const std::optional<std::string>& categoryId) = 0;
  // Saves the product with its variants, stock records and add-ons; the save keeps every
  // stored stock level (a new stock record starts at 0). Then each requested level is
  // set through the ledger ("product-edit:<id>", "product stock adjustment"). All or nothing.
  virtual Status Update(model::Product& product, const RequestedStockLevels& stockLevels) = 0;
  // Reads the product with its variants, applies the edit (service/product_input.h) and
  // saves it as Update does; gives the product as stored. Errors: NotFound "Product not
  // found" when it cannot be read; "invalid inventory mode" and Update's refusals (never
  // of kind NotFound); Internal when the saved product cannot be read back.
  virtual Result<model::Product> Patch(const std::string& id, const ProductPatch& patch) = 0;
  virtual Status UpdateAddon(int64_t licenseId, model::ProductAddon& addon) = 0;
  // A default variant takes the default flag from the product's other variants.
  virtual Status UpdateVariant(int64_t licenseId, model::ProductVariant& variant) = 0;
};

// `db` opens the transactions of Create and Update; the category repository serves
// the spreadsheet import.
std::unique_ptr<ProductService> NewProductService(db::Db db, repository::ProductRepository& repo,
                                                  repository::CategoryRepository& categoryRepo);

// The checks of a variant and of an add-on; the first failing rule's message.
Status validateVariantPricing(const model::ProductVariant& variant);
Status validateAddonPricing(const model::ProductAddon& addon);

}  // namespace norvale::service
