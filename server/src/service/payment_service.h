#pragma once
// Taking money for orders and giving it back.

#include <cstdint>
#include <memory>
#include <string>

#include "core/error.h"
#include "db/store.h"
#include "model/orders.h"
#include "repository/order_refund_repository.h"
#include "repository/order_repository.h"
#include "repository/payment_repository.h"
#include "repository/shift_repository.h"
#include "repository/table_repository.h"

namespace norvale::service {

// The repositories a money operation works through, bound to its transaction.
struct MoneyTx {
  db::Db tx;
  repository::OrderRepository& orders;
  repository::PaymentRepository& payments;
  repository::OrderRefundRepository& refunds;
  repository::ShiftRepository& shifts;
  repository::TableRepository& tables;
};

// Records one payment on an order inside a running transaction and brings the order,
// its stock, its kitchen tickets, the drawer, the shift totals and the table in line
// with it. Gives the order as settled. The caller rolls back on an error.
Result<model::Order> addPaymentTx(MoneyTx& m, int64_t licenseId, const std::string& orderId, model::Payment& payment);

// After any change of an order's money or lines, inside the caller's transaction:
// settle the order, move its stock, sync its kitchen tickets, book the change owed in
// cash, recompute the totals of `shiftId` (and of the shift the change was booked on)
// and sync its table. Gives the order as settled.
Result<model::Order> settleOrderTx(MoneyTx& m, int64_t licenseId, const std::string& orderId,
                                   const std::string& shiftId);

class PaymentService {
 public:
  virtual ~PaymentService() = default;
  // Checks the payment, then runs addPaymentTx in a transaction of its own.
  virtual Result<model::Order> AddPayment(int64_t licenseId, const std::string& orderId, model::Payment payment) = 0;
};

std::unique_ptr<PaymentService> NewPaymentService(db::Db db, repository::OrderRepository& orderRepo,
                                                  repository::PaymentRepository& paymentRepo,
                                                  repository::OrderRefundRepository& refundRepo,
                                                  repository::ShiftRepository& shiftRepo,
                                                  repository::TableRepository& tableRepo);

}  // namespace norvale::service
