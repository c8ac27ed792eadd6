#pragma once
// Request records of the order routes and their conversion into orders and payments.
// Money is in minor units.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/orm.h"
#include "model/orders.h"
#include "model/types.h"
#include "service/sale/order_service.h"

namespace norvale::dto {

struct CreateOrderRequest {
  std::optional<std::string> customerId;
  std::string orderType;
  std::string orderChannel;
  std::string orderContext;
  std::optional<std::string> tableId;
  std::optional<model::FlexibleInt> guestCount;
  std::string openedByUserId;
  std::string shiftId;
  std::optional<std::string> orderNotes;
  std::optional<model::FlexibleInt> licenseId;  // read and ignored: the account is the session's
  std::optional<std::string> deliveryPersonId;
  std::optional<int64_t> discountAmount;  // the order-level discount
  std::vector<service::CreateOrderItem> items;
  service::PaymentRequests payments;
  // One key per sale: a retry under the same key is answered with the order the first
  // request made (the same body), and refused for a different body.
  std::optional<std::string> idempotencyKey;
};
const db::Shape<CreateOrderRequest>& describe(db::Tag<CreateOrderRequest>);

struct UpdateOrderStatusRequest {
  std::string status;
};
const db::Shape<UpdateOrderStatusRequest>& describe(db::Tag<UpdateOrderStatusRequest>);

// The bodies of the edit and the three reversal routes (refund, order void, payment void)
// are the input records of the order and payment services, and so are the lines and
// payments of a creation (service/sale/order_service.h, service/sale/payment_service.h).

// The order of a creation under the given account (the body's `licenseId` is ignored);
// its payments follow with `toPayments`, a payment without shift taking the order's. An
// idempotency key is kept with the fingerprint of the request as decoded (its keys in
// one order, unknown keys left out), so that a retry matches whatever its spacing.
model::Order toOrder(const CreateOrderRequest& req, int64_t licenseId);
std::vector<model::Payment> toPayments(const CreateOrderRequest& req);

// Adds the records of the order routes, the reversal inputs among them, to the API document.
void addOrderDefinitions();

}  // namespace norvale::dto
