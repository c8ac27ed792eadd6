#pragma once
// Settlement: everything an order derives from its rows — its refunded amount and refund
// status from its refund records, and its paid amount, balance, change, payment status
// and automatic status moves from its payment rows (its totals come from pricing.h) —
// plus the two steps that bring money back in line after an edit lowered the total: the
// automatic return of non-cash overpayment and the booking of the change owed in cash
// on the drawer.
//
// Every step runs inside the caller's transaction, on repositories the caller bound to
// it; on any error the caller rolls the whole transaction back.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "db/store.h"
#include "model/orders.h"
#include "model/shift.h"
#include "repository/order_repository.h"
#include "repository/payment_repository.h"
#include "service/money/ledger.h"
#include "service/sale/drawer.h"
#include "service/sale/pricing.h"

namespace norvale::service {

// Texts of the movements and rows the settlement writes.
inline constexpr char kCashAdjustmentNote[] = "Automatic cash adjustment after order settlement update";
inline constexpr char kAutomaticRefundNote[] = "Automatic refund after order total update";
inline constexpr char kHandedBackNote[] = "Handed back in full after order total update";

// The sums of an order's completed payment rows (service/money/ledger.h).
using money::PaymentSums;
using money::summarizeCompletedPayments;

// The void row of `p` (its amount, tender, change and method, completed now): the caller
// names the shift it is booked on, who made it and why.
model::Payment voidRowOf(const model::Payment& p, const std::string& orderId, int64_t licenseId);

// Reads the order with every relation, recomputes its totals, refunded amount, refund
// status, net total and payment state from its stored rows, stores the order row and
// returns the order.
Result<model::Order> recalculateOrderState(db::Db tx, repository::OrderRepository& orders, int64_t licenseId,
                                           const std::string& orderId);
// Settles, in memory, what an order derives from the refund records and payment rows
// it holds: its refunded amount, refund status and net total, then its paid amount,
// balance, change, payment status, automatic status moves and end time. Its totals are
// taken as they stand (pricing.h computes them from its lines).
void settleFigures(model::Order& order);

// Paid amount, balance, change, payment status, the automatic moves between "open"
// and "completed" and the end time, from the sums and the order's net total.
void applyOrderPaymentState(model::Order& order, const PaymentSums& sums);

// The completed cash payment (kind "payment") with the latest payment time; on equal
// times the one created later, then the earlier one in the list. Null when none.
const model::Payment* latestCompletedCashPayment(const std::vector<model::Payment>& rows);

// Brings the order's cash payments and the drawer in line with the change the order owes:
// - cash paid beyond the order's net total (an edit lowered it) goes back to the customer as
//   change of the cash payments it was taken with, newest first: each keeps that much less
//   (its amount lowered, its tender kept, its change raised) and a "cash_out" movement of
//   purpose "order_change" referencing the order pays it out of the drawer of that payment's
//   shift; a payment given back whole is voided instead (a void row, its drawer gives back
//   what it left there);
// - change the drawer already handed out for the order that no payment accounts for (a store
//   whose edits booked it on the order alone) is booked against the payments it came from;
// - change that payments recorded whose tender the drawer took in whole, and that was not
//   yet paid out, is paid out on the shift of the latest cash payment (else the order's).
// The order (its payment rows and figures) is updated in memory and its row stored when a
// payment changed. Gives the ids of the shifts whose books changed. For an order settled
// for the first time in the transaction that created it (`fresh`), no change has been
// handed out yet and none is looked for.
Result<std::vector<std::string>> reconcileOrderCashAdjustmentTx(DrawerBook& drawer, db::Db tx, int64_t licenseId,
                                                                model::Order& order, bool fresh = false);

struct NonCashReconciliation {
  model::Order order;                 // the order as settled afterwards
  std::vector<std::string> shiftIds;  // distinct shifts the automatic refunds were booked on
};

// Returns non-cash payments that exceed the order's net total (after an edit lowered
// it) as automatic refund rows, newest payment first, then settles the order again.
Result<NonCashReconciliation> reconcileOrderNonCashRefundsTx(DrawerBook& drawer, db::Db tx,
                                                             repository::OrderRepository& orders,
                                                             repository::PaymentRepository& payments, int64_t licenseId,
                                                             const model::Order& order);

}  // namespace norvale::service
