#pragma once
// Vendors (the `Supplier` record): the required fields, and the account every vendor
// belongs to, which is the configuration store's, read at each call.
//
// A required field is blank when it is empty after trimming white space; the values
// themselves, ids included, are passed on untrimmed.

#include <memory>
#include <string>
#include <vector>

#include "core/error.h"
#include "model/finance.h"
#include "repository/vendor_repository.h"

namespace norvale::service {

class VendorService {
 public:
  virtual ~VendorService() = default;

  // "vendor name is required", "vendor phone is required"; stores the vendor under the
  // account and answers it as read back.
  virtual Result<model::Supplier> Create(model::Supplier vendor) = 0;
  // "vendor ID is required"; the store's "record not found" for a vendor the account
  // does not have (or no longer has).
  virtual Status Delete(const std::string& id) = 0;
  // The account's vendors, active or not, by name.
  virtual Result<std::vector<model::Supplier>> GetAll() = 0;
  // A window of GetAll's list (VendorRepository::ListPage).
  virtual Result<db::Page<model::Supplier>> ListPage(const db::Window& window) = 0;
  // "vendor ID is required"; "record not found".
  virtual Result<model::Supplier> GetByID(const std::string& id) = 0;
  // "vendor ID is required", "vendor name is required", "vendor phone is required";
  // writes every field but the creation time and answers the vendor as read back.
  virtual Result<model::Supplier> Update(model::Supplier vendor) = 0;
};

std::unique_ptr<VendorService> NewVendorService(repository::VendorRepository& repo);

}  // namespace norvale::service
