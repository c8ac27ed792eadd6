#include "repository/purchase_repository.h"

#include "db/orm.h"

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
      NV_TRY(db::purge<PurchaseItem>(tx, db::where("purchase_id = ?", id)));
      NV_ASSIGN_OR_RETURN(int64_t n, db::remove<Purchase>(tx, byAccountAndId(licenseId, id)));
      if (n == 0) return fail(Error::notFound());
      return ok();
    });
  }

  Result<db::Page<Purchase>> ListPage(int64_t licenseId, const db::Window& window) override {
    NV_ASSIGN_OR_RETURN(
        auto page, db::findPage<Purchase>(db_, db::where("license_id = ?", licenseId), purchaseListOrder(), window));
    NV_TRY(db::preload(db_, page.rows, {"Items"}));
    return page;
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
      NV_ASSIGN_OR_RETURN(Purchase stored, db::first<Purchase>(tx, byAccountAndId(licenseId, purchase.id)));
      NV_TRY(db::purge<PurchaseItem>(tx, db::where("purchase_id = ?", purchase.id)));
      purchase.createdAt = stored.createdAt;
      purchase.licenseId = licenseId;
      NV_TRY(db::update(tx, purchase, db::Columns::all(), byAccountAndId(licenseId, purchase.id)));
      if (!purchase.items) return ok();
      for (auto& item : *purchase.items) {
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
  static const db::KeysetOrder o{.list = "purchases", .table = "purchases", .columns = {"created_at", "id"}};
  return o;
}

}  // namespace norvale::repository
