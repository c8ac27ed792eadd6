#pragma once
// What refunds and voids share: the checks of a reversal request, the replay of a key
// already used, and the rule of which shift's books a reversal goes on:
// - a refund is paid by the shift the request names, whichever shift took the payment;
// - a void (of an order, or of one payment) takes each payment back from the shift that took
//   it while that shift is open, as if it had never been taken (the payment leaves the totals
//   of the member who took it), else from the voiding shift: a closed shift's books are
//   final, and the void is the voiding member's, one of that shift's voids and not less of
//   its sales or cash in.
// Run by the payment service inside its transactions.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "model/orders.h"
#include "repository/order_repository.h"
#include "service/sale/payment_service.h"

namespace norvale::service {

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

// The refund record of a reversal of `order` (completed, on the request's shift, with its
// reason and key), before the caller gives it its mode and amounts and stores it.
model::OrderRefund reversalRecord(const model::Order& order, int64_t licenseId, const std::string& shiftId,
                                  const std::string& createdBy, const ReversalRequest& req,
                                  const std::optional<std::string>& note);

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

// The kinds of reversal, for the shift rule.
enum class Reversal { Refund, OrderVoid, PaymentVoid };

// The shift whose books take back a payment taken on `takenOn`, for a reversal that the
// shift `requestShift` (already found open) asks for, by the rule above.
std::string reversalShift(MoneyTx& m, int64_t licenseId, Reversal kind, const std::string& takenOn,
                          const std::string& requestShift);

}  // namespace norvale::service
