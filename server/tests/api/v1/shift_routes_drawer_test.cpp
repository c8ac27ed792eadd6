// The shift's books over real HTTP: each drawer's figures, the change handed back, the
// movements by hand, and edited orders, all adding up to the cash the drawer holds.

#include "api/v1/shift_routes_fixture.h"

namespace norvale::testing {
namespace {

// The drawer's terms of a read shift, summed as the sheet shows them: what the drawer holds.
int64_t drawerSum(const Json& s) {
  auto n = [&](const char* key) { return s[key].get<int64_t>(); };
  return n("openingCash") + n("cashSales") + n("cashPaidIn") - n("cashPaidOut") - n("cashRefunds") - n("cashVoids") -
         n("totalExpenses");
}

// Two members, two drawers: each sheet counts its own sales; the change goes back with the
// tender and is no cash-out; a payment voided from another shift leaves the books of the
// shift that took it while that shift is open; a refund of another shift's sale is paid out
// of the refunding drawer, is less of what that shift received (as a refund of its own sale
// would be) and leaves the sale where it was sold. Both shifts, their drawers holding what
// their figures say, close with difference 0.
TEST_F(ShiftRoutesTest, TwoMembersShiftsKeepTheirOwnBooks) {
  ASSERT_TRUE(config::UpdateConfig(server_.db(), "enable_tax", "true"));
  ASSERT_TRUE(config::UpdateConfig(server_.db(), "tax_rate", "5"));
  ASSERT_NO_FATAL_FAILURE(addProducts({{"p-meal", 2000}, {"p-cake", 1500}}));
  const std::string cashierShift = openShift("cashier", 10000);
  const std::string ownerShift = openShift("owner", 5000);
  // The owner reverses from her own till.
  auto reverse = [&](const std::string& path, Json body) { reverseAs("owner", ownerShift, path, std::move(body)); };

  // The cashier: 21.00 paid with 50.00 handed over (29.00 back with the tender).
  const Json withChange = sellOne("cashier", cashierShift, "p-meal",
                                  Json{{"amount", 2100}, {"paymentMethod", "cash"}, {"tenderAmount", 5000}});
  EXPECT_EQ(withChange["payments"][0]["changeAmount"], 2900);
  // 15.75 by card, the card payment voided by the owner from her own till.
  const Json card = sellOne("cashier", cashierShift, "p-cake", Json{{"amount", 1575}, {"paymentMethod", "card"}});
  reverse("/v1/orders/" + idOf(card) + "/payments/" + idOf(card["payments"][0]) + "/void",
          Json{{"idempotencyKey", "void-card"}});
  // 21.00 in cash, voided by the owner as well: it never happened in the cashier's drawer.
  const Json misrung = sellOne("cashier", cashierShift, "p-meal", Json{{"amount", 2100}, {"paymentMethod", "cash"}});
  reverse("/v1/orders/" + idOf(misrung) + "/payments/" + idOf(misrung["payments"][0]) + "/void",
          Json{{"idempotencyKey", "void-cash"}});
  // 21.00 in cash, refunded later by the owner out of her drawer.
  const Json returned = sellOne("cashier", cashierShift, "p-meal", Json{{"amount", 2100}, {"paymentMethod", "cash"}});
  reverse("/v1/orders/" + idOf(returned) + "/refunds",
          Json{{"mode", "amount_only"}, {"amount", 2100}, {"idempotencyKey", "refund-1"}});
  // The owner's own sale: 15.75 in cash.
  sellOne("owner", ownerShift, "p-cake", Json{{"amount", 1575}, {"paymentMethod", "cash"}});

  struct Want {
    std::string shift, as;
    int64_t sales, card, cashIn, cashOut, refunds, expected;
  };
  const std::vector<Want> wants = {
      // Sold: 21.00 + 21.00 in cash (the refunded sale stays as sold); the voided ones are gone.
      {cashierShift, "cashier", 4200, 0, 4200, 0, 0, 10000 + 2100 + 2100},
      // Her own 15.75 less the 21.00 refund she paid out of her drawer: she received less
      // than nothing, and says so (her sales are her cash net, not floored at 0).
      {ownerShift, "owner", 1575 - 2100, 0, 1575, 0, 2100, 5000 + 1575 - 2100},
  };
  for (const auto& w : wants) {
    SCOPED_TRACE(w.as);
    auto r = get("/v1/shifts/" + w.shift, w.as);
    ASSERT_EQ(r.status, 200) << r.body;
    const Json s = r.json()["data"];
    EXPECT_EQ(s["totalSales"], w.sales);
    EXPECT_EQ(s["totalCardPayments"], w.card);
    EXPECT_EQ(s["totalCashIn"], w.cashIn);
    EXPECT_EQ(s["totalCashOut"], w.cashOut);
    EXPECT_EQ(s["totalRefunds"], w.refunds);
    EXPECT_EQ(s["expectedCash"], w.expected);
    int64_t changeOut = 0;
    for (const auto& m : s["cashMovements"])
      if (m["type"] == "cash_out" && m["purpose"] != "payment_void") changeOut += m["amount"].get<int64_t>();
    EXPECT_EQ(changeOut, 0);
  }

  // Each drawer holds what its figures say: both close square.
  for (const auto& w : wants) {
    SCOPED_TRACE(w.as);
    auto closed = post("/v1/shifts/" + w.shift + "/close", Json{{"closingCash", w.expected}}, "owner");
    ASSERT_EQ(closed.status, 200) << closed.body;
    EXPECT_EQ(closed.json()["data"]["difference"], 0);
    EXPECT_EQ(closed.json()["data"]["expectedCash"], w.expected);
  }

  // A closed shift's books are final: a payment of it voided later is the voiding shift's.
  const std::string laterShift = openShift("manager", 0);
  auto late = post("/v1/orders/" + idOf(withChange) + "/payments/" + idOf(withChange["payments"][0]) + "/void",
                   Json{{"shiftId", laterShift}, {"reason", "late"}, {"idempotencyKey", "void-late"}}, "manager");
  ASSERT_EQ(late.status, 200) << late.body;
  for (const auto& row : late.json()["data"]["payments"]) {
    if (row["kind"] == "void") {
      EXPECT_EQ(row["shiftId"], laterShift);
    }
  }
}

// The figures a sheet shows of a shift: each drawer figure is a term of the expected cash,
// refunds and voids come apart by cash and card, and an order voided by another member while
// the shift that took it is open leaves every total of that shift.
TEST_F(ShiftRoutesTest, TheDrawerFiguresAddUpToTheExpectedCash) {
  ASSERT_NO_FATAL_FAILURE(addProducts({{"p-meal", 2000}, {"p-cake", 1500}}));
  const std::string managerShift = openShift("manager", 10000);
  const std::string ownerShift = openShift("owner", 5000);
  auto movement = [&](const std::string& member, const std::string& shift, const char* type, int64_t amount) {
    auto r = post("/v1/shifts/" + shift + "/cash-movements",
                  Json{{"type", type}, {"amount", amount}, {"createdById", member}}, member);
    EXPECT_EQ(r.status, 201) << r.body;
  };

  // The manager: 20.00 in cash with 50.00 handed over, 15.00 by card, a paid-in of 5.00 and
  // a withdrawal of 3.00; a cash sale refunded in part from her own drawer; a card sale
  // refunded in part.
  sellOne("manager", managerShift, "p-meal", Json{{"amount", 2000}, {"paymentMethod", "cash"}, {"tenderAmount", 5000}});
  sellOne("manager", managerShift, "p-cake", Json{{"amount", 1500}, {"paymentMethod", "card"}});
  movement("manager", managerShift, "cash_in", 500);
  movement("manager", managerShift, "cash_out", 300);
  const Json cashReturned =
      sellOne("manager", managerShift, "p-meal", Json{{"amount", 2000}, {"paymentMethod", "cash"}});
  reverseAs("manager", managerShift, "/v1/orders/" + idOf(cashReturned) + "/refunds",
            Json{{"mode", "amount_only"}, {"amount", 700}, {"idempotencyKey", "refund-cash"}});
  const Json cardReturned =
      sellOne("manager", managerShift, "p-cake", Json{{"amount", 1500}, {"paymentMethod", "card"}});
  reverseAs("manager", managerShift, "/v1/orders/" + idOf(cardReturned) + "/refunds",
            Json{{"mode", "amount_only"}, {"amount", 400}, {"idempotencyKey", "refund-card"}});
  // The owner voids, from her own till, a card order and a cash order of the manager, and a
  // cash payment the manager rang up by mistake.
  const Json cardVoided = sellOne("manager", managerShift, "p-cake", Json{{"amount", 1500}, {"paymentMethod", "card"}});
  reverseAs("owner", ownerShift, "/v1/orders/" + idOf(cardVoided) + "/void",
            Json{{"idempotencyKey", "void-card-order"}});
  const Json cashVoided = sellOne("manager", managerShift, "p-meal", Json{{"amount", 2000}, {"paymentMethod", "cash"}});
  reverseAs("owner", ownerShift, "/v1/orders/" + idOf(cashVoided) + "/void",
            Json{{"idempotencyKey", "void-cash-order"}});
  const Json misrung = sellOne("manager", managerShift, "p-cake", Json{{"amount", 1500}, {"paymentMethod", "cash"}});
  reverseAs("owner", ownerShift, "/v1/orders/" + idOf(misrung) + "/payments/" + idOf(misrung["payments"][0]) + "/void",
            Json{{"idempotencyKey", "void-misrung"}});
  // The owner's own: a cash sale of 15.00.
  sellOne("owner", ownerShift, "p-cake", Json{{"amount", 1500}, {"paymentMethod", "cash"}});

  struct Want {
    std::string shift, as;
    int64_t cashSales, paidIn, paidOut, cashRefunds, cashVoids, cardRefunds, cardVoids, card, sales, expected;
  };
  const std::vector<Want> wants = {
      // Cash taken: 20 + 20 + 20 + 15 (the voided ones taken back out as voids); card kept:
      // 15 + 15 - 4 (the voided 15 is gone); received: cash 20 + 20 - 7, card 26.
      {managerShift, "manager", 7500, 500, 300, 700, 3500, 400, 1500, 2600, 5900,
       10000 + 7500 + 500 - 300 - 700 - 3500},
      // The owner's sheet holds her own sale and nothing of the manager's voids.
      {ownerShift, "owner", 1500, 0, 0, 0, 0, 0, 0, 0, 1500, 5000 + 1500},
  };
  for (const auto& w : wants) {
    SCOPED_TRACE(w.as);
    auto r = get("/v1/shifts/" + w.shift, w.as);
    ASSERT_EQ(r.status, 200) << r.body;
    const Json s = r.json()["data"];
    EXPECT_EQ(s["cashSales"], w.cashSales);
    EXPECT_EQ(s["cashPaidIn"], w.paidIn);
    EXPECT_EQ(s["cashPaidOut"], w.paidOut);
    EXPECT_EQ(s["cashRefunds"], w.cashRefunds);
    EXPECT_EQ(s["cashVoids"], w.cashVoids);
    EXPECT_EQ(s["cardRefunds"], w.cardRefunds);
    EXPECT_EQ(s["cardVoids"], w.cardVoids);
    EXPECT_EQ(s["totalCardPayments"], w.card);
    EXPECT_EQ(s["totalSales"], w.sales);
    EXPECT_EQ(s["expectedCash"], w.expected);
    EXPECT_EQ(drawerSum(s), s["expectedCash"].get<int64_t>());
  }

  // Once the manager's shift is closed its books are final: a card order of it voided later
  // is a void of the voiding shift.
  const Json lateCard = sellOne("manager", managerShift, "p-cake", Json{{"amount", 1500}, {"paymentMethod", "card"}});
  auto closed = post("/v1/shifts/" + managerShift + "/close", Json{{"closingCash", 0}}, "owner");
  ASSERT_EQ(closed.status, 200) << closed.body;
  EXPECT_EQ(closed.json()["data"]["totalCardPayments"], 2600 + 1500);
  reverseAs("owner", ownerShift, "/v1/orders/" + idOf(lateCard) + "/void",
            Json{{"idempotencyKey", "void-late-card"}});
  auto owner = get("/v1/shifts/" + ownerShift, "owner");
  ASSERT_EQ(owner.status, 200) << owner.body;
  EXPECT_EQ(owner.json()["data"]["cardVoids"], 1500);
  EXPECT_EQ(owner.json()["data"]["cardRefunds"], 0);
  EXPECT_EQ(owner.json()["data"]["expectedCash"], 6500);
  auto manager = get("/v1/shifts/" + managerShift, "owner");
  EXPECT_EQ(manager.json()["data"]["totalCardPayments"], 2600 + 1500);
}

// An edit that lowers the total of an order already paid in part in cash: the drawer hands
// the difference back. That is change, not a cash-out: the shift's cash in is what the drawer
// kept, its cash out stays 0, and the drawer closes square.
TEST_F(ShiftRoutesTest, ChangeHandedBackAfterAnEditIsNoCashOut) {
  ASSERT_NO_FATAL_FAILURE(addProducts({{"p-meal", 2000}}));
  const std::string shift = openShift("cashier", 10000);
  auto made =
      counterOrder("cashier", shift, mealLines(2), Json::array({Json{{"amount", 3000}, {"paymentMethod", "cash"}}}));
  ASSERT_EQ(made.status, 201) << made.body;
  EXPECT_EQ(made.json()["data"]["balanceAmount"], 1000);
  const std::string order = made.json()["data"]["id"];

  auto edited = server_.request("PUT", "/v1/orders/" + order, Json{{"items", mealLines(1)}}.dump(), token("cashier"));
  ASSERT_EQ(edited.status, 200) << edited.body;
  EXPECT_EQ(edited.json()["data"]["grandTotal"], 2000);
  EXPECT_EQ(edited.json()["data"]["changeAmount"], 1000);
  EXPECT_EQ(edited.json()["data"]["paymentStatus"], "paid");

  auto read = get("/v1/shifts/" + shift, "cashier");
  ASSERT_EQ(read.status, 200) << read.body;
  const Json s = read.json()["data"];
  EXPECT_EQ(s["totalCashIn"], 2000);
  EXPECT_EQ(s["totalCashOut"], 0);
  EXPECT_EQ(s["expectedCash"], 12000);
  // The drawer's own record still shows the 10.00 handed back for the order.
  int64_t handedBack = 0;
  for (const auto& m : s["cashMovements"])
    if (m["purpose"] == "order_change" && m["type"] == "cash_out") handedBack += m["amount"].get<int64_t>();
  EXPECT_EQ(handedBack, 1000);

  auto closed = post("/v1/shifts/" + shift + "/close", Json{{"closingCash", 12000}}, "owner");
  ASSERT_EQ(closed.status, 200) << closed.body;
  EXPECT_EQ(closed.json()["data"]["difference"], 0);
  EXPECT_EQ(closed.json()["data"]["totalCashOut"], 0);
}

// Every movement booked by hand counts in exactly one of the shift's totals, so a sheet
// that rebuilds the drawer from them (opening + cash in - cash out - refunds - expenses)
// finds the server's expected cash, whatever the type and the purpose, beside a sale whose
// change the server booked itself; the purposes the server books with its sales are refused
// and change nothing.
TEST_F(ShiftRoutesTest, EveryMovementByHandCountsInExactlyOneTotal) {
  auto read = [&](const std::string& shift) {
    auto r = get("/v1/shifts/" + shift, "cashier");
    EXPECT_EQ(r.status, 200) << r.body;
    return r.json()["data"];
  };
  auto rebuilt = [](const Json& s) {
    return s["openingCash"].get<int64_t>() + s["totalCashIn"].get<int64_t>() - s["totalCashOut"].get<int64_t>() -
           s["totalRefunds"].get<int64_t>() - s["totalExpenses"].get<int64_t>();
  };
  auto book = [&](const std::string& shift, const std::string& type, const std::string& purpose, int64_t amount) {
    Json body{{"type", type}, {"amount", amount}};
    if (!purpose.empty()) body["purpose"] = purpose;
    return post("/v1/shifts/" + shift + "/cash-movements", body, "manager");
  };

  // The drawer as it was seen to go wrong: 1,000 opening, an expense of 300, a withdrawal of
  // 200, then a change of 999 booked by hand.
  const std::string small = openShift("cashier2", 1000);
  ASSERT_EQ(book(small, "expense", "", 300).status, 201);
  ASSERT_EQ(book(small, "cash_out", "drawer_withdrawal", 200).status, 201);
  auto change = book(small, "cash_out", "order_change", 999);
  EXPECT_EQ(change.status, 400);
  EXPECT_EQ(message(change),
            "purpose order_change is booked by the server with its sale and cannot be recorded by hand");
  Json s = read(small);
  EXPECT_EQ(s["expectedCash"], 500);
  EXPECT_EQ(rebuilt(s), 500);

  // A sale whose change the server hands back after an edit lowered the order.
  ASSERT_NO_FATAL_FAILURE(addProducts({{"p-meal", 2000}}));
  const std::string shift = openShift("cashier", 100000);
  auto made =
      counterOrder("cashier", shift, mealLines(2), Json::array({Json{{"amount", 3000}, {"paymentMethod", "cash"}}}));
  ASSERT_EQ(made.status, 201) << made.body;
  auto edited = server_.request("PUT", "/v1/orders/" + made.json()["data"]["id"].get<std::string>(),
                                Json{{"items", mealLines(1)}}.dump(), token("cashier"));
  ASSERT_EQ(edited.status, 200) << edited.body;
  s = read(shift);
  ASSERT_EQ(s["expectedCash"], 102000);
  EXPECT_EQ(rebuilt(s), 102000);
  EXPECT_EQ(s["totalSales"], 2000);

  // What each type does to the drawer, whatever its purpose; a type of its own does nothing.
  const std::map<std::string, int> sign = {{"cash_in", 1}, {"sale", 1},     {"cash_out", -1}, {"CASH_OUT", -1},
                                           {"refund", -1}, {"expense", -1}, {"tip", 0}};
  const std::vector<std::string> purposes = {
      "", "general", "expense", "drawer_withdrawal", "order_change", "payment_void", "sale", "refund", "tips"};
  int64_t expected = 102000, amount = 10, booked = 0;
  for (const auto& [type, direction] : sign) {
    for (const auto& purpose : purposes) {
      SCOPED_TRACE(type + " / " + (purpose.empty() ? "no purpose" : purpose));
      // The purpose is kept as sent by a cash in, a cash out (of its four) and a type of
      // its own; a sale, a refund and an expense take their own.
      const bool keepsPurpose = type != "sale" && type != "refund" && type != "expense";
      const bool reserved = keepsPurpose && (purpose == "order_change" || purpose == "payment_void");
      auto r = book(shift, type, purpose, ++amount);
      if (reserved) {
        EXPECT_EQ(r.status, 400) << r.body;
        EXPECT_EQ(message(r),
                  "purpose " + purpose + " is booked by the server with its sale and cannot be recorded by hand");
      } else {
        EXPECT_EQ(r.status, 201) << r.body;
        expected += direction * amount;
        ++booked;
      }
      s = read(shift);
      EXPECT_EQ(s["expectedCash"], expected);
      EXPECT_EQ(rebuilt(s), expected);
    }
  }
  EXPECT_EQ(s["cashMovements"].size(), static_cast<size_t>(booked) + 2);  // and the sale and its change
  EXPECT_EQ(s["totalSales"], 2000) << "a movement is no sale";
  auto closed = post("/v1/shifts/" + shift + "/close", Json{{"closingCash", expected}}, "owner");
  ASSERT_EQ(closed.status, 200) << closed.body;
  EXPECT_EQ(closed.json()["data"]["difference"], 0);
  EXPECT_EQ(rebuilt(closed.json()["data"]), expected);
}

// An order paid in part is edited to a lower total, and what was paid beyond it goes back to
// the customer; then it is left, voided, refunded or edited up again. Whatever followed, the
// shift's figures, its closing, the order's figures and the reports agree with what the
// drawer (and the card) really did.
TEST(EditedOrderBooks, TheChangeOfAnEditIsBookedAgainstThePaymentItCameFrom) {
  struct Want {
    int64_t drawer;  // what the drawer really holds (opening 10000)
    int64_t sales, cashIn, cashOut, refunds, card;
    int64_t paid, balance;
    std::string paymentStatus;
    int64_t vatSales;  // the VAT report's sales total
  };
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, int64_t>> payments;  // method and amount, on 2 meals (4000)
    int meals, sides;                                        // the lines the edit leaves (meal 2000, side 500)
    std::string then;  // "", "void", "void, edit up", "refund" or "void order"
    Want want;
  };
  const std::vector<Case> cases{
      // 30.00 in cash, the order cut to 20.00: 10.00 back over the counter.
      {"cash: nothing more", {{"cash", 3000}}, 1, 0, "", {12000, 2000, 2000, 0, 0, 0, 2000, 0, "paid", 2000}},
      // The void takes out what the payment still left in the drawer, 20.00, not 30.00.
      {"cash: the payment voided", {{"cash", 3000}}, 1, 0, "void", {10000, 0, 0, 0, 0, 0, 0, 2000, "unpaid", 0}},
      {"cash: the order refunded", {{"cash", 3000}}, 1, 0, "refund", {10000, 0, 2000, 0, 2000, 0, 0, 0, "refunded", 0}},
      // An order void takes the payment back as a payment void does: no cash in, no refund.
      {"cash: the order voided", {{"cash", 3000}}, 1, 0, "void order", {10000, 0, 0, 0, 0, 0, 0, 0, "voided", 0}},
      // Paid in full, the order is completed and takes no edit; once the void reopens it, it
      // goes back to 40.00 and the customer pays all of it: the 10.00 went back and the 20.00
      // came out with the void.
      {"cash: voided, edited up and paid",
       {{"cash", 3000}},
       1,
       0,
       "void, edit up",
       {14000, 4000, 4000, 0, 0, 0, 4000, 0, "paid", 4000}},
      // Two cash payments cut to 5.00: the newer one goes back whole, the older keeps 5.00.
      {"cash: one payment handed back whole",
       {{"cash", 1000}, {"cash", 2000}},
       0,
       1,
       "",
       {10500, 500, 500, 0, 0, 0, 500, 0, "paid", 500}},
      // By card the difference goes back to the card: a refund of the sale.
      {"card: nothing more", {{"card", 3000}}, 1, 0, "", {10000, 2000, 0, 0, 1000, 2000, 2000, 0, "paid", 2000}},
      {"card: the payment voided",
       {{"card", 3000}},
       1,
       0,
       "void",
       {10000, 2000, 0, 0, 1000, 2000, 2000, 0, "paid", 2000}},
      {"card: the order refunded", {{"card", 3000}}, 1, 0, "refund", {10000, 0, 0, 0, 3000, 0, 0, 0, "refunded", 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedClock clock;
    TestServer server;
    ASSERT_TRUE(config::UpdateConfig(server.db(), config::kLicenseID, "1"));
    seedStaff(server.db(), {.id = "owner", .role = "owner"});
    for (auto [id, price] : {std::pair{"p-meal", 2000}, std::pair{"p-side", 500}}) {
      model::Product product{.id = id, .licenseId = 1, .name = id, .basePrice = price};
      ASSERT_TRUE(db::insert(server.db(), product));
    }
    auto call = [&](const std::string& method, const std::string& path, const Json& body) {
      clock.advanceSeconds(1);
      return server.request(method, path, body.is_null() ? std::string() : body.dump(), server.token("owner"));
    };
    auto lines = [](int meals, int sides) {
      Json items = Json::array();
      if (meals > 0) items.push_back(Json{{"productId", "p-meal"}, {"quantity", meals}});
      if (sides > 0) items.push_back(Json{{"productId", "p-side"}, {"quantity", sides}});
      return items;
    };
    auto opened = call("POST", "/v1/shifts/open", Json{{"openingCash", 10000}});
    ASSERT_EQ(opened.status, 201) << opened.body;
    const std::string shift = opened.json()["data"]["id"];

    Json payments = Json::array();
    for (const auto& [method, amount] : c.payments) payments.push_back(Json{{"amount", amount}, {"paymentMethod", method}});
    auto made = call("POST", "/v1/orders",
                     Json{{"orderType", "pickup"},
                          {"orderChannel", "pos"},
                          {"orderContext", "counter"},
                          {"shiftId", shift},
                          {"items", lines(2, 0)},
                          {"payments", payments}});
    ASSERT_EQ(made.status, 201) << made.body;
    const std::string order = made.json()["data"]["id"];

    auto edited = call("PUT", "/v1/orders/" + order, Json{{"items", lines(c.meals, c.sides)}});
    ASSERT_EQ(edited.status, 200) << edited.body;
    Json o = edited.json()["data"];
    const int64_t total = 2000 * c.meals + 500 * c.sides;
    EXPECT_EQ(o["paidAmount"], total);
    EXPECT_EQ(o["balanceAmount"], 0);
    // What went back in cash: the change of the payments that stand, and the payments given
    // back whole (voided). By card it went back as a refund.
    int64_t paidIn = 0, change = 0, voided = 0;
    for (const auto& [method, amount] : c.payments) paidIn += amount;
    for (const auto& p : o["payments"]) {
      if (p["paymentMethod"] != "cash") continue;
      if (p["kind"] == "void") voided += p["amount"].get<int64_t>();
      if (p["kind"] == "payment") change += p["changeAmount"].get<int64_t>();
    }
    if (c.payments.front().first == "cash") {
      EXPECT_EQ(change + voided, paidIn - total);
      EXPECT_EQ(o["changeAmount"], paidIn - total - voided);
    }

    const Json cashPayment = o["payments"][0];
    if (c.then == "void order") {
      auto r = call("POST", "/v1/orders/" + order + "/void",
                    Json{{"shiftId", shift}, {"reason", "customer left"}, {"idempotencyKey", "void-order"}});
      ASSERT_EQ(r.status, 200) << r.body;
      // What the customer still had paid in comes back: 20.00, not 30.00.
      EXPECT_EQ(r.json()["data"]["refundedAmount"], total);
    } else if (c.then.starts_with("void")) {
      auto r = call("POST", "/v1/orders/" + order + "/payments/" + cashPayment["id"].get<std::string>() + "/void",
                    Json{{"shiftId", shift}, {"reason", "rung up in error"}, {"idempotencyKey", "void-1"}});
      if (cashPayment["paymentMethod"] == "cash") {
        ASSERT_EQ(r.status, 200) << r.body;
      } else {
        // A card payment that already gave some back is refunded, not voided.
        EXPECT_EQ(r.status, 400) << r.body;
        EXPECT_EQ(message(r), "payment already has a refund or void reversal");
      }
    } else if (c.then == "refund") {
      // No more than the customer still has paid in comes back.
      auto over = call("POST", "/v1/orders/" + order + "/refunds",
                       Json{{"mode", "amount_only"}, {"amount", total + 1}, {"shiftId", shift},
                            {"reason", "returned"}, {"idempotencyKey", "refund-over"}});
      EXPECT_EQ(over.status, 400) << over.body;
      EXPECT_EQ(message(over), "refund amount exceeds refundable balance");
      auto r = call("POST", "/v1/orders/" + order + "/refunds",
                    Json{{"mode", "amount_only"}, {"amount", total}, {"shiftId", shift}, {"reason", "returned"},
                         {"idempotencyKey", "refund-1"}});
      ASSERT_EQ(r.status, 200) << r.body;
    }
    if (c.then.ends_with("edit up")) {
      auto up = call("PUT", "/v1/orders/" + order, Json{{"items", lines(2, 0)}});
      ASSERT_EQ(up.status, 200) << message(up);
      EXPECT_EQ(up.json()["data"]["balanceAmount"], 4000);
      auto r = call("POST", "/v1/orders/" + order + "/payments",
                    Json{{"amount", 4000}, {"paymentMethod", c.payments.front().first}, {"shiftId", shift}});
      ASSERT_EQ(r.status, 200) << r.body;
    }

    auto read = call("GET", "/v1/orders/" + order, nullptr);
    ASSERT_EQ(read.status, 200) << read.body;
    o = read.json()["data"];
    EXPECT_EQ(o["paidAmount"], c.want.paid);
    EXPECT_EQ(o["balanceAmount"], c.want.balance);
    EXPECT_EQ(o["paymentStatus"], c.want.paymentStatus);

    auto sheet = call("GET", "/v1/shifts/" + shift, nullptr);
    ASSERT_EQ(sheet.status, 200) << sheet.body;
    const Json s = sheet.json()["data"];
    EXPECT_EQ(s["totalSales"], c.want.sales);
    EXPECT_EQ(s["totalCashIn"], c.want.cashIn);
    EXPECT_EQ(s["totalCashOut"], c.want.cashOut);
    EXPECT_EQ(s["totalRefunds"], c.want.refunds);
    EXPECT_EQ(s["totalCardPayments"], c.want.card);
    EXPECT_EQ(s["expectedCash"], c.want.drawer);

    // The reports of the day: cash sold net of what went back, the drawers' movements, VAT.
    const std::string day = clock.now().inLocal().dateText();
    auto get = [&](const std::string& path) {
      auto r = server.get(path, server.token("owner"));
      EXPECT_EQ(r.status, 200) << path << " " << r.body;
      return r.status == 200 ? r.json()["data"] : Json::object();
    };
    const Json recon = get("/v1/reports/reconciliation?startDate=" + day + "&endDate=" + day);
    int64_t cashNet = 0;
    for (const auto& entry : recon["paymentBreakdown"])
      if (entry["paymentMethod"] == "cash") cashNet = entry["netTotal"].get<int64_t>();
    EXPECT_EQ(cashNet, c.want.sales - c.want.card);
    EXPECT_EQ(recon["expectedCash"], c.want.drawer - 10000);
    EXPECT_EQ(recon["cashIn"], 0);
    EXPECT_EQ(recon["cashOut"], 0);
    const Json shiftReport = get("/v1/reports/shift?date=" + day);
    EXPECT_EQ(shiftReport["expectedCash"], c.want.drawer);
    EXPECT_EQ(shiftReport["totalSales"], c.want.sales);
    // The day's drawer is the shift's: each term as the shift's sheet shows it.
    const Json& drawer = shiftReport["cashMovements"];
    for (const auto& [reported, own] :
         {std::pair{"sales", "cashSales"}, std::pair{"cashIn", "cashPaidIn"}, std::pair{"cashOut", "cashPaidOut"},
          std::pair{"refunds", "cashRefunds"}, std::pair{"voids", "cashVoids"}, std::pair{"expenses", "totalExpenses"}})
      EXPECT_EQ(drawer[reported], s[own]) << reported;
    EXPECT_EQ(drawer["cashOut"], 0);
    EXPECT_EQ(drawer["refunds"], c.payments.front().first == "cash" ? c.want.refunds : 0);
    EXPECT_EQ(get("/v1/reports/vat?startDate=" + day + "&endDate=" + day)["salesTotal"], c.want.vatSales);

    // The drawer holds what the sheet says: it closes square.
    auto closed = call("POST", "/v1/shifts/" + shift + "/close", Json{{"closingCash", c.want.drawer}});
    ASSERT_EQ(closed.status, 200) << closed.body;
    EXPECT_EQ(closed.json()["data"]["difference"], 0);
    EXPECT_EQ(closed.json()["data"]["totalSales"], c.want.sales);
  }
}

// Every way a sale is taken back, from the shift that took it or from another one, open or
// closed by then: each figure means the same on every shift. Whichever shift a refund is paid
// from, it is less of what that shift received and one of its refunds; an order void and a
// payment void are both voids, less of what the shift they are booked on received and none of
// its refunds: the shift that took the sale while it is open, else the voiding shift, whose
// drawer gives back cash it never took in (its cash out, not less of its cash in) while the
// closed shift keeps what it closed with. On both shifts the sales are the cash net plus the
// card net, the refunds the cash and card refunds, the expected cash the drawer's terms, and
// the day's shift report carries the same figures.
TEST(ReversalBooks, EachFigureMeansTheSameWhicheverShiftTakesTheSaleBack) {
  struct Books {
    int64_t sales, refunds, card, cashIn, cashOut, cashRefunds, cashVoids, cardRefunds, cardVoids;
  };
  struct Case {
    const char* name;
    const char* method;
    const char* reversal;  // "refund", "order void" or "payment void"
    bool fromOtherShift;   // by the owner from her shift, else by the manager from his
    bool takerClosed;      // the manager's shift closed before the sale is taken back
    Books taker, other;    // the manager's shift, which took the 20.00 sale, and the owner's
  };
  const Books none{0, 0, 0, 0, 0, 0, 0, 0, 0};
  // The manager's shift with the sale kept: as it closed, where it closed first.
  const Books cashSold{2000, 0, 0, 2000, 0, 0, 0, 0, 0}, cardSold{2000, 0, 2000, 0, 0, 0, 0, 0, 0};
  const std::vector<Case> cases{
      {"cash refund by the shift that took it",
       "cash",
       "refund",
       false,
       false,
       {0, 2000, 0, 2000, 0, 2000, 0, 0, 0},
       none},
      {"cash refund by another shift", "cash", "refund", true, false, cashSold, {-2000, 2000, 0, 0, 0, 2000, 0, 0, 0}},
      {"card refund by another shift",
       "card",
       "refund",
       true,
       false,
       cardSold,
       {-2000, 2000, -2000, 0, 0, 0, 0, 2000, 0}},
      // The shift that took the sale is open: both voids take it back from its books.
      {"cash order void by another shift", "cash", "order void", true, false, {0, 0, 0, 0, 0, 0, 2000, 0, 0}, none},
      {"cash payment void by another shift", "cash", "payment void", true, false, {0, 0, 0, 0, 0, 0, 2000, 0, 0}, none},
      {"card order void by another shift", "card", "order void", true, false, {0, 0, 0, 0, 0, 0, 0, 0, 2000}, none},
      {"card payment void by another shift", "card", "payment void", true, false, {0, 0, 0, 0, 0, 0, 0, 0, 2000}, none},
      {"card order void by the shift that took it",
       "card",
       "order void",
       false,
       false,
       {0, 0, 0, 0, 0, 0, 0, 0, 2000},
       none},
      // The shift that took the sale has closed: the void is the owner's, a void of her drawer
      // and less of what she received; her cash in stays what she took in (nothing), and the
      // cash she gave back is her cash out.
      {"cash payment void of a closed shift's sale",
       "cash",
       "payment void",
       true,
       true,
       cashSold,
       {-2000, 0, 0, 0, 2000, 0, 2000, 0, 0}},
      {"card payment void of a closed shift's sale",
       "card",
       "payment void",
       true,
       true,
       cardSold,
       {-2000, 0, -2000, 0, 0, 0, 0, 0, 2000}},
      {"cash order void of a closed shift's sale",
       "cash",
       "order void",
       true,
       true,
       cashSold,
       {-2000, 0, 0, 0, 2000, 0, 2000, 0, 0}},
      {"cash refund of a closed shift's sale",
       "cash",
       "refund",
       true,
       true,
       cashSold,
       {-2000, 2000, 0, 0, 0, 2000, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedClock clock;
    TestServer server;
    ASSERT_TRUE(config::UpdateConfig(server.db(), config::kLicenseID, "1"));
    for (const char* id : {"owner", "manager"}) seedStaff(server.db(), {.id = id, .role = id});
    model::Product meal{.id = "p-meal", .licenseId = 1, .name = "p-meal", .basePrice = 2000};
    ASSERT_TRUE(db::insert(server.db(), meal));
    auto call = [&](const std::string& as, const std::string& path, const Json& body) {
      clock.advanceSeconds(1);
      return body.is_null() ? server.get(path, server.token(as)) : server.post(path, body, server.token(as));
    };
    auto open = [&](const std::string& as, int64_t cash) {
      auto r = call(as, "/v1/shifts/open", Json{{"openingCash", cash}});
      EXPECT_EQ(r.status, 201) << r.body;
      return r.json()["data"].value("id", std::string());
    };
    auto closeSquare = [&](const std::string& shift, int64_t counted) {
      auto closed = call("owner", "/v1/shifts/" + shift + "/close", Json{{"closingCash", counted}});
      EXPECT_EQ(closed.status, 200) << closed.body;
      EXPECT_EQ(closed.json()["data"]["difference"], 0);
      return closed.json()["data"];
    };
    const std::string taker = open("manager", 10000), other = open("owner", 5000);

    auto sold = call("manager", "/v1/orders",
                     Json{{"orderType", "pickup"},
                          {"orderChannel", "pos"},
                          {"orderContext", "counter"},
                          {"shiftId", taker},
                          {"items", Json::array({Json{{"productId", "p-meal"}, {"quantity", 1}}})},
                          {"payments", Json::array({Json{{"amount", 2000}, {"paymentMethod", c.method}}})}});
    ASSERT_EQ(sold.status, 201) << sold.body;
    const Json order = sold.json()["data"];
    Json closedWith;
    if (c.takerClosed) closedWith = closeSquare(taker, 10000 + (c.method == std::string("cash") ? 2000 : 0));
    const std::string by = c.fromOtherShift ? "owner" : "manager";
    Json body{{"shiftId", c.fromOtherShift ? other : taker}, {"reason", "customer"}, {"idempotencyKey", "back-1"}};
    std::string path = "/v1/orders/" + order["id"].get<std::string>();
    if (c.reversal == std::string("refund")) {
      body["mode"] = "amount_only";
      body["amount"] = 2000;
      path += "/refunds";
    } else if (c.reversal == std::string("order void")) {
      path += "/void";
    } else {
      path += "/payments/" + order["payments"][0]["id"].get<std::string>() + "/void";
      body["voidedByUserId"] = by;
    }
    auto back = call(by, path, body);
    ASSERT_EQ(back.status, 200) << back.body;

    const std::string day = clock.now().inLocal().dateText();
    for (const auto& [who, shift, want] :
         {std::tuple{"manager", taker, c.taker}, std::tuple{"owner", other, c.other}}) {
      SCOPED_TRACE(who);
      auto read = call("owner", "/v1/shifts/" + shift, nullptr);
      ASSERT_EQ(read.status, 200) << read.body;
      const Json s = read.json()["data"];
      EXPECT_EQ(s["totalSales"], want.sales);
      EXPECT_EQ(s["totalRefunds"], want.refunds);
      EXPECT_EQ(s["totalCardPayments"], want.card);
      EXPECT_EQ(s["totalCashIn"], want.cashIn);
      EXPECT_EQ(s["totalCashOut"], want.cashOut);
      EXPECT_EQ(s["cashRefunds"], want.cashRefunds);
      EXPECT_EQ(s["cashVoids"], want.cashVoids);
      EXPECT_EQ(s["cardRefunds"], want.cardRefunds);
      EXPECT_EQ(s["cardVoids"], want.cardVoids);
      auto n = [&](const char* key) { return s[key].get<int64_t>(); };
      EXPECT_EQ(n("totalSales"), n("cashSales") - n("cashRefunds") - n("cashVoids") + n("totalCardPayments"));
      EXPECT_EQ(n("totalRefunds"), n("cashRefunds") + n("cardRefunds"));
      const int64_t drawer = drawerSum(s);
      EXPECT_EQ(n("expectedCash"), drawer);
      EXPECT_EQ(n("expectedCash"),
                n("openingCash") + n("totalCashIn") - n("totalCashOut") - n("cashRefunds") - n("totalExpenses"));

      // The member's shift report of the day: the same figures under the same meaning.
      auto report = call("owner", "/v1/reports/shift?date=" + day + "&staffId=" + who, nullptr);
      ASSERT_EQ(report.status, 200) << report.body;
      const Json r = report.json()["data"];
      EXPECT_EQ(r["totalSales"], s["totalSales"]);
      EXPECT_EQ(r["expectedCash"], s["expectedCash"]);
      EXPECT_EQ(r["cashMovements"]["sales"], s["cashSales"]);
      EXPECT_EQ(r["cashMovements"]["cashIn"], s["cashPaidIn"]);
      EXPECT_EQ(r["cashMovements"]["cashOut"], s["cashPaidOut"]);
      EXPECT_EQ(r["cashMovements"]["refunds"], s["cashRefunds"]);
      EXPECT_EQ(r["cashMovements"]["voids"], s["cashVoids"]);

      if (shift == taker && c.takerClosed) {
        // Closed before the sale was taken back: it reads as it closed.
        for (const char* key : {"totalSales", "totalRefunds", "totalCardPayments", "totalCashIn", "totalCashOut",
                                "expectedCash", "closingCash", "difference"})
          EXPECT_EQ(s[key], closedWith[key]) << key;
        continue;
      }
      EXPECT_EQ(closeSquare(shift, drawer)["totalSales"], want.sales);
    }
  }
}

}  // namespace
}  // namespace norvale::testing
