// Taking payments: the row, the drawer, the settlement, the shift totals and the table.

#include "service/sale/payment_service.h"

#include <gtest/gtest.h>

#include "repository/shift_repository.h"
#include "repository/table_repository.h"
#include "service/sale/order_table.h"
#include "support/order_fixtures.h"

namespace norvale::orders_test {
namespace {

// Exercises taking payments against a real store and checks what each payment leaves behind: the
// returned order, the payment rows, the cash movements, the shift totals and the table's status.
// Each test creates an order, pays it through add(), then compares the returned order with rows
// read back by movements() and shift(). Reading the drawer back from the database means a payment
// that returns the right figures but records the wrong ones still fails. Plain products cost 1000
// each, so the quantity passed to order() sets the balance to be paid.
class AddPaymentTest : public OrderStoreTest {
 protected:
  // changeAmount is left unset, so any change seen in a result was worked out by the service. An
  // empty tender means none was stated, which is not the same as a tender of 0.
  Result<model::Order> add(const std::string& orderId, const std::string& method, int64_t amount,
                           std::optional<int64_t> tender = {}, const std::string& shiftId = "sh-1") {
    model::Payment p;
    p.paymentMethod = method;
    p.amount = amount;
    p.tenderAmount = tender;
    p.shiftId = shiftId;
    return service_->AddPayment(kLicense, orderId, p);
  }
  std::vector<model::CashMovement> movements(const std::string& shiftId) {
    return *db::find<model::CashMovement>(db(), db::where("shift_id = ?", shiftId), "created_at ASC");
  }
  model::Shift shift(const std::string& id) { return *db::first<model::Shift>(db(), db::where("id = ?", id)); }

  // An order of 4200: four plain products at 1000 plus a sauce add-on of 30 and... kept simple:
  model::Order order(int64_t quantity = 1) { return createOrder({line("p-plain", quantity)}); }

  // Members are built in the order they are declared, so both repositories must stay above
  // service_, whose initialiser dereferences them.
  std::unique_ptr<repository::ShiftRepository> shifts_ = repository::NewShiftRepository(store_.db());
  std::unique_ptr<repository::TableRepository> tables_ = repository::NewTableRepository(store_.db());
  std::unique_ptr<service::PaymentService> service_ =
      service::NewPaymentService(store_.db(), *orders_, *payments_, *refunds_, *shifts_, *tables_);
};

// The change goes back over the counter with the tender: the drawer keeps the amount, and
// no movement of the change is made.
TEST_F(AddPaymentTest, CashWithTenderKeepsTheAmountAndGivesTheChangeAtTheTill) {
  model::Order o = order(4);  // 4000
  auto paid = add(o.id, "cash", 4000, 5000);
  ASSERT_TRUE(paid) << paid.error().message();
  EXPECT_EQ(paid->paymentStatus, model::PaymentPaid);
  EXPECT_EQ(paid->status, model::StatusCompleted);
  EXPECT_EQ(paid->changeAmount, 1000);
  ASSERT_EQ(paid->payments->size(), 1u);
  EXPECT_EQ((*paid->payments)[0].changeAmount, 1000);

  EXPECT_EQ((*paid->payments)[0].tenderAmount, 5000);

  auto moves = movements("sh-1");
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].type, "sale");
  EXPECT_EQ(moves[0].amount, 4000);
  EXPECT_EQ(moves[0].referenceId, (*paid->payments)[0].id);
  // expectedCash is compared relative to openingCash, so the check holds whatever float the shift
  // starts with. Change booked as an outflow would show as 1000 in totalCashOut.
  auto s = shift("sh-1");
  EXPECT_EQ(s.totalCashIn, 4000);
  EXPECT_EQ(s.totalCashOut, 0);
  EXPECT_EQ(s.expectedCash, s.openingCash + 4000);
}

// Cash handed over beyond the balance is change: the payment applies the balance and keeps
// what was handed over as its tender.
TEST_F(AddPaymentTest, CashBeyondTheBalanceIsChange) {
  model::Order o = order(4);
  // No tender is passed: 5000 against a balance of 4000 leaves 1000 over, so the row ends as
  // amount 4000, tender 5000, change 1000, the same as when the tender is stated.
  auto paid = add(o.id, "cash", 5000);
  ASSERT_TRUE(paid) << paid.error().message();
  EXPECT_EQ(paid->changeAmount, 1000);
  const auto& row = (*paid->payments)[0];
  EXPECT_EQ(row.amount, 4000);
  EXPECT_EQ(row.tenderAmount, 5000);
  EXPECT_EQ(row.changeAmount, 1000);
  ASSERT_EQ(movements("sh-1").size(), 1u);
  EXPECT_EQ(movements("sh-1")[0].amount, 4000);
}

TEST_F(AddPaymentTest, RefusalsKeepNothing) {
  model::Order o = order(4);
  struct Case {
    std::string method;
    int64_t amount;
    std::optional<int64_t> tender;
    std::string shift;
    std::string error;
  };
  // Every case runs against the same order with its balance of 4000, and each breaks one rule
  // while its other fields stay valid. Card for 5000 is refused, although the same amount in cash
  // is accepted as tender with change.
  for (const auto& c : std::vector<Case>{
           {"", 100, {}, "sh-1", "payment method is required"},
           {"cash", 0, {}, "sh-1", "payment amount must be greater than 0"},
           {"cash", 100, {}, "", "shift ID is required"},
           {"cheque", 100, {}, "sh-1", "invalid payment method"},
           {"card", 5000, {}, "sh-1", "non-cash payment amount cannot exceed the remaining balance"},
           {"cash", 100, 50, "sh-1", "cash tender amount cannot be less than the payment amount"},
           {"cash", 100, {}, "sh-closed", "shift is not open"},
           {"cash", 100, {}, "no-such-shift", "record not found"},
       }) {
    auto r = add(o.id, c.method, c.amount, c.tender, c.shift);
    ASSERT_FALSE(r) << c.error;
    EXPECT_EQ(r.error().message(), c.error);
  }
  EXPECT_EQ(add("", "cash", 1).error().message(), "order ID is required");
  // Checked once after all the refusals, so a row or movement written by any of them would show up
  // here.
  EXPECT_TRUE(payments_->ListByOrder(kLicense, o.id)->empty());
  EXPECT_TRUE(movements("sh-1").empty());
}

TEST_F(AddPaymentTest, MethodsAreNormalisedAndCardKeepsNoTender) {
  model::Order o = order(4);
  // The tender of 2000 is dropped for a card, so change is 0 and not 1000, and the drawer sees no
  // movement. The balance goes from 4000 to 3000.
  auto paid = add(o.id, " Card ", 1000, 2000);
  ASSERT_TRUE(paid) << paid.error().message();
  const auto& row = (*paid->payments)[0];
  EXPECT_EQ(row.paymentMethod, "card");
  EXPECT_FALSE(row.tenderAmount);
  EXPECT_EQ(row.changeAmount, 0);
  EXPECT_TRUE(movements("sh-1").empty());
  EXPECT_EQ(paid->paymentStatus, model::PaymentPartiallyPaid);
  EXPECT_EQ(paid->balanceAmount, 3000);
}

TEST_F(AddPaymentTest, TwoPaymentsCompleteTheOrderAndFreeItsTable) {
  model::Order o = createOrder({line("p-plain", 2)}, [](model::Order& x) { x.tableId = "t-1"; });
  // The table is marked through a repository bound to the transaction. The check that follows
  // proves it starts occupied; otherwise the final "available" could pass on a table that was
  // never taken.
  ASSERT_TRUE(db().Transaction([&](db::Db tx) -> Status {
    return service::syncOrderTable(tx, *tables_->WithTx(tx), kLicense, o, std::nullopt);
  }));
  EXPECT_EQ(tables_->GetTableByID(kLicense, "t-1")->status, "occupied");

  // 500 of 2000 leaves 1500 open, and a part payment must not release the table.
  auto first = add(o.id, "card", 500);
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(first->paymentStatus, model::PaymentPartiallyPaid);
  EXPECT_EQ(tables_->GetTableByID(kLicense, "t-1")->status, "occupied");
  auto second = add(o.id, "cash", 1500);
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_EQ(second->paymentStatus, model::PaymentPaid);
  EXPECT_EQ(second->status, model::StatusCompleted);
  EXPECT_EQ(tables_->GetTableByID(kLicense, "t-1")->status, "available");

  EXPECT_EQ(add(o.id, "cash", 100).error().message(), "cannot add payment to order in 'completed' status");
}

}  // namespace
}  // namespace norvale::orders_test
