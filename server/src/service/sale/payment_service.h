#pragma once
// Taking money for orders and giving it back.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "db/store.h"
#include "model/orders.h"
#include "repository/order_refund_repository.h"
#include "repository/order_repository.h"
#include "repository/payment_repository.h"
#include "repository/shift_repository.h"
#include "repository/table_repository.h"
#include "service/sale/settlement.h"

namespace norvale::service {

// The repositories a money operation works through, bound to its transaction.
struct MoneyTx {
  db::Db tx;
  repository::OrderRepository& orders;
  repository::PaymentRepository& payments;
  repository::OrderRefundRepository& refunds;
  repository::ShiftRepository& shifts;
  repository::TableRepository& tables;
  // The shifts of the operation's account found open so far in this transaction (see
  // ensureShiftOpen below); nothing in a money operation closes a shift.
  std::vector<std::string> openShifts{};
};

// Succeeds when the account's shift is open, as service::ensureShiftOpen, reading its
// status once per transaction.
Status ensureShiftOpen(MoneyTx& m, int64_t licenseId, const std::string& shiftId);

// Records one payment on an order inside a running transaction and brings the order,
// its stock, its kitchen tickets, the drawer, the shift totals and the table in line
// with it. Gives the order as settled. The caller rolls back on an error.
Result<model::Order> addPaymentTx(MoneyTx& m, int64_t licenseId, const std::string& orderId, model::Payment& payment);

// The one settlement of a sale created with its payments, before its row is written:
// checks each payment in turn against `order` as the ones before left it (the first
// against the order as opened: its totals computed from its lines, owing its grand total)
// and settles the order with them in memory, so that the row is written once with the
// figures it ends with. Nothing is written; on a refusal the caller keeps the order as
// it was opened (`order` is then left part-way).
Status settleOpeningPayments(MoneyTx& m, int64_t licenseId, model::Order& order, std::vector<model::Payment>& payments);

// Records the payments that settleOpeningPayments settled `order` with, once the order's
// row is written (`order` as repository::asCreated gives it), each with its drawer
// movement, and takes once the steps that follow a settlement for an order settled for
// the first time. The order is neither settled nor written again.
Result<model::Order> recordOpeningPaymentsTx(MoneyTx& m, int64_t licenseId, model::Order order,
                                             std::vector<model::Payment>& payments);

// The follow-up steps of settleOrderTx that an operation takes besides settling the
// order and recomputing the shift totals, which it always does. A payment takes them
// all; a refund neither books change nor touches the table; an order void books no
// change; a payment void takes none of them.
struct SettleSteps {
  bool stock = true;       // move the order's stock
  bool kitchen = true;     // sync its kitchen tickets
  bool cashChange = true;  // book the change owed in cash on the drawer
  bool table = true;       // sync its table
  // The order was created in this transaction and is settled for the first time: no
  // stock movement, kitchen ticket or drawer movement names it or its lines yet, so the
  // steps do not look for them.
  bool fresh = false;
};

// After any change of an order's money or lines, inside the caller's transaction:
// settle the order, move its stock, sync its kitchen tickets, book the change owed in
// cash, recompute the totals of `shiftId` (and of the shift the change was booked on)
// and sync its table, in this order, leaving out the steps `steps` turns off. Gives the
// order as settled.
Result<model::Order> settleOrderTx(MoneyTx& m, int64_t licenseId, const std::string& orderId,
                                   const std::string& shiftId, SettleSteps steps = {});

// The bodies of the three reversal routes (refund, order void, payment void) are the
// input records below. A missing key is empty, 0 or absent, a null one too; other keys
// are ignored; a value of the wrong type makes the body unreadable.

// One returned order line of an item refund.
struct RefundOrderLineInput {
  std::string orderItemId;  // a line of the order
  int64_t quantity = 0;     // units returned
};
const db::Shape<RefundOrderLineInput>& describe(db::Tag<RefundOrderLineInput>);

// A refund: a plain amount ("amount_only") or returned lines ("item_return").
struct RefundOrderInput {
  model::OrderRefundMode mode;  // compared exactly
  std::string shiftId;          // the open shift that pays the refund
  std::string createdByUserId;  // the acting staff member; empty: the caller
  std::string reason;           // required
  std::optional<std::string> note;
  std::string idempotencyKey;               // required; the trimmed key names the request
  int64_t amount = 0;                       // "amount_only" only
  std::vector<RefundOrderLineInput> items;  // "item_return" only
};
const db::Shape<RefundOrderInput>& describe(db::Tag<RefundOrderInput>);

// A void of a whole order.
struct VoidOrderInput {
  std::optional<std::string> voidedByUserId;  // the acting staff member; absent or blank: the caller
  std::string reason;                         // required
  std::string shiftId;                        // the open shift that pays back what the order holds
  std::optional<std::string> note;
  std::string idempotencyKey;  // required; shares the key space of refunds
};
const db::Shape<VoidOrderInput>& describe(db::Tag<VoidOrderInput>);

// A void of one payment row, as if it had never been taken.
struct VoidPaymentInput {
  std::string shiftId;         // the open shift whose drawer gives the cash back
  std::string voidedByUserId;  // the acting staff member; empty: the caller
  std::string reason;          // required
  std::optional<std::string> note;
  std::string idempotencyKey;  // required; stored on the void row
};
const db::Shape<VoidPaymentInput>& describe(db::Tag<VoidPaymentInput>);

class PaymentService {
 public:
  virtual ~PaymentService() = default;
  // Checks the payment, then runs addPaymentTx in a transaction of its own.
  virtual Result<model::Order> AddPayment(int64_t licenseId, const std::string& orderId, model::Payment payment) = 0;

  // The reversals act for `actorStaffId`, the signed-in staff member: an input that
  // names another member as its author is refused with "Forbidden", and an empty one
  // is filled with the actor. A key already used on the same order returns the order
  // as it stands and writes nothing; a key used on another order is refused. Each runs
  // in one transaction; an error leaves nothing behind.

  // Gives money back on a paid order, newest payment first, and lets stock, kitchen
  // tickets and the shift totals follow.
  virtual Result<model::Order> RefundOrder(int64_t licenseId, const std::string& orderId, RefundOrderInput input,
                                           const std::string& actorStaffId) = 0;
  // Cancels the whole order: gives back what its payments still hold, leaves an
  // "order_void" refund record for its full value, returns its stock, cancels its
  // kitchen tickets and frees its table.
  virtual Result<model::Order> VoidOrder(int64_t licenseId, const std::string& orderId, VoidOrderInput input,
                                         const std::string& actorStaffId) = 0;
  // Cancels one payment row of the order and undoes its cash in the drawer.
  virtual Result<model::Order> VoidPayment(int64_t licenseId, const std::string& orderId, const std::string& paymentId,
                                           VoidPaymentInput input, const std::string& actorStaffId) = 0;
};

std::unique_ptr<PaymentService> NewPaymentService(db::Db db, repository::OrderRepository& orderRepo,
                                                  repository::PaymentRepository& paymentRepo,
                                                  repository::OrderRefundRepository& refundRepo,
                                                  repository::ShiftRepository& shiftRepo,
                                                  repository::TableRepository& tableRepo);

}  // namespace norvale::service
