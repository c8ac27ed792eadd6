// The order request as the order routes read it: the fingerprint an idempotent creation
// is stored under must not change between versions, or a retry after an upgrade would be
// refused as another request.

#include "api/dto/order_dto.h"

#include "docs/openapi.h"
#include "model/orders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace norvale::testing {
namespace {

using db::Json;

std::string fingerprintOf(const std::string& body) {
  dto::CreateOrderRequest req;
  auto st = db::fromJson(Json::parse(body), req);
  EXPECT_TRUE(st) << body;
  return dto::toOrder(req, 1).idempotencyFingerprint.value_or("");
}

TEST(OrderRequest, TheFingerprintOfACreationStaysAsStored) {
  struct Case {
    std::string body;
    std::string fingerprint;
  };
  const std::vector<Case> cases = {
      {R"({"idempotencyKey":"k-1"})", "6ad2043a4a1e10eccfff6da91aa937b1350973215b3662f61d80c10d17b1a077"},
      {R"({"customerId":"c1","orderType":"in_shop","orderChannel":"pos","orderContext":"table","tableId":"t1",
           "guestCount":"4","openedByUserId":"s1","shiftId":"sh-1","orderNotes":"no salt","licenseId":"7",
           "deliveryPersonId":null,"discountAmount":250,
           "items":[{"productId":"p1","variantId":"v1","quantity":2,"price":0,
                     "addons":[{"id":"a1","quantity":1},{"addonId":"a2","quantity":2}]},{"productId":"p2"}],
           "payments":[{"amount":900,"tenderAmount":1000,"paymentMethod":"cash","transactionRef":null,
                        "takenByUserId":"s1","shiftId":"","note":"n"},{"amount":5,"paymentMethod":"card"}],
           "idempotencyKey":"  k-2  ","unknown":true})",
       "992fad1eddb17bf2f71a0ed2f1bc66d7f010467eafb063b4a267d674f9dbc321"},
  };
  for (const auto& c : cases) EXPECT_EQ(fingerprintOf(c.body), c.fingerprint) << c.body;
  // The keys in another order and with other spacing give the same fingerprint.
  EXPECT_EQ(fingerprintOf(R"({"payments":[{"paymentMethod":"card","amount":5}],"idempotencyKey":"k"})"),
            fingerprintOf(R"({ "idempotencyKey" : "k", "payments" : [ {"amount":5, "paymentMethod":"card"} ] })"));
}

// The API document's order names what an order's answer carries: its lines, its payments
// and the member who opened it, each as its own record. The lines and payments are always
// written, null where they were not loaded (the summary view); the opener only when loaded.
TEST(OrderDocument, AnOrdersLinesPaymentsAndOpenerAreDocumented) {
  dto::addOrderDefinitions();
  const Json defs = docs::swaggerDocument().toJson()["definitions"];
  const Json& props = defs["model.Order"]["properties"];
  EXPECT_EQ(props["items"], Json::parse(R"({"type":"array","items":{"$ref":"#/definitions/model.OrderItem"},)"
                                        R"("x-nullable":true})"));
  EXPECT_EQ(props["payments"], Json::parse(R"({"type":"array","items":{"$ref":"#/definitions/model.Payment"},)"
                                           R"("x-nullable":true})"));
  EXPECT_EQ(props["openedByUser"], Json::parse(R"({"$ref":"#/definitions/model.Staff"})"));

  // Each documented member is one an order's lines and payments do carry.
  model::Order order;
  order.items = std::vector<model::OrderItem>{model::OrderItem{}};
  order.payments = std::vector<model::Payment>{model::Payment{}};
  const Json answer = db::toJson(order);
  for (const auto& [name, list] : {std::pair{"model.OrderItem", "items"}, std::pair{"model.Payment", "payments"}}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(defs.contains(name));
    for (const auto& [key, value] : answer[list][0].items()) EXPECT_TRUE(defs[name]["properties"].contains(key)) << key;
  }
}

}  // namespace
}  // namespace norvale::testing
