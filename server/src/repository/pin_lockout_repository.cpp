/*
 * Keeps one record of wrong-PIN counts per key, looked up, upserted and purged by that key, on a
 * plain handle or on a transaction.
 */
#include "repository/pin_lockout_repository.h"

#include "db/orm.h"

namespace norvale::repository {
namespace {

using model::PinLockout;

class pinLockoutRepository final : public PinLockoutRepository {
 public:
  explicit pinLockoutRepository(db::Db db) : db_(db) {}

  Result<std::optional<PinLockout>> Find(const std::string& key) override {
    auto row = db::first<PinLockout>(db_, db::where("`key` = ?", key));
    if (row) return std::optional<PinLockout>(std::move(*row));
    // A missing record is an ordinary answer and becomes an empty optional; any other error is
    // passed on, so a failed read is not mistaken for a zero count.
    if (row.error().isNotFound()) return std::optional<PinLockout>();
    return fail(row.error());
  }

  Status Save(PinLockout& lockout) override {
    return db::upsert(db_, lockout, {"failures", "lockouts", "locked_until", "counted_from"});
  }

  Status Delete(const std::string& key) override {
    // The number of removed rows is dropped, so deleting a key without a record succeeds.
    NV_TRY(db::purge<PinLockout>(db_, db::where("`key` = ?", key)));
    return ok();
  }

  std::unique_ptr<PinLockoutRepository> WithTx(db::Db tx) override {
    return std::make_unique<pinLockoutRepository>(tx);
  }

 private:
  db::Db db_;
};

}  // namespace

std::unique_ptr<PinLockoutRepository> NewPinLockoutRepository(db::Db db) {
  return std::make_unique<pinLockoutRepository>(db);
}

}  // namespace norvale::repository
