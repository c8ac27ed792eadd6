// Settlement: paid, balance, change and statuses from an order's rows; the give-back after an edit.

#include "service/sale/settlement.h"

#include <algorithm>
#include <map>
#include <utility>

#include "db/orm.h"
#include "service/sale/pricing.h"

namespace norvale::service {
namespace {

using model::MovementType;
using model::Order;
using model::Payment;

using money::atLeastZero;
using money::isCash;
using money::isCompleted;
using money::openRemainder;
using money::rowsOf;
using money::Wide;

}  // namespace

Result<Order> recalculateOrderState(db::Db tx, repository::OrderRepository& orders, int64_t licenseId,
                                    const std::string& orderId) {
  // The order is read with its payments and refunds, so the sums come from the rows the
  // transaction already holds rather than from further queries.
  NV_ASSIGN_OR_RETURN(Order order, orders.GetByID(licenseId, orderId));
  NV_TRY(computeOrderTotals(order, getTaxMethodStatic(tx) == kTaxMethodInclusive));
  settleFigures(order);
  NV_TRY(orders.UpdateFigures(licenseId, order));
  return order;
}

void settleFigures(Order& order) {
  Wide refunded = 0;
  if (order.refunds)
    for (const auto& r : *order.refunds)
      if (r.status == model::RefundRecordCompleted) refunded += r.totalAmount;
  order.refundedAmount = atLeastZero(refunded);
  if (refunded >= order.grandTotal && order.grandTotal > 0) {
    order.refundStatus = model::OrderRefundStatus::Full;
  } else if (refunded <= 0) {
    order.refundStatus = model::OrderRefundStatus::None;
  } else {
    order.refundStatus = model::OrderRefundStatus::Partial;
  }
  order.netTotalAmount = atLeastZero(static_cast<Wide>(order.grandTotal) - refunded);

  applyOrderPaymentState(order, summarizeCompletedPayments(rowsOf(order)));
}

void applyOrderPaymentState(Order& order, const PaymentSums& sums) {
  order.paidAmount = sums.netPaid;
  if (order.netTotalAmount < 0) order.netTotalAmount = 0;

  if (order.status == model::OrderStatus::Voided) {
    order.paymentStatus = model::OrderPaymentStatus::Voided;
    order.balanceAmount = 0;
    order.changeAmount = 0;
    return;
  }

  if (order.netTotalAmount == 0) {
    order.balanceAmount = 0;
    order.changeAmount = 0;
    // An order with lines whose total is 0 (discounted in full, or free lines) owes
    // nothing: it is settled as paid without a payment, and completes like one.
    const bool freeSale = order.grandTotal == 0 && order.refundedAmount == 0 && order.items && !order.items->empty();
    if (freeSale) {
      order.paymentStatus = model::OrderPaymentStatus::Paid;
      if (order.status != model::OrderStatus::Cancelled) order.status = model::OrderStatus::Completed;
    } else {
      order.paymentStatus = order.refundedAmount > 0 && sums.payments > 0 ? model::OrderPaymentStatus::Refunded
                                                                          : model::OrderPaymentStatus::Unpaid;
    }
    if (!order.endTime) order.endTime = Time::now();
    return;
  }

  const Wide owedInCash = std::max<Wide>(static_cast<Wide>(order.netTotalAmount) - sums.nonCashPaid, 0);
  const int64_t cashOver = atLeastZero(static_cast<Wide>(sums.cashHeld) - owedInCash);
  const int64_t change = sums.changeRecorded > 0 && sums.changeRecorded < cashOver ? sums.changeRecorded : cashOver;

  if (order.paidAmount < order.netTotalAmount) {
    if (order.status == model::OrderStatus::Completed) {
      order.status = model::OrderStatus::Open;
      order.endTime.reset();
    }
    if (order.paidAmount > 0) {
      order.paymentStatus = model::OrderPaymentStatus::PartiallyPaid;
      order.balanceAmount = order.netTotalAmount - order.paidAmount;
    } else {
      order.paymentStatus = model::OrderPaymentStatus::Unpaid;
      order.balanceAmount = order.netTotalAmount;
    }
    order.changeAmount = 0;
    return;
  }

  order.paymentStatus = model::OrderPaymentStatus::Paid;
  if (order.status != model::OrderStatus::Voided && order.status != model::OrderStatus::Cancelled)
    order.status = model::OrderStatus::Completed;
  order.balanceAmount = 0;
  order.changeAmount = change;
  if (!order.endTime) order.endTime = Time::now();
}

const Payment* latestCompletedCashPayment(const std::vector<Payment>& rows) {
  const Payment* latest = nullptr;
  for (const auto& p : rows) {
    if (!isCompleted(p) || p.kind != model::PaymentKind::Payment || !isCash(p)) continue;
    if (!latest || p.paidAt > latest->paidAt || (p.paidAt == latest->paidAt && p.createdAt > latest->createdAt))
      latest = &p;
  }
  return latest;
}

namespace {
// The change already handed out of the drawer for the order, among `movements` (those of the
// order and of its cash void rows; others are skipped): "cash_out" less "cash_in" movements
// that reference the order, less the change that voids of its cash payments took back into the
// drawer ("cash_in" movements of purpose "payment_void" that reference the void rows); at least 0.
int64_t handedOutIn(const Order& order, const std::vector<model::CashMovement>& movements) {
  Wide handedOut = 0;
  for (const auto& m : movements) {
    if (!m.referenceId) continue;
    if (*m.referenceId == order.id) {
      if (m.type == MovementType::CashOut) handedOut += m.amount;
      if (m.type == MovementType::CashIn) handedOut -= m.amount;
    } else if (m.type == MovementType::CashIn && m.purpose == kPurposePaymentVoid) {
      handedOut -= m.amount;
    }
  }
  return atLeastZero(handedOut);
}
}  // namespace

Payment voidRowOf(const Payment& p, const std::string& orderId, int64_t licenseId) {
  Payment v;
  v.orderId = orderId;
  v.licenseId = licenseId;
  v.amount = p.amount;
  v.tenderAmount = p.tenderAmount;
  v.changeAmount = p.changeAmount;
  v.paymentMethod = p.paymentMethod;
  v.status = model::PaymentStatusCompleted;
  v.kind = model::PaymentKindVoid;
  v.reversedPaymentId = p.id;
  v.paidAt = Time::now();
  return v;
}

namespace {

bool voidedIn(const Payment& p, const std::vector<Payment>& rows) {
  return std::any_of(rows.begin(), rows.end(), [&](const Payment& v) {
    return isCompleted(v) && v.kind == model::PaymentKind::Void && v.reversedPaymentId == p.id;
  });
}

// Newest first: later payment time, then later creation, then the given order.
void sortNewestFirst(std::vector<Payment*>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const Payment* a, const Payment* b) {
    if (a->paidAt != b->paidAt) return a->paidAt > b->paidAt;
    return a->createdAt > b->createdAt;
  });
}

// What the drawer took in for a cash payment: its "sale" movements, else (none stored, or
// a payment of this very transaction) the amount it keeps.
Wide drawerTookFor(const Payment& p, const std::vector<model::CashMovement>& movements) {
  Wide took = 0;
  bool found = false;
  for (const auto& m : movements)
    if (m.referenceId && *m.referenceId == p.id && m.type == MovementType::Sale) {
      took += m.amount;
      found = true;
    }
  return found ? took : Wide(p.amount);
}

// Stores what a cash payment now keeps, the tender and its change.
Status storeKept(db::Db tx, const Payment& p) {
  NV_ASSIGN_OR_RETURN(const int64_t rows,
                      db::updateFields<Payment>(tx,
                                                {db::set("amount", p.amount), db::set("tender_amount", *p.tenderAmount),
                                                 db::set("change_amount", p.changeAmount)},
                                                db::where("id = ? AND license_id = ?", p.id, p.licenseId)));
  if (rows == 0) return fail(Error::notFound());
  return ok();
}

// Hands `amount` of what the payment keeps back as change: it keeps that much less, and
// what the customer handed over stays its tender.
void handBack(Payment& p, int64_t amount) {
  if (!p.tenderAmount) p.tenderAmount = p.amount;
  p.amount -= amount;
  p.changeAmount += amount;
}

void addShiftId(std::vector<std::string>& shifts, const std::string& id) {
  if (!id.empty() && std::find(shifts.begin(), shifts.end(), id) == shifts.end()) shifts.push_back(id);
}

// Takes a cash payment that an edit gives back whole out of the books of its shift, as a
// void of it does: a void row, and the drawer gives back what the payment left in it
// (`took` out, and back in what already went out for it as change).
Result<Payment> voidHandedBack(DrawerBook& drawer, db::Db tx, int64_t licenseId, const Order& order, const Payment& p,
                               Wide took) {
  Payment v = voidRowOf(p, order.id, licenseId);
  v.shiftId = p.shiftId;
  v.takenByUserId = p.takenByUserId;
  v.note = kHandedBackNote;
  v.reason = kHandedBackNote;
  NV_TRY(repository::NewPaymentRepository(tx)->Create(v));
  const std::string cashOut(db::textOf(MovementType::CashOut)), cashIn(db::textOf(MovementType::CashIn));
  NV_TRY(drawer.recordShiftMovement(tx, p.shiftId, licenseId, cashOut, kPurposePaymentVoid, atLeastZero(took), v.id,
                                    p.takenByUserId, order.openedByUserId, std::string(kHandedBackNote)));
  if (took > p.amount)
    NV_TRY(drawer.recordShiftMovement(tx, p.shiftId, licenseId, cashIn, kPurposePaymentVoid,
                                      atLeastZero(took - p.amount), v.id, p.takenByUserId, order.openedByUserId,
                                      std::string(kHandedBackNote)));
  return v;
}

}  // namespace

Result<std::vector<std::string>> reconcileOrderCashAdjustmentTx(DrawerBook& drawer, db::Db tx, int64_t licenseId,
                                                                Order& order, bool fresh) {
  std::vector<std::string> touched;
  if (order.status == model::OrderStatus::Voided) return touched;
  const Payment* latest = latestCompletedCashPayment(rowsOf(order));
  if (!latest) return touched;
  const std::string latestShift = !latest->shiftId.empty() ? latest->shiftId : order.shiftId;
  if (latestShift.empty()) return fail("shift ID is required for cash adjustment");
  const std::optional<std::string> latestTaker = latest->takenByUserId;
  if (!order.payments) return touched;
  auto& rows = *order.payments;

  // The cash payments that still stand (not voided), newest first. The rows keep room for
  // a void of each, so that the pointers stay good.
  rows.reserve(rows.size() + rows.size());
  std::vector<Payment*> live;
  for (auto& p : rows)
    if (isCompleted(p) && isCash(p) && p.kind == model::PaymentKind::Payment && !voidedIn(p, rows)) live.push_back(&p);
  sortNewestFirst(live);

  std::vector<model::CashMovement> movements;
  int64_t handedOut = 0;
  if (!fresh) {
    // A payment void gives the change of the voided cash payment back to the drawer as a
    // "payment_void" movement that names the void row, not the order: that change counts as
    // taken back, or this settlement would book it into the drawer a second time.
    std::vector<std::string> references{order.id};
    for (const auto& p : rows)
      if (isCompleted(p) && p.kind == model::PaymentKind::Void && isCash(p)) references.push_back(p.id);
    for (const Payment* p : live) references.push_back(p->id);
    NV_ASSIGN_OR_RETURN(movements, drawer.movementsByReference(tx, licenseId, references));
    handedOut = handedOutIn(order, movements);
  }

  // What the drawer owes back for the payments: what it took in for each beyond what the
  // payment keeps (the change of a tender booked whole).
  std::vector<const Payment*> gone;  // payments given back whole here
  auto owedBack = [&] {
    Wide owed = 0;
    for (const Payment* p : live)
      if (std::find(gone.begin(), gone.end(), p) == gone.end())
        owed += std::max<Wide>(0, drawerTookFor(*p, movements) - p->amount);
    return atLeastZero(owed);
  };

  bool lowered = false;
  // The order was settled before this step and its lines stay as they are: its totals too.
  auto settle = [&]() -> Status {
    settleFigures(order);
    return repository::NewOrderRepository(tx)->UpdateFigures(licenseId, order);
  };

  // Change the drawer handed out for the order that no payment accounts for yet (a store
  // whose edits booked the change on the order alone): it went back to the customer, so
  // the payments it came from keep that much less. A closed shift's books stay as they are.
  if (int64_t unbooked = handedOut - owedBack(); unbooked > 0) {
    for (Payment* p : live) {
      if (unbooked <= 0) break;
      // A payment keeps some of its amount: one handed back whole is left as it is.
      const int64_t take = std::min<int64_t>(unbooked, openRemainder(*p, rows));
      if (take <= 0 || take >= p->amount || !drawer.ensureShiftOpen(tx, licenseId, p->shiftId)) continue;
      handBack(*p, take);
      NV_TRY(storeKept(tx, *p));
      addShiftId(touched, p->shiftId);
      unbooked -= take;
      lowered = true;
    }
    if (lowered) NV_TRY(settle());
  }

  // An edit that lowered the total below what was paid: the cash beyond it goes back to
  // the customer as change of the payments it was taken with, newest first. Each keeps that
  // much less (its sales fall with it) and its drawer pays the change out. A payment given
  // back whole is taken back as if never taken, as a void of it is.
  if (order.status != model::OrderStatus::Voided && order.paidAmount > order.netTotalAmount) {
    int64_t excess = order.paidAmount - order.netTotalAmount;
    std::vector<Payment> voids;
    for (Payment* p : live) {
      if (excess <= 0) break;
      const int64_t open = openRemainder(*p, rows);
      const int64_t take = std::min(excess, open);
      if (take <= 0) continue;
      NV_TRY(drawer.ensureShiftOpen(tx, licenseId, p->shiftId));
      if (take == p->amount) {
        const Wide took = drawerTookFor(*p, movements);
        NV_ASSIGN_OR_RETURN(Payment v, voidHandedBack(drawer, tx, licenseId, order, *p, took));
        voids.push_back(std::move(v));
        gone.push_back(p);
        handedOut = atLeastZero(Wide(handedOut) - std::max<Wide>(0, took - p->amount));
      } else {
        handBack(*p, take);
        NV_TRY(storeKept(tx, *p));
        NV_TRY(drawer.recordShiftMovement(tx, p->shiftId, licenseId, std::string(db::textOf(MovementType::CashOut)),
                                          kPurposeOrderChange, take, order.id, p->takenByUserId, order.openedByUserId,
                                          std::string(kCashAdjustmentNote)));
        handedOut += take;
      }
      addShiftId(touched, p->shiftId);
      excess -= take;
      lowered = true;
    }
    // (The rows are added once the loop is done with its pointers into them.)
    for (auto& v : voids) rows.push_back(std::move(v));
    if (lowered) NV_TRY(settle());
  }

  // Change a payment recorded whose tender the drawer took in whole, not yet paid out.
  if (const int64_t owed = owedBack(); owed > handedOut) {
    NV_TRY(drawer.ensureShiftOpen(tx, licenseId, latestShift));
    NV_TRY(drawer.recordShiftMovement(tx, latestShift, licenseId, std::string(db::textOf(MovementType::CashOut)),
                                      kPurposeOrderChange, owed - handedOut, order.id, latestTaker,
                                      order.openedByUserId, std::string(kCashAdjustmentNote)));
    addShiftId(touched, latestShift);
  }
  return touched;
}

Result<NonCashReconciliation> reconcileOrderNonCashRefundsTx(DrawerBook& drawer, db::Db tx,
                                                             repository::OrderRepository& orders,
                                                             repository::PaymentRepository& payments, int64_t licenseId,
                                                             const Order& order) {
  const auto& rows = rowsOf(order);
  const PaymentSums sums = summarizeCompletedPayments(rows);
  Wide excess = static_cast<Wide>(sums.nonCashPaid) - order.netTotalAmount;
  if (excess <= 0) return NonCashReconciliation{order, {}};

  // What each non-cash method still holds, and its payment rows newest first.
  std::map<std::string, Wide> methodBalance;
  std::vector<const Payment*> collected;
  for (const auto& p : rows) {
    if (!isCompleted(p) || isCash(p)) continue;
    if (p.kind == model::PaymentKind::Payment) {
      methodBalance[p.paymentMethod] += p.amount;
      collected.push_back(&p);
    } else if (p.kind == model::PaymentKind::Refund || p.kind == model::PaymentKind::Void) {
      methodBalance[p.paymentMethod] -= p.amount;
    }
  }
  std::stable_sort(collected.begin(), collected.end(), [](const Payment* a, const Payment* b) {
    if (a->paidAt != b->paidAt) return a->paidAt > b->paidAt;
    return a->createdAt > b->createdAt;
  });

  std::vector<std::string> shiftIds;
  const Time now = Time::now();
  for (const Payment* source : collected) {
    if (excess <= 0) break;
    // A row gives back no more than it still holds: a row already refunded or voided
    // in part or in whole is not drawn on again for that part.
    Wide& balance = methodBalance[source->paymentMethod];
    const Wide amount = std::min({balance, static_cast<Wide>(openRemainder(*source, rows)), excess});
    if (amount <= 0) continue;

    NV_TRY(drawer.ensureShiftOpen(tx, licenseId, source->shiftId));
    Payment refund;
    refund.orderId = order.id;
    refund.licenseId = licenseId;
    refund.amount = static_cast<int64_t>(amount);
    refund.paymentMethod = source->paymentMethod;
    refund.status = model::PaymentStatusCompleted;
    refund.kind = model::PaymentKindRefund;
    refund.paidAt = now;
    refund.shiftId = source->shiftId;
    if (source->takenByUserId && !source->takenByUserId->empty()) {
      refund.takenByUserId = source->takenByUserId;
    } else if (!order.openedByUserId.empty()) {
      refund.takenByUserId = order.openedByUserId;
    }
    refund.note = kAutomaticRefundNote;
    refund.reason = kAutomaticRefundNote;
    refund.reversedPaymentId = source->id;
    NV_TRY(payments.Create(refund));

    balance -= amount;
    excess -= amount;
    if (!source->shiftId.empty() && std::find(shiftIds.begin(), shiftIds.end(), source->shiftId) == shiftIds.end())
      shiftIds.push_back(source->shiftId);
  }
  if (excess > 0) return fail("unable to reconcile non-cash overpayment for updated order");

  NV_ASSIGN_OR_RETURN(Order settled, recalculateOrderState(tx, orders, licenseId, order.id));
  return NonCashReconciliation{std::move(settled), std::move(shiftIds)};
}

}  // namespace norvale::service
