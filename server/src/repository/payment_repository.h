#pragma once
// Data access of payment rows: one row per tender taken and one per reversal of a
// tender. Rows are only ever inserted; what an order has paid is computed from them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/error.h"
#include "db/store.h"
#include "model/orders.h"

namespace norvale::repository {

class PaymentRepository {
 public:
  virtual ~PaymentRepository() = default;

  virtual Status Create(model::Payment& payment) = 0;
  // The account's payment row with that id; "record not found" when none.
  virtual Result<model::Payment> GetByID(int64_t licenseId, const std::string& paymentId) = 0;
  // Every row of the order (all kinds and statuses), oldest payment time first.
  virtual Result<std::vector<model::Payment>> ListByOrder(int64_t licenseId, const std::string& orderId) = 0;
  // The reversal rows naming the payment, by payment time then creation time.
  virtual Result<std::vector<model::Payment>> ListByReversedPayment(int64_t licenseId,
                                                                    const std::string& paymentId) = 0;
  // The account's row written under the key; "record not found" when none.
  virtual Result<model::Payment> FindByIdempotencyKey(int64_t licenseId, const std::string& key) = 0;
  // Sum of the amounts of the shift's rows of that kind and status, only of the given
  // methods when any are given; 0 when no row matches.
  virtual Result<int64_t> SumByShift(int64_t licenseId, const std::string& shiftId, const std::string& kind,
                                     const std::string& status,
                                     const std::vector<model::PaymentMethod>& methods = {}) = 0;
  // Sum of the amounts of the order's rows of that kind and status; 0 when none.
  virtual Result<int64_t> SumByOrder(int64_t licenseId, const std::string& orderId, const std::string& kind,
                                     const std::string& status) = 0;
  // A repository bound to the given transaction.
  virtual std::unique_ptr<PaymentRepository> WithTx(db::Db tx) const = 0;
};

std::unique_ptr<PaymentRepository> NewPaymentRepository(db::Db db);

}  // namespace norvale::repository
