// Order settlement: the payment sums, the payment state and automatic status moves,
// the order discount, and the drawer and non-cash reconciliation after payments,
// refunds, voids and edits.

#include "service/sale/settlement.h"

#include <gtest/gtest.h>

#include "support/order_fixtures.h"

namespace norvale::orders_test {
namespace {

using model::Order;
using model::Payment;
using service::PaymentSums;

// Builds a payment in memory. By default it is completed, has no tender and no change; it gets no
// ID, shift or times, so tests that depend on those set them afterwards.
Payment row(const std::string& kind, const std::string& method, int64_t amount, std::optional<int64_t> tender = {},
            int64_t change = 0, const std::string& status = "completed") {
  Payment p;
  p.kind = kind;
  p.paymentMethod = method;
  p.amount = amount;
  p.tenderAmount = tender;
  p.changeAmount = change;
  p.status = status;
  return p;
}

// Completed rows are added up by kind, and the cash held and the non-cash sum are kept apart. Cash
// counts by its tender where there is one and by its amount otherwise, so change that was given is
// still included in the cash held.
TEST(PaymentSums, CountCompletedRowsByKindAndMethod) {
  struct Case {
    const char* name;
    std::vector<Payment> rows;
    // The values are positional: payments, refunds, voids, netPaid, cashHeld, nonCashPaid,
    // changeRecorded.
    PaymentSums want;
  };
  // With refunds, 1300 paid less 300 refunded leaves 1000 net: 500 - 100 = 400 in cash and 800 -
  // 200 = 600 by card. Voiding a cash payment takes back its tender of 1500 and its change of 500.
  // The method name is case-sensitive, so "Cash" lands in the non-cash sum. Without payments, the
  // refunds of 300 and voids of 210 are still reported, but the net, cash, non-cash and change
  // sums stop at zero.
  const std::vector<Case> cases{
      {"nothing", {}, {}},
      {"cash with tender", {row("payment", "cash", 1000, 1500, 500)}, {1000, 0, 0, 1000, 1500, 0, 500}},
      {"cash without tender", {row("payment", "cash", 1000)}, {1000, 0, 0, 1000, 1000, 0, 0}},
      {"card and cash",
       {row("payment", "card", 300), row("payment", "cash", 700, 1000, 300)},
       {1000, 0, 0, 1000, 1000, 300, 300}},
      {"refunds",
       {row("payment", "card", 800), row("refund", "card", 200), row("payment", "cash", 500),
        row("refund", "cash", 100)},
       {1300, 300, 0, 1000, 400, 600, 0}},
      {"void of a cash payment with change",
       {row("payment", "cash", 1000, 1500, 500), row("void", "cash", 1000, 1500, 500)},
       {1000, 0, 1000, 0, 0, 0, 0}},
      {"void of a card payment", {row("payment", "card", 400), row("void", "card", 400)}, {400, 0, 400, 0, 0, 0, 0}},
      {"other statuses and kinds are skipped",
       {row("payment", "card", 400, {}, 0, "pending"), row("bonus", "card", 50), row("payment", "Cash", 70)},
       {70, 0, 0, 70, 0, 70, 0}},
      {"floors at zero",
       {row("refund", "cash", 300), row("void", "card", 200, {}, 0), row("void", "cash", 10, {}, 40)},
       {0, 300, 210, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(service::summarizeCompletedPayments(c.rows), c.want) << c.name;
}

// An open or in-progress order completes once the net paid amount covers a net total above zero,
// and a completed one reopens when it no longer does. Cancelled and voided orders keep their
// status. An empty order stays open and unpaid, yet it gets an end time because nothing is due.
TEST(PaymentState, FollowsTheNetTotalAndThePaidAmount) {
  struct Case {
    const char* name;
    std::string status;
    int64_t net, refunded;
    PaymentSums sums;
    // Whether an end time is already set: the state change must be able to clear it, as when a
    // completed order falls back to open, as well as set it.
    bool endTimeBefore;
    // expected
    std::string paymentStatus, newStatus;
    // The balance does not go below zero; cash beyond the total shows up as change instead.
    int64_t balance, change;
    bool endTimeAfter;
  };
  // The change is the cash held beyond what the other payments leave to be covered. With a net
  // total of 600 and 500 paid by card, cash has to cover 100, so 400 of the 500 goes back. The
  // recorded change does not raise it: 1200 held against 1000 gives 200, although 500 was
  // recorded. A voided order shows no change and no balance, whatever cash it held.
  const std::vector<Case> cases{
      {"unpaid", "open", 1000, 0, {}, false, "unpaid", "open", 1000, 0, false},
      {"partly paid",
       "open",
       1000,
       0,
       {.payments = 400, .netPaid = 400, .nonCashPaid = 400},
       false,
       "partially_paid",
       "open",
       600,
       0,
       false},
      {"paid by card",
       "in_progress",
       1000,
       0,
       {.payments = 1000, .netPaid = 1000, .nonCashPaid = 1000},
       false,
       "paid",
       "completed",
       0,
       0,
       true},
      {"cash over with recorded change",
       "open",
       1000,
       0,
       {.payments = 1000, .netPaid = 1000, .cashHeld = 1500, .changeRecorded = 500},
       false,
       "paid",
       "completed",
       0,
       500,
       true},
      {"recorded change above the cash over",
       "open",
       1000,
       0,
       {.payments = 1000, .netPaid = 1000, .cashHeld = 1200, .changeRecorded = 500},
       false,
       "paid",
       "completed",
       0,
       200,
       true},
      {"cash over without tender",
       "open",
       800,
       0,
       {.payments = 1000, .netPaid = 1000, .cashHeld = 1000},
       false,
       "paid",
       "completed",
       0,
       200,
       true},
      {"mixed tender",
       "open",
       600,
       0,
       {.payments = 1000, .netPaid = 1000, .cashHeld = 500, .nonCashPaid = 500},
       false,
       "paid",
       "completed",
       0,
       400,
       true},
      {"completed falls back",
       "completed",
       1000,
       0,
       {.payments = 1000, .voids = 1000},
       true,
       "unpaid",
       "open",
       1000,
       0,
       false},
      {"cancelled stays",
       "cancelled",
       1000,
       0,
       {.payments = 1000, .netPaid = 1000, .nonCashPaid = 1000},
       false,
       "paid",
       "cancelled",
       0,
       0,
       true},
      {"refunded to zero",
       "completed",
       0,
       1000,
       {.payments = 1000, .netPaid = 1000, .nonCashPaid = 1000},
       true,
       "refunded",
       "completed",
       0,
       0,
       true},
      {"empty order", "open", 0, 0, {}, false, "unpaid", "open", 0, 0, true},
      {"voided",
       "voided",
       500,
       500,
       {.payments = 1000, .netPaid = 1000, .cashHeld = 2000},
       false,
       "voided",
       "voided",
       0,
       0,
       false},
  };
  for (const auto& c : cases) {
    Order o;
    o.status = c.status;
    o.netTotalAmount = c.net;
    o.refundedAmount = c.refunded;
    // No case expects 77, so a balance or change that was not written fails the check, even where
    // zero is expected.
    o.balanceAmount = 77;
    o.changeAmount = 77;
    if (c.endTimeBefore) o.endTime = Time::now();
    service::applyOrderPaymentState(o, c.sums);
    EXPECT_EQ(o.paymentStatus, c.paymentStatus) << c.name;
    EXPECT_EQ(o.status, c.newStatus) << c.name;
    // The paid amount is the net paid sum in each case, even for the voided order whose balance
    // and change are zero.
    EXPECT_EQ(o.paidAmount, c.sums.netPaid) << c.name;
    EXPECT_EQ(o.balanceAmount, c.balance) << c.name;
    EXPECT_EQ(o.changeAmount, c.change) << c.name;
    EXPECT_EQ(o.endTime.has_value(), c.endTimeAfter) << c.name;
  }
}

// The payment time decides first, then the creation time, and on a full tie the row that comes
// earlier in the list.
TEST(LatestCashPayment, BreaksTiesByCreationThenListOrder) {
  const Time t0 = Time::fromUnix(1000), t1 = Time::fromUnix(2000);
  auto cash = [](std::string id, Time paid, Time created) {
    Payment p = row("payment", "cash", 100);
    p.id = std::move(id);
    p.paidAt = paid;
    p.createdAt = created;
    return p;
  };
  EXPECT_EQ(service::latestCompletedCashPayment({}), nullptr);
  // Row a was paid later but created earlier than b, so it wins only if the payment time is
  // compared before the creation time.
  std::vector<Payment> rows{cash("a", t1, t0), cash("b", t0, t1), row("payment", "card", 5), row("refund", "cash", 5)};
  // The card payment and the cash refund are now the newest rows, which shows that they are left
  // out by method and by kind.
  rows[2].paidAt = rows[3].paidAt = Time::fromUnix(9000);
  EXPECT_EQ(service::latestCompletedCashPayment(rows)->id, "a");
  // Ties with a on the payment time and wins on the creation time.
  rows.push_back(cash("c", t1, t1));
  EXPECT_EQ(service::latestCompletedCashPayment(rows)->id, "c");
  // Equal to c in both times, so the earlier row c has to stay the answer.
  rows.push_back(cash("d", t1, t1));
  EXPECT_EQ(service::latestCompletedCashPayment(rows)->id, "c");
}

// Works on a real store: orders are created and paid through the helpers, and editTo runs the
// settlement steps directly, without the order service.
class SettlementTest : public OrderStoreTest {
 protected:
  SettlementTest() {
    // The tests choose their own line prices, which needs this setting.
    setting("allow_manual_price_change", "true");
    clockAt(2025, 1, 15);  // every reading a moment later: payment times never tie
  }

  // An order of one line at the given price.
  Order orderOf(int64_t price, const std::function<void(Order&)>& tweak = {}) {
    // With a single unit and no tax or discount, the price is also the order's total.
    return createOrder({line("p-plain", 1, price)}, tweak);
  }

  // Edits the order's lines as the order service does, then settles and reconciles.
  Result<service::NonCashReconciliation> editTo(const std::string& orderId, int64_t price) {
    // Filled inside the transaction but returned after it, so the caller gets the result once the
    // commit has succeeded.
    service::NonCashReconciliation out;
    NV_TRY(db().Transaction([&](db::Db tx) -> Status {
      // The stores are bound to tx so that their writes roll back together with the rest when a
      // later step fails.
      auto orders = orders_->WithTx(tx);
      auto payments = payments_->WithTx(tx);
      std::vector<model::OrderItem> lines{line("p-plain", 1, price)};
      // The lines are prepared before they replace the stored ones, and the recalculation comes
      // after both, since it has to see the new lines.
      NV_TRY(service::prepareItems(tx, kLicense, orderId, lines));
      NV_TRY(orders->ReplaceItems(kLicense, orderId, lines));
      NV_ASSIGN_OR_RETURN(Order settled, service::recalculateOrderState(tx, *orders, kLicense, orderId));
      // Non-cash overpayment is returned first. The cash step then gets out.order, the order after
      // those refunds, rather than settled, which still counts that money as paid.
      NV_ASSIGN_OR_RETURN(out,
                          service::reconcileOrderNonCashRefundsTx(drawer_, tx, *orders, *payments, kLicense, settled));
      NV_ASSIGN_OR_RETURN(auto shifts, service::reconcileOrderCashAdjustmentTx(drawer_, tx, kLicense, out.order));
      // Both steps can touch the same shift. It is listed once, as the tests compare the list
      // exactly.
      for (const auto& shift : shifts)
        if (std::find(out.shiftIds.begin(), out.shiftIds.end(), shift) == out.shiftIds.end())
          out.shiftIds.push_back(shift);
      return ok();
    }));
    return out;
  }

  // Takes every refund row for an automatic one, so it suits tests that make no refund payments by
  // hand. The rows keep their list order, which the tests use as the order of drawing.
  std::vector<Payment> automaticRefunds(const Order& o) {
    std::vector<Payment> out;
    for (const auto& p : *o.payments)
      if (p.kind == "refund") out.push_back(p);
    return out;
  }

  // Finds a payment by amount and returns the first match, so the amounts within one order have to
  // differ. The result refers into o, which must outlive it.
  const Payment& paymentOf(const Order& o, int64_t amount) {
    for (const auto& p : *o.payments)
      if (p.kind == "payment" && p.amount == amount) return p;
    // Static, so the returned reference stays valid after a failed search; the failure is recorded
    // and the test goes on.
    static const Payment none;
    ADD_FAILURE() << "no payment of " << amount;
    return none;
  }
};

TEST_F(SettlementTest, OneCardPaymentCompletesTheOrder) {
  Order o = orderOf(1000);
  auto paid = pay(o.id, "card", 1000);
  ASSERT_TRUE(paid) << paid.error().message();
  EXPECT_EQ(paid->paymentStatus, "paid");
  EXPECT_EQ(paid->status, "completed");
  EXPECT_EQ(paid->paidAmount, 1000);
  EXPECT_EQ(paid->balanceAmount, 0);
  EXPECT_EQ(paid->changeAmount, 0);
  EXPECT_TRUE(paid->endTime);
  // Read again from the store, to show that the new state was saved and not merely returned.
  Order stored = reload(o.id);
  EXPECT_EQ(stored.paymentStatus, "paid");
  EXPECT_TRUE(stored.endTime);
  // This looks up movements by the order's ID, where change is booked; a card payment gives no
  // change.
  EXPECT_TRUE(movementsFor(o.id).empty());
}

TEST_F(SettlementTest, TwoPaymentsSettleInSteps) {
  Order o = orderOf(1000);
  auto first = pay(o.id, "card", 600);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->paymentStatus, "partially_paid");
  EXPECT_EQ(first->status, "open");
  EXPECT_EQ(first->balanceAmount, 400);
  // The order is not finished while 400 is still owed, so it has no end time yet.
  EXPECT_FALSE(first->endTime);
  auto second = pay(o.id, "cash", 400);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->paymentStatus, "paid");
  EXPECT_EQ(second->status, "completed");
  EXPECT_EQ(second->paidAmount, 1000);
  EXPECT_EQ(second->changeAmount, 0);
  EXPECT_TRUE(movementsFor(o.id).empty());  // no change owed
}

TEST_F(SettlementTest, OverpayingInCashBooksTheChange) {
  struct Case {
    const char* name;
    int64_t amount;
    std::optional<int64_t> tender;
    // The sale movement carries the cash that came in, not the order's total: 1500 in both cases,
    // once given as the tender and once as the amount.
    int64_t sale;
  };
  for (const auto& c : std::vector<Case>{{"tender above the amount", 1000, 1500, 1500},
                                         {"amount above the balance", 1500, std::nullopt, 1500}}) {
    SCOPED_TRACE(c.name);
    Order o = orderOf(1000);
    auto paid = pay(o.id, "cash", c.amount, c.tender);
    ASSERT_TRUE(paid) << paid.error().message();
    EXPECT_EQ(paid->paymentStatus, "paid");
    EXPECT_EQ(paid->changeAmount, 500);
    // Change is booked under the order's ID and the sale under the payment's ID, hence the two
    // lookups.
    auto change = movementsFor(o.id);
    ASSERT_EQ(change.size(), 1u);
    EXPECT_EQ(change[0].type, "cash_out");
    EXPECT_EQ(change[0].purpose, "order_change");
    EXPECT_EQ(change[0].amount, 500);
    EXPECT_EQ(change[0].shiftId, "sh-1");
    EXPECT_EQ(change[0].createdById, "st-1");
    EXPECT_EQ(change[0].note, "Automatic cash adjustment after order settlement update");
    auto sale = movementsFor(paid->payments->front().id);
    ASSERT_EQ(sale.size(), 1u);
    EXPECT_EQ(sale[0].amount, c.sale);
    // Settling again books nothing more.
    ASSERT_TRUE(db().Transaction([&](db::Db tx) -> Status {
      auto orders = orders_->WithTx(tx);
      NV_ASSIGN_OR_RETURN(Order again, service::recalculateOrderState(tx, *orders, kLicense, o.id));
      NV_ASSIGN_OR_RETURN(auto shifts, service::reconcileOrderCashAdjustmentTx(drawer_, tx, kLicense, again));
      // 500 of change is due and 500 is already booked, so the second run finds no difference and
      // touches no shift.
      EXPECT_TRUE(shifts.empty());
      return ok();
    }));
    EXPECT_EQ(movementsFor(o.id).size(), 1u);
  }
}

TEST_F(SettlementTest, RefundRecordsLowerTheNetTotal) {
  Order o = orderOf(1000);
  ASSERT_TRUE(pay(o.id, "card", 1000));
  auto partial = refundRecord(o.id, 300, "r1");
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial->refundStatus, "partial");
  EXPECT_EQ(partial->refundedAmount, 300);
  // The net total is the grand total less the refund records: 1000 - 300 = 700, then 0 after the
  // second record.
  EXPECT_EQ(partial->netTotalAmount, 700);
  EXPECT_EQ(partial->paymentStatus, "paid");
  auto full = refundRecord(o.id, 700, "r2");
  ASSERT_TRUE(full);
  EXPECT_EQ(full->refundStatus, "full");
  EXPECT_EQ(full->netTotalAmount, 0);
  EXPECT_EQ(full->paymentStatus, "refunded");
  EXPECT_EQ(full->balanceAmount, 0);

  Order unpaid = orderOf(500);
  auto gone = refundRecord(unpaid.id, 500, "r3");
  ASSERT_TRUE(gone);
  EXPECT_EQ(gone->paymentStatus, "unpaid");  // nothing was paid
  // The net total is down to zero, so nothing is due and the order counts as ended although it was
  // not paid.
  EXPECT_TRUE(gone->endTime);
}

TEST_F(SettlementTest, PaymentVoidReopensTheOrder) {
  Order o = orderOf(1000);
  auto paid = pay(o.id, "card", 1000);
  ASSERT_TRUE(paid);
  ASSERT_EQ(paid->status, "completed");
  auto voided = voidPayment(o.id, paid->payments->front().id);
  ASSERT_TRUE(voided) << voided.error().message();
  EXPECT_EQ(voided->paymentStatus, "unpaid");
  EXPECT_EQ(voided->status, "open");
  EXPECT_EQ(voided->paidAmount, 0);
  EXPECT_EQ(voided->balanceAmount, 1000);
  // The end time set by the payment is cleared again, in step with the status.
  EXPECT_FALSE(voided->endTime);
}

TEST_F(SettlementTest, VoidedOrderShowsVoidedWhateverItsRows) {
  Order o = orderOf(1000);
  ASSERT_TRUE(pay(o.id, "cash", 1000, 1200));
  Order stored = reload(o.id);
  // The status is written straight into the store, without the void flow, so the cash payment and
  // its change of 200 remain in place as they were.
  stored.status = model::StatusVoided;
  ASSERT_TRUE(orders_->Update(kLicense, stored));
  // The record triggers the recalculation that has to respect the voided status.
  auto again = refundRecord(o.id, 1000, "void-record");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->paymentStatus, "voided");
  EXPECT_EQ(again->balanceAmount, 0);
  EXPECT_EQ(again->changeAmount, 0);
  EXPECT_EQ(again->refundStatus, "full");
  EXPECT_EQ(again->netTotalAmount, 0);
  ASSERT_TRUE(db().Transaction([&](db::Db tx) -> Status {
    NV_ASSIGN_OR_RETURN(auto shifts, service::reconcileOrderCashAdjustmentTx(drawer_, tx, kLicense, *again));
    // The 200 of change was booked when the order was paid; now that the order shows none, the
    // drawer must still not be adjusted.
    EXPECT_TRUE(shifts.empty());
    return ok();
  }));
}

TEST_F(SettlementTest, OrderDiscountIsKeptAndNeverDrivesTheTotalBelowZero) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> settings;
    int64_t discount, grand;
  };
  // Tax on top is worked out before the discount: 5% of 1000 is 50, and 1000 - 200 + 50 = 850.
  // Included tax adds nothing, so 800 remains. A discount of 1500 on 1000 stops the total at 0,
  // but the discount itself stays at 1500.
  const std::vector<Case> cases{
      {"exclusive without tax", {}, 200, 800},
      {"exclusive with tax", {{"enable_tax", "true"}, {"tax_rate", "5"}}, 200, 850},
      {"inclusive", {{"enable_tax", "true"}, {"tax_rate", "5"}, {"tax_method", "inclusive"}}, 200, 800},
      {"discount above the subtotal", {}, 1500, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [k, v] : c.settings) setting(k, v);
    Order o = orderOf(1000, [&](Order& x) { x.discountAmount = c.discount; });
    EXPECT_EQ(o.grandTotal, c.grand);
    auto settled = refundRecord(o.id, 0, std::string("k-") + c.name);  // any recalculation
    ASSERT_TRUE(settled);
    EXPECT_EQ(settled->discountAmount, c.discount);
    EXPECT_EQ(settled->grandTotal, c.grand);
    EXPECT_EQ(settled->balanceAmount, c.grand);
    // A total of zero leaves nothing to pay.
    if (c.grand > 0) {
      auto paid = pay(o.id, "card", c.grand);
      ASSERT_TRUE(paid) << paid.error().message();
      EXPECT_EQ(paid->paymentStatus, "paid");
      EXPECT_EQ(paid->discountAmount, c.discount);
    }
    // The last case names no settings and must not inherit the tax of the ones before it.
    ASSERT_TRUE(db().exec("DELETE FROM `configs` WHERE `key` IN ('enable_tax', 'tax_rate', 'tax_method')"));
  }
}

TEST_F(SettlementTest, VoidedCashChangeIsNotBookedAgain) {
  Order o = orderOf(1000);
  auto paid = pay(o.id, "cash", 1000, 1500);
  ASSERT_TRUE(paid);
  const std::string cashId = paid->payments->front().id;
  auto voided = voidPayment(o.id, cashId);
  ASSERT_TRUE(voided);
  EXPECT_EQ(voided->changeAmount, 0);
  auto repaid = pay(o.id, "card", 1000);
  ASSERT_TRUE(repaid) << repaid.error().message();
  EXPECT_EQ(repaid->paymentStatus, "paid");
  // The cash payment is voided and the card covers exactly 1000; counting its old tender again
  // would show 500 of change.
  EXPECT_EQ(repaid->changeAmount, 0);

  // The drawer saw: sale 1500, change out 500, void out 1500, change back 500 — net 0.
  auto change = movementsFor(o.id);
  // The 500 coming back with the void is not filed under the order's ID, so the original payout
  // stays the one movement found here.
  ASSERT_EQ(change.size(), 1u);
  EXPECT_EQ(change[0].type, "cash_out");
  // Reads the whole shift, because the sale and the void's movements are not found by the order's
  // ID.
  auto all = db::find<model::CashMovement>(db(), db::where("shift_id = ?", "sh-1"));
  ASSERT_TRUE(all);
  int64_t net = 0;
  for (const auto& m : *all) net += (m.type == "sale" || m.type == "cash_in") ? m.amount : -m.amount;
  EXPECT_EQ(net, 0);
}

// An edit that lowers the total leaves the order overpaid. What the non-cash payments hold above
// the new total goes back to them, newest first; what is left over is cash and is paid out as
// change.
TEST_F(SettlementTest, EditsReturnNonCashOverpaymentNewestFirst) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, int64_t>> payments;  // oldest first
    int64_t editedTo;
    std::vector<int64_t> refundedFrom;  // amounts of the payments drawn on, in order
    std::vector<int64_t> refunds;
    int64_t change;
  };
  // Cards of 300 and 700 against a new total of 200 are 800 too much: 700 comes from the newer
  // payment and 100 from the older. With 500 in cash and 500 by card against 600, the card alone
  // is below the total, so no card refund is due and the 400 goes back in cash.
  const std::vector<Case> cases{
      {"one card payment", {{"card", 1000}}, 800, {1000}, {200}, 0},
      {"newest card payment alone", {{"card", 300}, {"card", 700}}, 600, {700}, {400}, 0},
      {"across two card payments", {{"card", 300}, {"card", 700}}, 200, {700, 300}, {700, 100}, 0},
      {"mixed cash and card", {{"cash", 500}, {"card", 500}}, 600, {}, {}, 400},
      {"cash only", {{"cash", 1000}}, 800, {}, {}, 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The total starts above the 1000 paid, so the payments cause no change themselves and the
    // edit is what makes the order overpaid.
    Order o = orderOf(1200);
    for (const auto& [method, amount] : c.payments) ASSERT_TRUE(pay(o.id, method, amount));
    auto edited = editTo(o.id, c.editedTo);
    ASSERT_TRUE(edited) << edited.error().message();
    const Order& after = edited->order;
    EXPECT_EQ(after.grandTotal, c.editedTo);
    EXPECT_EQ(after.paymentStatus, "paid");
    EXPECT_EQ(after.status, "completed");
    // The change handed back is no longer paid: the cash payment keeps that much less.
    EXPECT_EQ(after.paidAmount, c.editedTo);
    EXPECT_EQ(after.changeAmount, c.change);
    if (c.change > 0) {
      const Payment* cash = nullptr;
      for (const auto& p : *after.payments)
        if (p.kind == "payment" && p.paymentMethod == "cash") cash = &p;
      ASSERT_NE(cash, nullptr);
      EXPECT_EQ(cash->changeAmount, c.change);
      // The tender keeps what was handed over, and amount and change split it: in the mixed case
      // 100 + 400 = 500.
      EXPECT_EQ(cash->amount + c.change, cash->tenderAmount.value_or(0));
      EXPECT_EQ(reload(o.id).payments->size(), after.payments->size());
    }
    EXPECT_EQ(after.refundStatus, "none");  // automatic refunds write no refund record
    auto refunds = automaticRefunds(after);
    ASSERT_EQ(refunds.size(), c.refunds.size());
    for (size_t i = 0; i < refunds.size(); ++i) {
      EXPECT_EQ(refunds[i].amount, c.refunds[i]);
      // Each refund row names the payment it draws on, which is what shows the newest-first order.
      EXPECT_EQ(refunds[i].reversedPaymentId, paymentOf(after, c.refundedFrom[i]).id);
      EXPECT_EQ(refunds[i].reason, "Automatic refund after order total update");
      EXPECT_EQ(refunds[i].note, "Automatic refund after order total update");
      EXPECT_EQ(refunds[i].takenByUserId, "st-1");
      // A card refund takes no cash out of the drawer, so no movement refers to its row.
      EXPECT_TRUE(movementsFor(refunds[i].id).empty());
    }
    if (!c.refunds.empty()) {
      EXPECT_EQ(edited->shiftIds, std::vector<std::string>{"sh-1"});
    }
    auto change = movementsFor(o.id);
    if (c.change > 0) {
      ASSERT_EQ(change.size(), 1u);
      EXPECT_EQ(change[0].type, "cash_out");
      EXPECT_EQ(change[0].amount, c.change);
    } else {
      EXPECT_TRUE(change.empty());
    }
  }
}

// The change an edit hands back is gone: a later edit up leaves it owed, and the drawer
// takes nothing back in for it.
TEST_F(SettlementTest, ChangeHandedBackAfterAnEditStaysGivenWhenTheTotalRisesAgain) {
  Order o = orderOf(1200);
  ASSERT_TRUE(pay(o.id, "cash", 1000));
  // Of the 1000 in cash, 200 goes back and 800 stays paid.
  auto down = editTo(o.id, 800);
  ASSERT_TRUE(down) << down.error().message();
  EXPECT_EQ(down->order.paidAmount, 800);
  EXPECT_EQ(down->order.changeAmount, 200);
  EXPECT_EQ(down->shiftIds, std::vector<std::string>{"sh-1"});
  auto up = editTo(o.id, 1200);
  ASSERT_TRUE(up) << up.error().message();
  EXPECT_EQ(up->order.paidAmount, 800);
  // 1200 - 800 = 400 is owed; counting the 200 handed back as still paid would show 200 instead.
  EXPECT_EQ(up->order.balanceAmount, 400);
  EXPECT_EQ(up->order.changeAmount, 0);
  auto change = movementsFor(o.id);
  ASSERT_EQ(change.size(), 1u);
  EXPECT_EQ(change[0].type, "cash_out");
  EXPECT_EQ(change[0].amount, 200);
  const Order stored = reload(o.id);
  EXPECT_EQ(stored.paidAmount, 800);
  // The payment still reads 800 kept plus 200 returned out of a tender of 1000, so the second edit
  // did not undo the split.
  EXPECT_EQ(stored.payments->front().amount, 800);
  EXPECT_EQ(stored.payments->front().tenderAmount, 1000);
  EXPECT_EQ(stored.payments->front().changeAmount, 200);
}

// A store whose edit booked the change on the order alone (the payment kept its whole
// amount): the next settlement books that change against the payment, and pays out nothing
// more.
TEST_F(SettlementTest, ChangeBookedOnTheOrderAloneIsTakenOnByItsPayment) {
  Order o = orderOf(1200);
  ASSERT_TRUE(pay(o.id, "cash", 1000));
  // Books the change directly under the order's ID and leaves the payment row at its full 1000,
  // which sets up the mismatch.
  ASSERT_TRUE(drawer_.recordShiftMovement(db(), "sh-1", kLicense, "cash_out", "order_change", 200, o.id, "st-1", "",
                                          std::nullopt));
  auto settled = editTo(o.id, 800);
  ASSERT_TRUE(settled) << settled.error().message();
  EXPECT_EQ(settled->order.paidAmount, 800);
  EXPECT_EQ(settled->order.changeAmount, 200);
  // The edit makes 200 of change due and 200 is already booked, so the payment is corrected
  // without a second payout.
  EXPECT_EQ(movementsFor(o.id).size(), 1u);
  const Order stored = reload(o.id);
  EXPECT_EQ(stored.payments->front().amount, 800);
  EXPECT_EQ(stored.payments->front().changeAmount, 200);
}

// The newer payment of 700 would be drawn on first, but it is voided. The 300 that is left exceeds
// the new total of 100 by 200, and that comes from the older payment.
TEST_F(SettlementTest, VoidedCardPaymentIsNotDrawnOnAgain) {
  Order o = orderOf(1200);
  ASSERT_TRUE(pay(o.id, "card", 300));
  auto second = pay(o.id, "card", 700);
  ASSERT_TRUE(second);
  ASSERT_TRUE(voidPayment(o.id, paymentOf(*second, 700).id));
  auto edited = editTo(o.id, 100);
  ASSERT_TRUE(edited) << edited.error().message();
  auto refunds = automaticRefunds(edited->order);
  ASSERT_EQ(refunds.size(), 1u);
  EXPECT_EQ(refunds[0].amount, 200);
  EXPECT_EQ(refunds[0].reversedPaymentId, paymentOf(edited->order, 300).id);
  EXPECT_EQ(edited->order.paidAmount, 100);
}

TEST_F(SettlementTest, ReconciliationNeedsOpenShifts) {
  Order o = orderOf(1200);
  ASSERT_TRUE(pay(o.id, "card", 1000));
  // Closes the shift directly in the database, after it has taken the payment.
  ASSERT_TRUE(
      db::updateFields<model::Shift>(db(), {db::set("status", std::string("closed"))}, db::where("id = ?", "sh-1")));
  // The edit needs a card refund of 200, which has to be recorded on an open shift.
  auto edited = editTo(o.id, 800);
  ASSERT_FALSE(edited);
  EXPECT_EQ(edited.error().message(), "shift is not open");
  EXPECT_EQ(reload(o.id).grandTotal, 1200);  // the edit rolled back whole
  // Just the original payment is there; no refund row was left behind.
  EXPECT_EQ(reload(o.id).payments->size(), 1u);
}

TEST_F(SettlementTest, CashAdjustmentNeedsAShift) {
  // Built in memory and not stored; the call is expected to stop before it needs the stored order.
  Order o;
  o.id = "o-x";
  o.status = model::StatusOpen;
  o.changeAmount = 100;
  // The helper sets no shift on the payment, so there is no drawer to take the 100 of change from.
  Payment cash = row("payment", "cash", 100);
  o.payments = std::vector<Payment>{cash};
  auto r = service::reconcileOrderCashAdjustmentTx(drawer_, db(), kLicense, o);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "shift ID is required for cash adjustment");

  // Without a cash payment there is nothing to adjust: the result is an empty list and not an
  // error, even though the order still shows 100 of change.
  o.payments = std::vector<Payment>{row("payment", "card", 100)};
  EXPECT_TRUE(service::reconcileOrderCashAdjustmentTx(drawer_, db(), kLicense, o)->empty());
}

}  // namespace
}  // namespace norvale::orders_test
