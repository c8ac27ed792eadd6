/*
 * Wires the order endpoints to the handler's member functions, each behind one permission key and
 * with its API description. Registration goes from the lists and the single order, through edit,
 * create, status, lines and payments, to the reversals: payment void, refund and order void.
 * Routes are matched in the order they are added, so the position of the fixed paths is part of
 * the behaviour. Helpers at the top hold the text and answers that several descriptions share;
 * changing one of them changes each description built from it. The descriptions state rules that
 * the handler and its service carry out, so they have to be kept in step with those by hand.
 */
#include "api/v1/order_routes.h"

#include "api/dto/order_dto.h"
#include "api/http/auth_middleware.h"
#include "api/v1/route_kit.h"

namespace norvale::api::v1 {

using docs::Operation;
using docs::Parameter;
using docs::Response;

namespace {

// Builds a new Parameter at each call, so each operation gets its own copy while the wording stays
// in one place.
Parameter orderId() { return idParam("Order"); }

// Answers of the fixed lists. The local static is built at the first call and lives until the
// program ends, so the returned reference stays valid. The general list does not use it, because
// its 400 also covers unreadable dates and an unknown view.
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
  // The common ending is appended to the caller's text, so a caller passes full sentences and does
  // not repeat the order or the key. For active orders the result reads "Open or in-progress
  // orders that are not paid. Newest first, ties by id. Requires orders.read." The ending names
  // orders.read as fixed text, so a list registered with another key would need its own
  // description.
  return paged(Operation{.tag = "orders",
                         .summary = std::move(summary),
                         .description = std::move(description) + " Newest first, ties by id. Requires orders.read.",
                         .responses = listResponses(),
                         .bearer = true},
               "orders");
}

// Begins with a space because it is appended straight after a full stop. It is a std::string and
// not a literal because the descriptions below join it with +, which does not work between two
// literals. Edit and create use it; the payment route words the rule itself, for the taker alone.
const std::string kActing =
    " The acting member (opener, payment taker) is the signed-in member: another member's id is refused with 403, "
    "an absent one is filled in.";
// Also begins with a space, as it follows kActing. The guards of edit and create are given
// orders.write alone, so the two further keys named here are no part of the guard: they depend on
// the prices and discounts in the body. The route that adds lines states just the price half.
const std::string kRights =
    " A line price other than the catalogue price needs orders.price.override (and the store setting "
    "allow_manual_price_change); a new or changed discountAmount needs orders.discount.apply.";

}  // namespace

// Keep the order of the GET routes when adding one: a new fixed path directly under /orders
// belongs above /orders/:id.
void RegisterOrderRoutes(const Router::Group& group, handlers::OrderHandler& handler,
                         service::PermissionService& permissionService) {
  using H = handlers::OrderHandler;
  // Holds the group, the permission service and the handler together, so each call below needs
  // just a path, a key, a member function and a description.
  const GuardedRoutes<H> routes(group, permissionService, handler);
  dto::addOrderDefinitions();

  // Written out in full instead of through listOperation, since it has query parameters and a
  // wider 400. Adjacent literals are joined without a separator, which is why the sentence on view
  // starts with a space. None of the four parameters is marked required; without them the list is
  // not narrowed.
  routes.get(
      "/orders", "orders.read", &H::ListOrders,
      paged(Operation{.tag = "orders",
                      .summary = "List orders",
                      .description =
                          "The account's orders, newest first; filtered by status and by a creation-time range when "
                          "any is given. Dates are RFC 3339, or local date-times without zone (server time), or local "
                          "dates (a whole day). Requires orders.read."
                          " Optional view=summary answers each order with its own fields only (no customer, table, "
                          "items, payments, refunds or staff records), for lists that show one line per order.",
                      .parameters = {{.name = "status", .in = "query", .description = "Order status"},
                                     {.name = "startDate", .in = "query", .description = "Created at or after"},
                                     {.name = "endDate", .in = "query", .description = "Created at or before"},
                                     {.name = "view",
                                      .in = "query",
                                      .description = "summary: the orders' own fields, without their relations"}},
                      .responses = {{200, "Orders, newest first", "[]model.Order"},
                                    {400,
                                     "License ID not found in context, an unreadable date, or a view other "
                                     "than summary"},
                                    {401, "Not signed in"},
                                    {403, "Forbidden"},
                                    {500, "Internal server error"}}},
            "orders"));
  // This path and the fixed ones after it have the same shape as /orders/:id. Were that route
  // added first, GET /orders/active would reach GetOrder with "active" as the order id.
  routes.get("/orders/active", "orders.read", &H::ListActiveOrders,
             listOperation("Active orders", "Open or in-progress orders that are not paid."));
  routes.get("/orders/delivery", "orders.read", &H::ListDeliveryOrders,
             listOperation("Delivery orders", "Orders of type delivery, of every status."));
  // The path says takeaway but the order type is pickup; likewise /orders/table below stands for
  // type in_shop. Code that compares the type has to use the stored words.
  routes.get("/orders/takeaway", "orders.read", &H::ListTakeawayOrders,
             listOperation("Takeaway orders", "Orders of type pickup, of every status."));
  routes.get("/orders/table", "orders.read", &H::ListTableOrders,
             listOperation("Table orders", "Orders of type in_shop, of every status."));
  // Chosen by payment status, not by order status, so refunded and voided orders are in the list
  // too. A total taken over it has to allow for them.
  routes.get("/orders/sales", "orders.read", &H::ListSales,
             listOperation("Sales", "Orders whose payment status is paid, refunded or voided."));
  // Not passed through paged, unlike the order lists above: the limit parameter bounds the
  // ranking, and 10 applies when it is absent.
  routes.get(
      "/orders/most-ordered", "orders.read", &H::GetMostOrderedItems,
      Operation{
          .tag = "orders",
          .summary = "Most ordered products",
          .description = "Products by quantity sold, largest first. Requires orders.read.",
          .parameters = {{.name = "limit", .in = "query", .type = "integer", .description = "How many (default 10)"}},
          .responses = {{200, "The ranking", "[]dto.MostOrderedItem"},
                        {400, "License ID not found in context"},
                        {401, "Not signed in"},
                        {403, "Forbidden"},
                        {500, "Internal server error"}}});
  // The catch-all for a single segment after /orders, so it has to stay below the fixed GET paths.
  routes.get("/orders/:id", "orders.read", &H::GetOrder,
             Operation{.tag = "orders",
                       .summary = "One order",
                       .description = "The order with its lines, add-ons, payments and refunds. Requires orders.read.",
                       .parameters = {orderId()},
                       .responses = {{200, "The order", "model.Order"},
                                     {400, "Order ID is required"},
                                     {401, "Not signed in"},
                                     {403, "Forbidden"},
                                     {404, "Order not found"},
                                     {500, "Internal server error"}}});

  // One description for both PUT and PATCH. Sending items or leaving it out makes a large
  // difference: without items the lines stay, with an empty array the order loses every line, and
  // with two entries it ends up with exactly those two. A client that changes just the header must
  // therefore leave items out. Being const, the object cannot be moved from by the first
  // registration, so the second one still finds it whole.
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
                                     {403, "Forbidden"},
                                     {404, "Order not found"}},
                       .bearer = true};
  routes.put("/orders/:id", "orders.write", &H::UpdateOrder, edit);
  // Shares the text and the key with PUT but goes to a different member function, so a change to
  // one handler method does not reach the other by itself.
  routes.patch("/orders/:id", "orders.write", &H::PatchOrder, edit);

  // Shares its path with the list above and differs by method. Example for the key: key K with
  // body A makes an order; K with A again answers that same order; K with body B is refused with
  // 400. A client must therefore keep the key for a retry and take a new one for the next sale.
  routes.post("/orders", "orders.write", &H::CreateOrder,
              Operation{.tag = "orders",
                        .summary = "Create an order",
                        .description = "Creates the order on an open shift with its priced lines, then takes each "
                                       "payment sent. A payment without shiftId is booked on the order's shift. "
                                       "An optional idempotencyKey (one per sale, at most 100 characters) makes a "
                                       "retry safe: the same key with the same body answers the order already "
                                       "made, once; the same key with another body is refused with 400. An order "
                                       "whose total is 0 is settled without payment. Requires orders.write." +
                                       kActing + kRights,
                        .parameters = {bodyParam("dto.CreateOrderRequest")},
                        .responses = {{201, "The stored order", "model.Order"},
                                      {400,
                                       "License ID not found in context, invalid request body, or the service's "
                                       "message"},
                                      {401, "Not signed in"},
                                      {403, "Forbidden"}}});
  // An order that has payments cannot be cancelled here; voiding the order, further down, is the
  // way that gives the payments back, and it needs orders.void in place of orders.write.
  routes.patch("/orders/:id/status", "orders.write", &H::UpdateOrderStatus,
               Operation{.tag = "orders",
                         .summary = "Change an order's status",
                         .description = "Moves the order to open, in_progress, completed (only when paid) or cancelled "
                                        "(only without payments). Requires orders.write.",
                         .parameters = {orderId(), bodyParam("dto.UpdateOrderStatusRequest")},
                         .responses = {{200, "Order status updated successfully", "response.Message"},
                                       {400, "Order ID is required, invalid request body, or the service's message"},
                                       {401, "Not signed in"},
                                       {403, "Forbidden"},
                                       {404, "Order not found"}}});
  // The body is a bare JSON array, hence the [] before the type name, not an object with an items
  // key. The answer is a message, so a client that wants the new totals has to read the order
  // again.
  routes.post("/orders/:id/items", "orders.write", &H::AddOrderItems,
              Operation{.tag = "orders",
                        .summary = "Add lines to an order",
                        .description = "Prices the lines of the JSON array and adds them to an order that may still be "
                                       "edited. Requires orders.write; a line price other than the catalogue price "
                                       "needs orders.price.override.",
                        .parameters = {orderId(), bodyParam("[]dto.CreateOrderItem")},
                        .responses = {{200, "Items added successfully", "response.Message"},
                                      {400, "Order ID is required, invalid request body, or the service's message"},
                                      {401, "Not signed in"},
                                      {403, "Forbidden"},
                                      {404, "Order not found"}}});
  // Answers 200 with the whole order and not 201 with the payment, because taking a payment also
  // settles the order and so may change it.
  routes.post("/orders/:id/payments", "orders.write", &H::AddPayment,
              Operation{.tag = "orders",
                        .summary = "Take a payment",
                        .description = "Takes one payment on the order and settles it. The taker is the signed-in "
                                       "member (another member's id is refused with 403). Requires orders.write.",
                        .parameters = {orderId(), bodyParam("dto.CreatePaymentRequest")},
                        .responses = {{200, "The order", "model.Order"},
                                      {400,
                                       "License ID not found in context, Order ID is required, Invalid request "
                                       "body, or the service's message"},
                                      {401, "Not signed in"},
                                      {403, "Forbidden"},
                                      {404, "Order not found"}}});

  // Shared by the three reversal routes. The vector type is written out because auto with bare
  // braces would not give a vector. The 404 entry has to stay last: the payment void changes it
  // through back().
  const auto reversalResponses = std::vector<docs::Response>{
      {200, "The order", "model.Order"},
      {400, "License ID not found in context, Order ID is required, Invalid request body, or the service's message"},
      {401, "Not signed in"},
      {403, "Forbidden"},
      {404, "Order not found"}};
  // A payment void names a payment of the order too.
  auto paymentVoidResponses = reversalResponses;
  // Works on the copy, so the refund and the order void below keep the plain "Order not found". An
  // entry added after the 404 above would get this text instead.
  paymentVoidResponses.back().description = "Order not found, or Payment not found";
  // Needs both ids, and either one may be the cause of a 404. It asks for orders.refund, so
  // whoever may refund may also void a single payment.
  routes.post("/orders/:id/payments/:paymentId/void", "orders.refund", &H::VoidPayment,
              Operation{.tag = "orders",
                        .summary = "Void a payment",
                        .description = "Cancels one payment as if it was never taken: a void row names it, its cash "
                                       "leaves the drawer and the order is settled again. A repeated idempotency key "
                                       "returns the order unchanged. Requires orders.refund.",
                        .parameters = {orderId(), Parameter{.name = "paymentId", .in = "path", .required = true},
                                       bodyParam("dto.VoidPaymentRequest")},
                        .responses = paymentVoidResponses});
  routes.post("/orders/:id/refunds", "orders.refund", &H::RefundOrder,
              Operation{.tag = "orders",
                        .summary = "Refund an order",
                        .description = "Gives money back, by returned lines (item_return) or by amount (amount_only), "
                                       "newest payment first; stock comes back for returned lines. A repeated "
                                       "idempotency key returns the order unchanged. Requires orders.refund.",
                        .parameters = {orderId(), bodyParam("dto.RefundOrderRequest")},
                        .responses = reversalResponses});
  // Has a key of its own: orders.refund opens the two routes above but not this one, which
  // reverses the order as a whole.
  routes.post(
      "/orders/:id/void", "orders.void", &H::VoidOrder,
      Operation{.tag = "orders",
                .summary = "Void an order",
                .description = "Voids the whole order: every payment is given back, stock returns and the table "
                               "is freed. A repeated idempotency key returns the order unchanged. Requires "
                               "orders.void.",
                .parameters = {orderId(), bodyParam("dto.VoidOrderRequest")},
                .responses = reversalResponses});
}

}  // namespace norvale::api::v1
