#pragma once
// Refunds: money given back on a paid order, as a plain amount or for returned lines,
// drawn from its payments newest first. Run by the payment service inside its
// transactions; an order void gives its money back through the same rows.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "model/orders.h"
#include "service/sale/payment_service.h"

namespace norvale::service {

// One share of a refund: the payment row it is drawn from and the amount drawn.
struct PaymentAllocation {
  model::Payment original;
  int64_t amount = 0;
};

// Spreads `amount` over the payment rows that still hold money, newest first (later
// payment time, then later creation, then the given order). "refund amount exceeds
// refundable balance" when they hold less. An amount of 0 gives no allocation.
Result<std::vector<PaymentAllocation>> allocateRefundPayments(const std::vector<model::Payment>& rows, int64_t amount);

// The refund record of an "item_return" request with its lines, not yet stored.
// `record` carries the common fields; the amounts of each returned line are its share
// of the line's total, tax and discount (the line's own and its share of the order's
// discount), by integer division. `taxMethod` is the store's tax method.
Result<model::OrderRefund> buildItemRefund(const model::Order& order, model::OrderRefund record,
                                           const std::string& taxMethod,
                                           const std::vector<RefundOrderLineInput>& items);

// Writes one reversal row of kind "refund" per allocation (the method of the row it
// draws on, the shift `shiftId`), paying each cash share out of that shift's drawer.
Status writeRefundRows(MoneyTx& m, int64_t licenseId, const model::Order& order,
                       const std::vector<PaymentAllocation>& allocations, const std::string& shiftId,
                       const std::optional<std::string>& takenBy, const std::string& reason,
                       const std::optional<std::string>& note);

// The refund route's step (PaymentService::RefundOrder).
Result<model::Order> refundOrderTx(MoneyTx& m, int64_t licenseId, const std::string& orderId,
                                   const RefundOrderInput& input, const std::string& actorStaffId);

}  // namespace norvale::service
