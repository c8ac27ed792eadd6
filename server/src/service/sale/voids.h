#pragma once
// Voids: a whole order taken back, or one payment row cancelled as if never taken. Run
// by the payment service inside its transactions.

#include <cstdint>
#include <string>

#include "core/error.h"
#include "model/orders.h"
#include "service/sale/payment_service.h"

namespace norvale::service {

// The order void route's step (PaymentService::VoidOrder).
Result<model::Order> voidOrderTx(MoneyTx& m, int64_t licenseId, const std::string& orderId, const VoidOrderInput& input,
                                 const std::string& actorStaffId);
// The payment void route's step (PaymentService::VoidPayment).
Result<model::Order> voidPaymentTx(MoneyTx& m, int64_t licenseId, const std::string& orderId,
                                   const std::string& paymentId, const VoidPaymentInput& input,
                                   const std::string& actorStaffId);

}  // namespace norvale::service
