// The order routes over real HTTP: the road of one sale and its variants, the rights
// beyond orders.write, edits and reversals, and the exact answers of refusals.

#include "api/v1/order_routes_fixture.h"

namespace norvale::testing {
namespace {

// One paid sale is followed through everything it touches: the answer, the stored order, stock,
// drawer, table, kitchen and audit log. Two burgers at 1500 make 3000, tax adds 150, and the 3150
// owed is met from 5000 handed over, so 1850 goes back as change.
TEST_F(OrderRoutesTest, TheRoadOfOneCashSale) {
  Json order = created(sale(Json::array({pay("cash", 3150, 5000)})));

  EXPECT_EQ(order["orderNumber"], 1);
  EXPECT_EQ(order["tokenNumber"], 1);
  EXPECT_EQ(order["tokenId"], "1-1");
  EXPECT_EQ(order["status"], "completed");
  EXPECT_EQ(order["paymentStatus"], "paid");
  EXPECT_EQ(order["refundStatus"], "none");
  EXPECT_EQ(order["subtotalAmount"], 3000);
  EXPECT_EQ(order["taxAmount"], 150);
  EXPECT_EQ(order["discountAmount"], 0);
  EXPECT_EQ(order["grandTotal"], 3150);
  // With no refund on the order the net total equals the grand total.
  EXPECT_EQ(order["netTotalAmount"], 3150);
  EXPECT_EQ(order["paidAmount"], 3150);
  EXPECT_EQ(order["balanceAmount"], 0);
  EXPECT_EQ(order["changeAmount"], 1850);
  EXPECT_EQ(order["openedByUserId"], "cashier");
  EXPECT_EQ(order["shiftId"], "sh-1");
  EXPECT_EQ(order["licenseId"], 1);
  // The end time is there because the payment completed the order within the same request.
  EXPECT_TRUE(order.contains("endTime"));
  // A reference into order, not a copy, so order must stay unchanged while line is in use.
  const Json& line = order["items"][0];
  EXPECT_EQ(line["productName"], "Burger");
  EXPECT_EQ(line["variantName"], "Regular");
  EXPECT_EQ(line["price"], 1500);
  EXPECT_EQ(line["total"], 3000);
  EXPECT_EQ(line["taxAmount"], 150);
  // ASSERT rather than EXPECT: the test has to stop here if the list is empty, because the next
  // line indexes into it.
  ASSERT_EQ(order["payments"].size(), 1u);
  const Json& p = order["payments"][0];
  EXPECT_EQ(p["paymentMethod"], "cash");
  EXPECT_EQ(p["amount"], 3150);
  EXPECT_EQ(p["tenderAmount"], 5000);
  EXPECT_EQ(p["changeAmount"], 1850);
  EXPECT_EQ(p["kind"], "payment");
  EXPECT_EQ(p["status"], "completed");
  EXPECT_EQ(p["takenByUserId"], "cashier");
  EXPECT_EQ(p["shiftId"], "sh-1");  // taken from the order

  // The stored order reads back the same.
  auto read = get("/v1/orders/" + order["id"].get<std::string>());
  // A failed read carries no data to parse, so the test stops and prints the body.
  ASSERT_EQ(read.status, 200) << read.body;
  EXPECT_EQ(read.json()["data"]["grandTotal"], 3150);
  EXPECT_EQ(read.json()["data"]["payments"][0]["id"], p["id"]);

  // Stock: one sale movement of the line.
  EXPECT_EQ(stock(), 8);
  auto stockMoves = *db::find<model::InventoryMovement>(db());
  ASSERT_EQ(stockMoves.size(), 1u);
  EXPECT_EQ(stockMoves[0].type, "SALE");
  // A sale is written as a negative quantity: minus 2 for the two burgers, which brings the stock
  // from 10 to 8.
  EXPECT_EQ(stockMoves[0].quantity, -2);
  // The reference names both the order and its line, so a movement can be traced back to the exact
  // line that caused it.
  EXPECT_EQ(stockMoves[0].reference,
            "order-item:" + order["id"].get<std::string>() + ":" + line["id"].get<std::string>());

  // Drawer: the amount stays; the change went back with the tender, no cash-out.
  auto drawer = movements("sh-1");
  // A single drawer movement of 3150 is expected, not 5000 in and 1850 out.
  ASSERT_EQ(drawer.size(), 1u);
  EXPECT_EQ(drawer[0].type, "sale");
  EXPECT_EQ(drawer[0].amount, 3150);
  EXPECT_EQ(drawer[0].referenceId, p["id"].get<std::string>());
  EXPECT_EQ(drawer[0].createdById, "cashier");
  model::Shift s = shift("sh-1");
  EXPECT_EQ(s.totalSales, 3150);
  EXPECT_EQ(s.totalCashIn, 3150);
  EXPECT_EQ(s.totalCashOut, 0);
  // The drawer opens with 10000, and the 3150 kept from this sale gives 13150.
  EXPECT_EQ(s.expectedCash, 13150);

  // The completed order freed its table; the grill got its ticket.
  model::Table t = table("t-1");
  EXPECT_EQ(t.status, "available");
  EXPECT_FALSE(t.currentOrderId);
  auto tickets = *db::find<model::KitchenTicket>(db());
  // The kitchen gets one ticket for the line with quantity 2, not one ticket per burger.
  ASSERT_EQ(tickets.size(), 1u);
  EXPECT_EQ(tickets[0].stationId, "ks-grill");
  EXPECT_EQ(tickets[0].quantity, 2);
  EXPECT_EQ(tickets[0].status, "new");
  EXPECT_EQ(tickets[0].productName, "Burger");

  // Audit rows are looked up by route pattern. A creation has no id in its path, so its row has no
  // resourceId, unlike the edit row checked in the discount test.
  auto rows = audit("/v1/orders");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].action, "create");
  EXPECT_EQ(rows[0].resource, "orders");
  EXPECT_FALSE(rows[0].resourceId);
  EXPECT_EQ(rows[0].method, "POST");
  EXPECT_EQ(rows[0].statusCode, 201);
  EXPECT_TRUE(rows[0].success);
  EXPECT_EQ(rows[0].staffId, "cashier");
}

// Three orders share the shift, so the expected figures build on each other. Stock goes 10, 8, 8,
// 6 and the expected cash 10000, 10000, 10000, 12150; adding or moving a sale here shifts the
// numbers after it.
TEST_F(OrderRoutesTest, CardNoPaymentAndTwoPayments) {
  // Card: no drawer cash.
  Json card = created(sale(Json::array({pay("Card", 3150)})));
  EXPECT_EQ(card["paymentStatus"], "paid");
  // The method was sent as "Card" and is stored in lower case.
  EXPECT_EQ(card["payments"][0]["paymentMethod"], "card");
  EXPECT_TRUE(movements("sh-1").empty());
  // The card sale counts in the card total and in total sales, but the expected cash stays at the
  // opening 10000.
  EXPECT_EQ(shift("sh-1").totalCardPayments, 3150);
  EXPECT_EQ(shift("sh-1").expectedCash, 10000);
  EXPECT_EQ(stock(), 8);

  // No payment: open, unpaid, the table held, nothing else moves.
  Json open = created(sale());
  EXPECT_EQ(open["status"], "open");
  EXPECT_EQ(open["paymentStatus"], "unpaid");
  EXPECT_EQ(open["balanceAmount"], 3150);
  // An order without payments answers with an empty array, not with null or a missing field.
  EXPECT_EQ(open["payments"], Json::array());
  EXPECT_EQ(table("t-1").currentOrderId, open["id"].get<std::string>());
  EXPECT_EQ(table("t-1").status, "occupied");
  // Stock still stands at 8 from the card sale: an open order books nothing until it is completed.
  EXPECT_EQ(stock(), 8);
  // Total sales also leave the unpaid order out and hold just the 3150 of the card sale.
  EXPECT_EQ(shift("sh-1").totalSales, 3150);

  // A second order at the held table is refused and leaves nothing.
  auto taken = post("/v1/orders", sale(Json::array({pay("cash", 3150)})));
  EXPECT_EQ(taken.status, 400);
  // The sale would be valid at a free table; it fails because the open order above still holds
  // t-1.
  EXPECT_EQ(message(taken), "table is already occupied by another order");

  // Two payments on another table: the second completes the order; stock is booked once.
  Json two = sale(Json::array({pay("card", 1000), pay("cash", 2150)}));
  two["tableId"] = "t-2";
  // The card covers 1000 and the cash the remaining 2150, together exactly 3150, so there is no
  // change.
  Json both = created(two);
  EXPECT_EQ(both["paymentStatus"], "paid");
  EXPECT_EQ(both["payments"].size(), 2u);
  EXPECT_EQ(both["changeAmount"], 0);
  // Down by 2 from 8. Booking stock for each payment instead of once at completion would give 4.
  EXPECT_EQ(stock(), 6);
  // One movement for the card order and one for the split order; the open order has none.
  EXPECT_EQ(*db::count<model::InventoryMovement>(db()), 2);
  EXPECT_EQ(table("t-2").status, "available");
  // Of this order only the cash part reaches the drawer: 10000 + 2150.
  EXPECT_EQ(shift("sh-1").expectedCash, 12150);

  auto all = get("/v1/orders");
  ASSERT_EQ(all.status, 200);
  // The card, open and split orders. The refused one at the held table was not stored.
  EXPECT_EQ(all.json()["data"].size(), 3u);
}

// A sale is refused when its own shift is closed, when its shift does not exist, and when just its
// payment names a closed shift. In all three cases no order may remain.
TEST_F(OrderRoutesTest, ShiftsThatCannotTakeTheSale) {
  Json closed = sale(Json::array({pay("cash", 3150)}));
  closed["shiftId"] = "sh-closed";
  auto r = post("/v1/orders", closed);
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(message(r), "shift is not open");

  // This sale carries no payment, so the refusal can come only from the shift of the order itself.
  Json unknown = sale();
  unknown["shiftId"] = "sh-none";
  auto noShift = post("/v1/orders", unknown);
  EXPECT_EQ(noShift.status, 400);  // the shift is named in the body, not in the path
  EXPECT_EQ(message(noShift), "record not found");

  // The order's shift is open but the payment names the closed one.
  Json payOnClosed = sale(Json::array({Json{{"amount", 3150}, {"paymentMethod", "cash"}, {"shiftId", "sh-closed"}}}));
  EXPECT_EQ(message(post("/v1/orders", payOnClosed)), "shift is not open");
  // In the last case the order alone was acceptable. The count of 0 shows that an order and the
  // payments sent with it are stored together or not at all.
  EXPECT_EQ(*db::count<model::Order>(db()), 0);
  EXPECT_TRUE(movements("sh-1").empty());
}

// Two gates guard a price that differs from the catalogue: the setting, answered with 400 while it
// is off, and then the member's right, answered with 403. The test opens them one after the other.
TEST_F(OrderRoutesTest, ManualPricesNeedTheSettingAndTheKey) {
  Json cheap = sale();
  // The catalogue price is 1500, so 1400 counts as a manual price.
  cheap["items"][0]["price"] = 1400;

  auto off = post("/v1/orders", cheap);
  EXPECT_EQ(off.status, 400);
  EXPECT_EQ(message(off), "Manual price change is not allowed");

  // With the setting on, the refusal that follows can come only from the missing right.
  setting("allow_manual_price_change", "true");
  deny("cashier", "orders.price.override");
  auto denied = post("/v1/orders", cheap);
  EXPECT_EQ(denied.status, 403);
  EXPECT_EQ(message(denied), "Forbidden");
  // The catalogue price sent back, or no price at all, needs no key.
  created(sale());
  Json unpriced = sale();
  // The order just created is unpaid and holds t-1, so this one needs another table.
  unpriced["tableId"] = "t-2";
  unpriced["items"][0].erase("price");
  Json plain = created(unpriced);
  // Nor can the price be changed through an edit or added lines.
  const std::string id = plain["id"];
  // The edit sends the whole item list with the lower price. It meets the same check as a
  // creation, otherwise the right could be bypassed by creating first and editing after.
  auto edit = send("PUT", "/v1/orders/" + id, Json{{"items", cheap["items"]}}.dump());
  EXPECT_EQ(edit.status, 403);
  auto added = post("/v1/orders/" + id + "/items", cheap["items"]);
  EXPECT_EQ(added.status, 403);
  EXPECT_EQ(message(added), "Forbidden");

  // The right was taken from the cashier alone, so the same cheap sale goes through with the
  // owner's token.
  const std::string owner = tokenOf("owner", "1111");
  Json priced = cheap;
  // Both tables are held by the open orders above, so the owner's sale must name none.
  priced["tableId"] = nullptr;
  Json stored = created(priced, owner);
  EXPECT_EQ(stored["items"][0]["price"], 1400);
  // 2 x 1400 = 2800: the subtotal follows the manual price.
  EXPECT_EQ(stored["subtotalAmount"], 2800);
  // Two orders at the catalogue price and the owner's one; none of the refused requests left an
  // order.
  EXPECT_EQ(*db::count<model::Order>(db()), 3);
}

// A discount comes off the total after tax and leaves the tax as it is: 3000 + 150 - 150 = 3000.
// The first half applies discounts with the right, the second half without it.
TEST_F(OrderRoutesTest, DiscountsWithAndWithoutTheKey) {
  Json discounted = sale(Json::array({pay("card", 3000)}));
  discounted["discountAmount"] = 150;
  Json stored = created(discounted);
  EXPECT_EQ(stored["discountAmount"], 150);
  EXPECT_EQ(stored["grandTotal"], 3000);
  EXPECT_EQ(stored["paymentStatus"], "paid");
  EXPECT_EQ(stored["balanceAmount"], 0);

  // The client's edit road: an order on the server gets a discount and the payment of
  // the discounted total with one PUT.
  Json open = sale();
  open["tableId"] = "t-2";
  Json pending = created(open);
  const std::string id = pending["id"];
  // The discount has to take effect before the payment is weighed against the total: 3150 - 650 =
  // 2500, which the payment covers in full. Taken the other way round, 650 would still be owed
  // when the payment is booked. The tender of 3000 gives 500 back.
  Json edit{{"discountAmount", 650}, {"payments", Json::array({pay("cash", 2500, 3000)})}};
  auto paid = send("PUT", "/v1/orders/" + id, edit.dump());
  ASSERT_EQ(paid.status, 200) << paid.body;
  EXPECT_EQ(paid.json()["data"]["grandTotal"], 2500);
  EXPECT_EQ(paid.json()["data"]["paymentStatus"], "paid");
  EXPECT_EQ(paid.json()["data"]["changeAmount"], 500);
  // Payment through an edit completes the order as the payment route does, so its table is freed
  // as well.
  EXPECT_EQ(table("t-2").status, "available");
  auto rows = audit("/v1/orders/:id");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].action, "update");
  // The path of an edit names the order, so the audit row carries its id.
  EXPECT_EQ(rows[0].resourceId, id);
  EXPECT_EQ(rows[0].statusCode, 200);

  // Denied only now, because the two discounts above need the right.
  deny("cashier", "orders.discount.apply");
  Json refused = sale();
  refused["tableId"] = nullptr;
  refused["discountAmount"] = 100;
  auto r = post("/v1/orders", refused);
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(message(r), "Forbidden");
  // A discount of 0 counts as no discount and needs no right, so clients may send the field at all
  // times.
  refused["discountAmount"] = 0;
  created(refused);
}

// A body may name the signed-in member or nobody, but not someone else. This is checked in the
// four places where a member can be named: the order, a payment sent with it, the payment route
// and the edit.
TEST_F(OrderRoutesTest, TheActingMemberIsTheSignedInMember) {
  Json other = sale();
  other["openedByUserId"] = "owner";
  auto r = post("/v1/orders", other);
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(message(r), "Forbidden");

  // The order itself is fine here; the foreign name sits one level down, in the payment.
  Json taker = sale(Json::array({Json{{"amount", 3150}, {"paymentMethod", "cash"}, {"takenByUserId", "owner"}}}));
  EXPECT_EQ(post("/v1/orders", taker).status, 403);
  // Neither refused creation left an order behind.
  EXPECT_EQ(*db::count<model::Order>(db()), 0);

  Json self = sale();
  // Naming oneself is allowed and gives the same result as leaving the field out.
  self["openedByUserId"] = "cashier";
  Json order = created(self);
  const std::string id = order["id"];
  auto foreign =
      post("/v1/orders/" + id + "/payments",
           Json{{"amount", 100}, {"paymentMethod", "cash"}, {"shiftId", "sh-1"}, {"takenByUserId", "owner"}});
  EXPECT_EQ(foreign.status, 403);
  auto put = send(
      "PUT", "/v1/orders/" + id,
      Json{{"payments", Json::array({Json{{"amount", 100}, {"paymentMethod", "cash"}, {"takenByUserId", "owner"}}})}}
          .dump());
  EXPECT_EQ(put.status, 403);

  auto own =
      post("/v1/orders/" + id + "/payments", Json{{"amount", 150}, {"paymentMethod", "cash"}, {"shiftId", "sh-1"}});
  ASSERT_EQ(own.status, 200) << own.body;
  // The request named no taker, so the signed-in cashier is filled in. That this is the first
  // payment in the list also shows that the two refused ones were not stored.
  EXPECT_EQ(own.json()["data"]["payments"][0]["takenByUserId"], "cashier");
  EXPECT_EQ(own.json()["data"]["paymentStatus"], "partially_paid");
  // 3150 - 150 = 3000; the refused payments of 100 took nothing off the balance.
  EXPECT_EQ(own.json()["data"]["balanceAmount"], 3000);
}

// One order passes through the line, status, edit and payment routes until it is locked. The audit
// check at the end compares the whole sequence, so a changing request added or moved here must be
// matched in that list.
TEST_F(OrderRoutesTest, EditStatusAndLineRoutes) {
  Json order = created(sale());
  const std::string id = order["id"];

  auto added = post("/v1/orders/" + id + "/items",
                    Json::array({Json{{"productId", "p-tea"}, {"quantity", 1}, {"addons", Json::array()}}}));
  ASSERT_EQ(added.status, 200) << added.body;
  // The body is compared as text, so the order of its keys matters too.
  EXPECT_EQ(added.body, R"({"success":true,"data":{"message":"Items added successfully"}})");
  // The answer above carries just a message, so the new total has to be read back. The tea adds
  // 1050 with its tax: 3150 + 1050 = 4200.
  EXPECT_EQ(get("/v1/orders/" + id).json()["data"]["grandTotal"], 4200);

  auto status = send("PATCH", "/v1/orders/" + id + "/status", R"({"status":"in_progress"})");
  ASSERT_EQ(status.status, 200) << status.body;
  EXPECT_EQ(status.body, R"({"success":true,"data":{"message":"Order status updated successfully"}})");

  // PATCH edits as PUT does.
  auto patched = send("PATCH", "/v1/orders/" + id, R"({"orderNotes":"no onions","guestCount":"3"})");
  ASSERT_EQ(patched.status, 200) << patched.body;
  EXPECT_EQ(patched.json()["data"]["orderNotes"], "no onions");
  // The guest count was sent as the string "3" and comes back as a number.
  EXPECT_EQ(patched.json()["data"]["guestCount"], 3);
  // The edit named no status, so the one set before stays.
  EXPECT_EQ(patched.json()["data"]["status"], "in_progress");

  auto moved = send("PUT", "/v1/orders/" + id, R"({"tableId":""})");
  ASSERT_EQ(moved.status, 200) << moved.body;
  // An order taken off its table leaves tableId out of the answer instead of giving null, and the
  // table is free again before the order is paid.
  EXPECT_FALSE(moved.json()["data"].contains("tableId"));
  EXPECT_EQ(table("t-1").status, "available");

  auto paid = post("/v1/orders/" + id + "/payments",
                   Json{{"amount", 4200}, {"paymentMethod", "card"}, {"shiftId", "sh-1"}, {"transactionRef", "r-1"}});
  ASSERT_EQ(paid.status, 200) << paid.body;
  // 4200 is the full total with the tea, so this payment completes the order, and from then on
  // edits are refused.
  EXPECT_EQ(paid.json()["data"]["status"], "completed");
  auto locked = send("PUT", "/v1/orders/" + id, R"({"orderNotes":"late"})");
  EXPECT_EQ(locked.status, 400);
  EXPECT_EQ(message(locked), "cannot modify order in 'completed' status");

  std::vector<std::string> routes;
  // Sorted by creation time, since the comparison below depends on the order of the requests.
  const auto rows = *db::find<model::AuditLog>(db(), db::Query{.order = "created_at ASC"});
  for (const auto& row : rows) routes.push_back(row.method + " " + row.route + " " + std::to_string(row.statusCode));
  // The refused last edit is listed with its 400, while the read of the order in between does not
  // appear.
  EXPECT_EQ(routes, (std::vector<std::string>{"POST /v1/orders 201", "POST /v1/orders/:id/items 200",
                                              "PATCH /v1/orders/:id/status 200", "PATCH /v1/orders/:id 200",
                                              "PUT /v1/orders/:id 200", "POST /v1/orders/:id/payments 200",
                                              "PUT /v1/orders/:id 400"}));
}

// Every route that finds an order (or its payment) by the id in its path answers one the
// account does not have with 404 and the entity's name, whatever its body asks; a shift
// named in the body is no part of the path, so it stays a refusal of the request (400).
TEST_F(OrderRoutesTest, RecordsNamedByThePathThatDoNotExistAre404) {
  // This local variable hides the fixture's helper of the same name, so the orders in this test
  // are posted directly.
  auto created = post("/v1/orders", sale(Json::array({pay("card", 3150)})));
  ASSERT_EQ(created.status, 201) << created.body;
  const std::string id = created.json()["data"]["id"];
  // A second, unpaid order for the shift check at the end, where the order must still be able to
  // take a payment.
  auto open = post("/v1/orders", sale());
  ASSERT_EQ(open.status, 201) << open.body;
  const std::string openId = open.json()["data"]["id"];
  // An order of another account is invisible to this one.
  seedStaff(db(), {.id = "elsewhere", .licenseId = 2, .role = "owner"});
  // The foreign order refers to this shift and to the member above, so both are inserted before
  // it.
  insert(model::Shift{.id = "sh-foreign", .staffId = "elsewhere", .licenseId = 2, .openedAt = Time::now(), .status = "open"});
  model::Order foreign{.id = "o-foreign", .orderNumber = 1, .tokenNumber = 1, .businessDate = "2025-01-01", .orderType = "pickup",
                       .orderChannel = "pos", .orderContext = "counter", .subtotalAmount = 0, .grandTotal = 0,
                       .startTime = Time::now(), .licenseId = 2, .shiftId = "sh-foreign", .openedByUserId = "elsewhere"};
  foreign.status = model::OrderStatus::Open;
  foreign.paymentStatus = model::OrderPaymentStatus::Unpaid;
  insert(foreign);

  const Json line = Json::array({Json{{"productId", "p-tea"}, {"quantity", 1}}});
  const Json payment = Json{{"amount", 100}, {"paymentMethod", "cash"}, {"shiftId", "sh-1"}};
  // The bodies are filled in properly so that a refusal can come only from the id in the path and
  // not from a missing field.
  const Json reversal = Json{{"shiftId", "sh-1"}, {"reason", "mistake"}, {"idempotencyKey", "k-none"}};
  Json refund = reversal;
  refund["mode"] = "amount_only";
  refund["amount"] = 100;
  struct Case {
    std::string method, path;
    Json body;
    std::string error;
  };
  std::vector<Case> cases;
  // Both an id that does not exist and one that belongs to another account run through the same
  // nine requests. The answers must match, so a caller cannot tell that the foreign order exists.
  for (const std::string& missing : {std::string("no-such-order"), foreign.id}) {
    const std::string at = "/v1/orders/" + missing;
    for (const auto& c : std::vector<Case>{
             {"GET", at, Json(), "Order not found"},
             {"PUT", at, Json{{"orderNotes", "x"}}, "Order not found"},
             {"PATCH", at, Json{{"items", line}}, "Order not found"},
             {"PATCH", at + "/status", Json{{"status", "in_progress"}}, "Order not found"},
             {"POST", at + "/items", line, "Order not found"},
             {"POST", at + "/payments", payment, "Order not found"},
             {"POST", at + "/refunds", refund, "Order not found"},
             {"POST", at + "/void", reversal, "Order not found"},
             {"POST", at + "/payments/p-none/void", reversal, "Order not found"},
         })
      cases.push_back(c);
  }
  // Here the order exists and the payment does not, so the payment is named. In the table above
  // the order is missing as well, and the order is reported first.
  cases.push_back({"POST", "/v1/orders/" + id + "/payments/no-such-payment/void", reversal, "Payment not found"});
  const std::string owner = tokenOf("owner", "1111");  // holds the reversal rights
  for (const auto& c : cases) {
    // A null body is sent as no body at all; dumping it would send the text "null".
    auto r = send(c.method, c.path, c.body.is_null() ? std::string() : c.body.dump(), owner);
    EXPECT_EQ(r.status, 404) << c.method << " " << c.path << " " << r.body;
    EXPECT_EQ(message(r), c.error) << c.method << " " << c.path;
  }

  // A payment on an order that exists, on a shift that does not.
  Json noShift = payment;
  noShift["shiftId"] = "sh-none";
  auto r = post("/v1/orders/" + openId + "/payments", noShift);
  // The order in the path was found, so the unknown shift makes this a 400 and not a 404.
  EXPECT_EQ(r.status, 400) << r.body;
  EXPECT_EQ(message(r), "record not found");
}

// A part payment keeps what was handed over (the amount itself when no tender is sent);
// what is left is the order's balance, paid after with the payment route or with an edit
// (as the till sends it), in cash or by card. No change is ever a cash-out of the drawer.
TEST_F(OrderRoutesTest, APartPaymentKeepsWhatWasHandedOverAndTheBalanceIsPaidAfter) {
  struct Case {
    std::string name;
    Json part;
    // Without a value the answer must leave tenderAmount out altogether, as for a card.
    std::optional<int64_t> partTender;
    Json rest;
    std::optional<int64_t> restTender;
    int64_t restChange;
    // Chooses how the balance is paid: with a PUT on the order when true, with the payment route
    // when false.
    bool byEdit;
  };
  // Two burgers: 3150 with the tax; 2000 now, 1150 left.
  const std::vector<Case> cases = {
      {"cash without a tender, then the balance by card", pay("cash", 2000), 2000, pay("card", 1150), std::nullopt, 0,
       false},
      {"cash handed exactly, then the balance in cash with change", pay("cash", 2000, 2000), 2000,
       pay("cash", 1150, 2000), 2000, 850, true},
      {"card, then the balance in cash without a tender", pay("card", 2000), std::nullopt, pay("cash", 1150), 1150, 0,
       true},
      {"cash, then more cash than the balance: the rest is change", pay("cash", 2000), 2000, pay("cash", 2000), 2000,
       850, false},
  };
  // Adds up the cash that should stay in the drawer over all cases: 2000 + 3150 + 1150 + 3150 =
  // 9450. It is compared with the shift once, after the loop.
  int64_t cashKept = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json body = sale(Json::array({c.part}));
    body.erase("tableId");
    body["orderType"] = "pickup";
    body["orderContext"] = "counter";
    auto created = post("/v1/orders", body);
    ASSERT_EQ(created.status, 201) << created.body;
    Json order = created.json()["data"];
    EXPECT_EQ(order["paymentStatus"], "partially_paid");
    EXPECT_EQ(order["paidAmount"], 2000);
    EXPECT_EQ(order["balanceAmount"], 1150);
    // Points into order, which is assigned anew once the balance is paid, so part may be used only
    // before that.
    const Json& part = order["payments"][0];
    EXPECT_EQ(part.contains("tenderAmount") ? std::optional<int64_t>(part["tenderAmount"].get<int64_t>()) : std::nullopt,
              c.partTender);
    EXPECT_EQ(part["changeAmount"], 0);

    const std::string id = order["id"];
    // The case is const, so the shift is added to a copy.
    Json rest = c.rest;
    rest["shiftId"] = "sh-1";
    auto paid = c.byEdit ? send("PUT", "/v1/orders/" + id, Json{{"payments", Json::array({rest})}}.dump())
                         : post("/v1/orders/" + id + "/payments", rest);
    ASSERT_EQ(paid.status, 200) << paid.body;
    order = paid.json()["data"];
    EXPECT_EQ(order["paymentStatus"], "paid");
    EXPECT_EQ(order["status"], "completed");
    EXPECT_EQ(order["balanceAmount"], 0);
    EXPECT_EQ(order["paidAmount"], 3150);
    EXPECT_EQ(order["changeAmount"], c.restChange);
    const Json& last = order["payments"][1];
    // In each case 1150 is stored, also in the last one where 2000 is sent in cash: the amount is
    // cut to the balance, the tender stays 2000 and the other 850 is change.
    EXPECT_EQ(last["amount"], 1150);
    EXPECT_EQ(last.contains("tenderAmount") ? std::optional<int64_t>(last["tenderAmount"].get<int64_t>()) : std::nullopt,
              c.restTender);
    EXPECT_EQ(last["changeAmount"], c.restChange);
    // Sums the stored amounts and not the tenders, since change is not kept in the drawer.
    for (const auto& p : order["payments"])
      if (p["paymentMethod"] == "cash") cashKept += p["amount"].get<int64_t>();
  }
  model::Shift s = shift("sh-1");
  EXPECT_EQ(s.totalCashOut, 0);
  EXPECT_EQ(s.totalCashIn, cashKept);
  // 10000 + 9450 = 19450 with the four cases above.
  EXPECT_EQ(s.expectedCash, 10000 + cashKept);

  // A card cannot pay more than is owed; a tender below the amount is refused.
  Json body = sale(Json::array({pay("cash", 2000)}));
  body.erase("tableId");
  auto open = post("/v1/orders", body);
  ASSERT_EQ(open.status, 201) << open.body;
  const std::string id = open.json()["data"]["id"];
  // 1150 is still owed. The card asks for 3150, more than that; the cash pays 1150 but hands over
  // just 1000.
  for (const auto& [payment, error] :
       std::vector<std::pair<Json, std::string>>{
           {pay("card", 3150), "non-cash payment amount cannot exceed the remaining balance"},
           {pay("cash", 1150, 1000), "cash tender amount cannot be less than the payment amount"}}) {
    Json p = payment;
    p["shiftId"] = "sh-1";
    auto r = post("/v1/orders/" + id + "/payments", p);
    EXPECT_EQ(r.status, 400) << r.body;
    EXPECT_EQ(message(r), error);
  }
}

TEST_F(OrderRoutesTest, RefusalsAnswerTheirExactTexts) {
  Json order = created(sale());
  const std::string id = order["id"];
  // Opened before the requests are sent, because the log lines checked below are written while
  // they run.
  LogCapture log;

  struct Case {
    std::string method, path, body;
    int status;
    // An empty text means that only the opening words of the message are checked, as for the body
    // that is not valid JSON.
    std::string error;
  };
  // Each of these bodies is a valid sale with a single field spoiled, so the answer can be traced
  // to that field.
  Json badLicense = sale();
  badLicense["licenseId"] = "abc";
  Json noType = sale();
  noType.erase("orderType");
  Json ghost = sale();
  ghost["items"][0]["productId"] = "p-none";
  Json fraction = sale();
  fraction["items"][0]["quantity"] = 1.5;
  const std::vector<Case> cases{
      {"POST", "/v1/orders", badLicense.dump(), 400,
       R"(Invalid request body: flexibleInt: cannot convert string "abc" to int: parsing "abc": invalid syntax)"},
      {"POST", "/v1/orders", "{", 400, ""},
      {"POST", "/v1/orders", noType.dump(), 400, "order type is required"},
      {"POST", "/v1/orders", ghost.dump(), 400, "failed to fetch product p-none: record not found"},
      {"POST", "/v1/orders", fraction.dump(), 400,
       "Invalid request body: json: cannot unmarshal number into field quantity of type integer"},
      {"GET", "/v1/orders/no-such-order", "", 404, "Order not found"},
      {"PUT", "/v1/orders/no-such-order", "{}", 404, "Order not found"},
      {"PUT", "/v1/orders/" + id, R"({"orderType":5})", 400,
       "Invalid request body: json: cannot unmarshal number into field orderType of type string"},
      {"PATCH", "/v1/orders/" + id + "/status", R"({"status":"voided"})", 400,
       "use the void order endpoint for voiding so payments and movements stay consistent"},
      {"PATCH", "/v1/orders/" + id + "/status", "[]", 400,
       "Invalid request body: json: cannot unmarshal array into field UpdateOrderStatusRequest of type object"},
      {"POST", "/v1/orders/" + id + "/items", "[]", 400, "at least one item is required"},
      {"POST", "/v1/orders/" + id + "/items", "{}", 400,
       "Invalid request body: json: cannot unmarshal object into field items of type array"},
      {"POST", "/v1/orders/" + id + "/payments", "[", 400, "Invalid request body"},
      {"POST", "/v1/orders/" + id + "/payments", R"({"amount":0,"paymentMethod":"cash","shiftId":"sh-1"})", 400,
       "payment amount must be greater than 0"},
      {"POST", "/v1/orders/" + id + "/payments", R"({"amount":5000,"paymentMethod":"card","shiftId":"sh-1"})", 400,
       "non-cash payment amount cannot exceed the remaining balance"},
      {"POST", "/v1/orders/no-such-order/payments", R"({"amount":50,"paymentMethod":"cash","shiftId":"sh-1"})", 404,
       "Order not found"},
  };
  // Every case is refused, so the order stays open with 3150 owed. That is why the card payment of
  // 5000 is over the balance.
  for (const auto& c : cases) {
    auto r = send(c.method, c.path, c.body);
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.path << " " << c.body << " " << r.body;
    if (!c.error.empty()) {
      EXPECT_EQ(message(r), c.error) << c.method << " " << c.path << " " << c.body;
    } else {
      EXPECT_TRUE(message(r).starts_with("Invalid request body: ")) << r.body;
    }
  }
  // A body that cannot be read is also logged, under the name of the operation that refused it.
  EXPECT_TRUE(log.contains("CreateOrder BodyParser error: "));
  EXPECT_TRUE(log.contains("UpdateOrderStatus BodyParser error: "));
  EXPECT_TRUE(log.contains("AddOrderItems BodyParser error: "));

  // An order of another account is not found.
  ASSERT_TRUE(db().exec("UPDATE orders SET license_id = 2 WHERE id = ?", db::params(id)));
  auto foreign = get("/v1/orders/" + id);
  EXPECT_EQ(foreign.status, 404);
  EXPECT_EQ(message(foreign), "Order not found");

  // The failed creation is audited with its status.
  auto rows = audit("/v1/orders");
  ASSERT_GE(rows.size(), 2u);
  // The first row belongs to the order created at the start; the second is the first refused
  // creation, the one with the bad license.
  EXPECT_EQ(rows[1].statusCode, 400);
  EXPECT_FALSE(rows[1].success);
  EXPECT_EQ(rows[1].action, "create");
}

// Refunds and voids are run as the owner, who holds the rights for them. Each request has its own
// idempotency key except where the reuse of a key is the point.
TEST_F(OrderRoutesTest, ReversalsOverHttp) {
  const std::string owner = tokenOf("owner", "1111");
  Json order = created(sale(Json::array({pay("cash", 3150, 5000)})));
  const std::string id = order["id"].get<std::string>();

  // A refund by amount, exactly once per key.
  const Json refund{
      {"mode", "amount_only"}, {"shiftId", "sh-1"}, {"reason", "cold"}, {"idempotencyKey", "k-1"}, {"amount", 1000}};
  auto first = post("/v1/orders/" + id + "/refunds", refund, owner);
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(first.json()["data"]["refundedAmount"], 1000);
  EXPECT_EQ(first.json()["data"]["refundStatus"], "partial");
  auto again = post("/v1/orders/" + id + "/refunds", refund, owner);
  ASSERT_EQ(again.status, 200) << again.body;
  // The repeated request is answered as a success with the refund still at 1000, not 2000, and a
  // single refund is stored. A client that lost the first answer can send it again.
  EXPECT_EQ(again.json()["data"]["refundedAmount"], 1000);
  EXPECT_EQ(db::count<model::OrderRefund>(db()).value(), 1);

  // The acting member must be the signed-in one.
  Json other = refund;
  // A fresh key, so that the request is not taken for a repeat of the first and the refusal comes
  // from the foreign member.
  other["idempotencyKey"] = "k-2";
  other["createdByUserId"] = "cashier";
  auto forbidden = post("/v1/orders/" + id + "/refunds", other, owner);
  EXPECT_EQ(forbidden.status, 403) << forbidden.body;
  EXPECT_EQ(forbidden.json()["error"]["message"], "Forbidden");

  // A key of one order is refused on another.
  Json second = created(sale(Json::array({pay("card", 3150)})), owner);
  // Key k-1 was spent on the first order. Sent for the second it is refused, rather than answered
  // with the first order's refund.
  auto reused = post("/v1/orders/" + second["id"].get<std::string>() + "/refunds", refund, owner);
  EXPECT_EQ(reused.status, 400);
  EXPECT_EQ(reused.json()["error"]["message"], "idempotency key already used for another order");

  // Voiding the card payment of the second order, then the first order as a whole.
  const std::string paymentId = second["payments"][0]["id"].get<std::string>();
  auto voided = post("/v1/orders/" + second["id"].get<std::string>() + "/payments/" + paymentId + "/void",
                     Json{{"shiftId", "sh-1"}, {"reason", "wrong card"}, {"idempotencyKey", "pv-1"}}, owner);
  ASSERT_EQ(voided.status, 200) << voided.body;
  // The void takes back the order's one payment, so nothing counts as paid.
  EXPECT_EQ(voided.json()["data"]["paidAmount"], 0);
  EXPECT_EQ(
      post("/v1/orders/" + id + "/void", Json{{"shiftId", "sh-1"}, {"reason", "x"}, {"idempotencyKey", "ov-0"}}, owner)
          .json()["error"]["message"],
      "cannot void an order that already has refunds");
  // The first order has 1000 refunded and can no longer be voided as a whole, so a new one without
  // refunds is needed.
  Json third = created(sale(Json::array({pay("cash", 3150)})), owner);
  auto whole = post("/v1/orders/" + third["id"].get<std::string>() + "/void",
                    Json{{"shiftId", "sh-1"}, {"reason", "mistake"}, {"idempotencyKey", "ov-1"}}, owner);
  ASSERT_EQ(whole.status, 200) << whole.body;
  EXPECT_EQ(whole.json()["data"]["status"], "voided");

  // Keys: the cashier may not void under the built-in defaults.
  Json fourth = created(sale(), owner);
  // Sent without the owner's token, so the cashier is the one asking.
  auto denied = post("/v1/orders/" + fourth["id"].get<std::string>() + "/void",
                     Json{{"shiftId", "sh-1"}, {"reason", "x"}, {"idempotencyKey", "ov-2"}});
  EXPECT_EQ(denied.status, 403);
  // %20 decodes to a single space. A blank payment id is a bad request, not a payment that was not
  // found.
  EXPECT_EQ(post("/v1/orders/" + id + "/payments/%20/void", Json::object(), owner).status, 400);
  // Reversals are audited under their route patterns, with the ids left as placeholders.
  for (const char* route : {"/v1/orders/:id/refunds", "/v1/orders/:id/void", "/v1/orders/:id/payments/:paymentId/void"})
    EXPECT_FALSE(audit(route).empty()) << route;
}

}  // namespace
}  // namespace norvale::testing
