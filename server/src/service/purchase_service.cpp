#include "service/purchase_service.h"

#include <string_view>

#include "core/text.h"
#include "service/account.h"
#include "service/stock_ledger.h"

namespace norvale::service {
namespace {

using model::Purchase;
using model::PurchaseStatus;

using text::isBlank;

// The purchase as it stands with every line's stock effect taken back.
Purchase cancelledCopy(const Purchase& purchase) {
  Purchase copy = purchase;
  copy.status = PurchaseStatus::Cancelled;
  return copy;
}

class purchaseService final : public PurchaseService {
 public:
  purchaseService(db::Db db, repository::PurchaseRepository& repo, repository::VendorRepository& vendorRepo)
      : db_(db), repo_(repo), vendorRepo_(vendorRepo) {}

  Result<Purchase> Create(Purchase purchase) override {
    NV_TRY(prepare(purchase));
    NV_TRY(db_.Transaction([&](db::Db tx) -> Status {
      NV_TRY(repo_.WithTx(tx)->Create(purchase));
      return syncPurchaseInventoryTx(tx, purchase);
    }));
    return repo_.GetByID(purchase.licenseId, purchase.id);
  }

  Status Delete(const std::string& id) override {
    if (isBlank(id)) return fail("purchase ID is required");
    const int64_t licenseId = accountId();
    return db_.Transaction([&](db::Db tx) -> Status {
      auto repo = repo_.WithTx(tx);
      NV_ASSIGN_OR_RETURN(Purchase stored, repo->GetByID(licenseId, id));
      NV_TRY(syncPurchaseInventoryTx(tx, cancelledCopy(stored)));
      return repo->Delete(licenseId, id);
    });
  }

  Result<std::vector<Purchase>> GetAll() override { return repo_.GetAll(accountId()); }

  Result<db::Page<Purchase>> ListPage(std::optional<PurchaseStatus> status, const db::Window& window) override {
    return repo_.ListPage(accountId(), status, window);
  }

  Result<repository::PurchaseSummary> Summary() override { return repo_.Summary(accountId()); }

  Result<Purchase> GetByID(const std::string& id) override {
    if (isBlank(id)) return fail("purchase ID is required");
    return repo_.GetByID(accountId(), id);
  }

  Result<Purchase> Update(Purchase purchase) override {
    if (isBlank(purchase.id)) return fail("purchase ID is required");
    NV_TRY(prepare(purchase));
    NV_TRY(db_.Transaction([&](db::Db tx) -> Status {
      auto repo = repo_.WithTx(tx);
      NV_ASSIGN_OR_RETURN(Purchase stored, repo->GetByID(purchase.licenseId, purchase.id));
      // Who entered the purchase does not change with an edit.
      if (stored.createdBy && !stored.createdBy->empty()) purchase.createdBy = stored.createdBy;
      NV_TRY(repo->Update(purchase.licenseId, purchase));
      // The lines were replaced under new ids: book the new version first, then take
      // back what the replaced lines booked. In this order a stock level never dips
      // below what the edit leaves, so an edit that keeps the received quantities
      // passes even when most of them have been sold since.
      NV_TRY(syncPurchaseInventoryTx(tx, purchase));
      if (stored.status == PurchaseStatus::Received) NV_TRY(syncPurchaseInventoryTx(tx, cancelledCopy(stored)));
      return ok();
    }));
    return repo_.GetByID(purchase.licenseId, purchase.id);
  }

 private:
  // The steps a creation and an update share: the checks, the account, the vendor's name.
  Status prepare(Purchase& purchase) {
    NV_TRY(validatePurchase(purchase));
    purchase.licenseId = accountId();
    auto vendor = vendorRepo_.GetByID(purchase.licenseId, purchase.vendorId);
    if (!vendor) return fail("vendor not found");
    purchase.vendorName = vendor->name;
    return ok();
  }

  db::Db db_;
  repository::PurchaseRepository& repo_;
  repository::VendorRepository& vendorRepo_;
};

}  // namespace

Status validatePurchase(Purchase& p) {
  if (isBlank(p.purchaseNo)) return fail("purchase number is required");
  if (isBlank(p.vendorId)) return fail("vendor is required");
  if (!p.items || p.items->empty()) return fail("at least one item is required");
  if (p.status.empty()) p.status = PurchaseStatus::Pending;
  if (!p.status.value()) return fail("invalid purchase status");
  if (p.subtotal < 0 || p.taxAmount < 0 || p.totalAmount < 0) return fail("purchase amounts must be non-negative");
  if (p.taxRate < 0) return fail("purchase tax rate must be non-negative");
  for (const auto& item : *p.items) {
    if (isBlank(item.productId)) return fail("purchase item productId is required");
    if (isBlank(item.productName)) return fail("purchase item productName is required");
    if (!(item.quantity > 0)) return fail("purchase item quantity must be greater than zero");
    if (item.unitPrice < 0 || item.taxAmount < 0 || item.total < 0)
      return fail("purchase item amounts must be non-negative");
    if (item.taxRate < 0) return fail("purchase item tax rate must be non-negative");
  }
  if (p.totalAmount < p.subtotal) return fail("purchase total amount cannot be less than subtotal");
  return ok();
}

std::unique_ptr<PurchaseService> NewPurchaseService(db::Db db, repository::PurchaseRepository& repo,
                                                    repository::VendorRepository& vendorRepo) {
  return std::make_unique<purchaseService>(db, repo, vendorRepo);
}

}  // namespace norvale::service
