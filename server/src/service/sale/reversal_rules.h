#pragma once
// The steps of refunds and voids, run by the payment service inside its transactions.
// Internal to the service folder.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

Result<model::Order> refundOrderTx(MoneyTx& m, int64_t licenseId, const std::string& orderId,
                                   const RefundOrderInput& input, const std::string& actorStaffId);
Result<model::Order> voidOrderTx(MoneyTx& m, int64_t licenseId, const std::string& orderId, const VoidOrderInput& input,
                                 const std::string& actorStaffId);
Result<model::Order> voidPaymentTx(MoneyTx& m, int64_t licenseId, const std::string& orderId,
                                   const std::string& paymentId, const VoidPaymentInput& input,
                                   const std::string& actorStaffId);

// ---- Shared by refunds and voids

// The checked common part of a refund or void request.
struct ReversalRequest {
  std::string actor;   // the acting member (empty only where the request may leave it out)
  std::string key;     // the idempotency key, trimmed
  std::string reason;  // trimmed
};

// The checks refunds and voids share, in this order: the acting member (actingStaff
// below; with `actorRequired` set, that text when it ends up empty), "shift ID is
// required", "idempotency key is required", "reason is required".
Result<ReversalRequest> checkReversalRequest(std::string_view givenActor, const std::string& actorStaffId,
                                             const char* actorRequired, std::string_view shiftId,
                                             std::string_view idempotencyKey, std::string_view reason);

// The author of a reversal: the caller when `given` is blank, `given` (trimmed) when
// it names the caller, "Forbidden" otherwise. Empty when both are blank.
Result<std::string> actingStaff(std::string_view given, const std::string& actorStaffId);

// The order an idempotency key has already served: the order read afresh when that is
// `orderId`, "idempotency key already used for another order" when it is another one.
Result<model::Order> replayedOrder(repository::OrderRepository& orders, int64_t licenseId, const std::string& orderId,
                                   const std::string& keyOrderId);

// The answer of a request whose idempotency key found `prior` (a refund record or a
// payment row): the replayed order, the lookup's own error, or nothing when the key is
// new ("record not found").
template <class Row>
std::optional<Result<model::Order>> replayIfDone(const Result<Row>& prior, repository::OrderRepository& orders,
                                                 int64_t licenseId, const std::string& orderId) {
  if (prior) return replayedOrder(orders, licenseId, orderId, prior->orderId);
  if (!prior.error().isNotFound()) return Result<model::Order>(fail(prior.error()));
  return std::nullopt;
}

// Writes one reversal row of kind "refund" per allocation (the method of the row it
// draws on, the shift `shiftId`), paying each cash share out of that shift's drawer.
Status writeRefundRows(MoneyTx& m, int64_t licenseId, const model::Order& order,
                       const std::vector<PaymentAllocation>& allocations, const std::string& shiftId,
                       const std::optional<std::string>& takenBy, const std::string& reason,
                       const std::optional<std::string>& note);

}  // namespace norvale::service
