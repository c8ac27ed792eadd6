// Payments: checked, recorded with their drawer movement, then the order settled and followed.

#include "service/sale/payment_service.h"

#include <algorithm>
#include <cctype>
#include <functional>

#include "core/text.h"
#include "service/kds_service.h"
#include "service/sale/drawer.h"
#include "service/sale/order_table.h"
#include "service/sale/refunds.h"
#include "service/sale/settlement.h"
#include "service/sale/voids.h"
#include "service/shift_service.h"
#include "service/stock_ledger.h"

namespace norvale::service {
namespace {

// Brings a method to the form the known list and the stored row use, so " Cash " and "cash" count
// as the same method. A text of blanks alone passes the empty check in AddPayment and arrives here
// to become an empty method.
std::string normalizeMethod(std::string method) { return text::lower(text::trim(method)); }

// Exact, case-sensitive match, so the text has to go through normalizeMethod first; "CASH" as
// typed would not be found.
bool knownMethod(std::string_view m) {
  return std::find(model::kPaymentMethods.begin(), model::kPaymentMethods.end(), m) != model::kPaymentMethods.end();
}

class paymentService final : public PaymentService {
 public:
  paymentService(db::Db db, repository::OrderRepository& o, repository::PaymentRepository& p,
                 repository::OrderRefundRepository& r, repository::ShiftRepository& s, repository::TableRepository& t)
      : db_(db), orderRepo_(o), paymentRepo_(p), refundRepo_(r), shiftRepo_(s), tableRepo_(t) {}

  // Turns away what can be judged from the request alone before a transaction is opened; the
  // checks that need the order or the shift run inside it, in preparePayment. `payment` is a copy,
  // so a capped amount or a filled-in date reaches the caller only through the returned order.
  Result<model::Order> AddPayment(int64_t licenseId, const std::string& orderId, model::Payment payment) override {
    if (orderId.empty()) return fail("order ID is required");
    if (payment.amount <= 0) return fail("payment amount must be greater than 0");
    if (payment.paymentMethod.empty()) return fail("payment method is required");
    if (payment.shiftId.empty()) return fail("shift ID is required");

    return inMoneyTx([&](MoneyTx& m) { return addPaymentTx(m, licenseId, orderId, payment); });
  }

  // Unlike AddPayment, nothing is checked before the transaction opens: refundOrderTx gets the ids
  // and the input as they were sent, and an error from it undoes the whole operation. The two
  // voids below work the same way.
  Result<model::Order> RefundOrder(int64_t licenseId, const std::string& orderId, RefundOrderInput input,
                                   const std::string& actorStaffId) override {
    return inMoneyTx([&](MoneyTx& m) { return refundOrderTx(m, licenseId, orderId, input, actorStaffId); });
  }

  Result<model::Order> VoidOrder(int64_t licenseId, const std::string& orderId, VoidOrderInput input,
                                 const std::string& actorStaffId) override {
    return inMoneyTx([&](MoneyTx& m) { return voidOrderTx(m, licenseId, orderId, input, actorStaffId); });
  }

  Result<model::Order> VoidPayment(int64_t licenseId, const std::string& orderId, const std::string& paymentId,
                                   VoidPaymentInput input, const std::string& actorStaffId) override {
    return inMoneyTx([&](MoneyTx& m) { return voidPaymentTx(m, licenseId, orderId, paymentId, input, actorStaffId); });
  }

 private:
  // Runs `work` in one transaction with every repository bound to it; an error rolls
  // back all of it.
  Result<model::Order> inMoneyTx(const std::function<Result<model::Order>(MoneyTx&)>& work) {
    // Filled inside the transaction but handed out only after it has succeeded; on an error NV_TRY
    // returns first and the partly built order is dropped.
    model::Order result;
    NV_TRY(db_.Transaction([&](db::Db tx) -> Status {
      // These locals keep the bound repositories alive while MoneyTx merely refers to them, so
      // neither `m` nor anything holding it may outlive this lambda.
      auto orders = orderRepo_.WithTx(tx);
      auto payments = paymentRepo_.WithTx(tx);
      auto refunds = refundRepo_.WithTx(tx);
      auto shifts = shiftRepo_.WithTx(tx);
      auto tables = tableRepo_.WithTx(tx);
      // Each operation starts with no shift remembered as open, so what one transaction found out
      // about a shift never carries over to the next.
      MoneyTx m{tx, *orders, *payments, *refunds, *shifts, *tables};
      NV_ASSIGN_OR_RETURN(result, work(m));
      return ok();
    }));
    return result;
  }

  db::Db db_;
  // Held by reference and not bound to a transaction: inMoneyTx derives bound ones from them for
  // each operation. Work that used these directly would fall outside the rollback.
  repository::OrderRepository& orderRepo_;
  repository::PaymentRepository& paymentRepo_;
  repository::OrderRefundRepository& refundRepo_;
  repository::ShiftRepository& shiftRepo_;
  repository::TableRepository& tableRepo_;
};

}  // namespace

const db::Shape<RefundOrderLineInput>& describe(db::Tag<RefundOrderLineInput>) {
  using R = RefundOrderLineInput;
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid; the quoted field names are the keys of the request and have to stay as clients send
  // them.
  static const db::Shape<R> s{
      "", "RefundOrderItemLine", {db::field("orderItemId", &R::orderItemId), db::field("quantity", &R::quantity)}};
  return s;
}

const db::Shape<RefundOrderInput>& describe(db::Tag<RefundOrderInput>) {
  using R = RefundOrderInput;
  static const db::Shape<R> s{"",
                              "RefundOrderRequest",
                              {db::field("mode", &R::mode), db::field("shiftId", &R::shiftId),
                               db::field("createdByUserId", &R::createdByUserId), db::field("reason", &R::reason),
                               db::field("note", &R::note), db::field("idempotencyKey", &R::idempotencyKey),
                               db::field("amount", &R::amount), db::field("items", &R::items)}};
  return s;
}

const db::Shape<VoidOrderInput>& describe(db::Tag<VoidOrderInput>) {
  using R = VoidOrderInput;
  static const db::Shape<R> s{"",
                              "VoidOrderRequest",
                              {db::field("reason", &R::reason), db::field("voidedByUserId", &R::voidedByUserId),
                               db::field("shiftId", &R::shiftId), db::field("note", &R::note),
                               db::field("idempotencyKey", &R::idempotencyKey)}};
  return s;
}

const db::Shape<VoidPaymentInput>& describe(db::Tag<VoidPaymentInput>) {
  using R = VoidPaymentInput;
  static const db::Shape<R> s{
      "",
      "VoidPaymentRequest",
      {db::field("shiftId", &R::shiftId), db::field("voidedByUserId", &R::voidedByUserId),
       db::field("reason", &R::reason), db::field("note", &R::note), db::field("idempotencyKey", &R::idempotencyKey)}};
  return s;
}

namespace {

// The drawer as the settlements of one money operation book on it: through the
// operation's own repositories, a shift found open in its transaction not read again.
class TxDrawer final : public DrawerBook {
 public:
  explicit TxDrawer(MoneyTx& m) : m_(m) {}
  // The handle passed in is ignored because `m_` already carries the transaction. The `service::`
  // prefix is needed: inside the class the plain name finds this method and hides the free
  // functions.
  Status ensureShiftOpen(db::Db, int64_t licenseId, const std::string& shiftId) override {
    return service::ensureShiftOpen(m_, licenseId, shiftId);
  }
  Status recordShiftMovement(db::Db, const std::string& shiftId, int64_t licenseId, const std::string& type,
                             const std::string& purpose, int64_t amount, const std::string& referenceId,
                             const std::optional<std::string>& createdById, const std::string& fallbackCreatedById,
                             const std::optional<std::string>& note) override {
    // Writes through the operation's own shift repository, so the movement is rolled back together
    // with the payment or refund that caused it.
    return service::recordShiftMovement(m_.shifts, shiftId, licenseId, type, purpose, amount, referenceId, createdById,
                                        fallbackCreatedById, note);
  }

 private:
  MoneyTx& m_;
};

}  // namespace

// Asks the repository once per shift and transaction, then answers from `openShifts`. The
// remembered id carries no account, so one MoneyTx must serve a single licence, and a shift closed
// later in the same transaction would still pass here.
Status ensureShiftOpen(MoneyTx& m, int64_t licenseId, const std::string& shiftId) {
  if (std::find(m.openShifts.begin(), m.openShifts.end(), shiftId) != m.openShifts.end()) return ok();
  // Picks the overload that takes the shift repository, so this is no recursion. A failure returns
  // before the id is remembered, which keeps the list to shifts that passed.
  NV_TRY(ensureShiftOpen(m.shifts, licenseId, shiftId));
  m.openShifts.push_back(shiftId);
  return ok();
}

namespace {

// What follows the settlement of an order, its figures settled and written: its stock, its
// kitchen tickets, the change owed in cash, the totals of the shifts and its table, as
// `steps` asks.
Result<model::Order> followSettlementTx(MoneyTx& m, int64_t licenseId, model::Order order, const std::string& shiftId,
                                        const SettleSteps& steps) {
  // The order as just settled and written, with its lines: the stock and the kitchen
  // follow it without reading it again.
  if (steps.stock) NV_TRY(syncOrderInventoryTx(m.tx, licenseId, order, steps.fresh));
  if (steps.kitchen) NV_TRY(syncKitchenTicketsForOrderTx(m.tx, licenseId, order, steps.fresh));
  // The shifts on which the reconciliation below booked change; these may differ from the shift
  // the operation runs on.
  std::vector<std::string> changeShifts;
  if (steps.cashChange) {
    TxDrawer drawer(m);
    NV_ASSIGN_OR_RETURN(changeShifts, reconcileOrderCashAdjustmentTx(drawer, m.tx, licenseId, order, steps.fresh));
  }
  // Totals come after the cash change so that they include its movement. With the operation on
  // shift A and change booked on A and B, A is synced here and the loop adds only B.
  NV_TRY(syncShiftAggregates(m.tx, licenseId, shiftId));
  for (const auto& changeShift : changeShifts)
    if (changeShift != shiftId) NV_TRY(syncShiftAggregates(m.tx, licenseId, changeShift));
  // Passing the order's current table as the previous one means no other table is released: the
  // call only occupies or frees the table the order names now.
  if (steps.table) NV_TRY(syncOrderTable(m.tx, m.tables, licenseId, order, order.tableId));
  return order;
}

}  // namespace

// Recalculates from what is stored, so payments, refunds or lines must be written in this
// transaction before the call, or the figures will miss them.
Result<model::Order> settleOrderTx(MoneyTx& m, int64_t licenseId, const std::string& orderId,
                                   const std::string& shiftId, SettleSteps steps) {
  NV_ASSIGN_OR_RETURN(model::Order order, recalculateOrderState(m.tx, m.orders, licenseId, orderId));
  return followSettlementTx(m, licenseId, std::move(order), shiftId, steps);
}

namespace {

// Checks the payment against the order's own row and fills in what its row will hold;
// nothing is written.
Status preparePayment(MoneyTx& m, int64_t licenseId, const model::Order& order, model::Payment& payment) {
  // Normalized in place, because the cash comparison below and the stored row both rely on this
  // form.
  payment.paymentMethod = normalizeMethod(payment.paymentMethod);
  if (!knownMethod(payment.paymentMethod)) return fail("invalid payment method");
  if (order.status == model::OrderStatus::Voided || order.status == model::OrderStatus::Cancelled ||
      order.status == model::OrderStatus::Completed)
    return fail("cannot add payment to order in '" + std::string(order.status.text()) + "' status");
  if (order.paymentStatus == model::OrderPaymentStatus::Paid) return fail("order is already fully paid");
  // Catches an order that is not marked paid and yet owes nothing, where a cash payment would
  // otherwise be capped to 0 and recorded.
  if (order.balanceAmount == 0) return fail("nothing is due on this order: its balance is 0");
  NV_TRY(ensureShiftOpen(m, licenseId, payment.shiftId));

  const bool cash = payment.paymentMethod == model::PaymentMethodCash;
  if (!cash) {
    // Tender and change belong to cash alone, so values sent along with another method are
    // discarded.
    payment.tenderAmount.reset();
    payment.changeAmount = 0;
  } else {
    // The row keeps what was handed over: without a tender, the amount itself.
    if (!payment.tenderAmount) payment.tenderAmount = payment.amount;
    // Compared with the amount as requested, before the cap. With 700 due, an amount of 1000 and a
    // tender of 2000, the payment becomes 700 and the change 1300; a tender of 800 for that same
    // amount is refused, although it would cover the 700.
    if (*payment.tenderAmount < payment.amount)
      return fail("cash tender amount cannot be less than the payment amount");
    // Cash beyond what is due is change: the payment applies the balance, and the rest
    // of what was handed over goes back.
    if (payment.amount > order.balanceAmount) payment.amount = order.balanceAmount;
    payment.changeAmount = *payment.tenderAmount - payment.amount;
  }
  // Cash was capped above; other methods give no change, so 701 against a balance of 700 is
  // refused rather than trimmed.
  if (!cash && payment.amount > order.balanceAmount)
    return fail("non-cash payment amount cannot exceed the remaining balance");

  // Order, account and kind are overwritten whatever the request held, while status and payment
  // time are filled in only when left blank.
  payment.orderId = order.id;
  payment.licenseId = licenseId;
  payment.kind = model::PaymentKindPayment;
  if (payment.status.empty()) payment.status = model::PaymentStatusCompleted;
  if (payment.paidAt.isZero()) payment.paidAt = Time::now();
  return ok();
}

// Checks the payment and records it, with the drawer's movement of a cash payment; the
// settlement is left to the caller.
Status takePaymentTx(MoneyTx& m, int64_t licenseId, const model::Order& order, model::Payment& payment) {
  // Must come first: it may lower the amount, and the row and the drawer movement both have to
  // carry the lowered figure.
  NV_TRY(preparePayment(m, licenseId, order, payment));
  NV_TRY(m.payments.Create(payment));
  return bookPaymentOnDrawer(m.shifts, licenseId, order, payment);
}

}  // namespace

Result<model::Order> addPaymentTx(MoneyTx& m, int64_t licenseId, const std::string& orderId, model::Payment& payment) {
  // The checks need the order's own row only; settling reads it whole afterwards.
  NV_ASSIGN_OR_RETURN(
      model::Order order,
      naming(db::first<model::Order>(m.tx, db::where("id = ? AND license_id = ?", orderId, licenseId)), "Order"));
  // The lookup above matches the account as well as the id, so another account's order ends as not
  // found before anything is written.
  NV_TRY(takePaymentTx(m, licenseId, order, payment));
  return settleOrderTx(m, licenseId, order.id, payment.shiftId);
}

// Works in memory only and edits `payments` in place, so the same vector can then go to
// recordOpeningPaymentsTx. The first payment refused ends the whole run.
Status settleOpeningPayments(MoneyTx& m, int64_t licenseId, model::Order& order,
                             std::vector<model::Payment>& payments) {
  // Starts both lists empty, dropping any the order came with, so that only the payments accepted
  // below count.
  order.payments.emplace();
  order.refunds.emplace();
  for (model::Payment& payment : payments) {
    NV_TRY(preparePayment(m, licenseId, order, payment));
    order.payments->push_back(payment);
    // Settling after each payment makes the next one face the remaining balance: with 1000 due, a
    // completed non-cash 600 leaves 400, and 500 in cash is then capped to 400 with 100 change.
    settleFigures(order);
  }
  return ok();
}

// Expects payments already prepared by settleOpeningPayments and an order whose figures are
// settled and written, since nothing is checked or recalculated here. `payments` must not be
// empty, because the first shift is taken without a test. Payments already listed on the order are
// kept and the new ones appended, so the order should not list these yet.
Result<model::Order> recordOpeningPaymentsTx(MoneyTx& m, int64_t licenseId, model::Order order,
                                             std::vector<model::Payment>& payments) {
  if (!order.payments) order.payments.emplace();
  std::vector<std::string> shiftIds;
  for (model::Payment& payment : payments) {
    NV_TRY(m.payments.Create(payment));
    NV_TRY(bookPaymentOnDrawer(m.shifts, licenseId, order, payment));
    order.payments->push_back(payment);
    // Keeps each shift once, in order of first use: payments on shifts A, B, A give the list A, B.
    if (std::find(shiftIds.begin(), shiftIds.end(), payment.shiftId) == shiftIds.end())
      shiftIds.push_back(payment.shiftId);
  }
  // No change is owed to the drawer: a cash payment applies at most what is due, and the
  // drawer has just taken what it keeps.
  NV_ASSIGN_OR_RETURN(model::Order followed,
                      followSettlementTx(m, licenseId, std::move(order), shiftIds.front(),
                                         SettleSteps{.cashChange = false, .fresh = true}));
  // Starts at 1 because followSettlementTx has already synced the totals of the first shift.
  for (std::size_t i = 1; i < shiftIds.size(); ++i) NV_TRY(syncShiftAggregates(m.tx, licenseId, shiftIds[i]));
  return followed;
}

std::unique_ptr<PaymentService> NewPaymentService(db::Db db, repository::OrderRepository& orderRepo,
                                                  repository::PaymentRepository& paymentRepo,
                                                  repository::OrderRefundRepository& refundRepo,
                                                  repository::ShiftRepository& shiftRepo,
                                                  repository::TableRepository& tableRepo) {
  // The service keeps references to the repositories, so the caller must keep them alive for as
  // long as it is used.
  return std::make_unique<paymentService>(db, orderRepo, paymentRepo, refundRepo, shiftRepo, tableRepo);
}

}  // namespace norvale::service
