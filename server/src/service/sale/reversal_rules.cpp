// What refunds and voids share (see reversal_rules.h).

#include "service/sale/reversal_rules.h"

#include "core/text.h"

namespace norvale::service {

using model::Order;

// The match is exact once `given` is trimmed: " u7 " from caller "u7" gives "u7", while "U7" is
// refused. `actorStaffId` itself is not trimmed.
Result<std::string> actingStaff(std::string_view given, const std::string& actorStaffId) {
  std::string named = text::trim(given);
  if (named.empty()) return actorStaffId;
  if (named != actorStaffId) return fail(Error::forbidden("Forbidden"));
  return named;
}

Result<Order> replayedOrder(repository::OrderRepository& orders, int64_t licenseId, const std::string& orderId,
                            const std::string& keyOrderId) {
  // Compared before the read, so a key spent on order A and sent again for order B fails without
  // loading either order.
  if (keyOrderId != orderId) return fail("idempotency key already used for another order");
  return naming(orders.GetByID(licenseId, orderId), "Order");
}

Result<ReversalRequest> checkReversalRequest(std::string_view givenActor, const std::string& actorStaffId,
                                             const char* actorRequired, std::string_view shiftId,
                                             std::string_view idempotencyKey, std::string_view reason) {
  ReversalRequest r;
  NV_ASSIGN_OR_RETURN(r.actor, actingStaff(givenActor, actorStaffId));
  // A null `actorRequired` lets an empty actor through, which happens only when the request names
  // nobody and the caller's own ID is empty.
  if (actorRequired && r.actor.empty()) return fail(actorRequired);
  // Only tested here: the result carries no shift, so the caller goes on with its own text,
  // untrimmed.
  if (text::isBlank(shiftId)) return fail("shift ID is required");
  r.key = text::trim(idempotencyKey);
  if (r.key.empty()) return fail("idempotency key is required");
  r.reason = text::trim(reason);
  if (r.reason.empty()) return fail("reason is required");
  return r;
}

model::OrderRefund reversalRecord(const Order& order, int64_t licenseId, const std::string& shiftId,
                                  const std::string& createdBy, const ReversalRequest& req,
                                  const std::optional<std::string>& note) {
  model::OrderRefund record;
  record.orderId = order.id;
  record.licenseId = licenseId;
  record.shiftId = shiftId;
  record.createdByUserId = createdBy;
  // settleFigures adds up completed records only, so this status makes the refund count once its
  // amounts are set.
  record.status = model::RefundRecordCompleted;
  record.reason = req.reason;
  record.idempotencyKey = req.key;
  record.note = note;
  return record;
}

std::string reversalShift(MoneyTx& m, int64_t licenseId, Reversal kind, const std::string& takenOn,
                          const std::string& requestShift) {
  if (kind == Reversal::Refund) return requestShift;
  // A shift that fails the open check does not fail the void, it only moves it. For a payment
  // taken on S1 and voided from S2, the answer is S1 while S1 is open, else S2.
  if (!takenOn.empty() && takenOn != requestShift && ensureShiftOpen(m, licenseId, takenOn)) return takenOn;
  return requestShift;
}

}  // namespace norvale::service
