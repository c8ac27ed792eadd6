#pragma once
// Data access of refund records and their returned lines. Records are only ever
// inserted, each with its lines in one call.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/time.h"
#include "db/store.h"
#include "model/orders.h"

namespace norvale::repository {

class OrderRefundRepository {
 public:
  virtual ~OrderRefundRepository() = default;

  // Inserts the refund and its lines; each line takes the refund's id and an id of its own.
  virtual Status Create(model::OrderRefund& refund) = 0;
  // The account's refund written under the key, with its lines oldest first.
  virtual Result<model::OrderRefund> FindByIdempotencyKey(int64_t licenseId, const std::string& key) = 0;
  // The order's refunds oldest first, each with its lines oldest first.
  virtual Result<std::vector<model::OrderRefund>> ListByOrder(int64_t licenseId, const std::string& orderId) = 0;
  // Sums over the order's completed refunds (0 each when none).
  virtual Result<model::RefundTotals> SumByOrder(int64_t licenseId, const std::string& orderId) = 0;
  // Units of the order line returned so far, over every refund of the account.
  virtual Result<int64_t> SumRefundedQuantityByOrderItem(int64_t licenseId, const std::string& orderItemId) = 0;
  // The account's refund with that id, with its lines oldest first.
  virtual Result<model::OrderRefund> FindByID(int64_t licenseId, const std::string& refundId) = 0;
  // Sums over the account's completed refunds created within [from, to].
  virtual Result<model::RefundTotals> SumByDateRange(int64_t licenseId, const Time& from, const Time& to) = 0;
  // A repository bound to the given transaction.
  virtual std::unique_ptr<OrderRefundRepository> WithTx(db::Db tx) const = 0;
};

std::unique_ptr<OrderRefundRepository> NewOrderRefundRepository(db::Db db);

}  // namespace norvale::repository
