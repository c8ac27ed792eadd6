// The order service: creation with numbers, pricing and payments, edits, added lines,
// status changes, the order discount and the rights beyond changing orders.

#include <gtest/gtest.h>

#include "support/ordersvc_fixture.h"

namespace norvale::orders_test {
namespace {

using model::Order;

// Status and Result get the same text for success, so a test can compare either kind of answer
// with one expected string.
std::string message(const Status& s) { return s ? std::string("(ok)") : s.error().message(); }
template <class T>
std::string message(const Result<T>& r) {
  return r ? std::string("(ok)") : r.error().message();
}

// The order number runs on from day to day, while the token restarts with the business date: the
// third order is number 3 but token 1 of its day. A token therefore names an order only together
// with its date.
TEST_F(OrderServiceTest, NumbersAndTokensFollowTheBusinessDay) {
  clockAt(2026, 3, 1);
  Order a = created(newOrder({line("p-plain", 1)}));
  Order b = created(newOrder({line("p-plain", 1)}));
  clockAt(2026, 3, 2);
  Order c = created(newOrder({line("p-plain", 1)}));

  EXPECT_EQ(a.orderNumber, 1);
  EXPECT_EQ(b.orderNumber, 2);
  EXPECT_EQ(c.orderNumber, 3);
  EXPECT_EQ(a.tokenNumber, 1);
  EXPECT_EQ(b.tokenNumber, 2);
  EXPECT_EQ(c.tokenNumber, 1);
  EXPECT_EQ(b.tokenId, "1-2");
  EXPECT_EQ(c.tokenId, "1-1");
  EXPECT_EQ(a.businessDate, "2026-03-01");
  EXPECT_EQ(c.businessDate, "2026-03-02");
}

// Runs each bad creation through the same path and checks the store once at the end. What a single
// case left behind, be it an order, a counter, a payment, a ticket or an occupied table, would
// show there.
TEST_F(OrderServiceTest, RefusedCreationsLeaveNothingAndTakeNoNumber) {
  struct Case {
    std::function<void(Order&, std::vector<model::Payment>&)> tweak;
    std::string error;
  };
  const std::vector<Case> cases{
      {[](Order& o, auto&) { o.orderType = ""; }, "order type is required"},
      {[](Order& o, auto&) { o.orderType = "dine_in"; }, "invalid order type"},
      {[](Order& o, auto&) { o.orderChannel = ""; }, "order channel is required"},
      {[](Order& o, auto&) { o.orderChannel = "fax"; }, "invalid order channel"},
      {[](Order& o, auto&) { o.orderContext = ""; }, "order context is required"},
      {[](Order& o, auto&) { o.orderContext = "bar"; }, "invalid order context"},
      {[](Order& o, auto&) { o.openedByUserId = ""; }, "opened by user ID is required"},
      {[](Order& o, auto&) { o.shiftId = "  "; }, "shift ID is required"},
      {[](Order& o, auto&) { o.licenseId = 0; }, "license ID is required"},
      {[](Order& o, auto&) { o.items->clear(); }, "at least one item is required"},
      {[](Order& o, auto&) { o.discountAmount = -1; }, "discount amount cannot be negative"},
      {[](Order&, auto& p) { p.push_back(payment("cash", 0)); }, "payment amount must be greater than 0"},
      {[](Order& o, auto&) { o.shiftId = "no-such-shift"; }, "record not found"},
      {[](Order& o, auto&) { o.shiftId = "sh-closed"; }, "shift is not open"},
      // The order's shift is open, the payment's is not.
      {[](Order&, auto& p) { p.push_back(payment("cash", 100, {}, "sh-closed")); }, "shift is not open"},
      {[](Order& o, auto&) { o.items = std::vector<model::OrderItem>{line("nope", 1)}; },
       "failed to fetch product nope: record not found"},
      {[](Order& o, auto&) { o.items = std::vector<model::OrderItem>{line("p-plain", 0)}; },
       "item quantity must be greater than zero"},
      {[](Order&, auto& p) { p.push_back(payment("cheque", 100)); }, "invalid payment method"},
      // The first payment is valid, the second is not: the whole creation fails.
      {[](Order&, auto& p) {
         // The order comes to 2 x 1000 = 2000. The first card payment leaves 1500 due, so 5000 is
         // too much for the second, and the first must be undone along with the order.
         p = {payment("card", 500), payment("card", 5000)};
       },
       "non-cash payment amount cannot exceed the remaining balance"},
  };
  for (const auto& c : cases) {
    Order o = newOrder({line("p-plain", 2)});
    // With a table named, a creation that fails late would leave it occupied unless the whole
    // transaction is rolled back.
    o.tableId = "t-1";
    std::vector<model::Payment> payments;
    c.tweak(o, payments);
    auto r = create(o, payments);
    EXPECT_EQ(message(r), c.error);
  }
  EXPECT_EQ(count<Order>(), 0);
  // Not even the counter row remains, so the next successful creation starts at 1.
  EXPECT_EQ(count<model::OrderCounter>(), 0);
  EXPECT_EQ(count<model::Payment>(), 0);
  EXPECT_EQ(count<model::CashMovement>(), 0);
  EXPECT_EQ(count<model::KitchenTicket>(), 0);
  EXPECT_EQ(table("t-1").status, "available");

  // The numbers of refused creations were given back.
  EXPECT_EQ(created(newOrder({line("p-plain", 1)})).orderNumber, 1);
}

// Two at 1000 and one at 700 make 2700, all of it still due. Creating the order takes the table
// and sends the kitchen ticket at once, but stock, drawer and shift totals stay as they were.
TEST_F(OrderServiceTest, AnOrderWithoutPaymentsMovesNoStockAndNoShiftTotals) {
  Order o = newOrder({line("p-plain", 2), line("p-stock", 1)});
  o.tableId = "t-1";
  Order stored = created(o);

  EXPECT_EQ(stored.status, model::StatusOpen);
  EXPECT_EQ(stored.paymentStatus, model::PaymentUnpaid);
  EXPECT_EQ(stored.refundStatus, model::RefundStatusNone);
  EXPECT_EQ(stored.subtotalAmount, 2700);
  EXPECT_EQ(stored.grandTotal, 2700);
  EXPECT_EQ(stored.netTotalAmount, 2700);
  EXPECT_EQ(stored.balanceAmount, 2700);
  EXPECT_EQ(stored.paidAmount, 0);
  EXPECT_FALSE(stored.startTime.isZero());
  ASSERT_EQ(stored.items->size(), 2u);

  EXPECT_EQ(stock(), 10);
  EXPECT_EQ(count<model::InventoryMovement>(), 0);
  EXPECT_EQ(count<model::CashMovement>(), 0);
  model::Shift s = shift("sh-1");
  EXPECT_EQ(s.totalSales, 0);
  // Expected cash is still unset here, which is not the same as 0.
  EXPECT_FALSE(s.expectedCash);

  model::Table t = table("t-1");
  EXPECT_EQ(t.status, "occupied");
  EXPECT_EQ(t.currentOrderId, stored.id);
  EXPECT_EQ(t.occupiedBy, "st-1");

  auto ts = tickets(stored.id);
  ASSERT_EQ(ts.size(), 1u);  // only the grill's product has a station
  EXPECT_EQ(ts[0].stationId, "ks-grill");
  EXPECT_EQ(ts[0].quantity, 2);
  EXPECT_EQ(ts[0].status, "new");
  EXPECT_EQ(ts[0].tableId, "t-1");
}

// The amount is what the order is paid, 1400, and the tender is what was handed over, 2000. The
// difference of 600 is the change, recorded on both the payment and the order. Being fully paid,
// the order completes, gets its end time and frees its table.
TEST_F(OrderServiceTest, ACashPaymentWithTenderCompletesTheOrderAndBooksEverything) {
  Order o = newOrder({line("p-stock", 2)});
  o.tableId = "t-1";
  Order stored = created(o, {payment("cash", 1400, 2000)});

  EXPECT_EQ(stored.status, model::StatusCompleted);
  EXPECT_EQ(stored.paymentStatus, model::PaymentPaid);
  EXPECT_EQ(stored.paidAmount, 1400);
  EXPECT_EQ(stored.balanceAmount, 0);
  EXPECT_EQ(stored.changeAmount, 600);
  EXPECT_TRUE(stored.endTime);
  ASSERT_EQ(stored.payments->size(), 1u);
  const model::Payment& p = (*stored.payments)[0];
  EXPECT_EQ(p.changeAmount, 600);
  EXPECT_EQ(p.tenderAmount, 2000);
  EXPECT_EQ(p.shiftId, "sh-1");

  EXPECT_EQ(stock(), 8);
  auto sale = movementsFor(p.id);
  ASSERT_EQ(sale.size(), 1u);
  EXPECT_EQ(sale[0].type, "sale");
  EXPECT_EQ(sale[0].amount, 1400);  // the change went back with the tender
  // The change has no movement of its own under the order's id. A second entry for it would count
  // it twice, since the sale is already booked at 1400 and not at 2000.
  EXPECT_TRUE(movementsFor(stored.id).empty());

  model::Shift s = shift("sh-1");
  EXPECT_EQ(s.totalSales, 1400);
  EXPECT_EQ(s.totalCashIn, 1400);
  EXPECT_EQ(s.totalCashOut, 0);
  EXPECT_EQ(s.expectedCash, 1400);
  EXPECT_EQ(table("t-1").status, "available");
}

// A creation with payments answers with the order it holds from its creation on, never
// read back: the answer must be the order as a read of it gives it (its lines by
// product and then as rung up, their add-ons likewise, the payments as taken, every time
// in its own offset, and what it points at).
TEST_F(OrderServiceTest, ACreationAnswersTheOrderAsItReadsBack) {
  struct Case {
    std::string name;
    std::function<void(Order&)> tweak;
    std::vector<model::Payment> payments;
    const char* status = "completed";
    int64_t balance = 0, change = 0;
  };
  // A sale without a table and with one payment is written at once with the figures its
  // payment settles it to: its row must read back as its settlement answered.
  const std::vector<Case> cases{
      {"one line, cash with change", [](Order&) {}, {payment("cash", 700, 1000)}, "completed", 0, 300},
      {"one line, part paid by card", [](Order&) {}, {payment("card", 300)}, "open", 400},
      {"a line for the kitchen and its add-ons, cash without tender",
       [](Order& o) { o.items = std::vector<model::OrderItem>{line("p-plain", 1, 0, {}, {addon("a-sauce", 1)})}; },
       {payment("cash", 1030)}},
      {"lines out of product order, a product twice, add-ons out of order, a variant",
       [](Order& o) {
         // The lines come to 700 + (2000 + 30 + 2 x 50) + 800 + 1000 = 4630; add-ons count once
         // for the line, not for each of its units. The card pays 500, which leaves 4130, so the
         // 20000 in cash gives 15870 back.
         o.items = std::vector<model::OrderItem>{
             line("p-stock", 1), line("p-plain", 2, 0, {}, {addon("a-sauce", 1), addon("a-cheese", 2)}),
             line("p-sized", 1, 0, "v-small"), line("p-plain", 1)};
       },
       {payment("card", 500), payment("cash", 20000, 20000)},
       "completed",
       0,
       15870},
      {"a customer, a table, a start time in UTC",
       [](Order& o) {
         o.customerId = "c-1";
         o.tableId = "t-2";
         // The start time carries nanoseconds and an offset of its own, so precision or an offset
         // lost on the way to the store would show up in the comparison.
         o.startTime = Time::fromUnix(1767225600, 123456789, 0);
       },
       {payment("card", 300), payment("card", 400)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The order each case starts from: one line of 700. Cases that replace the items bring a total
    // of their own.
    Order o = newOrder({line("p-stock", 1)});
    c.tweak(o);
    Order answered = created(o, c.payments);
    auto read = orders_->GetByID(kLicense, answered.id);
    ASSERT_TRUE(read) << read.error().message();
    // The figures are checked on the order as read, and the answer is then compared with that read
    // as a whole. Without these checks, two equally wrong orders would pass.
    EXPECT_EQ(read->status, c.status);
    EXPECT_EQ(read->balanceAmount, c.balance);
    EXPECT_EQ(read->changeAmount, c.change);
    EXPECT_EQ(read->endTime.has_value(), read->status == "completed");
    EXPECT_EQ(db::toJson(answered).dump(), db::toJson(*read).dump());
    // The JSON tree and the text appended directly are separate ways of writing an order, so the
    // answer and the read are compared through both.
    std::string answeredText, readText;
    db::appendJson(answeredText, answered);
    db::appendJson(readText, *read);
    EXPECT_EQ(answeredText, readText);
  }
}

// Only the first payment of a creation settles an order that nothing names yet; each
// later one must find the ticket, the change and the stock the ones before booked, or
// it books them again.
TEST_F(OrderServiceTest, ACreationsLaterPaymentsFindWhatTheFirstBooked) {
  // The order comes to 1000 + 2 x 700 = 2400, paid in three parts of 1000, 700 and 700. The two
  // cash parts are tendered at 2000 and 1000 and give back 1000 and 300.
  Order stored = created(newOrder({line("p-plain", 1), line("p-stock", 2)}),
                         {payment("cash", 1000, 2000), payment("card", 700), payment("cash", 700, 1000)});

  EXPECT_EQ(stored.status, model::StatusCompleted);
  EXPECT_EQ(stored.paidAmount, 2400);
  EXPECT_EQ(stored.balanceAmount, 0);
  ASSERT_EQ(stored.payments->size(), 3u);
  auto kitchen = tickets(stored.id);
  ASSERT_EQ(kitchen.size(), 1u);
  EXPECT_EQ(kitchen[0].stationId, "ks-grill");
  EXPECT_EQ(kitchen[0].quantity, 1);
  EXPECT_EQ(stock(), 8);
  // One movement for the single stocked line, although three payments went through settlement.
  EXPECT_EQ(count<model::InventoryMovement>(), 1);

  // Each cash payment gave its change back with its tender; the order owes no more.
  int64_t atTheTill = 0;
  for (const auto& p : *stored.payments) atTheTill += p.changeAmount;
  EXPECT_EQ(atTheTill, stored.changeAmount);
  EXPECT_EQ(stored.changeAmount, 1300);
  EXPECT_TRUE(movementsFor(stored.id).empty());
  model::Shift s = shift("sh-1");
  // Cash in is the two cash amounts, 1000 + 700, without the change; the card's 700 appears only
  // in the sales total.
  EXPECT_EQ(s.totalCashIn, 1700);
  EXPECT_EQ(s.totalCashOut, 0);
  EXPECT_EQ(s.totalSales, 2400);
}

// The refusal undoes the whole second order, so one order remains and the table still points at
// the one that took it first.
TEST_F(OrderServiceTest, ATableHeldByAnotherOrderRefusesTheCreation) {
  Order first = newOrder({line("p-plain", 1)});
  first.tableId = "t-1";
  Order held = created(first);
  Order second = newOrder({line("p-plain", 1)});
  second.tableId = "t-1";
  EXPECT_EQ(message(create(second)), "table is already occupied by another order");
  EXPECT_EQ(count<Order>(), 1);
  EXPECT_EQ(table("t-1").currentOrderId, held.id);
}

// The tax is worked out on the full 2000 before the discount. Exclusive tax adds 100, so the total
// is 2000 + 100 - 300 = 1800. Inclusive tax is already inside the price: 2000 x 5 / 105 rounds to
// 95, and the total is 2000 - 300 = 1700.
TEST_F(OrderServiceTest, TheOrderDiscountEntersTheTotalsAndSurvivesSettlement) {
  struct Case {
    std::string taxMethod;
    int64_t discount;
    int64_t tax, grand;
  };
  setting("enable_tax", "true");
  setting("tax_rate", "5");
  for (const auto& c : std::vector<Case>{{"exclusive", 300, 100, 1800},
                                         {"inclusive", 300, 95, 1700},
                                         {"exclusive", 2100, 100, 0},  // the whole total: settled, nothing due
                                         {"exclusive", 0, 100, 2100}}) {
    setting("tax_method", c.taxMethod);
    Order o = newOrder({line("p-plain", 2)});
    o.discountAmount = c.discount;
    Order stored = created(o);
    EXPECT_EQ(stored.subtotalAmount, 2000) << c.taxMethod << c.discount;
    EXPECT_EQ(stored.taxAmount, c.tax) << c.taxMethod << c.discount;
    EXPECT_EQ(stored.discountAmount, c.discount);
    EXPECT_EQ(stored.grandTotal, c.grand) << c.taxMethod << c.discount;
    EXPECT_EQ(stored.balanceAmount, c.grand);
  }

  // Paid at the discounted total, the order is paid in full and keeps its discount.
  setting("tax_method", "exclusive");
  Order o = newOrder({line("p-plain", 2)});
  o.discountAmount = 300;
  // Exactly the discounted total. Had settlement dropped the discount, the total would be 2100
  // again and the order would be left only partly paid.
  Order paid = created(o, {payment("card", 1800)});
  EXPECT_EQ(paid.paymentStatus, model::PaymentPaid);
  EXPECT_EQ(paid.grandTotal, 1800);
  EXPECT_EQ(paid.discountAmount, 300);
  EXPECT_EQ(reload(paid.id).discountAmount, 300);
}

TEST_F(OrderServiceTest, DiscountsNeedTheRightToGiveThem) {
  // Takes away this one right; the others keep their defaults. Calls that pass no rights, or empty
  // braces, run with the defaults, under which a discount may be given.
  const service::OrderRights noDiscount{.applyDiscount = false};
  Order o = newOrder({line("p-plain", 2)});
  o.discountAmount = 300;
  auto refused = create(o, {}, noDiscount);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), ErrorKind::Forbidden);
  EXPECT_EQ(refused.error().message(), "Forbidden");
  EXPECT_EQ(count<Order>(), 0);
  EXPECT_TRUE(create(newOrder({line("p-plain", 2)}), {}, noDiscount));  // no discount, no right needed

  Order discounted = created(o);  // given by someone who may
  // Each edit sends three units at 1000, so the total is 3000 less whatever discount applies. An
  // unset discount is different from 0: unset keeps the stored one, and 0 asks for it to be
  // removed.
  auto edit = [&](std::optional<int64_t> discount, const service::OrderRights& rights) {
    service::UpdateOrderInput in;
    in.discountAmount = discount;
    in.items = std::vector<service::CreateOrderItem>{{.productId = "p-plain", .quantity = 3}};
    return service_->UpdateOrder(discounted.id, in, rights);
  };
  // Sending the discount the order already has changes nothing and needs no right.
  auto same = edit(300, noDiscount);
  ASSERT_TRUE(same) << message(same);
  EXPECT_EQ(same->grandTotal, 2700);
  // Taking a discount away is a change to it as well and needs the same right as giving one.
  auto removed = edit(0, noDiscount);
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().kind(), ErrorKind::Forbidden);
  EXPECT_EQ(reload(discounted.id).discountAmount, 300);  // the refused edit left the order as it was
  EXPECT_EQ(reload(discounted.id).grandTotal, 2700);
  EXPECT_EQ(message(edit(-5, {})), "discount amount cannot be negative");

  auto changed = edit(500, {});
  ASSERT_TRUE(changed) << message(changed);
  EXPECT_EQ(changed->discountAmount, 500);
  EXPECT_EQ(changed->grandTotal, 2500);
  // Replacing the lines again keeps the stored discount.
  service::UpdateOrderInput lines;
  // The discount is left unset here, so the stored 500 still applies: 1000 - 500 = 500.
  lines.items = std::vector<service::CreateOrderItem>{{.productId = "p-plain", .quantity = 1}};
  auto relined = service_->UpdateOrder(discounted.id, lines);
  ASSERT_TRUE(relined) << message(relined);
  EXPECT_EQ(relined->grandTotal, 500);
}

TEST_F(OrderServiceTest, PricesOtherThanTheCatalogueNeedTheSettingAndTheRight) {
  // A differing price needs both the shop's setting and this right. Each is switched off in turn
  // below, and the two refusals differ: the setting answers with a message of its own, the missing
  // right with the Forbidden kind.
  const service::OrderRights noOverride{.overridePrice = false};
  // Setting off: refused whatever the right.
  EXPECT_EQ(message(create(newOrder({line("p-plain", 1, 900)}))), "Manual price change is not allowed");

  setting("allow_manual_price_change", "true");
  auto refused = create(newOrder({line("p-plain", 1, 900)}), {}, noOverride);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), ErrorKind::Forbidden);
  EXPECT_EQ(count<Order>(), 0);
  // A variant line sent at its variant's own price is no override.
  auto catalogue =
      create(newOrder({line("p-plain", 1, 1000), line("p-sized", 1, 1200), line("p-sized", 1, 800, "v-small")}), {},
             noOverride);
  // The prices sent are 1000, 1200 and 800, the last one the variant's own. Comparing it with the
  // product's 1200 would take it for an override and refuse the order.
  ASSERT_TRUE(catalogue) << message(catalogue);
  EXPECT_EQ(catalogue->subtotalAmount, 3000);
  auto allowed = create(newOrder({line("p-plain", 1, 900)}));
  ASSERT_TRUE(allowed) << message(allowed);
  EXPECT_EQ((*allowed->items)[0].price, 900);

  // The same holds for edits and added lines.
  service::UpdateOrderInput in;
  in.items = std::vector<service::CreateOrderItem>{{.productId = "p-plain", .quantity = 1, .price = 950}};
  EXPECT_EQ(service_->UpdateOrder(allowed->id, in, noOverride).error().kind(), ErrorKind::Forbidden);
  EXPECT_EQ(service_->AddItems(allowed->id, {line("p-plain", 1, 950)}, noOverride).error().kind(),
            ErrorKind::Forbidden);
  // Neither the refused edit nor the refused addition may leave a line behind.
  EXPECT_EQ(reload(allowed->id).items->size(), 1u);
}

// An empty list that is set replaces the lines with none, whereas an unset list leaves them alone.
// Creation refuses an order without lines, but an edit accepts it.
TEST_F(OrderServiceTest, AnEditWithAnEmptyLineListEmptiesTheOrder) {
  Order o = created(newOrder({line("p-plain", 2)}));
  service::UpdateOrderInput in;
  in.items = std::vector<service::CreateOrderItem>{};
  auto edited = service_->UpdateOrder(o.id, in);
  ASSERT_TRUE(edited) << message(edited);
  EXPECT_TRUE(edited->items->empty());
  EXPECT_EQ(edited->grandTotal, 0);
  EXPECT_EQ(edited->balanceAmount, 0);
  EXPECT_EQ(edited->paymentStatus, model::PaymentUnpaid);
  EXPECT_EQ(edited->status, model::StatusOpen);
  EXPECT_TRUE(edited->endTime);
  // The ticket is kept and marked as cancelled, not deleted, so it can still be found under the
  // order.
  EXPECT_EQ(tickets(o.id)[0].status, "cancelled");
}

// The first add-on is sent with an id alone, which is then read as the add-on to take. The second
// has both fields, and its addonId wins over the id: it becomes a-sauce although its id says
// a-cheese.
TEST_F(OrderServiceTest, AnEditTakesAnAddOnByItsAddOnIdOrElseByItsId) {
  Order o = created(newOrder({line("p-plain", 1)}));
  service::UpdateOrderInput in;
  in.items = std::vector<service::CreateOrderItem>{
      {.productId = "p-plain",
       .quantity = 1,
       .addons = {{.id = "a-cheese", .quantity = 1}, {.id = "a-cheese", .addonId = "a-sauce", .quantity = 2}}}};
  auto edited = service_->UpdateOrder(o.id, in);
  ASSERT_TRUE(edited) << message(edited);
  const Order stored = reload(o.id);
  const auto& addons = *stored.items->at(0).addons;
  ASSERT_EQ(addons.size(), 2u);
  EXPECT_EQ(addons[0].addonId, "a-cheese");
  EXPECT_EQ(addons[0].quantity, 1);
  EXPECT_NE(addons[0].id, "a-cheese");  // the sent id never names the stored row
  EXPECT_EQ(addons[1].addonId, "a-sauce");
  EXPECT_EQ(addons[1].quantity, 2);
  // The plain product at 1000, one cheese at 50 and two sauces at 30 make 1110.
  EXPECT_EQ(edited->grandTotal, 1000 + 50 + 2 * 30);
}

TEST_F(OrderServiceTest, AnEditMovesAndFreesTables) {
  Order o = newOrder({line("p-plain", 1)});
  o.tableId = "t-1";
  Order stored = created(o);
  // Each edit starts from an empty input, so the fields a tweak does not set are left as they are
  // stored.
  auto edit = [&](std::function<void(service::UpdateOrderInput&)> tweak) {
    service::UpdateOrderInput in;
    tweak(in);
    return service_->UpdateOrder(stored.id, in);
  };

  // Moving the order has to free the old table and take the new one in the same edit.
  ASSERT_TRUE(edit([](auto& in) { in.tableId = "t-2"; }));
  EXPECT_EQ(table("t-1").status, "available");
  EXPECT_EQ(table("t-2").currentOrderId, stored.id);

  ASSERT_TRUE(edit([](auto& in) { in.orderType = model::OrderTypePickup; }));
  EXPECT_EQ(table("t-2").status, "occupied");  // a pickup order leaves its table as it was

  // The order type is bad but the table is a valid one. The refusal covers the whole edit, so the
  // order must still be at t-2.
  EXPECT_EQ(message(edit([](auto& in) {
              in.orderType = "dine_in";
              in.tableId = "t-1";
            })),
            "invalid order type");
  EXPECT_EQ(reload(stored.id).tableId, "t-2");

  // An empty table id clears the table, while an unset one would keep it. The type goes back to
  // in-shop in the same edit, since a pickup order would leave the table as it was.
  auto cleared = edit([](auto& in) {
    in.orderType = model::OrderTypeInShop;
    in.tableId = "";
  });
  ASSERT_TRUE(cleared) << message(cleared);
  EXPECT_FALSE(cleared->tableId);
  EXPECT_EQ(table("t-2").status, "available");

  EXPECT_EQ(message(service_->UpdateOrder("no-such-order", {})), "Order not found");
}

TEST_F(OrderServiceTest, EditPaymentsAndTheMoneyOfALowerTotal) {
  // A payment without shift takes the order's shift.
  Order o = created(newOrder({line("p-plain", 2)}));
  service::UpdateOrderInput pay;
  // A shift id of blanks counts as missing, the same as an empty one, and the order's own shift is
  // used.
  pay.payments.rows = {payment("cash", 500, std::nullopt, "  ")};
  auto paid = service_->UpdateOrder(o.id, pay);
  ASSERT_TRUE(paid) << message(paid);
  EXPECT_EQ((*paid->payments)[0].shiftId, "sh-1");
  EXPECT_EQ(paid->paymentStatus, model::PaymentPartiallyPaid);

  // Card paid 1400 of 2100; the edit lowers the total to 700: 700 goes back to the card,
  // the order is paid and completed, and its stock follows at once.
  Order card = created(newOrder({line("p-stock", 3)}), {payment("card", 1400)});
  service::UpdateOrderInput lower;
  lower.items = std::vector<service::CreateOrderItem>{{.productId = "p-stock", .quantity = 1}};
  auto settled = service_->UpdateOrder(card.id, lower);
  ASSERT_TRUE(settled) << message(settled);
  EXPECT_EQ(settled->paymentStatus, model::PaymentPaid);
  EXPECT_EQ(settled->status, model::StatusCompleted);
  // The paid amount is net of the refund: 1400 - 700. The first payment row keeps its amount, and
  // the money returned is a second row that points back at it.
  EXPECT_EQ(settled->paidAmount, 700);
  ASSERT_EQ(settled->payments->size(), 2u);
  const model::Payment& back = (*settled->payments)[1];
  EXPECT_EQ(back.kind, model::PaymentKindRefund);
  EXPECT_EQ(back.amount, 700);
  EXPECT_EQ(back.reversedPaymentId, (*settled->payments)[0].id);
  // Only the one unit left on the order goes out of stock, 10 - 1 = 9, not the three it was
  // created with.
  EXPECT_EQ(stock(), 9);
  model::Shift s = shift("sh-1");
  // Card payments are net, 1400 - 700 = 700, while the refunds total shows the same 700 that went
  // back.
  EXPECT_EQ(s.totalCardPayments, 700);
  EXPECT_EQ(s.totalRefunds, 700);

  // Cash paid 1500 of 2000; the edit lowers the total to 1000: 500 of change leaves the drawer.
  Order cash = created(newOrder({line("p-plain", 2)}), {payment("cash", 1500, std::nullopt, "sh-2")});
  service::UpdateOrderInput cut;
  cut.items = std::vector<service::CreateOrderItem>{{.productId = "p-plain", .quantity = 1}};
  auto changed = service_->UpdateOrder(cash.id, cut);
  ASSERT_TRUE(changed) << message(changed);
  EXPECT_EQ(changed->changeAmount, 500);
  auto moves = movementsFor(cash.id);
  ASSERT_EQ(moves.size(), 1u);
  // The change comes out of the drawer of the shift that took the payment, sh-2, whose expected
  // cash becomes 1500 - 500 = 1000.
  EXPECT_EQ(moves[0].shiftId, "sh-2");
  EXPECT_EQ(moves[0].type, "cash_out");
  EXPECT_EQ(moves[0].amount, 500);
  EXPECT_EQ(shift("sh-2").expectedCash, 1000);

  // The lower total left the order fully paid and so completed. From then on even an edit that
  // sets nothing is refused.
  EXPECT_EQ(message(service_->UpdateOrder(cash.id, {})), "cannot modify order in 'completed' status");
}

// Walks one order from open to cancelled and then tries two that hold payments. The first checks
// need no order at all: a missing id, a missing status and an unknown status are refused before
// the order is looked up.
TEST_F(OrderServiceTest, StatusChanges) {
  Order o = newOrder({line("p-plain", 1)});
  o.tableId = "t-1";
  Order stored = created(o);
  EXPECT_EQ(message(service_->UpdateStatus("", "open")), "order ID is required");
  EXPECT_EQ(message(service_->UpdateStatus(stored.id, "")), "status is required");
  EXPECT_EQ(message(service_->UpdateStatus(stored.id, "done")), "invalid order status");
  EXPECT_EQ(message(service_->UpdateStatus("no-such-order", "open")), "Order not found");
  // Voided is a known status, but it is refused here because voiding has to handle payments and
  // movements as well. Completed needs the order to be fully paid.
  EXPECT_EQ(message(service_->UpdateStatus(stored.id, "voided")),
            "use the void order endpoint for voiding so payments and movements stay consistent");
  EXPECT_EQ(message(service_->UpdateStatus(stored.id, "completed")), "cannot complete an order that is not fully paid");

  // Setting the status the order already has is accepted and is not an error.
  EXPECT_EQ(message(service_->UpdateStatus(stored.id, "open")), "(ok)");
  EXPECT_EQ(message(service_->UpdateStatus(stored.id, "in_progress")), "(ok)");
  EXPECT_EQ(reload(stored.id).status, model::StatusInProgress);
  EXPECT_EQ(table("t-1").status, "occupied");

  // Cancelling ends the order, frees its table and cancels its kitchen ticket. It is final: no
  // later status change is accepted.
  EXPECT_EQ(message(service_->UpdateStatus(stored.id, "cancelled")), "(ok)");
  Order cancelled = reload(stored.id);
  EXPECT_TRUE(cancelled.endTime);
  EXPECT_EQ(table("t-1").status, "available");
  EXPECT_EQ(tickets(stored.id)[0].status, "cancelled");
  EXPECT_EQ(message(service_->UpdateStatus(stored.id, "open")), "cannot change status of a cancelled order");

  // With 500 of 2000 paid the order is still open, so it is the payment and not the status that
  // prevents the cancellation.
  Order partly = created(newOrder({line("p-plain", 2)}), {payment("card", 500)});
  EXPECT_EQ(message(service_->UpdateStatus(partly.id, "cancelled")),
            "cannot cancel an order with payments; use the void order endpoint");
  Order paid = created(newOrder({line("p-plain", 1)}), {payment("card", 1000)});
  EXPECT_EQ(message(service_->UpdateStatus(paid.id, "open")), "cannot change status of a completed order");
}

TEST_F(OrderServiceTest, AddedLinesArePricedAndSettled) {
  Order o = created(newOrder({line("p-stock", 1)}));
  EXPECT_EQ(message(service_->AddItems("", {line("p-plain", 1)})), "order ID is required");
  EXPECT_EQ(message(service_->AddItems(o.id, {})), "at least one item is required");
  // Two at 1000 plus one add-on at 50 make 2050: the add-on's quantity belongs to the line and is
  // not multiplied by the line's two units.
  EXPECT_EQ(message(service_->AddItems(o.id, {line("p-plain", 2, 0, std::nullopt, {addon("a-cheese", 1)})})), "(ok)");
  Order grown = reload(o.id);
  EXPECT_EQ(grown.items->size(), 2u);
  EXPECT_EQ(grown.grandTotal, 700 + 2050);
  EXPECT_EQ(grown.balanceAmount, 2750);
  // The order had no ticket before, as its first line has no kitchen station. The added line
  // brings the first one.
  EXPECT_EQ(tickets(o.id).size(), 1u);

  // A refund of 100 is far below the order's total, yet it is enough to close the order to further
  // lines.
  ASSERT_TRUE(refundRecord(o.id, 100, "key-1"));
  EXPECT_EQ(message(service_->AddItems(o.id, {line("p-plain", 1)})), "cannot modify a refunded order");
}

// Eleven products are ordered in quantities from 1 to 11, one more than the default limit, so a
// limit of 0 must drop exactly the least ordered one.
TEST_F(OrderServiceTest, TheMostOrderedRankingTakesTenWhenNoLimitIsGiven) {
  std::vector<model::OrderItem> lines;
  for (int i = 0; i < 11; ++i) {
    const std::string id = "m-" + std::to_string(i);
    insert(model::Product{.id = id, .licenseId = kLicense, .name = "Item " + std::to_string(i), .basePrice = 100});
    lines.push_back(line(id, i + 1));
  }
  created(newOrder(lines));
  auto ten = service_->GetMostOrderedItems(kLicense, 0);
  ASSERT_TRUE(ten);
  ASSERT_EQ(ten->size(), 10u);
  // The ranking goes by quantity, highest first: m-10 was ordered 11 times and leads.
  EXPECT_EQ((*ten)[0].productId, "m-10");
  EXPECT_EQ((*ten)[0].quantity, 11);
  EXPECT_EQ(service_->GetMostOrderedItems(kLicense, 3)->size(), 3u);
}

}  // namespace
}  // namespace norvale::orders_test
