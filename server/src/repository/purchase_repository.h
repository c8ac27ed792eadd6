#pragma once
// Purchases with their lines. Lines are always written and removed with their purchase.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "db/keyset.h"
#include "db/store.h"
#include "model/finance.h"

namespace norvale::repository {

// The figures of the account's purchases: how many of each status, and their totals in
// minor units. `totalAmount` is what the account spent or owes: pending and received
// purchases; a cancelled purchase spent nothing.
struct PurchaseSummary {
  int64_t totalPurchases = 0;
  int64_t pendingCount = 0;
  int64_t receivedCount = 0;
  int64_t cancelledCount = 0;
  int64_t totalAmount = 0;
  int64_t pendingAmount = 0;
  int64_t receivedAmount = 0;
  int64_t cancelledAmount = 0;
};

class PurchaseRepository {
 public:
  virtual ~PurchaseRepository() = default;

  // Inserts the purchase (its account id set by the caller; a client id is kept) and
  // then each line with a new id, all or nothing.
  virtual Status Create(model::Purchase& purchase) = 0;
  // Removes the lines for good and deletes the purchase softly, in one transaction;
  // "record not found" (and nothing changed) when the account has no such purchase.
  virtual Status Delete(int64_t licenseId, const std::string& id) = 0;
  // Newest first, each with its lines.
  virtual Result<std::vector<model::Purchase>> GetAll(int64_t licenseId) = 0;
  // A window of GetAll's list (purchaseListOrder: newest first, ties by id), with lines; with
  // a status, of the purchases of that status only.
  virtual Result<db::Page<model::Purchase>> ListPage(int64_t licenseId, std::optional<model::PurchaseStatus> status,
                                                     const db::Window& window) = 0;
  // The counts and sums over every purchase of the account.
  virtual Result<PurchaseSummary> Summary(int64_t licenseId) = 0;
  virtual Result<model::Purchase> GetByID(int64_t licenseId, const std::string& id) = 0;
  // In one transaction: keeps the stored creation time, writes every column of the
  // purchase, and replaces all its lines by the given ones under new ids.
  virtual Status Update(int64_t licenseId, model::Purchase& purchase) = 0;
  virtual std::unique_ptr<PurchaseRepository> WithTx(db::Db tx) const = 0;
};

std::unique_ptr<PurchaseRepository> NewPurchaseRepository(db::Db db);

// The order of the purchase list: newest first, ties by id.
const db::KeysetOrder& purchaseListOrder();

}  // namespace norvale::repository
