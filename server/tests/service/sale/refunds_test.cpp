// Refunds through the payment service: amounts and returned lines, the allocation over
// the payments, the drawer, stock and kitchen tickets, repeated keys and refusals.

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "support/reversal_fixture.h"

namespace norvale::orders_test {
namespace {

using service::RefundOrderLineInput;
using ::testing::HasSubstr;

// The four amounts of a refund record or line.
struct Amounts {
  int64_t subtotal, tax, discount, total;
  friend bool operator==(const Amounts&, const Amounts&) = default;
  // GoogleTest prints the two sides of a failed EXPECT_EQ through this operator; without it a
  // mismatch would show raw bytes instead of named amounts.
  friend std::ostream& operator<<(std::ostream& os, const Amounts& a) {
    return os << "{subtotal " << a.subtotal << ", tax " << a.tax << ", discount " << a.discount << ", total " << a.total
              << "}";
  }
};

// A fixture type of its own gives these tests their own suite name, while the helpers stay in
// ReversalTest.
class RefundOrderTest : public ReversalTest {};

// Five units come to 5000, paid with 3000 in cash and then 2000 by card. Refunding 2500 uses up
// the newer card payment first (2000) and takes the remaining 500 from the cash payment.
TEST_F(RefundOrderTest, AmountOnlyDrawsOnTheNewestPaymentFirst) {
  model::Order o = createOrder({line("p-plain", 5)});
  auto cash = take(o.id, "cash", 3000);
  ASSERT_TRUE(cash) << cash.error().message();
  auto paid = take(o.id, "card", 2000);
  ASSERT_TRUE(paid) << paid.error().message();
  // The rows are in the order they were taken: taken[0] is the cash payment, taken[1] the card
  // payment. The refund rows below come out the other way round.
  const auto taken = rowsOfKind(*paid, "payment");

  // The key and the reason carry stray blanks to show that both are stored trimmed. Naming sh-2
  // puts the refund on a chosen shift, which the rows and the drawer movement must then follow.
  auto in = amountOnly(2500, " r-1 ", "sh-2");
  in.reason = "  too cold ";
  in.note = "table 4";
  auto r = refund(o.id, in);
  ASSERT_TRUE(r) << r.error().message();

  ASSERT_EQ(r->refunds->size(), 1u);
  const auto& record = r->refunds->front();
  EXPECT_EQ(record.mode, "amount_only");
  EXPECT_EQ(record.subtotalAmount, 2500);
  EXPECT_EQ(record.totalAmount, 2500);
  EXPECT_EQ(record.taxAmount, 0);
  // A money-only refund may have no list of lines or an empty one; either form passes.
  EXPECT_FALSE(record.lines && !record.lines->empty());
  EXPECT_EQ(record.idempotencyKey, "r-1");
  EXPECT_EQ(record.reason, "too cold");
  EXPECT_EQ(record.createdByUserId, kActor);
  EXPECT_EQ(record.shiftId, "sh-2");

  const auto rows = rowsOfKind(*r, "refund");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].paymentMethod, "card");
  EXPECT_EQ(rows[0].amount, 2000);
  EXPECT_EQ(rows[0].reversedPaymentId, taken[1].id);
  EXPECT_EQ(rows[1].paymentMethod, "cash");
  EXPECT_EQ(rows[1].amount, 500);
  EXPECT_EQ(rows[1].reversedPaymentId, taken[0].id);
  for (const auto& row : rows) {
    EXPECT_EQ(row.shiftId, "sh-2");
    EXPECT_EQ(row.takenByUserId, kActor);
    EXPECT_EQ(row.reason, "too cold");
    EXPECT_EQ(row.note, "table 4");
    // One refund can spread over several payment rows, so its key sits on the refund record and
    // the rows carry none.
    EXPECT_FALSE(row.idempotencyKey);
  }

  // Only the cash share leaves a drawer, the refunding shift's.
  const auto moves = movementsOf("sh-2");
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].type, "refund");
  EXPECT_EQ(moves[0].purpose, "refund");
  EXPECT_EQ(moves[0].amount, 500);
  // The movement points at the cash refund row, not at the order or the refund record.
  EXPECT_EQ(moves[0].referenceId, rows[1].id);
  EXPECT_EQ(moves[0].createdById, kActor);
  EXPECT_EQ(shift("sh-2").totalRefunds, 2500);  // the cash movement and the card row

  EXPECT_EQ(r->refundedAmount, 2500);
  EXPECT_EQ(r->refundStatus, "partial");
  EXPECT_EQ(r->netTotalAmount, 2500);
  // What was paid still covers the lowered net total, so a partial refund leaves the order paid.
  EXPECT_EQ(r->paymentStatus, "paid");
}

// Each returned line carries its share of the line's total, tax and discount, the
// order's own discount spread over its lines; the shares drop their remainders, and
// returning a line unit by unit gives back exactly the line.
TEST_F(RefundOrderTest, ItemReturnSharesAtTheirRoundingEdges) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> settings;
    std::vector<model::OrderItem> lines;
    int64_t orderDiscount;
    int64_t grand;
    std::vector<std::pair<size_t, int64_t>> returns;  // line index, units; one refund each
    // One entry per return, at the same index; it is compared with the record and with the
    // record's single line.
    std::vector<Amounts> expected;
  };
  // Needed by the lines that bring their own unit price, 300 and 500.
  const std::map<std::string, std::string> manual{{"allow_manual_price_change", "true"}};
  auto with = [&](std::map<std::string, std::string> more) {
    more.insert(manual.begin(), manual.end());
    return more;
  };
  // 3 × 300 plus two add-ons of 50: a line total of 1000.
  const auto thirds = line("p-plain", 3, 300, {}, {addon("a-cheese", 2)});
  // In the first case 1000 / 3 gives 333, 333 and then 334 for the last unit. With tax included,
  // 1000 holds 130 of tax: one unit returns 43 and the other two 87. A tax of 75 over two units
  // gives 37, then 38. The discount of 101 splits by 1000 / 2600 into 38 for the first line and 63
  // for the second, whose two units carry 31 and 32.
  const std::vector<Case> cases{
      {"a third of 1000 with tax 150, tax on top",
       with({{"enable_tax", "true"}, {"tax_rate", "15"}}),
       {thirds},
       0,
       1150,
       {{0, 1}, {0, 1}, {0, 1}},
       {{333, 50, 0, 383}, {333, 50, 0, 383}, {334, 50, 0, 384}}},
      {"a third of 1000, tax included",
       with({{"enable_tax", "true"}, {"tax_rate", "15"}, {"tax_method", "inclusive"}}),
       {thirds},
       0,
       1000,
       {{0, 1}, {0, 2}},
       {{333, 43, 0, 333}, {667, 87, 0, 667}}},
      {"half of a tax of 75",
       with({{"enable_tax", "true"}, {"tax_rate", "7.5"}}),
       {line("p-plain", 2, 500)},
       0,
       1075,
       {{0, 1}, {0, 1}},
       {{500, 37, 0, 537}, {500, 38, 0, 538}}},
      {"the order's discount of 101 over 1000 and 1600",
       {},
       {line("p-plain", 1), line("p-sized", 2, 0, "v-small")},
       101,
       2499,
       {{0, 1}, {1, 1}, {1, 1}},
       {{1000, 0, 38, 962}, {800, 0, 31, 769}, {800, 0, 32, 768}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [k, v] : c.settings) setting(k, v);
    model::Order o = createOrder(c.lines, [&](model::Order& x) { x.discountAmount = c.orderDiscount; });
    // The payment uses the expected total, so a wrong one has to stop the test here, before it
    // turns into an underpaid or overpaid order.
    ASSERT_EQ(o.grandTotal, c.grand);
    ASSERT_TRUE(take(o.id, "card", c.grand));

    model::Order last;
    for (size_t i = 0; i < c.returns.size(); ++i) {
      const auto& [index, units] = c.returns[i];
      // The index gives each return its own key; a repeated key would hand back the order as it
      // stands and refund nothing.
      auto r = refund(o.id, itemReturn({{(*o.items)[index].id, units}}, fmt::format("{}-{}", o.id, i)));
      ASSERT_TRUE(r) << r.error().message();
      const auto& record = r->refunds->back();
      EXPECT_EQ((Amounts{record.subtotalAmount, record.taxAmount, record.discountAmount, record.totalAmount}),
                c.expected[i])
          << "return " << i;
      ASSERT_EQ(record.lines->size(), 1u);
      const auto& l = record.lines->front();
      EXPECT_EQ((Amounts{l.subtotalAmount, l.taxAmount, l.discountAmount, l.totalAmount}), c.expected[i]);
      EXPECT_EQ(l.quantity, units);
      EXPECT_EQ(l.productName, (*o.items)[index].productName);
      last = *r;
    }
    // Every unit came back: the order is refunded to the last minor unit.
    EXPECT_EQ(last.refundedAmount, c.grand);
    // This depends on the shares adding up exactly: in the first case 383 + 383 + 384 = 1150. One
    // unit lost to rounding would leave the refund partial.
    EXPECT_EQ(last.refundStatus, "full");
    EXPECT_EQ(last.paymentStatus, "refunded");
    // Settings outlive a case. The discount case sets no tax and relies on none being left, and a
    // leftover tax_method would turn the third case's tax into an included one.
    ASSERT_TRUE(db().exec("DELETE FROM `configs` WHERE `key` IN ('enable_tax', 'tax_rate', 'tax_method')"));
  }
}

// Three refunds follow each other: one sized unit, money alone, then the last two units. Stock
// runs 10, 7, 8, 8, 10, and the ticket's quantity falls to 2 before the ticket is cancelled.
TEST_F(RefundOrderTest, ReturnedLinesGoBackToStockAndTheirTicketsAreCancelled) {
  stockAndKitchen(10);
  model::Order o = createOrder({line("p-sized", 3, 0, "v-small"), line("p-plain", 1)});  // 2400 + 1000
  const std::string sized = (*o.items)[0].id;
  ASSERT_TRUE(take(o.id, "cash", 3400));
  EXPECT_EQ(stockOf("v-small"), 7);
  ASSERT_EQ(ticketsOf(o.id).size(), 1u);

  ASSERT_TRUE(refund(o.id, itemReturn({{sized, 1}}, "r-1")));
  EXPECT_EQ(stockOf("v-small"), 8);
  auto back = db::find<model::InventoryMovement>(db(), db::where("type = 'RETURN'"));
  ASSERT_EQ(back->size(), 1u);
  EXPECT_EQ(back->front().quantity, 1);
  // The reference names both the order and the line, which ties the stock movement to what was
  // returned.
  EXPECT_EQ(back->front().reference, "order-item:" + o.id + ":" + sized);
  EXPECT_EQ(ticketsOf(o.id)[0].quantity, 2);
  EXPECT_EQ(ticketsOf(o.id)[0].status, "new");

  ASSERT_TRUE(refund(o.id, amountOnly(500, "r-2")));  // money only: no stock moves
  EXPECT_EQ(stockOf("v-small"), 8);

  auto r = refund(o.id, itemReturn({{sized, 2}}, "r-3"));
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(stockOf("v-small"), 10);
  EXPECT_EQ(ticketsOf(o.id)[0].status, "cancelled");

  std::vector<int64_t> paidOut;
  // The drawer also holds the sale, hence the filter. One unit pays out 800, the money-only refund
  // 500 and the last two units 1600.
  for (const auto& m : movementsOf("sh-1"))
    if (m.type == "refund") paidOut.push_back(m.amount);
  EXPECT_EQ(paidOut, (std::vector<int64_t>{800, 500, 1600}));
  EXPECT_EQ(r->refundedAmount, 2900);
  EXPECT_EQ(r->netTotalAmount, 500);
}

TEST_F(RefundOrderTest, RefusalsWriteNothing) {
  // Five units worth 5000 in total; the limits in the table, such as 5001 and six units, sit just
  // above these figures.
  model::Order o = paidOrder(5);
  model::Order unpaid = createOrder({line("p-plain", 1)});
  model::Order voided = paidOrder(1);
  // Voided before the snapshot is taken, since a void that succeeds changes what is stored.
  ASSERT_TRUE(voidOrder(voided.id, voidOrderInput("v-1")));
  const std::string tea = (*o.items)[0].id;

  struct Case {
    const char* error;
    std::string orderId;
    // Changes an otherwise acceptable refund of 1000, so the refusal comes from the changed field.
    // Left empty, it keeps the input as it is and the order ID causes the refusal.
    std::function<void(service::RefundOrderInput&)> change;
    std::string actor = kActor;
  };
  auto set = [](auto f) { return std::function<void(service::RefundOrderInput&)>(f); };
  const std::vector<Case> cases{
      {"order ID is required", "", {}},
      {"Forbidden", o.id, set([](auto& in) { in.createdByUserId = "st-2"; })},
      {"created by user ID is required", o.id, set([](auto& in) { in.createdByUserId = " "; }), ""},
      {"shift ID is required", o.id, set([](auto& in) { in.shiftId = " "; })},
      {"idempotency key is required", o.id, set([](auto& in) { in.idempotencyKey = "\t"; })},
      {"reason is required", o.id, set([](auto& in) { in.reason = " "; })},
      {"Order not found", "no-such-order", {}},
      {"unpaid orders should be edited instead of refunded", unpaid.id, {}},
      {"cannot refund order in 'voided' status", voided.id, {}},
      {"shift is not open", o.id, set([](auto& in) { in.shiftId = "sh-closed"; })},
      {"record not found", o.id, set([](auto& in) { in.shiftId = "no-such-shift"; })},
      {"unsupported refund mode", o.id, set([](auto& in) { in.mode = "AMOUNT_ONLY"; })},
      {"refund amount must be greater than zero", o.id, set([](auto& in) { in.amount = 0; })},
      {"refund amount exceeds refundable balance", o.id, set([](auto& in) { in.amount = 5001; })},
      {"at least one item is required for item return refunds", o.id, set([](auto& in) { in.mode = "item_return"; })},
      {"order item no-line not found", o.id, set([](auto& in) {
         in.mode = "item_return";
         in.items = {{"no-line", 1}};
       })},
      {"refund quantity must be greater than zero", o.id, set([&](auto& in) {
         in.mode = "item_return";
         in.items = {{tea, 0}};
       })},
      {"refund quantity exceeds sold quantity for Tea", o.id, set([&](auto& in) {
         in.mode = "item_return";
         in.items = {{tea, 6}};
       })},
      {"refund quantity exceeds sold quantity for Tea", o.id, set([&](auto& in) {
         // Either entry fits the five units sold; the quantities of a repeated line are added up,
         // and 3 + 3 = 6 is refused.
         in.mode = "item_return";
         in.items = {{tea, 3}, {tea, 3}};
       })},
  };
  const Written before = written();
  for (const auto& c : cases) {
    // The same key serves the whole table: a refusal must not use it up, or the next case would be
    // answered as a repeat.
    auto in = amountOnly(1000, "k-refused");
    if (c.change) c.change(in);
    auto r = refund(c.orderId, in, c.actor);
    ASSERT_FALSE(r) << c.error;
    EXPECT_EQ(r.error().message(), c.error);
    // Comparing two conditions checks both directions: the Forbidden message has that kind, and
    // the other messages have a different one.
    EXPECT_EQ(r.error().kind() == ErrorKind::Forbidden, std::string(c.error) == "Forbidden") << c.error;
  }
  EXPECT_EQ(written(), before);

  // Once everything is refunded nothing is left to give back.
  ASSERT_TRUE(refund(o.id, amountOnly(5000, "k-all")));
  EXPECT_EQ(errorOf(refund(o.id, amountOnly(1, "k-more"))), "order has no refundable balance");
}

TEST_F(RefundOrderTest, AVoidedPaymentHasNothingLeftToRefund) {
  model::Order o = createOrder({line("p-plain", 5)});
  auto card = take(o.id, "card", 2000);
  ASSERT_TRUE(card);
  ASSERT_TRUE(take(o.id, "cash", 3000));
  // When this order was returned the card payment was its sole payment, so front() is the card
  // row.
  ASSERT_TRUE(voidPayment(o.id, card->payments->front().id, voidPaymentInput("vp-1")));

  // Voiding the card payment takes its 2000 out of the 5000 paid, so 3000 is the limit and 3001 is
  // one too many.
  EXPECT_EQ(errorOf(refund(o.id, amountOnly(3001, "r-1"))), "refund amount exceeds refundable balance");
  auto r = refund(o.id, amountOnly(3000, "r-2"));
  ASSERT_TRUE(r) << r.error().message();
  const auto rows = rowsOfKind(*r, "refund");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].paymentMethod, "cash");
}

// Cash taken above the total went back as change; a refund gives back no more than the order.
TEST_F(RefundOrderTest, OverpaidCashIsRefundedOnlyUpToTheOrder) {
  model::Order o = createOrder({line("p-plain", 4)});
  ASSERT_TRUE(take(o.id, "cash", 5000));  // no tender: 1000 of change leaves the drawer

  // The limit is the order's 4000, not the 5000 that was handed over.
  EXPECT_EQ(errorOf(refund(o.id, amountOnly(4001, "r-1"))), "refund amount exceeds refundable balance");
  auto r = refund(o.id, amountOnly(4000, "r-2"));
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->refundStatus, "full");
  EXPECT_EQ(r->paymentStatus, "refunded");
  // The drawer took in 5000, then paid out 1000 as change and 4000 as the refund.
  EXPECT_EQ(drawerNet("sh-1"), 0);
}

TEST_F(RefundOrderTest, ARepeatedKeyReturnsTheOrderOnlyForTheSameOrder) {
  model::Order o = paidOrder(5);
  model::Order other = paidOrder(2);
  auto first = refund(o.id, amountOnly(1000, "k-1"));
  ASSERT_TRUE(first) << first.error().message();
  const Written once = written();
  const std::string stored = db::toJson(reload(o.id)).dump();

  // The same key, trimmed, with any other content: the order as it stands.
  for (const auto& again : {refund(o.id, amountOnly(3000, "  k-1 ")), voidOrder(o.id, voidOrderInput("k-1"))}) {
    // Both calls have run by the first check, as the list is built before the loop starts. The
    // void also succeeds without voiding anything, because refunds and order voids share one set
    // of keys.
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_EQ(db::toJson(*again).dump(), stored);
  }
  EXPECT_EQ(written(), once);

  for (const auto& cross : {refund(other.id, amountOnly(500, "k-1")), voidOrder(other.id, voidOrderInput("k-1"))}) {
    ASSERT_FALSE(cross);
    EXPECT_EQ(cross.error().message(), "idempotency key already used for another order");
  }
  EXPECT_EQ(written(), once);
  // One of the refused calls was a void, so the status shows that it had no effect.
  EXPECT_EQ(reload(other.id).status, "completed");
}

TEST_F(RefundOrderTest, AFailureLateInTheRefundRollsBackEverything) {
  model::Order o = createOrder({line("p-plain", 5)});
  ASSERT_TRUE(take(o.id, "cash", 3000));
  ASSERT_TRUE(take(o.id, "card", 2000));
  const Written before = written();
  const std::string stored = db::toJson(reload(o.id)).dump();
  // The shift keeps running totals next to its movements, so they are saved too and compared after
  // the rollback.
  const model::Shift drawer = shift("sh-1");

  // The card share and the record are written before the cash share's movement fails.
  refuseWrites("cash_movements", "NEW.type = 'refund'");
  // The card takes 2000 and the cash payment 500, so the refused movement comes up when earlier
  // writes already need undoing.
  auto r = refund(o.id, amountOnly(2500, "r-1"));
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error().message(), HasSubstr("write refused"));

  EXPECT_EQ(written(), before);
  EXPECT_EQ(db::toJson(reload(o.id)).dump(), stored);
  EXPECT_EQ(shift("sh-1").totalRefunds, drawer.totalRefunds);
  EXPECT_EQ(shift("sh-1").expectedCash, drawer.expectedCash);
}

}  // namespace
}  // namespace norvale::orders_test
