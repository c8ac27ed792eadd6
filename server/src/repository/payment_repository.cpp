/*
 * Stores payments and reads them back singly, as lists in order of payment time, or as sums of
 * their amounts. Both sums build a condition and hand it to one shared helper, which lets SQLite
 * do the adding. Every read names the account as well as the payment, order, shift or key it looks
 * for.
 */
#include "repository/payment_repository.h"

#include "db/orm.h"

namespace norvale::repository {
namespace {

using model::Payment;

// The aggregate has no GROUP BY, so it yields one row even when nothing matches, and COALESCE
// makes that sum 0 instead of NULL.
Result<int64_t> sumAmount(db::Db db, const db::Where& w) {
  int64_t sum = 0;
  NV_TRY(
      db.query("SELECT COALESCE(SUM(amount), 0) FROM `payments` WHERE " + w.sql, w.params, [&](db::Row& row) -> Status {
        sum = row.getInt(0);
        return ok();
      }));
  return sum;
}

class paymentRepository final : public PaymentRepository {
 public:
  explicit paymentRepository(db::Db db) : db_(db) {}

  Status Create(Payment& p) override { return db::insert(db_, p); }

  Result<Payment> GetByID(int64_t licenseId, const std::string& paymentId) override {
    return db::first<Payment>(db_, db::where("id = ? AND license_id = ?", paymentId, licenseId));
  }

  // "+license_id": the account is checked on the rows the order's (or the payment's) index
  // finds. Plain, it lets SQLite take an account index instead and walk all the account's rows.
  Result<std::vector<Payment>> ListByOrder(int64_t licenseId, const std::string& orderId) override {
    return db::find<Payment>(db_, db::where("order_id = ? AND +license_id = ?", orderId, licenseId), "paid_at ASC");
  }

  // Payments with the same paid_at are ordered by created_at, which ListByOrder does not do.
  Result<std::vector<Payment>> ListByReversedPayment(int64_t licenseId, const std::string& paymentId) override {
    return db::find<Payment>(db_, db::where("+license_id = ? AND reversed_payment_id = ?", licenseId, paymentId),
                             "paid_at ASC, created_at ASC");
  }

  Result<Payment> FindByIdempotencyKey(int64_t licenseId, const std::string& key) override {
    return db::first<Payment>(db_, db::where("license_id = ? AND idempotency_key = ?", licenseId, key));
  }

  // Kind and status must each match exactly, so one call sums one kind in one status.
  Result<int64_t> SumByShift(int64_t licenseId, const std::string& shiftId, const std::string& kind,
                             const std::string& status,
                             const std::vector<model::PaymentMethod>& methods) override {
    db::Where w =
        db::where("shift_id = ? AND license_id = ? AND kind = ? AND status = ?", shiftId, licenseId, kind, status);
    // An empty list means every method. Without this check json_each would yield no values, IN
    // would match nothing and the sum would be 0. The methods travel as one JSON parameter, so the
    // statement's text is the same for one method or five.
    if (!methods.empty())
      w.and_(db::where("payment_method IN (SELECT value FROM json_each(?))", db::jsonList(methods)));
    return sumAmount(db_, w);
  }

  Result<int64_t> SumByOrder(int64_t licenseId, const std::string& orderId, const std::string& kind,
                             const std::string& status) override {
    return sumAmount(db_, db::where("order_id = ? AND +license_id = ? AND kind = ? AND status = ?", orderId, licenseId,
                                    kind, status));
  }

  std::unique_ptr<PaymentRepository> WithTx(db::Db tx) const override {
    return std::make_unique<paymentRepository>(tx);
  }

 private:
  // Every statement runs on this handle, so a repository made by WithTx works inside the
  // transaction it was given.
  db::Db db_;
};

}  // namespace

std::unique_ptr<PaymentRepository> NewPaymentRepository(db::Db db) { return std::make_unique<paymentRepository>(db); }

}  // namespace norvale::repository
