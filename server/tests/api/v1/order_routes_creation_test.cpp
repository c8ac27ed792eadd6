// A sale's creation over real HTTP: whatever way it is settled (at a counter or a table, with
// no, one or two payments, owing nothing, retried), its answer is the order its store holds.

#include "api/v1/order_routes_fixture.h"

namespace norvale::testing {
namespace {

// A suite of its own: the order route fixture is defined once per file that includes it.
class SaleCreationRoutesTest : public OrderRoutesTest {};

TEST_F(SaleCreationRoutesTest, ACreatedSaleAnswersWithTheOrderItsStoreHolds) {
  setting("allow_negative_inventory", "true");  // more burgers are sold than are counted
  auto counterSale = [](Json payments) {
    Json s = sale(std::move(payments));
    s["orderType"] = "pickup";
    s["orderContext"] = "counter";
    s.erase("tableId");
    return s;
  };
  struct Case {
    const char* name;
    Json body;
    const char* status;
    const char* paymentStatus;
    int64_t paid, balance, change;
  };
  Json owingNothing = counterSale(Json::array());
  owingNothing["discountAmount"] = 3150;
  Json retried = counterSale(Json::array({pay("cash", 3150, 3200)}));
  retried["idempotencyKey"] = "till-1-sale-9";
  const std::vector<Case> cases{
      {"a counter sale paid in cash with change", counterSale(Json::array({pay("cash", 3150, 5000)})), "completed",
       "paid", 3150, 0, 1850},
      {"a counter sale paid by card", counterSale(Json::array({pay("card", 3150)})), "completed", "paid", 3150, 0, 0},
      {"a counter sale paid in part", counterSale(Json::array({pay("card", 1000)})), "open", "partially_paid", 1000,
       2150, 0},
      {"a table sale paid in cash", sale(Json::array({pay("cash", 3150, 4000)})), "completed", "paid", 3150, 0, 850},
      {"a table sale not paid yet", sale(), "open", "unpaid", 0, 3150, 0},
      {"a sale paid by card and cash", counterSale(Json::array({pay("card", 1000), pay("cash", 2150, 2200)})),
       "completed", "paid", 3150, 0, 50},
      {"a sale that owes nothing", owingNothing, "completed", "paid", 0, 0, 0},
      {"a retried sale", retried, "completed", "paid", 3150, 0, 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = post("/v1/orders", c.body);
    ASSERT_EQ(answer.status, 201) << answer.body;
    const Json order = answer.json()["data"];
    EXPECT_EQ(order["status"], c.status);
    EXPECT_EQ(order["paymentStatus"], c.paymentStatus);
    EXPECT_EQ(order["paidAmount"], c.paid);
    EXPECT_EQ(order["balanceAmount"], c.balance);
    EXPECT_EQ(order["changeAmount"], c.change);
    EXPECT_EQ(!order.value("endTime", Json()).is_null(), std::string(c.status) == "completed");

    auto read = get("/v1/orders/" + order["id"].get<std::string>());
    ASSERT_EQ(read.status, 200) << read.body;
    EXPECT_EQ(read.json()["data"], order);

    if (c.body.contains("idempotencyKey")) {
      auto again = post("/v1/orders", c.body);
      ASSERT_EQ(again.status, 201) << again.body;
      EXPECT_EQ(again.json()["data"], order);
    }
    // A table sale paid in full leaves its table free for the next guests.
    if (c.body.contains("tableId") && std::string(c.status) == "completed") {
      auto table = db::first<model::Table>(db(), db::where("id = ?", "t-1"));
      ASSERT_TRUE(table);
      EXPECT_EQ(table->status, "available");
    }
  }
}

}  // namespace
}  // namespace norvale::testing
