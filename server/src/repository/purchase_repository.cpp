/*
 * Stores purchases and their lines as one unit. Create inserts both together, and Update and
 * Delete purge the lines in the same transaction that touches the purchase. Lookups by id also
 * match the account, so another account's purchase is reported as not found. Lists load the lines
 * after the purchases, while Summary has the store do the counting and summing and reads back a
 * single row.
 */
#include "repository/purchase_repository.h"

#include "db/orm.h"

#include <cstdint>

namespace norvale::repository {
namespace {

using model::Purchase;
using model::PurchaseItem;

db::Where byAccountAndId(int64_t licenseId, const std::string& id) {
  return db::where("license_id = ? AND id = ?", licenseId, id);
}

// Lines never keep an id of their own: every write gives them new ones.
void clearLineIds(Purchase& purchase) {
  if (!purchase.items) return;
  for (auto& item : *purchase.items) item.id.clear();
}

class purchaseRepository final : public PurchaseRepository {
 public:
  explicit purchaseRepository(db::Db db) : db_(db) {}

  Status Create(Purchase& purchase) override {
    clearLineIds(purchase);
    return db::insertWith(db_, purchase, {"Items"});
  }

  Status Delete(int64_t licenseId, const std::string& id) override {
    return db_.Transaction([&](db::Db tx) -> Status {
      // The lines are purged by purchase id alone, before the account is checked. The check is the
      // row count below: when it is 0, the returned error rolls this purge back, so another
      // account's lines survive.
      NV_TRY(db::purge<PurchaseItem>(tx, db::where("purchase_id = ?", id)));
      NV_ASSIGN_OR_RETURN(int64_t n, db::remove<Purchase>(tx, byAccountAndId(licenseId, id)));
      if (n == 0) return fail(Error::notFound());
      return ok();
    });
  }

  Result<db::Page<Purchase>> ListPage(int64_t licenseId, std::optional<model::PurchaseStatus> status,
                                      const db::Window& window) override {
    db::Where w = db::where("license_id = ?", licenseId);
    if (status) w.and_(db::where("status = ?", std::string(db::textOf(*status))));
    NV_ASSIGN_OR_RETURN(auto page, db::findPage<Purchase>(db_, w, purchaseListOrder(), window));
    NV_TRY(db::preload(db_, page.rows, {"Items"}));
    return page;
  }

  Result<PurchaseSummary> Summary(int64_t licenseId) override {
    // One pass over the account's index, summed in the store: the figures never need the
    // purchases themselves, however many the account has.
    const std::string pending(db::textOf(model::PurchaseStatus::Pending));
    const std::string received(db::textOf(model::PurchaseStatus::Received));
    const std::string cancelled(db::textOf(model::PurchaseStatus::Cancelled));
    PurchaseSummary s;
    // Each comparison yields 0 or 1, so its SUM is a count. COALESCE turns the NULL that a sum
    // gives for an account without purchases into 0. The three statuses are bound twice, first for
    // the counts and then for the amounts, and the column numbers below follow that order.
    NV_TRY(db_.query(
        "SELECT COUNT(*), "
        "COALESCE(SUM(status = ?), 0), COALESCE(SUM(status = ?), 0), COALESCE(SUM(status = ?), 0), "
        "COALESCE(wide_sum(CASE WHEN status = ? THEN total_amount ELSE 0 END), 0), "
        "COALESCE(wide_sum(CASE WHEN status = ? THEN total_amount ELSE 0 END), 0), "
        "COALESCE(wide_sum(CASE WHEN status = ? THEN total_amount ELSE 0 END), 0) "
        "FROM purchases WHERE license_id = ? AND deleted_at IS NULL",
        db::params(pending, received, cancelled, pending, received, cancelled, licenseId),
        [&](db::Row& row) -> Status {
          s.totalPurchases = row.getInt(0);
          s.pendingCount = row.getInt(1);
          s.receivedCount = row.getInt(2);
          s.cancelledCount = row.getInt(3);
          s.pendingAmount = row.getInt(4);
          s.receivedAmount = row.getInt(5);
          s.cancelledAmount = row.getInt(6);
          return ok();
        }));
    // Held to the 64-bit range, as each sum is.
    if (__builtin_add_overflow(s.pendingAmount, s.receivedAmount, &s.totalAmount)) {
      // Addition overflows only when both amounts have the same sign, so the sign of one tells
      // which end to hold to: INT64_MAX plus 1 stays INT64_MAX.
      s.totalAmount = s.pendingAmount > 0 ? INT64_MAX : INT64_MIN;
    }
    return s;
  }

  Result<std::vector<Purchase>> GetAll(int64_t licenseId) override {
    NV_ASSIGN_OR_RETURN(auto purchases,
                        db::find<Purchase>(db_, db::where("license_id = ?", licenseId), "created_at DESC"));
    NV_TRY(db::preload(db_, purchases, {"Items"}));
    return purchases;
  }

  Result<Purchase> GetByID(int64_t licenseId, const std::string& id) override {
    NV_ASSIGN_OR_RETURN(Purchase purchase, db::first<Purchase>(db_, byAccountAndId(licenseId, id)));
    NV_TRY(db::preload(db_, purchase, {"Items"}));
    return purchase;
  }

  Status Update(int64_t licenseId, Purchase& purchase) override {
    return db_.Transaction([&](db::Db tx) -> Status {
      // Read before any write: a purchase the account does not have ends the call here with its
      // lines untouched.
      NV_ASSIGN_OR_RETURN(Purchase stored, db::first<Purchase>(tx, byAccountAndId(licenseId, purchase.id)));
      NV_TRY(db::purge<PurchaseItem>(tx, db::where("purchase_id = ?", purchase.id)));
      purchase.createdAt = stored.createdAt;
      // Every column is written below, so the account must be set here or a value carried in by
      // the caller would move the purchase to another account.
      purchase.licenseId = licenseId;
      NV_TRY(db::update(tx, purchase, db::Columns::all(), byAccountAndId(licenseId, purchase.id)));
      // The stored lines are already purged at this point, so a purchase passed without lines ends
      // up with none.
      if (!purchase.items) return ok();
      for (auto& item : *purchase.items) {
        // Clearing the id makes the insert give the line a new one, even when the caller sent back
        // a line it had read earlier.
        item.id.clear();
        item.purchaseId = purchase.id;
        NV_TRY(db::insert(tx, item));
      }
      return ok();
    });
  }

  std::unique_ptr<PurchaseRepository> WithTx(db::Db tx) const override {
    return std::make_unique<purchaseRepository>(tx);
  }

 private:
  db::Db db_;
};

}  // namespace

std::unique_ptr<PurchaseRepository> NewPurchaseRepository(db::Db db) {
  return std::make_unique<purchaseRepository>(db);
}

const db::KeysetOrder& purchaseListOrder() {
  // The id makes the order total: two purchases created at the same moment still have a fixed
  // place, so a window can end between them without repeating or skipping one.
  static const db::KeysetOrder o{.list = "purchases", .table = "purchases", .columns = {"created_at", "id"}};
  return o;
}

}  // namespace norvale::repository
