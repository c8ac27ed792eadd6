// Voids: an order or one payment taken back from the books it was made on.

#include "service/sale/voids.h"

#include <algorithm>

#include "repository/queries/lookups.h"
#include "service/money/ledger.h"
#include "service/sale/drawer.h"
#include "service/sale/refunds.h"
#include "service/sale/reversal_rules.h"
#include "service/sale/settlement.h"
#include "service/shift_service.h"

namespace norvale::service {

using model::Order;
using model::Payment;

Result<Order> voidOrderTx(MoneyTx& m, int64_t licenseId, const std::string& orderId, const VoidOrderInput& input,
                          const std::string& actorStaffId) {
  if (orderId.empty()) return fail("order ID is required");
  NV_ASSIGN_OR_RETURN(const ReversalRequest req,
                      checkReversalRequest(input.voidedByUserId.value_or(""), actorStaffId, nullptr, input.shiftId,
                                           input.idempotencyKey, input.reason));
  const std::string& voidedBy = req.actor;
  const std::string& key = req.key;
  const std::string& reason = req.reason;

  // Refunds and order voids share one key space.
  if (auto done = replayIfDone(m.refunds.FindByIdempotencyKey(licenseId, key), m.orders, licenseId, orderId))
    return std::move(*done);

  NV_ASSIGN_OR_RETURN(Order order, naming(m.orders.GetByID(licenseId, orderId), "Order"));
  if (order.status == model::OrderStatus::Voided || order.status == model::OrderStatus::Cancelled)
    return fail("order already " + std::string(order.status.text()));
  if (order.refunds && !order.refunds->empty()) return fail("cannot void an order that already has refunds");
  NV_TRY(ensureShiftOpen(m, licenseId, input.shiftId));

  // The record of the void carries the order's value as it stands.
  int64_t discount = order.discountAmount;
  if (order.items)
    for (const auto& item : *order.items) discount += item.discountAmount;
  model::OrderRefund record = reversalRecord(order, licenseId, input.shiftId,
                                             voidedBy.empty() ? order.openedByUserId : voidedBy, req, input.note);
  record.mode = model::RefundModeOrderVoid;
  record.subtotalAmount = order.subtotalAmount;
  record.taxAmount = order.taxAmount;
  record.discountAmount = discount;
  record.totalAmount = order.grandTotal;
  NV_TRY(m.refunds.Create(record));

  const std::optional<std::string> takenBy = voidedBy.empty() ? std::nullopt : std::optional(voidedBy);
  // Each payment's share goes back from the shift the reversal rule names.
  std::vector<std::string> otherShifts;
  if (const int64_t held = money::refundableBalance(order); held > 0) {
    NV_ASSIGN_OR_RETURN(auto allocations, allocateRefundPayments(*order.payments, held));
    for (const auto& allocation : allocations) {
      const std::string bookedOn =
          reversalShift(m, licenseId, Reversal::OrderVoid, allocation.original.shiftId, input.shiftId);
      if (bookedOn != input.shiftId && std::find(otherShifts.begin(), otherShifts.end(), bookedOn) == otherShifts.end())
        otherShifts.push_back(bookedOn);
      NV_TRY(writeRefundRows(m, licenseId, order, {allocation}, bookedOn, takenBy, reason, input.note));
    }
  }

  const Time now = Time::now();
  order.status = model::OrderStatus::Voided;
  order.voidedAt = now;
  order.endTime = now;
  order.voidedByUserId = takenBy;
  order.voidReason = input.reason;
  NV_TRY(m.orders.Update(licenseId, order));
  for (const auto& shift : otherShifts) NV_TRY(syncShiftAggregates(m.tx, licenseId, shift));
  return settleOrderTx(m, licenseId, order.id, input.shiftId, SettleSteps{.cashChange = false});
}

Result<Order> voidPaymentTx(MoneyTx& m, int64_t licenseId, const std::string& orderId, const std::string& paymentId,
                            const VoidPaymentInput& input, const std::string& actorStaffId) {
  if (orderId.empty() || paymentId.empty()) return fail("order ID and payment ID are required");
  NV_ASSIGN_OR_RETURN(const ReversalRequest req,
                      checkReversalRequest(input.voidedByUserId, actorStaffId, "voided by user ID is required",
                                           input.shiftId, input.idempotencyKey, input.reason));
  const std::string& voidedBy = req.actor;
  const std::string& key = req.key;
  const std::string& reason = req.reason;

  // A payment void leaves its key on the void row.
  if (auto done = replayIfDone(m.payments.FindByIdempotencyKey(licenseId, key), m.orders, licenseId, orderId))
    return std::move(*done);

  NV_ASSIGN_OR_RETURN(Order order, naming(m.orders.GetByID(licenseId, orderId), "Order"));
  if (order.status == model::OrderStatus::Voided || order.status == model::OrderStatus::Cancelled)
    return fail("cannot void payment for order in '" + std::string(order.status.text()) + "' status");
  NV_TRY(ensureShiftOpen(m, licenseId, input.shiftId));

  NV_ASSIGN_OR_RETURN(Payment payment, naming(m.payments.GetByID(licenseId, paymentId), "Payment"));
  if (payment.orderId != order.id) return fail("payment does not belong to order");
  if (payment.kind != model::PaymentKind::Payment || payment.status != model::PaymentStatus::Completed)
    return fail("only completed original payments can be voided");
  // The rows that reverse it are rows of the same order, already loaded with it.
  const auto& rows = money::rowsOf(order);
  if (std::any_of(rows.begin(), rows.end(), [&](const Payment& r) {
        return r.reversedPaymentId == payment.id && r.status == model::PaymentStatus::Completed;
      }))
    return fail("payment already has a refund or void reversal");

  // The void takes the entry back from the books it was made on while they are open, else
  // from the voiding shift's (the reversal rule).
  const std::string bookedOn = reversalShift(m, licenseId, Reversal::PaymentVoid, payment.shiftId, input.shiftId);

  Payment row = voidRowOf(payment, order.id, licenseId);
  row.idempotencyKey = key;
  row.shiftId = bookedOn;
  row.takenByUserId = voidedBy;
  row.note = input.note;
  row.reason = reason;
  NV_TRY(m.payments.Create(row));

  // Take out of the drawer exactly what the payment left in it: the amount, when its
  // movement kept only that (the change went back with the tender at the till); else the
  // tender in, the change out.
  if (row.paymentMethod == model::PaymentMethodCash) {
    NV_ASSIGN_OR_RETURN(auto taken, repository::queries::cashMovementsByReference(m.tx, licenseId, {payment.id}));
    bool tenderTaken = false;
    for (const auto& mv : taken)
      if (mv.type == model::MovementType::Sale && row.changeAmount > 0 && mv.amount != row.amount) tenderTaken = true;
    NV_TRY(recordShiftMovement(m.shifts, bookedOn, licenseId, "cash_out", "payment_void",
                               tenderTaken ? row.tenderAmount.value_or(row.amount) : row.amount, row.id, voidedBy,
                               order.openedByUserId, input.note));
    if (tenderTaken)
      NV_TRY(recordShiftMovement(m.shifts, bookedOn, licenseId, "cash_in", "payment_void", row.changeAmount, row.id,
                                 voidedBy, order.openedByUserId, input.note));
  }
  return settleOrderTx(m, licenseId, order.id, bookedOn,
                       SettleSteps{.stock = false, .kitchen = false, .cashChange = false, .table = false});
}

}  // namespace norvale::service
