#include "api/v1/order_routes.h"

#include "api/dto/order_dto.h"
#include "api/http/auth_middleware.h"
#include "api/v1/route_kit.h"

namespace norvale::api::v1 {

using docs::Operation;
using docs::Parameter;
using docs::Response;

namespace {

Parameter orderId() { return idParam("Order"); }

const std::vector<Response>& listResponses() {
  static const std::vector<Response> r{{200, "Orders, newest first", "[]model.Order"},
                                       {400, "License ID not found in context"},
                                       {401, "Not signed in"},
                                       {403, "Forbidden"},
                                       {500, "Internal server error"}};
  return r;
}

// One of the fixed lists.
Operation listOperation(std::string summary, std::string description) {
  return Operation{.tag = "orders",
                   .summary = std::move(summary),
                   .description = std::move(description) + " Requires orders.read.",
                   .responses = listResponses(),
                   .bearer = true};
}

const std::string kActing =
    " The acting member (opener, payment taker) is the signed-in member: another member's id is refused with 403, "
    "an absent one is filled in.";
const std::string kRights =
    " A line price other than the catalogue price needs orders.price.override (and the store setting "
    "allow_manual_price_change); a new or changed discountAmount needs orders.discount.apply.";

}  // namespace

void RegisterOrderRoutes(const Router::Group& group, handlers::OrderHandler& handler,
                         service::PermissionService& permissionService) {
  using H = handlers::OrderHandler;
  auto& p = permissionService;
  dto::addOrderDefinitions();

  group.get("/orders", chain(p, "orders.read", handler, &H::ListOrders))
      .doc(Operation{.tag = "orders",
                     .summary = "List orders",
                     .description =
                         "The account's orders, newest first; filtered by status and by a creation-time range when "
                         "any is given. Dates are RFC 3339, or local date-times without zone (server time), or local "
                         "dates (a whole day). Requires orders.read.",
                     .parameters = {{.name = "status", .in = "query", .description = "Order status"},
                                    {.name = "startDate", .in = "query", .description = "Created at or after"},
                                    {.name = "endDate", .in = "query", .description = "Created at or before"}},
                     .responses = {{200, "Orders, newest first", "[]model.Order"},
                                   {400, "License ID not found in context, or an unreadable date"},
                                   {401, "Not signed in"},
                                   {403, "Forbidden"},
                                   {500, "Internal server error"}},
                     .bearer = true});
  group.get("/orders/active", chain(p, "orders.read", handler, &H::ListActiveOrders))
      .doc(listOperation("Active orders", "Open or in-progress orders that are not paid."));
  group.get("/orders/delivery", chain(p, "orders.read", handler, &H::ListDeliveryOrders))
      .doc(listOperation("Delivery orders", "Orders of type delivery, of every status."));
  group.get("/orders/takeaway", chain(p, "orders.read", handler, &H::ListTakeawayOrders))
      .doc(listOperation("Takeaway orders", "Orders of type pickup, of every status."));
  group.get("/orders/table", chain(p, "orders.read", handler, &H::ListTableOrders))
      .doc(listOperation("Table orders", "Orders of type in_shop, of every status."));
  group.get("/orders/sales", chain(p, "orders.read", handler, &H::ListSales))
      .doc(listOperation("Sales", "Orders whose payment status is paid, refunded or voided."));
  group.get("/orders/most-ordered", chain(p, "orders.read", handler, &H::GetMostOrderedItems))
      .doc(Operation{
          .tag = "orders",
          .summary = "Most ordered products",
          .description = "Products by quantity sold, largest first. Requires orders.read.",
          .parameters = {{.name = "limit", .in = "query", .type = "integer", .description = "How many (default 10)"}},
          .responses = {{200, "The ranking", "[]dto.MostOrderedItem"},
                        {400, "License ID not found in context"},
                        {401, "Not signed in"},
                        {403, "Forbidden"},
                        {500, "Internal server error"}},
          .bearer = true});
  group.get("/orders/:id", chain(p, "orders.read", handler, &H::GetOrder))
      .doc(Operation{.tag = "orders",
                     .summary = "One order",
                     .description = "The order with its lines, add-ons, payments and refunds. Requires orders.read.",
                     .parameters = {orderId()},
                     .responses = {{200, "The order", "model.Order"},
                                   {400, "Order ID is required"},
                                   {401, "Not signed in"},
                                   {403, "Forbidden"},
                                   {404, "Order not found"},
                                   {500, "Internal server error"}},
                     .bearer = true});

  const Operation edit{.tag = "orders",
                       .summary = "Edit an order",
                       .description =
                           "Changes the header fields sent, replaces every line when items is sent (also empty), takes "
                           "the payments sent and settles the order. Requires orders.write." +
                           kActing + kRights,
                       .parameters = {orderId(), bodyParam("dto.UpdateOrderRequest")},
                       .responses = {{200, "The order", "model.Order"},
                                     {400, "Order ID is required, invalid request body, or the service's message"},
                                     {401, "Not signed in"},
                                     {403, "Forbidden"}},
                       .bearer = true};
  group.put("/orders/:id", chain(p, "orders.write", handler, &H::UpdateOrder)).doc(edit);
  group.patch("/orders/:id", chain(p, "orders.write", handler, &H::PatchOrder)).doc(edit);

  group.post("/orders", chain(p, "orders.write", handler, &H::CreateOrder))
      .doc(Operation{.tag = "orders",
                     .summary = "Create an order",
                     .description = "Creates the order on an open shift with its priced lines, then takes each "
                                    "payment sent. A payment without shiftId is booked on the order's shift. "
                                    "Requires orders.write." +
                                    kActing + kRights,
                     .parameters = {bodyParam("dto.CreateOrderRequest")},
                     .responses = {{201, "The stored order", "model.Order"},
                                   {400,
                                    "License ID not found in context, invalid request body, or the service's "
                                    "message"},
                                   {401, "Not signed in"},
                                   {403, "Forbidden"}},
                     .bearer = true});
  group.patch("/orders/:id/status", chain(p, "orders.write", handler, &H::UpdateOrderStatus))
      .doc(Operation{.tag = "orders",
                     .summary = "Change an order's status",
                     .description = "Moves the order to open, in_progress, completed (only when paid) or cancelled "
                                    "(only without payments). Requires orders.write.",
                     .parameters = {orderId(), bodyParam("dto.UpdateOrderStatusRequest")},
                     .responses = {{200, "Order status updated successfully"},
                                   {400, "Order ID is required, invalid request body, or the service's message"},
                                   {401, "Not signed in"},
                                   {403, "Forbidden"}},
                     .bearer = true});
  group.post("/orders/:id/items", chain(p, "orders.write", handler, &H::AddOrderItems))
      .doc(Operation{.tag = "orders",
                     .summary = "Add lines to an order",
                     .description = "Prices the lines of the JSON array and adds them to an order that may still be "
                                    "edited. Requires orders.write; a line price other than the catalogue price "
                                    "needs orders.price.override.",
                     .parameters = {orderId(), bodyParam("[]dto.CreateOrderItem")},
                     .responses = {{200, "Items added successfully"},
                                   {400, "Order ID is required, invalid request body, or the service's message"},
                                   {401, "Not signed in"},
                                   {403, "Forbidden"}},
                     .bearer = true});
  group.post("/orders/:id/payments", chain(p, "orders.write", handler, &H::AddPayment))
      .doc(Operation{.tag = "orders",
                     .summary = "Take a payment",
                     .description = "Takes one payment on the order and settles it. The taker is the signed-in "
                                    "member (another member's id is refused with 403). Requires orders.write.",
                     .parameters = {orderId(), bodyParam("dto.CreatePaymentRequest")},
                     .responses = {{200, "The order", "model.Order"},
                                   {400,
                                    "License ID not found in context, Order ID is required, Invalid request "
                                    "body, or the service's message"},
                                   {401, "Not signed in"},
                                   {403, "Forbidden"}},
                     .bearer = true});

  const auto reversalResponses = std::vector<docs::Response>{
      {200, "The order", "model.Order"},
      {400, "License ID not found in context, Order ID is required, Invalid request body, or the service's message"},
      {401, "Not signed in"},
      {403, "Forbidden"}};
  group.post("/orders/:id/payments/:paymentId/void", chain(p, "orders.refund", handler, &H::VoidPayment))
      .doc(Operation{.tag = "orders",
                     .summary = "Void a payment",
                     .description = "Cancels one payment as if it was never taken: a void row names it, its cash "
                                    "leaves the drawer and the order is settled again. A repeated idempotency key "
                                    "returns the order unchanged. Requires orders.refund.",
                     .parameters = {orderId(), Parameter{.name = "paymentId", .in = "path", .required = true},
                                    bodyParam("dto.VoidPaymentRequest")},
                     .responses = reversalResponses,
                     .bearer = true});
  group.post("/orders/:id/refunds", chain(p, "orders.refund", handler, &H::RefundOrder))
      .doc(Operation{.tag = "orders",
                     .summary = "Refund an order",
                     .description = "Gives money back, by returned lines (item_return) or by amount (amount_only), "
                                    "newest payment first; stock comes back for returned lines. A repeated "
                                    "idempotency key returns the order unchanged. Requires orders.refund.",
                     .parameters = {orderId(), bodyParam("dto.RefundOrderRequest")},
                     .responses = reversalResponses,
                     .bearer = true});
  group.post("/orders/:id/void", chain(p, "orders.void", handler, &H::VoidOrder))
      .doc(Operation{.tag = "orders",
                     .summary = "Void an order",
                     .description = "Voids the whole order: every payment is given back, stock returns and the table "
                                    "is freed. A repeated idempotency key returns the order unchanged. Requires "
                                    "orders.void.",
                     .parameters = {orderId(), bodyParam("dto.VoidOrderRequest")},
                     .responses = reversalResponses,
                     .bearer = true});
}

}  // namespace norvale::api::v1
