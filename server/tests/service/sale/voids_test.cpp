// Voids through the payment service: whole orders and single payments, with the
// drawer, stock, kitchen tickets and table, repeated keys, refusals and rollback.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "support/reversal_fixture.h"

namespace norvale::orders_test {
namespace {

using ::testing::HasSubstr;

// Drives voids through the fixture against a real store and checks what each leaves behind. A test
// builds an order with createOrder or paidOrder, takes money with take, then calls voidOrder or
// voidPayment and reads the effect back from the returned order, its payment rows and the shift.
// The two voids book differently: an order void writes a refund record and "refund" rows, while a
// payment void writes a "void" row and reopens the order. Refusal, replay and rollback tests
// compare written() before and after, so their snapshot has to follow all setup.
class VoidTest : public ReversalTest {
 protected:
  // Expects an order whose tableId is "t-1". It returns void because the ASSERT macros need that;
  // a failed one leaves only this helper, not the test that called it.
  void occupy(const model::Order& o) {
    // The table repository is rebound to tx, so the status change belongs to the same transaction
    // as the rest of the sync.
    ASSERT_TRUE(db().Transaction([&](db::Db tx) -> Status {
      return service::syncOrderTable(tx, *tables_->WithTx(tx), kLicense, o, std::nullopt);
    }));
    ASSERT_EQ(tables_->GetTableByID(kLicense, "t-1")->status, "occupied");
  }
};

TEST_F(VoidTest, VoidingAPaidCashOrderGivesBackWhatItHeldAndUndoesEverything) {
  stockAndKitchen(10);
  model::Order o = createOrder({line("p-sized", 3, 0, "v-small"), line("p-plain", 1)});  // 2400 + 1000
  // 3400 is the amount taken and 5000 the tender handed over, which leaves 1600 of change.
  auto paid = take(o.id, "cash", 3400, 5000);
  ASSERT_TRUE(paid) << paid.error().message();
  // The sale has already taken its 3 from the 10 in stock. Without this check, the final 10 could
  // also mean that stock never moved.
  ASSERT_EQ(stockOf("v-small"), 7);

  // The padded key must come back as "v-1", since keys are trimmed before they are stored.
  auto in = voidOrderInput(" v-1 ");
  in.note = "duplicate";
  in.reason = " entered twice ";
  auto v = voidOrder(o.id, in);
  ASSERT_TRUE(v) << v.error().message();

  ASSERT_EQ(v->refunds->size(), 1u);
  const auto& record = v->refunds->front();
  EXPECT_EQ(record.mode, "order_void");
  EXPECT_EQ(record.subtotalAmount, 3400);
  EXPECT_EQ(record.totalAmount, 3400);
  EXPECT_EQ(record.createdByUserId, kActor);
  EXPECT_EQ(record.idempotencyKey, "v-1");
  EXPECT_EQ(record.shiftId, "sh-1");
  // A whole-order void names no order lines. An absent list and an empty one are both accepted.
  EXPECT_FALSE(record.lines && !record.lines->empty());

  // An order void returns money in rows of kind "refund"; kind "void" belongs to the voiding of a
  // single payment.
  const auto rows = rowsOfKind(*v, "refund");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].paymentMethod, "cash");
  EXPECT_EQ(rows[0].amount, 3400);
  // The refund row points at the payment it reverses, which is how later checks can tell that the
  // payment is already undone.
  EXPECT_EQ(rows[0].reversedPaymentId, paid->payments->front().id);
  EXPECT_EQ(rows[0].takenByUserId, kActor);
  EXPECT_EQ(rows[0].reason, "entered twice");

  // 5000 in, 1600 of change out, 3400 back out: the drawer holds nothing for the order.
  const auto out = movementsFor(rows[0].id);
  // The drawer movement is found through the refund row's id, not the order's.
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].type, "refund");
  EXPECT_EQ(out[0].amount, 3400);
  EXPECT_EQ(drawerNet("sh-1"), 0);
  EXPECT_EQ(shift("sh-1").expectedCash, 0);
  // Given back by a void, not a refund: the shift's refunds stay 0, its sales net to 0.
  EXPECT_EQ(shift("sh-1").totalRefunds, 0);
  EXPECT_EQ(shift("sh-1").totalSales, 0);

  EXPECT_EQ(v->status, "voided");
  EXPECT_EQ(v->paymentStatus, "voided");
  // The refund status is "full" even though the shift's refund total stays 0: one describes the
  // order, the other how the shift books the money.
  EXPECT_EQ(v->refundStatus, "full");
  EXPECT_EQ(v->netTotalAmount, 0);
  EXPECT_EQ(v->balanceAmount, 0);
  EXPECT_EQ(v->changeAmount, 0);
  EXPECT_EQ(v->voidedByUserId, kActor);
  EXPECT_EQ(v->voidReason, " entered twice ");  // as sent; the rows carry it trimmed
  EXPECT_TRUE(v->voidedAt);
  EXPECT_TRUE(v->endTime);
  // 7 left after the sale plus the 3 returned gives the 10 the test began with.
  EXPECT_EQ(stockOf("v-small"), 10);
  for (const auto& t : ticketsOf(o.id)) EXPECT_EQ(t.status, "cancelled");
}

// The refund record carries the order's total, while the payment rows carry only money really
// received, so the two amounts differ unless the order was fully paid.
TEST_F(VoidTest, UnpaidAndPartlyPaidOrdersAreVoidedAndFreeTheirTable) {
  // Partly paid by card, holding the table: the card share comes back, no cash moves.
  model::Order held = createOrder({line("p-plain", 2)}, [](model::Order& x) { x.tableId = "t-1"; });
  // The table has to be occupied before the void; only then does "available" at the end show that
  // the void released it.
  occupy(held);
  ASSERT_TRUE(take(held.id, "card", 500));
  auto v = voidOrder(held.id, voidOrderInput("v-1"));
  ASSERT_TRUE(v) << v.error().message();
  // The record says 2000, the order's total, although only 500 was ever paid.
  EXPECT_EQ(v->refunds->front().totalAmount, 2000);
  const auto rows = rowsOfKind(*v, "refund");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].amount, 500);
  EXPECT_EQ(rows[0].paymentMethod, "card");
  // Holds because this test takes no cash at all on sh-1. A cash payment added earlier would leave
  // movements here.
  EXPECT_TRUE(movementsOf("sh-1").empty());
  EXPECT_EQ(tables_->GetTableByID(kLicense, "t-1")->status, "available");

  // Unpaid, voided with no signed-in member: the record names the order's opener.
  model::Order unpaid = createOrder({line("p-plain", 1)}, [](model::Order& x) { x.openedByUserId = "st-2"; });
  // The last argument is the acting member. Left empty, it is not refused for an order void,
  // whereas voidPayment requires one.
  auto u = voidOrder(unpaid.id, voidOrderInput("v-2"), "");
  ASSERT_TRUE(u) << u.error().message();
  EXPECT_EQ(u->refunds->front().totalAmount, 1000);
  EXPECT_EQ(u->refunds->front().createdByUserId, "st-2");
  EXPECT_FALSE(u->voidedByUserId);
  // Nothing was paid, so there is no payment to reverse: the 1000 appears in the record alone.
  EXPECT_TRUE(rowsOfKind(*u, "refund").empty());
  EXPECT_EQ(u->status, "voided");
  EXPECT_EQ(u->paymentStatus, "voided");
}

// Cash taken above the total went back as change; the void gives back the order's total.
TEST_F(VoidTest, AnOverpaidCashOrderIsVoidedForItsTotal) {
  model::Order o = createOrder({line("p-plain", 4)});
  // Here 5000 is the amount itself, with no separate tender, against a total of 4 × 1000.
  ASSERT_TRUE(take(o.id, "cash", 5000));
  auto v = voidOrder(o.id, voidOrderInput("v-1"));
  ASSERT_TRUE(v) << v.error().message();
  ASSERT_EQ(rowsOfKind(*v, "refund").size(), 1u);
  // 5000 taken less 1000 of change is 4000. Refunding the full 5000 would take 1000 more out of
  // the drawer than the order left there.
  EXPECT_EQ(rowsOfKind(*v, "refund")[0].amount, 4000);
  EXPECT_EQ(drawerNet("sh-1"), 0);
}

TEST_F(VoidTest, OrderVoidRefusalsWriteNothing) {
  model::Order o = paidOrder(2);
  model::Order refunded = paidOrder(2);
  ASSERT_TRUE(refund(refunded.id, amountOnly(500, "r-1")));
  model::Order voided = paidOrder(1);
  // Uses a key other than the one in the loop below. The same key on the same order would count as
  // a repeat and return the order instead of "order already voided".
  ASSERT_TRUE(voidOrder(voided.id, voidOrderInput("v-0")));

  struct Case {
    const char* error;
    std::string orderId;
    // Left empty where the unchanged input is enough to be refused; the loop tests it before
    // calling, since calling an empty std::function throws.
    std::function<void(service::VoidOrderInput&)> change;
  };
  // Wraps a generic lambda in the stored function type, so table rows can write `auto& in`.
  auto set = [](auto f) { return std::function<void(service::VoidOrderInput&)>(f); };
  // Each row departs from a valid request in one respect. A blank key counts as a missing one, and
  // naming a member other than the acting one is "Forbidden".
  const std::vector<Case> cases{
      {"order ID is required", "", {}},
      {"Forbidden", o.id, set([](auto& in) { in.voidedByUserId = "st-2"; })},
      {"shift ID is required", o.id, set([](auto& in) { in.shiftId = ""; })},
      {"idempotency key is required", o.id, set([](auto& in) { in.idempotencyKey = " "; })},
      {"reason is required", o.id, set([](auto& in) { in.reason = ""; })},
      {"Order not found", "no-such-order", {}},
      {"order already voided", voided.id, {}},
      {"cannot void an order that already has refunds", refunded.id, {}},
      {"shift is not open", o.id, set([](auto& in) { in.shiftId = "sh-closed"; })},
  };
  // Taken after the refund and the void above, so those writes are part of the baseline.
  const Written before = written();
  for (const auto& c : cases) {
    // All cases share one key. Each still gets its own refusal, so a refused attempt does not use
    // the key up.
    auto in = voidOrderInput("k-refused");
    if (c.change) c.change(in);
    auto r = voidOrder(c.orderId, in);
    ASSERT_FALSE(r) << c.error;
    EXPECT_EQ(r.error().message(), c.error);
  }
  EXPECT_EQ(written(), before);
  // The order is still paid and voidable, which the successful void below relies on.
  EXPECT_EQ(reload(o.id).status, "completed");

  // Naming oneself is the same as naming no one.
  auto in = voidOrderInput("k-self");
  // The leading space is trimmed before the comparison with the acting member, and the id is
  // stored without it.
  in.voidedByUserId = std::string(" ") + kActor;
  auto v = voidOrder(o.id, in);
  ASSERT_TRUE(v) << v.error().message();
  EXPECT_EQ(v->voidedByUserId, kActor);
}

TEST_F(VoidTest, VoidingACashPaymentTakesOutWhatItLeftAndTheChangeIsNotBookedAgain) {
  model::Order o = createOrder({line("p-plain", 4)});
  auto paid = take(o.id, "cash", 4000, 5000);
  ASSERT_TRUE(paid) << paid.error().message();
  // Fixes the starting state, so that "open" after the void shows the order was reopened.
  ASSERT_EQ(paid->status, "completed");
  // A copy, so the id and amounts stay at hand once the order has changed.
  const model::Payment cash = paid->payments->front();

  auto in = voidPaymentInput(" vp-1 ");
  in.note = "misrang";
  auto v = voidPayment(o.id, cash.id, in);
  ASSERT_TRUE(v) << v.error().message();
  const auto voids = rowsOfKind(*v, "void");
  ASSERT_EQ(voids.size(), 1u);
  // The void row repeats the figures of the payment it cancels: amount 4000, tender 5000, change
  // 1000.
  EXPECT_EQ(voids[0].amount, 4000);
  EXPECT_EQ(voids[0].tenderAmount, 5000);
  EXPECT_EQ(voids[0].changeAmount, 1000);
  EXPECT_EQ(voids[0].paymentMethod, "cash");
  EXPECT_EQ(voids[0].reversedPaymentId, cash.id);
  EXPECT_EQ(voids[0].idempotencyKey, "vp-1");
  EXPECT_EQ(voids[0].takenByUserId, kActor);
  EXPECT_EQ(voids[0].reason, "wrong tender");

  // The payment left its amount in the drawer (its change went back with the tender).
  const auto undo = movementsFor(voids[0].id);
  // One movement is enough because the sale was booked at 4000, not at its tender; there is no
  // change movement to undo.
  ASSERT_EQ(undo.size(), 1u);
  EXPECT_EQ(undo[0].type, "cash_out");
  EXPECT_EQ(undo[0].purpose, "payment_void");
  EXPECT_EQ(undo[0].amount, 4000);
  // The note travels to the drawer movement, while the reason stays on the payment row.
  EXPECT_EQ(undo[0].note, "misrang");

  // With its only payment gone the order is live again: 4000 is due, no change is shown and the
  // end time is cleared.
  EXPECT_EQ(v->status, "open");
  EXPECT_EQ(v->paymentStatus, "unpaid");
  EXPECT_EQ(v->balanceAmount, 4000);
  EXPECT_EQ(v->changeAmount, 0);
  EXPECT_FALSE(v->endTime);
  EXPECT_EQ(drawerNet("sh-1"), 0);

  // Paid again by card: the voided payment's change is not booked back into the drawer.
  auto repaid = take(o.id, "card", 4000);
  ASSERT_TRUE(repaid) << repaid.error().message();
  EXPECT_EQ(repaid->status, "completed");
  // Change movements refer to the order's id rather than to a payment's, so an empty list here
  // means no change was booked.
  EXPECT_TRUE(movementsFor(o.id).empty());
  EXPECT_EQ(drawerNet("sh-1"), 0);
  EXPECT_EQ(shift("sh-1").expectedCash, 0);
  EXPECT_EQ(shift("sh-1").totalCardPayments, 4000);
}

// A store written before the drawer kept only the amount holds cash sales as the tender
// taken in and the change paid out by a movement of the order. Their void gives back what
// such a payment left (the tender out, the change in), and a later settlement books no
// change for them.
TEST_F(VoidTest, AVoidOfACashPaymentBookedWithItsTenderUndoesTenderAndChange) {
  model::Order o = createOrder({line("p-plain", 4)});
  auto paid = take(o.id, "cash", 4000, 5000);
  ASSERT_TRUE(paid) << paid.error().message();
  const model::Payment cash = paid->payments->front();
  // The sale as such a store holds it.
  ASSERT_TRUE(db().exec("UPDATE cash_movements SET amount = 5000 WHERE reference_id = '" + cash.id + "'"));
  // The change refers to the order, not to the payment. Together the two movements net 5000 − 1000
  // = 4000.
  model::CashMovement change{.shiftId = "sh-1",
                             .licenseId = kLicense,
                             .type = "cash_out",
                             .purpose = "order_change",
                             .amount = 1000,
                             .referenceId = o.id,
                             .createdById = kActor};
  ASSERT_TRUE(db::insert(db(), change));
  ASSERT_EQ(drawerNet("sh-1"), 4000);

  auto v = voidPayment(o.id, cash.id, voidPaymentInput("vp-old"));
  ASSERT_TRUE(v) << v.error().message();
  const auto undo = movementsFor(rowsOfKind(*v, "void")[0].id);
  // The order of the pair is checked too: the tender goes out first, then the change comes in,
  // −5000 + 1000 = −4000 against the 4000 held.
  ASSERT_EQ(undo.size(), 2u);
  EXPECT_EQ(undo[0].type, "cash_out");
  EXPECT_EQ(undo[0].amount, 5000);
  EXPECT_EQ(undo[1].type, "cash_in");
  EXPECT_EQ(undo[1].amount, 1000);
  EXPECT_EQ(drawerNet("sh-1"), 0);

  auto repaid = take(o.id, "card", 4000);
  ASSERT_TRUE(repaid) << repaid.error().message();
  EXPECT_EQ(movementsFor(o.id).size(), 1u);  // the old change movement alone
  EXPECT_EQ(drawerNet("sh-1"), 0);
  const model::Shift s = shift("sh-1");
  // Change and void movements are netted into cash in by their sign: 5000 − 1000 − 5000 + 1000 =
  // 0.
  EXPECT_EQ(s.totalCashIn, 0);
  // Sales come from payment rows: 4000 cash, less 4000 voided, plus 4000 by card.
  EXPECT_EQ(s.totalSales, 4000);
  EXPECT_EQ(s.totalCardPayments, 4000);
}

TEST_F(VoidTest, PaymentVoidRefusalsWriteNothing) {
  model::Order o = createOrder({line("p-plain", 4)});
  // Three payments, 1500 + 1000 + 1500, settle the 4000, so one can be voided, one refunded and
  // the order still has money on it.
  ASSERT_TRUE(take(o.id, "card", 1500));
  ASSERT_TRUE(take(o.id, "card", 1000));
  auto paid = take(o.id, "cash", 1500);
  ASSERT_TRUE(paid) << paid.error().message();
  const auto taken = rowsOfKind(*paid, "payment");
  // Relies on rows coming back in the order they were taken: index 0 is the first card payment,
  // index 2 the cash one.
  const std::string cardA = taken[0].id, cashC = taken[2].id;

  // A card void moves no cash.
  const size_t moves = movementsOf("sh-1").size();
  auto v = voidPayment(o.id, cardA, voidPaymentInput("vp-1"));
  ASSERT_TRUE(v) << v.error().message();
  EXPECT_EQ(movementsOf("sh-1").size(), moves);
  // 2500 of the 4000 is still paid after the 1500 card payment is voided.
  EXPECT_EQ(v->paymentStatus, "partially_paid");
  const std::string voidRow = rowsOfKind(*v, "void")[0].id;

  auto r = refund(o.id, amountOnly(500, "r-1"));  // drawn on the newest payment, the cash one
  ASSERT_TRUE(r) << r.error().message();
  const std::string refundRow = rowsOfKind(*r, "refund")[0].id;
  // An ASSERT, because the last table row needs the cash payment to carry a reversal already.
  ASSERT_EQ(rowsOfKind(*r, "refund")[0].reversedPaymentId, cashC);

  model::Order other = paidOrder(1);
  const std::string otherPayment = other.payments->front().id;
  model::Order voided = paidOrder(1);
  const std::string voidedPayment = voided.payments->front().id;
  ASSERT_TRUE(voidOrder(voided.id, voidOrderInput("v-1")));

  struct Case {
    const char* error;
    std::string orderId, paymentId;
    std::function<void(service::VoidPaymentInput&)> change;
    // Last and defaulted, so only the row about a missing actor has to spell it out.
    std::string actor = kActor;
  };
  auto set = [](auto f) { return std::function<void(service::VoidPaymentInput&)>(f); };
  // The rows also pin the order of checks. cashC already has a refund drawn on it, yet rows with a
  // blank reason or a closed shift report that problem first; the reversal is reported only when
  // everything before it passes. Reversal rows, void or refund, cannot be voided themselves.
  const std::vector<Case> cases{
      {"order ID and payment ID are required", o.id, "", {}},
      {"order ID and payment ID are required", "", cashC, {}},
      {"Forbidden", o.id, cashC, set([](auto& in) { in.voidedByUserId = "st-2"; })},
      {"voided by user ID is required", o.id, cashC, {}, ""},
      {"shift ID is required", o.id, cashC, set([](auto& in) { in.shiftId = " "; })},
      {"idempotency key is required", o.id, cashC, set([](auto& in) { in.idempotencyKey = ""; })},
      {"reason is required", o.id, cashC, set([](auto& in) { in.reason = "\n"; })},
      {"Order not found", "no-such-order", cashC, {}},
      {"cannot void payment for order in 'voided' status", voided.id, voidedPayment, {}},
      {"shift is not open", o.id, cashC, set([](auto& in) { in.shiftId = "sh-closed"; })},
      {"Payment not found", o.id, "no-such-payment", {}},
      {"payment does not belong to order", o.id, otherPayment, {}},
      {"only completed original payments can be voided", o.id, voidRow, {}},
      {"only completed original payments can be voided", o.id, refundRow, {}},
      {"payment already has a refund or void reversal", o.id, cardA, {}},
      {"payment already has a refund or void reversal", o.id, cashC, {}},
  };
  const Written before = written();
  for (const auto& c : cases) {
    auto in = voidPaymentInput("k-refused");
    if (c.change) c.change(in);
    auto res = voidPayment(c.orderId, c.paymentId, in, c.actor);
    ASSERT_FALSE(res) << c.error;
    EXPECT_EQ(res.error().message(), c.error);
    // Compares two booleans, so the Forbidden kind must appear with that text and with no other
    // refusal.
    EXPECT_EQ(res.error().kind() == ErrorKind::Forbidden, std::string(c.error) == "Forbidden") << c.error;
  }
  EXPECT_EQ(written(), before);
}

TEST_F(VoidTest, ARepeatedKeyReturnsTheOrderOnlyForTheSameOrder) {
  model::Order o = createOrder({line("p-plain", 2)});
  auto paid = take(o.id, "cash", 2000, 2500);
  ASSERT_TRUE(paid);
  // The second order has a cash payment of its own, so only the reused key stands in the way of
  // voiding it.
  model::Order other = paidOrder(1, "cash");

  ASSERT_TRUE(voidPayment(o.id, paid->payments->front().id, voidPaymentInput("vp-1")));
  Written once = written();
  // The whole order is compared as JSON, so a repeat that altered even one field would show.
  std::string stored = db::toJson(reload(o.id)).dump();
  // The stray space shows that the key is trimmed before it is looked up, not only before it is
  // stored.
  auto again = voidPayment(o.id, paid->payments->front().id, voidPaymentInput(" vp-1"));
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(db::toJson(*again).dump(), stored);
  EXPECT_EQ(written(), once);
  auto cross = voidPayment(other.id, other.payments->front().id, voidPaymentInput("vp-1"));
  ASSERT_FALSE(cross);
  EXPECT_EQ(cross.error().message(), "idempotency key already used for another order");
  EXPECT_EQ(written(), once);

  // The order was left open and unpaid by the payment void, and it can still be voided as a whole.
  ASSERT_TRUE(voidOrder(o.id, voidOrderInput("v-1")));
  // The baselines are taken again because the order void has legitimately written more.
  once = written();
  stored = db::toJson(reload(o.id)).dump();
  // The key is looked up before the order's status is checked; the other way round, a retry would
  // be refused.
  auto replay = voidOrder(o.id, voidOrderInput("v-1"));  // not "order already voided"
  ASSERT_TRUE(replay) << replay.error().message();
  EXPECT_EQ(db::toJson(*replay).dump(), stored);
  EXPECT_EQ(written(), once);
  EXPECT_EQ(errorOf(voidOrder(other.id, voidOrderInput("v-1"))), "idempotency key already used for another order");
  EXPECT_EQ(written(), once);
}

TEST_F(VoidTest, AFailureLateInAVoidRollsBackEverything) {
  stockAndKitchen(10);
  model::Order o = createOrder({line("p-sized", 2, 0, "v-small")});
  auto paid = take(o.id, "cash", 1600, 2000);
  ASSERT_TRUE(paid) << paid.error().message();
  // Snapshots follow the sale, so a correct rollback returns to the paid order and not to an empty
  // store.
  const Written before = written();
  const std::string stored = db::toJson(reload(o.id)).dump();
  const model::Shift drawer = shift("sh-1");

  {
    // The order void has written its record, the cash refund, its movement and the
    // voided order when the stock's return fails.
    refuseWrites("inventory_movements", "NEW.type = 'RETURN'");
    auto v = voidOrder(o.id, voidOrderInput("v-1"));
    ASSERT_FALSE(v);
    EXPECT_THAT(v.error().message(), HasSubstr("write refused"));
    // Removed so that the payment void below meets only its own trigger.
    ASSERT_TRUE(db().exec("DROP TRIGGER refuse_write"));
  }
  {
    // The payment void has written its row when its drawer movement fails.
    refuseWrites("cash_movements", "NEW.purpose = 'payment_void'");
    // This gets as far as the drawer only because the failed order void left the order paid; a
    // voided order would be refused by status first.
    auto v = voidPayment(o.id, paid->payments->front().id, voidPaymentInput("vp-1"));
    ASSERT_FALSE(v);
    EXPECT_THAT(v.error().message(), HasSubstr("write refused"));
  }

  EXPECT_EQ(written(), before);
  EXPECT_EQ(db::toJson(reload(o.id)).dump(), stored);
  // 10 less the 2 sold: the sale's deduction stands, and no part of the return survived.
  EXPECT_EQ(stockOf("v-small"), 8);
  for (const auto& t : ticketsOf(o.id)) EXPECT_EQ(t.status, "new");
  EXPECT_EQ(shift("sh-1").totalRefunds, drawer.totalRefunds);
  EXPECT_EQ(shift("sh-1").expectedCash, drawer.expectedCash);
}

}  // namespace
}  // namespace norvale::orders_test
