// The payment ledger's figures: open remainders, refundable balance and the sums of
// completed rows, with rows that must not count and amounts at the end of the range.

#include "service/money/ledger.h"

#include <gtest/gtest.h>

#include <limits>

namespace norvale::money {
namespace {

using model::Order;
using model::Payment;

constexpr Minor kLargest = std::numeric_limits<Minor>::max();

Payment row(const std::string& id, const std::string& kind, Minor amount, const std::string& reverses = {},
            const std::string& status = "completed", const std::string& method = "card") {
  Payment p;
  p.id = id;
  p.kind = kind;
  p.amount = amount;
  p.status = status;
  p.paymentMethod = method;
  if (!reverses.empty()) p.reversedPaymentId = reverses;
  return p;
}

TEST(PaymentLedger, RemaindersCountOnlyCompletedReversalsOfTheRow) {
  const std::vector<Payment> rows{
      row("p1", "payment", 1000),
      row("r1", "refund", 300, "p1"),
      row("v-pending", "void", 500, "p1", "pending"),  // not completed: no effect
      row("r-other", "refund", 200, "p2"),             // names another row
      row("p2", "payment", 400),
      row("v2", "void", 400, "p2"),
      row("p3", "payment", 100, {}, "pending"),
      row("over", "payment", 50),
      row("r-over", "refund", 80, "over"),  // more given back than taken: floors at 0
  };
  struct Case {
    const char* id;
    Minor open;
    Minor refundable;
  };
  const Case cases[] = {
      {"p1", 700, 700}, {"p2", 0, 0},  // 400 less the void of 400 less the refund of 200: floored
      {"p3", 100, 0},                  // a pending payment holds nothing refundable
      {"r1", 300, 0},                  // a reversal row is no payment
      {"over", 0, 0},
  };
  for (const auto& c : cases) {
    const Payment& p = *std::find_if(rows.begin(), rows.end(), [&](const Payment& r) { return r.id == c.id; });
    EXPECT_EQ(openRemainder(p, rows), c.open) << c.id;
    EXPECT_EQ(refundableRemainder(p, rows), c.refundable) << c.id;
  }
}

TEST(PaymentLedger, RefundableBalanceIsCappedByTheNetTotal) {
  struct Case {
    const char* name;
    std::optional<std::vector<Payment>> rows;
    Minor netTotal;
    Minor want;
  };
  const Case cases[] = {
      {"payments not loaded", std::nullopt, 1000, 0},
      {"no payments", std::vector<Payment>{}, 1000, 0},
      {"paid in full", std::vector<Payment>{row("p1", "payment", 1000)}, 1000, 1000},
      // 1500 taken for a 1000 order: the 500 went back as change.
      {"change handed out", std::vector<Payment>{row("p1", "payment", 1500)}, 1000, 1000},
      {"partly refunded",
       std::vector<Payment>{row("p1", "payment", 600), row("p2", "payment", 400), row("r1", "refund", 250, "p2")}, 750,
       750},
      {"largest amounts do not wrap",
       std::vector<Payment>{row("p1", "payment", kLargest), row("p2", "payment", kLargest)}, kLargest, kLargest},
  };
  for (const auto& c : cases) {
    Order o;
    o.payments = c.rows;
    o.netTotalAmount = c.netTotal;
    EXPECT_EQ(refundableBalance(o), c.want) << c.name;
  }
}

TEST(PaymentLedger, SumsSaturateAtTheEndsOfTheRange) {
  const std::vector<Payment> rows{row("p1", "payment", kLargest), row("p2", "payment", kLargest),
                                  row("r1", "refund", kLargest, "p1")};
  const PaymentSums s = summarizeCompletedPayments(rows);
  EXPECT_EQ(s.payments, kLargest);
  EXPECT_EQ(s.refunds, kLargest);
  EXPECT_EQ(s.netPaid, kLargest);  // 2 × max − max, taken wide
  EXPECT_EQ(s.nonCashPaid, kLargest);
}

}  // namespace
}  // namespace norvale::money
