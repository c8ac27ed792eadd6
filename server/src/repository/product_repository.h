#pragma once
// Data access of the catalogue: products with their variants, stock records and
// add-ons, and tax groups. Reads see live rows only, in every loaded relation too.
// Stock levels and movements are the stock ledger's (service/stock_ledger.h): the
// repository inserts stock records and writes their other fields, never a level of
// an existing record.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "db/store.h"
#include "model/product.h"

namespace norvale::repository {

class ProductRepository {
 public:
  virtual ~ProductRepository() = default;

  // Inserts the product and the variants, their stock records and the add-ons it
  // carries, all or nothing. The category's product count gains one.
  virtual Status Create(model::Product& product) = 0;
  virtual Status CreateAddon(model::ProductAddon& addon) = 0;
  // A new default variant first takes the default flag from the product's other live variants.
  virtual Status CreateVariant(model::ProductVariant& variant) = 0;
  // Soft deletion; the product's variants, add-ons and stock records stay. An id that
  // names no live product is no error.
  virtual Status Delete(const std::string& id) = 0;
  virtual Status DeleteAddon(const std::string& id) = 0;
  virtual Status DeleteVariant(const std::string& id) = 0;
  virtual Result<model::ProductAddon> GetAddonByID(const std::string& id) = 0;
  // The account's products with category, variants (with stock records) and add-ons.
  virtual Result<std::vector<model::Product>> GetAll(int64_t licenseId) = 0;
  // The products of a category, of any account, loaded like GetAll.
  virtual Result<std::vector<model::Product>> GetByCategory(const std::string& categoryId) = 0;
  // One product of any account with category and variants (with stock records); no add-ons.
  virtual Result<model::Product> GetByID(const std::string& id) = 0;
  virtual Result<model::ProductTaxGroup> GetTaxGroupByID(const std::string& id) = 0;
  // One variant, no relation loaded.
  virtual Result<model::ProductVariant> GetVariantByID(const std::string& id) = 0;
  // One product of any account loaded like GetAll.
  virtual Result<model::Product> GetWithVariants(const std::string& id) = 0;
  // The account's products, narrowed to a category when a non-empty id is given and to
  // names containing `query` (SQL LIKE, unescaped) when it is non-empty.
  virtual Result<std::vector<model::Product>> Search(int64_t licenseId, const std::string& query,
                                                     const std::optional<std::string>& categoryId) = 0;
  // Saves the product row, then each variant, stock record and add-on it carries: new
  // ids are inserted (with the defaults on insert), existing rows overwritten with the
  // values held, false, 0 and "" included (all but id, creation stamp and, for a stock
  // record, its level). The category follows `categoryId`, never an attached record.
  virtual Status Update(model::Product& product) = 0;
  virtual Status UpdateAddon(model::ProductAddon& addon) = 0;
  // A default variant first takes the default flag from the product's other live variants.
  virtual Status UpdateVariant(model::ProductVariant& variant) = 0;
  // A copy whose every operation runs on the given transaction.
  virtual std::unique_ptr<ProductRepository> WithTx(db::Db tx) = 0;
};

std::unique_ptr<ProductRepository> NewProductRepository(db::Db db);

}  // namespace norvale::repository
