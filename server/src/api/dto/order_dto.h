#pragma once
// Request records of the order routes and their conversion into orders, lines and
// payments. Money is in minor units.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/orm.h"
#include "model/orders.h"
#include "model/types.h"
#include "service/order_service.h"

namespace norvale::dto {

// One add-on of a line: `addonId` names the product add-on; `id` stands in for it when
// `addonId` is empty (it never names the stored add-on row).
struct CreateOrderAddon {
  std::string id;
  std::string addonId;
  int64_t quantity = 0;
};
const db::Shape<CreateOrderAddon>& describe(db::Tag<CreateOrderAddon>);

// One line: a price of 0 means the catalogue's price.
struct CreateOrderItem {
  std::string productId;
  std::optional<std::string> variantId;
  int64_t quantity = 0;
  int64_t price = 0;
  std::vector<CreateOrderAddon> addons;
};
const db::Shape<CreateOrderItem>& describe(db::Tag<CreateOrderItem>);

// A payment taken with an order, with its edit, or on its own route (the body of
// POST /v1/orders/:id/payments): the keys picked from the payment table, read straight
// into a new payment; everything else is the payment step's.
const db::View<model::Payment>& paymentRequest();
using PaymentRequests = db::ViewedList<model::Payment, &paymentRequest>;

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
  std::vector<CreateOrderItem> items;
  PaymentRequests payments;
  // One key per sale: a retry under the same key is answered with the order the first
  // request made (the same body), and refused for a different body.
  std::optional<std::string> idempotencyKey;
};
const db::Shape<CreateOrderRequest>& describe(db::Tag<CreateOrderRequest>);

// The body of PUT and PATCH /v1/orders/:id; an absent or null key changes nothing.
struct UpdateOrderRequest {
  std::optional<std::string> customerId;
  std::string orderType;
  std::string orderChannel;
  std::string orderContext;
  std::optional<std::string> tableId;
  std::optional<model::FlexibleInt> guestCount;
  std::optional<std::string> orderNotes;
  std::optional<std::string> deliveryPersonId;
  std::optional<int64_t> discountAmount;
  std::optional<std::vector<CreateOrderItem>> items;  // present, also empty: replaces every line
  PaymentRequests payments;
};
const db::Shape<UpdateOrderRequest>& describe(db::Tag<UpdateOrderRequest>);

struct UpdateOrderStatusRequest {
  std::string status;
};
const db::Shape<UpdateOrderStatusRequest>& describe(db::Tag<UpdateOrderStatusRequest>);

// The bodies of the three reversal routes (refund, order void, payment void) are the
// payment service's input records (service/payment_service.h).

// Request lines to order lines: product, variant (empty: none), quantity and price;
// each add-on with its quantity and `addonId`, else `id`. Ids stay empty.
std::vector<model::OrderItem> toOrderItems(const std::vector<CreateOrderItem>& lines);
// The order of a creation under the given account (the body's `licenseId` is ignored);
// its payments follow with `toPayments`, a payment without shift taking the order's. An
// idempotency key is kept with the fingerprint of the request as decoded (its keys in
// one order, unknown keys left out), so that a retry matches whatever its spacing.
model::Order toOrder(const CreateOrderRequest& req, int64_t licenseId);
std::vector<model::Payment> toPayments(const CreateOrderRequest& req);
service::UpdateOrderInput toUpdateInput(const UpdateOrderRequest& req);

// Adds the records of the order routes, the reversal inputs among them, to the API document.
void addOrderDefinitions();

}  // namespace norvale::dto
