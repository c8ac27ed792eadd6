// The order routes where a busy till pushes them: retried sales under one idempotency
// key, amounts near their ceiling, discounts that reach the whole total, and long lists.

#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "config/config_store.h"
#include "db/orm.h"
#include "model/orders.h"
#include "model/product.h"
#include "model/shift.h"
#include "repository/order_repository.h"
#include "repository/shift_repository.h"
#include "support/auth_fixtures.h"
#include "support/test_server.h"

namespace norvale::testing {
namespace {

using db::Json;

// Catalogue: "p-tea" 1000 and "p-cake" 2000, no tax. The owner's shift "sh-1" is open.
class OrderPressureRoutesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(config::UpdateConfig(db(), config::kLicenseID, "1"));
    seedStaff(db(), {.id = "owner", .role = "owner"});
    insert(model::Product{.id = "p-tea", .licenseId = 1, .name = "Tea", .basePrice = 1000});
    insert(model::Product{.id = "p-cake", .licenseId = 1, .name = "Cake", .basePrice = 2000});
    insert(model::Shift{
        .id = "sh-1", .staffId = "owner", .licenseId = 1, .openedAt = Time::now(), .openingCash = 0, .status = "open"});
    token_ = server_.token("owner");
  }

  db::Db db() { return server_.db(); }
  template <class R>
  void insert(R r) {
    auto st = db::insert(db(), r);
    ASSERT_TRUE(st) << st.error().message();
  }

  // A counter sale of `teas` teas paid in cash.
  static Json sale(int64_t teas = 1, Json payments = {}) {
    if (payments.is_null()) payments = Json::array({Json{{"amount", 1000 * teas}, {"paymentMethod", "cash"}}});
    return Json{{"orderType", "pickup"},
                {"orderChannel", "pos"},
                {"orderContext", "counter"},
                {"shiftId", "sh-1"},
                {"items", Json::array({Json{{"productId", "p-tea"}, {"quantity", teas}}})},
                {"payments", std::move(payments)}};
  }
  HttpResult post(const std::string& path, const Json& body) { return server_.post(path, body, token_); }
  HttpResult send(const std::string& method, const std::string& path, const std::string& body) {
    return server_.request(method, path, body, token_);
  }
  int64_t count(const std::string& table) {
    int64_t n = 0;
    EXPECT_TRUE(db().query("SELECT COUNT(*) FROM `" + table + "`", {}, [&](db::Row& r) -> Status {
      n = r.getInt(0);
      return ok();
    }));
    return n;
  }

  TestServer server_;
  std::string token_;
};

TEST_F(OrderPressureRoutesTest, ARetriedSaleIsAnsweredWithTheOrderItMade) {
  Json body = sale();
  body["idempotencyKey"] = "01JFZ8Q3V5K7M9P1R3T5V7X9Z1";
  auto first = post("/v1/orders", body);
  ASSERT_EQ(first.status, 201) << first.body;
  EXPECT_EQ(first.json()["data"]["idempotencyKey"], "01JFZ8Q3V5K7M9P1R3T5V7X9Z1");

  // The same body, its keys in another order and spaced differently, is the same request.
  const std::string respaced = "{ \"payments\": " + body["payments"].dump() + ", " + body.dump().substr(1);
  auto again = send("POST", "/v1/orders", respaced);
  ASSERT_EQ(again.status, 201) << again.body;
  EXPECT_EQ(again.json()["data"], first.json()["data"]);
  EXPECT_EQ(count("orders"), 1);
  EXPECT_EQ(count("payments"), 1);
  EXPECT_EQ(count("cash_movements"), 1);

  // The key with another sale is refused and changes nothing.
  Json other = sale(2);
  other["idempotencyKey"] = body["idempotencyKey"];
  auto refused = post("/v1/orders", other);
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(message(refused), "idempotency key already used for a different order request");
  EXPECT_EQ(count("orders"), 1);

  // A retry after the shift has closed still gets its order.
  ASSERT_TRUE(db().exec("UPDATE shifts SET status = 'closed' WHERE id = 'sh-1'"));
  auto late = post("/v1/orders", body);
  EXPECT_EQ(late.status, 201) << late.body;
  EXPECT_EQ(late.json()["data"]["id"], first.json()["data"]["id"]);
}

TEST_F(OrderPressureRoutesTest, TwentyConcurrentRetriesMakeOneSale) {
  Json body = sale(3);
  body["idempotencyKey"] = "storm-key";
  std::vector<HttpResult> answers(20);
  std::vector<std::thread> threads;
  for (auto& a : answers) threads.emplace_back([&] { a = post("/v1/orders", body); });
  for (auto& t : threads) t.join();

  for (const auto& a : answers) {
    ASSERT_EQ(a.status, 201) << a.body;
    EXPECT_EQ(a.json()["data"]["id"], answers[0].json()["data"]["id"]);
  }
  EXPECT_EQ(count("orders"), 1);
  EXPECT_EQ(count("payments"), 1);
  EXPECT_EQ(answers[0].json()["data"]["orderNumber"], 1);
}

TEST_F(OrderPressureRoutesTest, KeysThatNameNoRequest) {
  struct Case {
    Json key;
    int status;
    std::string message;
  };
  for (const auto& c : std::vector<Case>{
           {"   ", 201, ""},  // blank: no key, every request is a sale of its own
           {nullptr, 201, ""},
           {std::string(101, 'k'), 400, "idempotency key must be at most 100 characters"},
           {42, 400, ""},  // not a text: an unreadable body
       }) {
    Json body = sale();
    body["idempotencyKey"] = c.key;
    auto r = post("/v1/orders", body);
    EXPECT_EQ(r.status, c.status) << c.key.dump() << " " << r.body;
    if (!c.message.empty()) {
      EXPECT_EQ(message(r), c.message);
    }
    if (c.status == 201) {
      EXPECT_FALSE(r.json()["data"].contains("idempotencyKey")) << c.key.dump();
    }
  }
  // The two requests without a usable key are two sales.
  EXPECT_EQ(count("orders"), 2);
}

TEST_F(OrderPressureRoutesTest, AmountsAboveTheCeilingAreRefusedAndTheShiftStillSells) {
  const int64_t ceiling = 10'000'000'000'000;
  auto cashIn = [&](Json amount) {
    return post("/v1/shifts/sh-1/cash-movements", Json{{"type", "cash_in"}, {"amount", amount}});
  };
  // The ceiling itself is accepted, twice; one above it is refused wherever it stands.
  EXPECT_EQ(cashIn(ceiling).status, 201);
  EXPECT_EQ(cashIn(ceiling).status, 201);
  struct Case {
    std::string path;
    Json body;
    std::string where;  // "" where the route's refusal is a fixed text
  };
  Json bigTender = sale();
  bigTender["payments"][0]["tenderAmount"] = int64_t{9223372036854775807};
  Json bigQuantity = sale();
  bigQuantity["items"][0]["quantity"] = ceiling + 1;
  Json bigDiscount = sale();
  bigDiscount["discountAmount"] = int64_t{1'000'000'000'000'000};
  for (const auto& c : std::vector<Case>{
           {"/v1/shifts/sh-1/cash-movements", Json{{"type", "cash_in"}, {"amount", ceiling + 1}}, ""},
           {"/v1/orders", bigTender, "payments[0].tenderAmount"},
           {"/v1/orders", bigQuantity, "items[0].quantity"},
           {"/v1/orders", bigDiscount, "discountAmount"},
           {"/v1/orders/o/payments", Json{{"amount", 18446744073709551615u}, {"paymentMethod", "cash"}}, "amount"},
       }) {
    auto r = post(c.path, c.body);
    EXPECT_EQ(r.status, 400) << c.path << " " << r.body;
    if (c.where.empty()) {
      EXPECT_EQ(message(r), "invalid request body");
      continue;
    }
    EXPECT_NE(message(r).find("number out of range: " + c.where), std::string::npos) << message(r);
    EXPECT_NE(message(r).find("at most 10000000000000"), std::string::npos) << message(r);
  }
  // The shift's sums stay readable and it goes on selling.
  auto sold = post("/v1/orders", sale());
  EXPECT_EQ(sold.status, 201) << sold.body;
  auto shift = server_.get("/v1/shifts/sh-1", token_);
  ASSERT_EQ(shift.status, 200) << shift.body;
  EXPECT_EQ(shift.json()["data"]["totalCashIn"], 2 * ceiling + 1000);  // the sale's cash too
}

TEST_F(OrderPressureRoutesTest, ReportsStayReadableWhateverARowHolds) {
  // A row no request could write any more: its total is near the 64-bit limit.
  const int64_t huge = std::numeric_limits<int64_t>::max() - 10;
  model::Order row{.id = "o-huge",
                   .orderNumber = 99,
                   .tokenNumber = 99,
                   .tokenId = "1-99",
                   .businessDate = Time::now().inLocal().dateText(),
                   .orderType = "pickup",
                   .orderChannel = "pos",
                   .orderContext = "counter",
                   .status = "completed",
                   .paymentStatus = "paid",
                   .taxAmount = huge,
                   .subtotalAmount = huge,
                   .grandTotal = huge,
                   .refundStatus = "none",
                   .netTotalAmount = huge,
                   .paidAmount = huge,
                   .startTime = Time::now(),
                   .licenseId = 1,
                   .shiftId = "sh-1",
                   .openedByUserId = "owner"};
  insert(row);
  insert(model::OrderItem{.id = "i-huge",
                          .orderId = "o-huge",
                          .productId = "p-tea",
                          .quantity = 1,
                          .price = huge,
                          .salePrice = huge,
                          .total = huge,
                          .productName = "Tea",
                          .licenseId = 1});
  ASSERT_EQ(post("/v1/orders", sale()).status, 201);
  ASSERT_EQ(post("/v1/orders", sale()).status, 201);

  const std::string month = Time::now().inLocal().dateText().substr(0, 7);
  for (const std::string& path : std::vector<std::string>{
           "/v1/reports/daily", "/v1/reports/monthly?month=" + month, "/v1/reports/products?month=" + month,
           "/v1/reports/vat?year=" + month.substr(0, 4) + "&month=" + month.substr(5)}) {
    auto r = server_.get(path, token_);
    EXPECT_EQ(r.status, 200) << path << " " << r.body;
  }
  // Sums beyond the 64-bit range are held at its end rather than failing.
  auto daily = server_.get("/v1/reports/daily", token_);
  EXPECT_EQ(daily.json()["data"]["grossSales"], std::numeric_limits<int64_t>::max()) << daily.body;
}

TEST_F(OrderPressureRoutesTest, ADiscountTakesAtMostTheTotalAndAZeroTotalIsSettled) {
  // More than the order: refused, nothing stored.
  Json over = sale(2, Json::array({Json{{"amount", 2000}, {"paymentMethod", "cash"}, {"tenderAmount", 5000}}}));
  over["discountAmount"] = 2500;
  auto refused = post("/v1/orders", over);
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(message(refused), "discount amount 2500 cannot exceed the order total before discount (2000)");
  EXPECT_EQ(count("orders"), 0);
  EXPECT_EQ(count("cash_movements"), 0);

  // The whole total: settled as paid and completed without a payment.
  Json free = sale(2, Json::array());
  free["discountAmount"] = 2000;
  auto made = post("/v1/orders", free);
  ASSERT_EQ(made.status, 201) << made.body;
  const Json order = made.json()["data"];
  EXPECT_EQ(order["grandTotal"], 0);
  EXPECT_EQ(order["paymentStatus"], "paid");
  EXPECT_EQ(order["status"], "completed");
  EXPECT_EQ(order["balanceAmount"], 0);
  EXPECT_TRUE(order["payments"].empty());

  // Nothing is due on it: a payment is refused. With a payment at creation too.
  const std::string id = order["id"];
  auto pay =
      post("/v1/orders/" + id + "/payments", Json{{"amount", 100}, {"paymentMethod", "cash"}, {"shiftId", "sh-1"}});
  EXPECT_EQ(pay.status, 400);
  EXPECT_EQ(message(pay), "cannot add payment to order in 'completed' status");
  Json freeWithCash = sale(2);
  freeWithCash["discountAmount"] = 2000;
  freeWithCash["payments"][0]["amount"] = 500;
  auto paid = post("/v1/orders", freeWithCash);
  EXPECT_EQ(paid.status, 400);
  EXPECT_EQ(message(paid), "nothing is due on this order: its balance is 0");
  EXPECT_EQ(count("payments"), 0);

  // An edit cannot raise the discount past the lines either; an open order edited to a
  // total of 0 is settled by the edit.
  auto open = post("/v1/orders", sale(1, Json::array()));
  ASSERT_EQ(open.status, 201);
  const std::string openId = open.json()["data"]["id"];
  auto tooMuch = send("PUT", "/v1/orders/" + openId, R"({"discountAmount":1001})");
  EXPECT_EQ(tooMuch.status, 400);
  EXPECT_EQ(message(tooMuch), "discount amount 1001 cannot exceed the order total before discount (1000)");
  auto whole = send("PUT", "/v1/orders/" + openId, R"({"discountAmount":1000})");
  ASSERT_EQ(whole.status, 200) << whole.body;
  EXPECT_EQ(whole.json()["data"]["paymentStatus"], "paid");
  EXPECT_EQ(whole.json()["data"]["status"], "completed");
}

TEST_F(OrderPressureRoutesTest, TheVatReportCountsTheTaxADiscountLeft) {
  ASSERT_TRUE(config::UpdateConfig(db(), "enable_tax", "true"));
  ASSERT_TRUE(config::UpdateConfig(db(), "tax_rate", "5"));
  insert(model::Product{.id = "p-meal", .licenseId = 1, .name = "Meal", .basePrice = 2100});
  // 2100 + 105 tax, less an order discount of 205: 2000 paid.
  Json body = sale(1, Json::array({Json{{"amount", 2000}, {"paymentMethod", "card"}}}));
  body["items"][0]["productId"] = "p-meal";
  body["discountAmount"] = 205;
  auto made = post("/v1/orders", body);
  ASSERT_EQ(made.status, 201) << made.body;
  EXPECT_EQ(made.json()["data"]["taxAmount"], 105);  // the stored figures stay
  EXPECT_EQ(made.json()["data"]["grandTotal"], 2000);
  // And one sale without discount: 1000 + 50.
  ASSERT_EQ(post("/v1/orders", sale(1, Json::array({Json{{"amount", 1050}, {"paymentMethod", "card"}}}))).status, 201);

  const std::string month = Time::now().inLocal().dateText();
  auto r = server_.get("/v1/reports/vat?year=" + month.substr(0, 4) + "&month=" + month.substr(5, 2), token_);
  ASSERT_EQ(r.status, 200) << r.body;
  const Json vat = r.json()["data"];
  EXPECT_EQ(vat["salesVAT"], 95 + 50);  // 105 × 2000 / 2205 = 95.2
  EXPECT_EQ(vat["salesAmount"], 1905 + 1000);
  EXPECT_EQ(vat["salesTotal"], 2000 + 1050);
}

TEST_F(OrderPressureRoutesTest, LongListsAnswerAsBeforeAndInPages) {
  // More orders than one page of the store read.
  for (int i = 0; i < 230; ++i) ASSERT_EQ(post("/v1/orders", sale(1 + i % 3)).status, 201);
  ASSERT_EQ(post("/v1/orders", sale(1, Json::array())).status, 201);  // one unpaid

  struct Case {
    std::string path;
    repository::OrderFilter filter;
  };
  for (const auto& c : std::vector<Case>{
           {"/v1/orders", {}},
           {"/v1/orders?status=completed", {.status = {"completed"}}},
           {"/v1/orders/sales", {.paymentStatus = {"paid", "refunded", "voided"}}},
           {"/v1/orders/active", {.status = {"open", "in_progress"}, .notPaymentStatus = "paid"}},
       }) {
    auto r = server_.get(c.path, token_);
    ASSERT_EQ(r.status, 200) << c.path;
    // Byte for byte what the whole list written at once gives.
    auto orders = repository::NewOrderRepository(db())->GetFilteredOrders(1, c.filter);
    ASSERT_TRUE(orders);
    Json whole = Json::object();
    whole["success"] = true;
    whole["data"] = db::toJson(*orders);
    whole["nextCursor"] = nullptr;
    EXPECT_EQ(r.body, whole.dump()) << c.path;
  }

  auto all = server_.get("/v1/orders", token_).json()["data"];
  ASSERT_EQ(all.size(), 231u);
  auto page = server_.get("/v1/orders?limit=5&offset=3", token_);
  ASSERT_EQ(page.status, 200);
  const Json pageData = page.json()["data"];
  ASSERT_EQ(pageData.size(), 5u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(pageData[i]["id"], all[i + 3]["id"]);
  EXPECT_EQ(server_.get("/v1/orders?limit=0", token_).json()["data"], Json::array());
  EXPECT_EQ(server_.get("/v1/orders/sales?offset=229", token_).json()["data"].size(), 1u);
  for (const std::string bad : {"limit=-1", "offset=x", "limit=1.5"}) {
    auto r = server_.get("/v1/orders?" + bad, token_);
    EXPECT_EQ(r.status, 400) << bad;
  }
  EXPECT_EQ(message(server_.get("/v1/orders/table?limit=x", token_)),
            "Invalid limit: expected a whole number of 0 or more");

  // The shift with its hundreds of cash movements reads as one record, in the form the
  // whole record written at once takes.
  auto shift = server_.get("/v1/shifts/sh-1", token_);
  ASSERT_EQ(shift.status, 200);
  const Json answered = shift.json();
  EXPECT_EQ(answered.dump(), shift.body);
  auto stored = repository::NewShiftRepository(db())->GetByID(1, "sh-1");
  ASSERT_TRUE(stored);
  Json expected = db::toJson(*stored);
  expected["updatedAt"] = answered["data"]["updatedAt"];
  EXPECT_EQ(answered["data"], expected);
  EXPECT_EQ(answered["data"]["cashMovements"].size(), 230u);

  // Its movements alone, written out as they are read, read as the whole list written at once.
  auto movements = server_.get("/v1/shifts/sh-1/cash-movements", token_);
  ASSERT_EQ(movements.status, 200);
  Json list = Json::object();
  list["success"] = true;
  list["data"] = expected["cashMovements"];
  list["nextCursor"] = nullptr;
  EXPECT_EQ(movements.body, list.dump());
}

TEST_F(OrderPressureRoutesTest, UpdatingAnOrderThatDoesNotExistAnswersNotFound) {
  // The edit of an unknown order answers as its read does.
  auto r = send("PUT", "/v1/orders/no-such-order", R"({"orderNotes":"x"})");
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(message(r), "Order not found");
}

}  // namespace
}  // namespace norvale::testing
