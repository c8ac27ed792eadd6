/*
 * Works out, from an order's payment rows, what has been paid and what can still be given back.
 * The refundable balance adds up one remainder per row, each found by scanning the list for
 * completed reversals that name that row. The summary instead sorts completed rows by kind and
 * payment method in one pass, and narrows its 128-bit sums to 64 bits only at the end.
 */
#include "service/money/ledger.h"

#include <algorithm>

namespace norvale::money {

using model::Order;
using model::Payment;

bool isCompleted(const Payment& p) { return p.status == model::PaymentStatus::Completed; }
bool isCash(const Payment& p) { return p.paymentMethod == model::PaymentMethodCash; }

// The static empty list gives a reference to return when no rows are loaded; otherwise the
// reference points into the order and must not outlive it.
const std::vector<Payment>& rowsOf(const Order& order) {
  static const std::vector<Payment> none;
  return order.payments ? *order.payments : none;
}

// A row of 1000 with a completed refund of 300 naming it leaves 700.
Minor openRemainder(const Payment& payment, const std::vector<Payment>& rows) {
  Wide remainder = payment.amount;
  for (const auto& r : rows) {
    if (!isCompleted(r) || r.reversedPaymentId != payment.id) continue;
    if (r.kind == model::PaymentKind::Refund || r.kind == model::PaymentKind::Void) remainder -= r.amount;
  }
  return atLeastZero(remainder);
}

Minor refundableRemainder(const Payment& payment, const std::vector<Payment>& rows) {
  if (!isCompleted(payment) || payment.kind != model::PaymentKind::Payment) return 0;
  return openRemainder(payment, rows);
}

Minor refundableBalance(const Order& order) {
  if (!order.payments) return 0;
  Wide held = 0;
  for (const auto& p : *order.payments) held += refundableRemainder(p, *order.payments);
  // Cash taken above the total went back as change: it is not the customer's to claim again.
  return atLeastZero(std::min<Wide>(held, order.netTotalAmount));
}

PaymentSums summarizeCompletedPayments(const std::vector<Payment>& rows) {
  Wide payments = 0, refunds = 0, voids = 0, cashHeld = 0, nonCash = 0, change = 0;
  for (const auto& p : rows) {
    if (!isCompleted(p)) continue;
    const bool cash = isCash(p);
    // A cash payment of 80 with 100 tendered and 20 change adds 100 to cashHeld and 20 to change;
    // a void row with the same figures takes both back, while a refund row lowers cashHeld by its
    // amount alone.
    const Wide cashAmount = p.tenderAmount ? *p.tenderAmount : p.amount;
    if (p.kind == model::PaymentKind::Payment) {
      payments += p.amount;
      if (cash) {
        cashHeld += cashAmount;
        change += p.changeAmount;
      } else {
        nonCash += p.amount;
      }
    } else if (p.kind == model::PaymentKind::Refund) {
      refunds += p.amount;
      if (cash) {
        cashHeld -= p.amount;
      } else {
        nonCash -= p.amount;
      }
    } else if (p.kind == model::PaymentKind::Void) {
      voids += p.amount;
      if (cash) {
        cashHeld -= cashAmount;
        change -= p.changeAmount;
      } else {
        nonCash -= p.amount;
      }
    }
  }
  PaymentSums s;
  s.payments = saturate(payments);
  s.refunds = saturate(refunds);
  s.voids = saturate(voids);
  s.netPaid = atLeastZero(payments - refunds - voids);
  s.cashHeld = atLeastZero(cashHeld);
  s.nonCashPaid = atLeastZero(nonCash);
  s.changeRecorded = atLeastZero(change);
  return s;
}

}  // namespace norvale::money
