#pragma once
// Purchases: goods bought from the account's vendors, and the stock they bring in.
//
// A purchase whose status is "received" has added each line's quantity (rounded to a
// whole unit) to the stock of the line's product; a pending or cancelled one has added
// nothing. Every write stores the purchase with its lines and brings the stock in step
// in one transaction, so a refusal anywhere leaves neither stored. The client computes
// the money figures; the service only checks that they hang together.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "db/store.h"
#include "model/finance.h"
#include "repository/purchase_repository.h"
#include "repository/vendor_repository.h"

namespace norvale::service {

class PurchaseService {
 public:
  virtual ~PurchaseService() = default;

  // Checks the purchase, names its vendor, stores it with its lines and books the stock
  // of a received purchase; answers the purchase as read back.
  virtual Result<model::Purchase> Create(model::Purchase purchase) = 0;
  // Takes back whatever stock the purchase booked, then removes its lines and deletes
  // it; "record not found" when the account has no such purchase.
  virtual Status Delete(const std::string& id) = 0;
  // The account's purchases with their lines, newest first.
  virtual Result<std::vector<model::Purchase>> GetAll() = 0;
  // A window of GetAll's list, of one status when given (PurchaseRepository::ListPage).
  virtual Result<db::Page<model::Purchase>> ListPage(std::optional<model::PurchaseStatus> status,
                                                     const db::Window& window) = 0;
  // The account's purchase figures (PurchaseRepository::Summary).
  virtual Result<repository::PurchaseSummary> Summary() = 0;
  // "purchase ID is required"; "record not found".
  virtual Result<model::Purchase> GetByID(const std::string& id) = 0;
  // Replaces the stored purchase (its creation time and its creator are kept) and its
  // lines; the stock then holds exactly what the new version has received.
  virtual Result<model::Purchase> Update(model::Purchase purchase) = 0;
};

// `db` opens the transactions of the writes.
std::unique_ptr<PurchaseService> NewPurchaseService(db::Db db, repository::PurchaseRepository& repo,
                                                    repository::VendorRepository& vendorRepo);

// The checks of a purchase before it is written, in their fixed order; an empty status
// becomes "pending".
Status validatePurchase(model::Purchase& purchase);

}  // namespace norvale::service
