#pragma once

#include <memory>
#include <vector>

#include "core/error.h"
#include "db/keyset.h"
#include "db/store.h"
#include "model/finance.h"

namespace norvale::repository {

// Vendors (the `Supplier` record), every read scoped to an account.
class VendorRepository {
 public:
  virtual ~VendorRepository() = default;
  virtual Status Create(model::Supplier& vendor) = 0;
  // Soft deletion; "record not found" when nothing was deleted.
  virtual Status Delete(int64_t licenseId, const std::string& id) = 0;
  // Active and inactive vendors by name.
  virtual Result<std::vector<model::Supplier>> GetAll(int64_t licenseId) = 0;
  // A window of GetAll's list (vendorListOrder: by name, ties by id).
  virtual Result<db::Page<model::Supplier>> ListPage(int64_t licenseId, const db::Window& window) = 0;
  virtual Result<model::Supplier> GetByID(int64_t licenseId, const std::string& id) = 0;
  // Writes every column but created_at; "record not found" when no row was written.
  virtual Status Update(int64_t licenseId, model::Supplier& vendor) = 0;
};

std::unique_ptr<VendorRepository> NewVendorRepository(db::Db db);

// The order of the vendor list: by name, ties by id.
const db::KeysetOrder& vendorListOrder();

}  // namespace norvale::repository
