// Refunds: an amount or returned lines given back from the payments, newest first.

#include "service/sale/refunds.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <unordered_map>

#include "core/text.h"
#include "service/money/amount.h"
#include "service/money/ledger.h"
#include "service/sale/drawer.h"
#include "service/sale/pricing.h"
#include "service/sale/reversal_rules.h"
#include "service/sale/settlement.h"

namespace norvale::service {
namespace {

using model::Order;
using model::OrderItem;
using model::OrderRefund;
using model::OrderRefundLine;
using model::Payment;

using money::Rounding;
using money::Wide;

int64_t saturate(Wide v) { return money::atLeastZero(v); }

// The share of `amount` that `units` of `sold` units carry, dropping the remainder.
Wide unitShare(Wide units, Wide amount, Wide sold) { return money::mulDiv(units, amount, sold, Rounding::TowardZero); }

// The amounts of one order line that a return shares out.
struct LineAmounts {
  Wide total = 0;     // price × quantity + add-ons
  Wide tax = 0;       // the line's tax
  Wide discount = 0;  // the line's own discount plus its share of the order's discount
};

// Each line's amounts. The order's own discount is spread over its lines in proportion
// to what each line adds to the grand total; the shares are taken cumulatively (each
// line gets the rounded share of the lines up to it less that of the lines before it),
// so that together they make exactly the discount taken from the order.
Result<std::unordered_map<std::string, LineAmounts>> lineAmountsOf(const Order& order, bool inclusive) {
  // A copy is priced because computeOrderTotals overwrites line totals and order totals, and the
  // caller's order must stay as loaded.
  Order priced = order;
  NV_TRY(computeOrderTotals(priced, inclusive));
  std::vector<const OrderItem*> lines;
  if (priced.items)
    for (const auto& item : *priced.items) lines.push_back(&item);
  // The cumulative shares depend on the sequence of the lines. Sorting by creation time and then
  // id gives each line the same share in every refund of the order, however the lines were loaded.
  std::sort(lines.begin(), lines.end(), [](const OrderItem* a, const OrderItem* b) {
    if (a->createdAt != b->createdAt) return a->createdAt < b->createdAt;
    return a->id < b->id;
  });

  auto gross = [&](const OrderItem& l) {
    // A line discounted below zero counts as 0, so it takes no part of the order's discount and
    // does not distort the shares of the others.
    const Wide g = inclusive ? Wide(l.total) - l.discountAmount : Wide(l.total) + l.taxAmount - l.discountAmount;
    return std::max<Wide>(g, 0);
  };
  Wide grossSum = 0;
  for (const OrderItem* l : lines) grossSum += gross(*l);
  // No more discount is spread than the lines are worth together, and a negative one counts as
  // none.
  const Wide orderDiscount = std::min<Wide>(std::max<int64_t>(order.discountAmount, 0), grossSum);

  std::unordered_map<std::string, LineAmounts> out;
  Wide running = 0, given = 0;
  for (const OrderItem* l : lines) {
    running += gross(*l);
    // Three lines of 100 with an order discount of 100 reach 33, 66 and 100 cumulatively, so they
    // get 33, 33 and 34. When all lines are worth nothing the share is 0, which also avoids
    // dividing by zero.
    const Wide upTo = grossSum > 0 ? money::mulDiv(orderDiscount, running, grossSum, Rounding::TowardZero) : 0;
    out[l->id] = LineAmounts{l->total, l->taxAmount, Wide(l->discountAmount) + (upTo - given)};
    given = upTo;
  }
  return out;
}

}  // namespace

// Works purely in memory: it collects the rows with money left, sorts them and draws on each until
// the amount is covered, so a refusal here has written nothing.
Result<std::vector<PaymentAllocation>> allocateRefundPayments(const std::vector<Payment>& rows, int64_t amount) {
  std::vector<std::pair<const Payment*, int64_t>> candidates;
  // The candidates point into `rows`, which must stay unchanged until the allocations have copied
  // the payments. Each remainder is worked out against the full list of rows.
  for (const auto& p : rows)
    if (int64_t remainder = money::refundableRemainder(p, rows); remainder > 0) candidates.emplace_back(&p, remainder);
  std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
    if (a.first->paidAt != b.first->paidAt) return a.first->paidAt > b.first->paidAt;
    return a.first->createdAt > b.first->createdAt;
  });

  std::vector<PaymentAllocation> out;
  int64_t left = amount;
  for (const auto& [payment, remainder] : candidates) {
    if (left <= 0) break;
    // To refund 700 when the newest payment holds 500 and the one before it 400, the first gives
    // 500 and the second 200.
    const int64_t drawn = std::min(remainder, left);
    out.push_back(PaymentAllocation{*payment, drawn});
    left -= drawn;
  }
  if (left > 0) return fail("refund amount exceeds refundable balance");
  return out;
}

// Takes the record by value and fills in mode, lines and amounts. Each requested line is checked
// against what was sold and already returned, then priced by its share of lineAmountsOf.
Result<OrderRefund> buildItemRefund(const Order& order, OrderRefund record, const std::string& taxMethod,
                                    const std::vector<RefundOrderLineInput>& items) {
  if (items.empty()) return fail("at least one item is required for item return refunds");
  const bool inclusive = taxMethod == kTaxMethodInclusive;

  std::unordered_map<std::string, const OrderItem*> linesById;
  if (order.items)
    for (const auto& item : *order.items) linesById[item.id] = &item;
  NV_ASSIGN_OR_RETURN(auto amounts, lineAmountsOf(order, inclusive));

  // Units of each line returned before this request (by every refund of the order).
  std::map<std::string, Wide> returned;
  // Refunds without lines add nothing here, so a plain amount given back earlier does not use up
  // any units.
  if (order.refunds)
    for (const auto& refund : *order.refunds)
      if (refund.lines)
        for (const auto& l : *refund.lines)
          if (l.orderItemId) returned[*l.orderItemId] += l.quantity;

  record.mode = model::RefundModeItemReturn;
  record.lines.emplace();
  Wide subtotal = 0, tax = 0, discount = 0, total = 0;
  for (const auto& requested : items) {
    auto found = linesById.find(requested.orderItemId);
    if (found == linesById.end()) return fail("order item " + requested.orderItemId + " not found");
    if (requested.quantity <= 0) return fail("refund quantity must be greater than zero");
    const OrderItem& line = *found->second;
    // A reference into the map, so that a line named twice in one request is counted together:
    // with 3 sold, asking for 2 and 2 again makes the second entry reach 4 and fail.
    Wide& before = returned[line.id];
    const Wide after = before + requested.quantity;
    // Since `after` is at least the requested quantity, passing this test also means that
    // line.quantity is above zero, and unitShare can divide by it.
    if (line.quantity < after) return fail("refund quantity exceeds sold quantity for " + line.productName);

    // The share of the units returned so far less the share of those returned before:
    // returning a line unit by unit gives back exactly what returning it at once does.
    const LineAmounts& a = amounts[line.id];
    // For 3 units worth 1000, returning them one at a time gives 333, 333 and 334. Rounding each
    // unit by itself would give 999 and lose the last minor unit.
    auto share = [&](Wide amount) {
      return unitShare(after, amount, line.quantity) - unitShare(before, amount, line.quantity);
    };
    const Wide lineSubtotal = share(a.total);
    const Wide lineTax = a.tax > 0 ? share(a.tax) : 0;
    const Wide lineDiscount = a.discount > 0 ? share(a.discount) : 0;
    // Subtotal, tax and discount are each rounded on their own, and a discount can exceed the
    // rest, so the line's total is held at 0 or more.
    const Wide lineTotal =
        std::max<Wide>(inclusive ? lineSubtotal - lineDiscount : lineSubtotal + lineTax - lineDiscount, 0);
    // Has to follow the shares, which still need the old count; it makes the next entry for the
    // same line start from here.
    before = after;

    OrderRefundLine out;
    out.orderItemId = line.id;
    out.licenseId = record.licenseId;
    out.quantity = requested.quantity;
    out.subtotalAmount = saturate(lineSubtotal);
    out.taxAmount = saturate(lineTax);
    out.discountAmount = saturate(lineDiscount);
    out.totalAmount = saturate(lineTotal);
    out.productName = line.productName;
    out.variantName = line.variantName;
    record.lines->push_back(std::move(out));
    subtotal += lineSubtotal;
    tax += lineTax;
    discount += lineDiscount;
    total += lineTotal;
  }
  record.subtotalAmount = saturate(subtotal);
  record.taxAmount = saturate(tax);
  record.discountAmount = saturate(discount);
  record.totalAmount = saturate(total);
  // Returned lines that are worth nothing after discounts are refused, as there is no money to
  // give back.
  if (record.totalAmount <= 0) return fail("refund amount must be greater than zero");
  return record;
}

Status writeRefundRows(MoneyTx& m, int64_t licenseId, const Order& order,
                       const std::vector<PaymentAllocation>& allocations, const std::string& shiftId,
                       const std::optional<std::string>& takenBy, const std::string& reason,
                       const std::optional<std::string>& note) {
  // One time for the whole call, so the rows of a refund split over several payments share the
  // same paidAt.
  const Time now = Time::now();
  for (const auto& a : allocations) {
    Payment row;
    row.orderId = order.id;
    row.licenseId = licenseId;
    // The amount is stored as a positive figure; the row's kind is what marks it as money given
    // back.
    row.amount = a.amount;
    row.paymentMethod = a.original.paymentMethod;
    row.status = model::PaymentStatusCompleted;
    row.kind = model::PaymentKindRefund;
    row.reversedPaymentId = a.original.id;
    row.paidAt = now;
    row.shiftId = shiftId;
    row.takenByUserId = takenBy;
    row.note = note;
    row.reason = reason;
    // The row is created before its drawer movement because the movement names it by id. An error
    // on either ends the loop, and the rows written so far go away only with the caller's
    // rollback.
    NV_TRY(m.payments.Create(row));
    // Shares drawn from other payment methods write their row but leave the drawer alone.
    if (row.paymentMethod == model::PaymentMethodCash)
      NV_TRY(recordShiftMovement(m.shifts, shiftId, licenseId, "refund", "refund", row.amount, row.id, takenBy,
                                 order.openedByUserId, note));
  }
  return ok();
}

// Runs in three stages: the request and the order are checked, the refund is worked out and
// allocated in memory, and only then are the record and the payment rows written and the order
// settled.
Result<Order> refundOrderTx(MoneyTx& m, int64_t licenseId, const std::string& orderId, const RefundOrderInput& input,
                            const std::string& actorStaffId) {
  if (orderId.empty()) return fail("order ID is required");
  NV_ASSIGN_OR_RETURN(const ReversalRequest req,
                      checkReversalRequest(input.createdByUserId, actorStaffId, "created by user ID is required",
                                           input.shiftId, input.idempotencyKey, input.reason));
  const std::string& createdBy = req.actor;
  const std::string& key = req.key;
  const std::string& reason = req.reason;

  // A key already used (by a refund or an order void) names a request already done.
  if (auto done = replayIfDone(m.refunds.FindByIdempotencyKey(licenseId, key), m.orders, licenseId, orderId))
    return std::move(*done);

  // The order is examined only after the replay check. A repeat of a request that refunded
  // everything would otherwise be refused for having no refundable balance instead of getting its
  // order back.
  NV_ASSIGN_OR_RETURN(Order order, naming(m.orders.GetByID(licenseId, orderId), "Order"));
  if (order.status == model::OrderStatus::Voided || order.status == model::OrderStatus::Cancelled)
    return fail("cannot refund order in '" + std::string(order.status.text()) + "' status");
  if (order.paymentStatus == model::OrderPaymentStatus::Unpaid)
    return fail("unpaid orders should be edited instead of refunded");
  NV_TRY(ensureShiftOpen(m, licenseId, input.shiftId));

  // This is the ceiling for both modes, worked out from the order as loaded, before this refund
  // adds any rows.
  const int64_t refundable = money::refundableBalance(order);
  if (refundable < 1) return fail("order has no refundable balance");
  const std::string taxMethod = getTaxMethodStatic(m.tx);

  OrderRefund record = reversalRecord(order, licenseId, input.shiftId, createdBy, req, input.note);
  if (input.mode == model::RefundModeAmountOnly) {
    if (input.amount < 1) return fail("refund amount must be greater than zero");
    record.mode = model::RefundModeAmountOnly;
    // A plain amount is not split: it stands as both subtotal and total, and no tax or discount
    // share is worked out for it.
    record.subtotalAmount = input.amount;
    record.totalAmount = input.amount;
  } else if (input.mode == model::RefundModeItemReturn) {
    NV_ASSIGN_OR_RETURN(record, buildItemRefund(order, std::move(record), taxMethod, input.items));
  } else {
    return fail("unsupported refund mode");
  }
  // Returned lines can be worth more than the payments still hold: a line of 1000 is refused when
  // only 700 is left, rather than refunded in part.
  if (record.totalAmount > refundable) return fail("refund amount exceeds refundable balance");

  // Allocating before the first write means that a shortfall ends the request with nothing stored.
  NV_ASSIGN_OR_RETURN(auto allocations, allocateRefundPayments(*order.payments, record.totalAmount));
  NV_TRY(m.refunds.Create(record));
  const std::string paidBy = reversalShift(m, licenseId, Reversal::Refund, {}, input.shiftId);
  NV_TRY(writeRefundRows(m, licenseId, order, allocations, paidBy, createdBy, reason, input.note));
  // The order goes in by id and the copy loaded above lacks the new rows, so settling has to come
  // after the record and the rows are written. Stock and kitchen steps stay on.
  return settleOrderTx(m, licenseId, order.id, input.shiftId, SettleSteps{.cashChange = false, .table = false});
}

}  // namespace norvale::service
