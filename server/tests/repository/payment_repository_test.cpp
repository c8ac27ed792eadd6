// The payment and refund stores: append-only rows, defaults and constraints, sums,
// lists in their orders, idempotency look-ups, and refunds written with their lines.

#include "repository/payment_repository.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "repository/order_refund_repository.h"
#include "repository/queries/sums.h"
#include "support/order_fixtures.h"

namespace norvale::orders_test {
namespace {

using model::OrderRefund;
using model::OrderRefundLine;
using model::Payment;

// Both orders exist before any money row is written, because a payment must point at a stored
// order. Tests put the rows under test on order_ and use other_ to show that a query keeps to one
// order.
class MoneyRowsTest : public OrderStoreTest {
 protected:
  MoneyRowsTest() {
    clockAt(2025, 2, 10);
    order_ = createOrder({line("p-plain", 5)});
    other_ = createOrder({line("p-plain", 1)});
  }

  // Builds a valid payment without storing it. The id, currency and change amount are left unset
  // so that a test can see what the store fills in, and the status is "completed" because the sums
  // are asked for by status.
  Payment make(const std::string& orderId, const std::string& kind, const std::string& method, int64_t amount,
               const std::string& shiftId = "sh-1") {
    Payment p;
    p.orderId = orderId;
    p.licenseId = kLicense;
    p.kind = kind;
    p.paymentMethod = method;
    p.status = "completed";
    p.amount = amount;
    p.shiftId = shiftId;
    p.paidAt = Time::now();
    return p;
  }

  // Works on its own copy and returns it, so the caller's argument never gets the stored id. A
  // test that needs the id must keep the result, as in "late = add(late)". A failed insert is
  // reported but does not stop the test.
  Payment add(Payment p) {
    auto st = payments_->Create(p);
    EXPECT_TRUE(st) << (st ? "" : st.error().message());
    return p;
  }

  // Builds a refund on order_ without storing it. The mode follows from whether lines are given,
  // and an empty list leaves r.lines unset. The amounts derive from the total: 300 gives a
  // subtotal of 300, a tax of 30 by integer division and a fixed discount of 1. The status is left
  // unset so that the stored default shows.
  OrderRefund refund(const std::string& key, int64_t total, int64_t license = kLicense,
                     std::vector<OrderRefundLine> lines = {}) {
    OrderRefund r{.orderId = order_.id,
                  .licenseId = license,
                  .shiftId = "sh-1",
                  .createdByUserId = "st-1",
                  .mode = lines.empty() ? model::RefundModeAmountOnly : model::RefundModeItemReturn,
                  .reason = "broken",
                  .idempotencyKey = key,
                  .subtotalAmount = total,
                  .taxAmount = total / 10,
                  .discountAmount = 1,
                  .totalAmount = total};
    if (!lines.empty()) r.lines = std::move(lines);
    return r;
  }

  // The line total is 10 whatever the quantity, and refundId is left unset because the refund has
  // no id until it is stored.
  OrderRefundLine returned(const std::string& orderItemId, int64_t quantity) {
    return OrderRefundLine{.orderItemId = orderItemId, .licenseId = kLicense, .quantity = quantity, .totalAmount = 10};
  }

  model::Order order_, other_;
};

TEST_F(MoneyRowsTest, PaymentRowsTakeTheirDefaultsAndChecks) {
  Payment p = add(make(order_.id, "payment", "cash", 500));
  auto back = payments_->GetByID(kLicense, p.id);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->currency, "AED");
  EXPECT_EQ(back->changeAmount, 0);
  EXPECT_EQ(back->id.size(), 36u);
  // A row of another account is reported as not found, just like a row that does not exist.
  EXPECT_TRUE(payments_->GetByID(2, p.id).error().isNotFound());

  struct Case {
    const char* name;
    // Each case starts from a payment that would be accepted and spoils one field, so the error
    // can only come from that field. The texts are SQLite's own and name the constraint or column,
    // so renaming one of those in the schema changes what is expected here.
    std::function<void(Payment&)> change;
    std::string error;
  };
  const std::vector<Case> cases{
      {"amount 0", [](Payment& x) { x.amount = 0; }, "CHECK constraint failed: chk_payments_amount"},
      {"unknown order", [](Payment& x) { x.orderId = "nope"; }, "FOREIGN KEY constraint failed"},
      {"repeated transaction reference", [](Payment& x) { x.transactionRef = "ref-1"; },
       "UNIQUE constraint failed: payments.transaction_ref"},
  };
  // This row must be stored before the loop, since the third case fails only by repeating its
  // reference. Payments without a reference do not clash with each other, as the other tests store
  // several of them.
  Payment withRef = make(order_.id, "payment", "card", 100);
  withRef.transactionRef = "ref-1";
  add(withRef);
  for (const auto& c : cases) {
    Payment x = make(order_.id, "payment", "card", 100);
    c.change(x);
    auto st = payments_->Create(x);
    ASSERT_FALSE(st) << c.name;
    EXPECT_EQ(st.error().message(), c.error) << c.name;
  }
}

TEST_F(MoneyRowsTest, SumsCountTheMatchingRows) {
  add(make(order_.id, "payment", "cash", 500));
  add(make(order_.id, "payment", "card", 300));
  add(make(other_.id, "payment", "bank", 200));
  // This row, the refund and the pending payment each differ from the sh-1 payments in one
  // filtered column, and their amounts are distinct, so a filter that stopped working would show
  // in the sum.
  add(make(order_.id, "payment", "cash", 1000, "sh-2"));
  add(make(order_.id, "refund", "cash", 70));
  Payment pending = make(order_.id, "payment", "cash", 999);
  pending.status = "pending";
  add(pending);

  struct Case {
    std::string shift, kind;
    std::vector<std::string> methods;
    int64_t want;
  };
  // An empty method list means no filter on method: 500 + 300 + 200 = 1000 for sh-1. With card and
  // bank it is 300 + 200 = 500. Where no row matches, the sum is 0 and not an error.
  for (const auto& c : std::vector<Case>{{"sh-1", "payment", {}, 1000},
                                         {"sh-1", "payment", {"cash"}, 500},
                                         {"sh-1", "payment", {"card", "bank"}, 500},
                                         {"sh-1", "refund", {}, 70},
                                         {"sh-1", "void", {}, 0},
                                         {"sh-2", "payment", {"card"}, 0},
                                         {"sh-closed", "payment", {}, 0}}) {
    auto sum = payments_->SumByShift(kLicense, c.shift, c.kind, "completed", c.methods);
    ASSERT_TRUE(sum);
    EXPECT_EQ(*sum, c.want) << c.shift << " " << c.kind << " " << c.methods.size();
  }
  EXPECT_EQ(*payments_->SumByShift(2, "sh-1", "payment", "completed"), 0);
  // A sum by order crosses shifts: 500 + 300 from sh-1 and 1000 from sh-2 make 1800. The 200 paid
  // by bank belongs to the other order.
  EXPECT_EQ(*payments_->SumByOrder(kLicense, order_.id, "payment", "completed"), 1800);
  EXPECT_EQ(*payments_->SumByOrder(kLicense, order_.id, "payment", "pending"), 999);
  EXPECT_EQ(*payments_->SumByOrder(kLicense, other_.id, "refund", "completed"), 0);
}

TEST_F(MoneyRowsTest, ListsComeInTheirOrder) {
  Payment late = make(order_.id, "payment", "card", 100);
  Payment early = make(order_.id, "payment", "card", 200);
  // The payment that was made earlier is stored second, so the order of insertion alone could not
  // give the expected list.
  early.paidAt = late.paidAt.addSeconds(-60);
  late = add(late);
  early = add(early);
  add(make(other_.id, "payment", "card", 300));
  auto list = payments_->ListByOrder(kLicense, order_.id);
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[0].id, early.id);
  EXPECT_TRUE(payments_->ListByOrder(2, order_.id)->empty());

  EXPECT_TRUE(payments_->ListByReversedPayment(kLicense, late.id)->empty());
  const Time when = Time::now();
  Payment second = make(order_.id, "refund", "card", 10);
  second.reversedPaymentId = late.id;
  second.paidAt = when;
  // Copied before either row is stored, so both carry the same payment time and neither has an id
  // yet. Only the order of the two add() calls below separates them.
  Payment first = second;
  first.amount = 20;
  add(first);   // same payment time, created first
  add(second);  // same payment time, created later
  Payment earliest = second;
  earliest.id.clear();
  earliest.paidAt = when.addSeconds(-1);
  earliest.amount = 30;
  add(earliest);
  auto reversals = payments_->ListByReversedPayment(kLicense, late.id);
  ASSERT_TRUE(reversals);
  ASSERT_EQ(reversals->size(), 3u);
  // Payment time decides first, which puts the row stored last (30) at the front. The two rows
  // with equal times then follow in order of creation, 20 before 10.
  EXPECT_EQ((*reversals)[0].amount, 30);
  EXPECT_EQ((*reversals)[1].amount, 20);
  EXPECT_EQ((*reversals)[2].amount, 10);
}

TEST_F(MoneyRowsTest, PaymentKeysAreFoundPerAccountAndUniqueEverywhere) {
  Payment v = make(order_.id, "void", "card", 100);
  v.idempotencyKey = "key-1";
  v = add(v);
  auto found = payments_->FindByIdempotencyKey(kLicense, "key-1");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->id, v.id);
  EXPECT_TRUE(payments_->FindByIdempotencyKey(2, "key-1").error().isNotFound());
  EXPECT_TRUE(payments_->FindByIdempotencyKey(kLicense, "key-2").error().isNotFound());
  // The look-up is per account, but the constraint covers the key column alone, as its message
  // shows. A key already used by a different account would therefore be refused on insert although
  // the look-up in one's own account finds nothing. Refund keys differ: they are unique per
  // account.
  Payment again = make(other_.id, "void", "card", 5);
  again.idempotencyKey = "key-1";
  auto st = payments_->Create(again);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "UNIQUE constraint failed: payments.idempotency_key");
}

TEST_F(MoneyRowsTest, RefundsAreWrittenWithTheirLines) {
  const std::string itemId = order_.items->front().id;
  OrderRefund r = refund("r-1", 300, kLicense, {returned(itemId, 2), returned(itemId, 1)});
  ASSERT_TRUE(refunds_->Create(r));
  auto count = db::count<OrderRefundLine>(db());
  ASSERT_TRUE(count);
  EXPECT_EQ(*count, 2);
  EXPECT_EQ(*db::count<OrderRefund>(db()), 1);

  // Both reads have to load the lines along with the refund, so the same checks run on each
  // result.
  for (auto read : {refunds_->FindByIdempotencyKey(kLicense, "r-1"), refunds_->FindByID(kLicense, r.id)}) {
    ASSERT_TRUE(read);
    ASSERT_TRUE(read->lines);
    ASSERT_EQ(read->lines->size(), 2u);
    EXPECT_EQ((*read->lines)[0].quantity, 2);  // oldest first
    EXPECT_EQ((*read->lines)[1].quantity, 1);
    // The lines were built without a refund id; Create() sets it from the refund it has just
    // stored.
    EXPECT_EQ((*read->lines)[0].refundId, r.id);
    EXPECT_NE((*read->lines)[0].id, (*read->lines)[1].id);
    EXPECT_EQ(read->status, "completed");
  }
  EXPECT_TRUE(refunds_->FindByIdempotencyKey(2, "r-1").error().isNotFound());
  EXPECT_TRUE(refunds_->FindByID(2, r.id).error().isNotFound());

  OrderRefund same = refund("r-1", 10);
  auto st = refunds_->Create(same);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "UNIQUE constraint failed: order_refunds.license_id, order_refunds.idempotency_key");
  // The same key is accepted for account 2, because refund keys are unique only together with the
  // account.
  OrderRefund elsewhere = refund("r-1", 10, 2);
  EXPECT_TRUE(refunds_->Create(elsewhere));

  // A line that cannot be stored leaves no refund behind.
  OrderRefundLine bad = returned(itemId, 1);
  // The bad line follows a valid one, so the check covers a refund of which a part could have been
  // stored.
  bad.totalAmount = -1;
  OrderRefund broken = refund("r-bad", 10, kLicense, {returned(itemId, 1), bad});
  ASSERT_FALSE(refunds_->Create(broken));
  EXPECT_TRUE(refunds_->FindByIdempotencyKey(kLicense, "r-bad").error().isNotFound());
}

TEST_F(MoneyRowsTest, RefundSumsCountCompletedRecords) {
  const std::string itemId = order_.items->front().id;
  OrderRefund a = refund("a", 300, kLicense, {returned(itemId, 2)});
  OrderRefund b = refund("b", 200, kLicense, {returned(itemId, 1)});
  OrderRefund pending = refund("p", 1000);
  pending.status = "pending";
  for (auto* r : {&a, &b, &pending}) ASSERT_TRUE(refunds_->Create(*r));

  auto totals = refunds_->SumByOrder(kLicense, order_.id);
  ASSERT_TRUE(totals);
  // Only a and b count: subtotal 300 + 200, tax 30 + 20, discount 1 + 1. The pending refund would
  // have added 1000, 100 and 1.
  EXPECT_EQ(totals->subtotalAmount, 500);
  EXPECT_EQ(totals->taxAmount, 50);
  EXPECT_EQ(totals->discountAmount, 2);
  EXPECT_EQ(totals->totalAmount, 500);
  EXPECT_EQ(refunds_->SumByOrder(kLicense, other_.id)->totalAmount, 0);
  EXPECT_EQ(*refunds_->SumRefundedQuantityByOrderItem(kLicense, itemId), 3);
  EXPECT_EQ(*refunds_->SumRefundedQuantityByOrderItem(kLicense, "none"), 0);

  auto listed = refunds_->ListByOrder(kLicense, order_.id);
  ASSERT_TRUE(listed);
  // Unlike the sums, the list does not filter by status: the pending refund is there too, last
  // because it was created last.
  ASSERT_EQ(listed->size(), 3u);
  EXPECT_EQ((*listed)[0].idempotencyKey, "a");
  EXPECT_EQ((*listed)[2].idempotencyKey, "p");
  EXPECT_EQ((*listed)[0].lines->size(), 1u);

  // Range bounds are inclusive, whatever offset they are written in.
  const Time from = a.createdAt, to = b.createdAt;
  EXPECT_EQ(refunds_->SumByDateRange(kLicense, from, to)->totalAmount, 500);
  // Moving the start one nanosecond past a's creation drops its 300 and leaves b's 200, so bounds
  // are compared to the nanosecond. This relies on a and b having different creation times.
  EXPECT_EQ(refunds_->SumByDateRange(kLicense, from.addNanos(1), to)->totalAmount, 200);
  // The same instant as from, written at eight hours behind UTC, must still include a.
  EXPECT_EQ(
      refunds_->SumByDateRange(kLicense, Time::fromUnix(from.unixSeconds(), from.nanos(), -8 * 3600), to)->totalAmount,
      500);
  EXPECT_EQ(refunds_->SumByDateRange(2, from, to)->totalAmount, 0);
}

// A look-up of one order's rows (or one payment's, one line's) goes through that key's
// index. With no statistics SQLite may take an account index instead, which walks every row
// of the account: seconds, holding the store, on a store of some years.
TEST_F(MoneyRowsTest, LookUpsOfOneOrderDoNotWalkTheAccount) {
  // Logging every statement lets the test check the SQL that the repositories really send, not a
  // copy of it kept here. Standard output is captured only around the calls.
  store_.store().setSqlLog(db::SqlLog::All);
  ::testing::internal::CaptureStdout();
  (void)payments_->ListByOrder(kLicense, order_.id);
  (void)payments_->ListByReversedPayment(kLicense, "p-1");
  (void)payments_->SumByOrder(kLicense, order_.id, "payment", "completed");
  (void)refunds_->ListByOrder(kLicense, order_.id);
  (void)refunds_->SumByOrder(kLicense, order_.id);
  (void)refunds_->SumRefundedQuantityByOrderItem(kLicense, "item-1");
  (void)repository::queries::sumRefundedQuantity(db(), kLicense, "item-1", "completed");
  const std::string log = ::testing::internal::GetCapturedStdout();
  // Set back before the plans are read, so that the EXPLAIN statements below do not fill the test
  // output.
  store_.store().setSqlLog(db::SqlLog::Slow);

  int statements = 0;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    // In the sample line the first "]" is followed by " [", so the match is the one after
    // "rows:1". Skipping two characters from there leaves text that starts with SELECT.
    const auto at = line.find("] SELECT ");  // "[0.012ms] [rows:1] SELECT ..."
    if (at == std::string::npos) continue;
    const std::string sql = line.substr(at + 2);
    ++statements;
    // One parameter for each placeholder. Their values do not matter, because EXPLAIN QUERY PLAN
    // describes the statement without running it.
    const db::Params nulls(std::count(sql.begin(), sql.end(), '?'));
    ASSERT_TRUE(db().query("EXPLAIN QUERY PLAN " + sql, nulls, [&](db::Row& r) -> Status {
      // Column 3 of SQLite's plan output is the readable step, such as "SEARCH ... USING INDEX ...
      // (license_id=?)".
      const std::string step = r.getText(3);
      // The closing bracket matters: it matches an index entered by account alone, while one that
      // narrows further reads "(license_id=? AND ...)" and passes.
      EXPECT_EQ(step.find("(license_id=?)"), std::string::npos) << step << "\n  in " << sql;
      EXPECT_FALSE(step.starts_with("SCAN ")) << step << "\n  in " << sql;
      return ok();
    }));
  }
  // One statement at least for each of the seven calls above. Without this, a change in the log
  // format would leave the loop with nothing to check and the test would still pass.
  EXPECT_GE(statements, 7) << log;
}

}  // namespace
}  // namespace norvale::orders_test
