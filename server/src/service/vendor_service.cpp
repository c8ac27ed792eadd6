/*
 * Checks vendor input, ties it to the current account and leaves storage to the repository. Create
 * and Update validate before they write, then read the record back, so the answer is what the
 * store holds and not what was sent in.
 */
#include "service/vendor_service.h"

#include <string_view>

#include "core/text.h"
#include "service/account.h"

namespace norvale::service {
namespace {

using text::isBlank;

Status checkNameAndPhone(const model::Supplier& vendor) {
  if (isBlank(vendor.name)) return fail("vendor name is required");
  if (isBlank(vendor.phone)) return fail("vendor phone is required");
  return ok();
}

class vendorService final : public VendorService {
 public:
  explicit vendorService(repository::VendorRepository& repo) : repo_(repo) {}

  Result<model::Supplier> Create(model::Supplier vendor) override {
    NV_TRY(checkNameAndPhone(vendor));
    const int64_t licenseId = accountId();
    // Replaces any account the passed record carries, so the caller cannot choose it.
    vendor.licenseId = licenseId;
    NV_TRY(repo_.Create(vendor));
    return repo_.GetByID(licenseId, vendor.id);
  }

  Status Delete(const std::string& id) override {
    if (isBlank(id)) return fail("vendor ID is required");
    return repo_.Delete(accountId(), id);
  }

  Result<std::vector<model::Supplier>> GetAll() override { return repo_.GetAll(accountId()); }

  Result<db::Page<model::Supplier>> ListPage(const db::Window& window) override {
    return repo_.ListPage(accountId(), window);
  }

  Result<model::Supplier> GetByID(const std::string& id) override {
    if (isBlank(id)) return fail("vendor ID is required");
    return repo_.GetByID(accountId(), id);
  }

  Result<model::Supplier> Update(model::Supplier vendor) override {
    if (isBlank(vendor.id)) return fail("vendor ID is required");
    NV_TRY(checkNameAndPhone(vendor));
    // Taken once, so the write and the read back use the same account even if the configured one
    // changes in between.
    const int64_t licenseId = accountId();
    vendor.licenseId = licenseId;
    NV_TRY(repo_.Update(licenseId, vendor));
    return repo_.GetByID(licenseId, vendor.id);
  }

 private:
  // Not owned: the repository must outlive the service.
  repository::VendorRepository& repo_;
};

}  // namespace

std::unique_ptr<VendorService> NewVendorService(repository::VendorRepository& repo) {
  return std::make_unique<vendorService>(repo);
}

}  // namespace norvale::service
