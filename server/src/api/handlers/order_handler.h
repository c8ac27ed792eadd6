#pragma once
// The order routes: the lists, one order, creating an order with its first payments,
// editing it, changing its status, adding lines, and taking a payment.
//
// Beyond the route's own key, the handlers check what the signed-in member does in the
// body: the acting member of an order or a payment is the signed-in member (another
// member's id is refused with 403 "Forbidden", an absent one is filled in), a line price
// other than the catalogue's needs orders.price.override and a new or changed order
// discount needs orders.discount.apply.

#include <memory>
#include <optional>
#include <string_view>

#include "api/http/context.h"
#include "core/time.h"
#include "service/sale/order_service.h"
#include "service/sale/payment_service.h"
#include "service/permission_service.h"

namespace norvale::api::handlers {

class OrderHandler {
 public:
  OrderHandler(service::OrderService& service, service::PaymentService& paymentService,
               service::PermissionService& permissionService)
      : service_(service), paymentService_(paymentService), permissionService_(permissionService) {}

  // GET /v1/orders?status=&startDate=&endDate=
  void ListOrders(Ctx& ctx);
  // GET /v1/orders/active: open or in progress, not paid.
  void ListActiveOrders(Ctx& ctx);
  // GET /v1/orders/delivery, /takeaway, /table: by order type.
  void ListDeliveryOrders(Ctx& ctx);
  void ListTakeawayOrders(Ctx& ctx);
  void ListTableOrders(Ctx& ctx);
  // GET /v1/orders/sales: paid, refunded or voided.
  void ListSales(Ctx& ctx);
  // GET /v1/orders/most-ordered?limit=
  void GetMostOrderedItems(Ctx& ctx);
  // GET /v1/orders/:id
  void GetOrder(Ctx& ctx);
  // PUT /v1/orders/:id (PATCH is the same handler)
  void UpdateOrder(Ctx& ctx);
  void PatchOrder(Ctx& ctx) { UpdateOrder(ctx); }
  // POST /v1/orders
  void CreateOrder(Ctx& ctx);
  // PATCH /v1/orders/:id/status
  void UpdateOrderStatus(Ctx& ctx);
  // POST /v1/orders/:id/items
  void AddOrderItems(Ctx& ctx);
  // POST /v1/orders/:id/payments
  void AddPayment(Ctx& ctx);
  void VoidPayment(Ctx& ctx);
  void RefundOrder(Ctx& ctx);
  void VoidOrder(Ctx& ctx);

 private:
  void listFiltered(Ctx& ctx, repository::OrderFilter filter);
  // Whether the signed-in member holds the key; answers 403 with the permission
  // service's error when it cannot decide.
  std::optional<bool> holds(Ctx& ctx, std::string_view key);

  service::OrderService& service_;
  service::PaymentService& paymentService_;
  service::PermissionService& permissionService_;
};

std::unique_ptr<OrderHandler> NewOrderHandler(service::OrderService& service, service::PaymentService& paymentService,
                                              service::PermissionService& permissionService);

// A bound of an order list's date range: RFC 3339, or a local date-time without zone
// ("2026-12-17T00:00:00", fraction, seconds and the "T" optional) read in the server's
// zone, or a local date alone (its start, or its end for an end bound). A "+" of an
// offset that the query decoding turned into a blank is read as "+". None when the
// text is none of these.
std::optional<Time> parseOrderListTime(std::string_view text, bool endBound);

}  // namespace norvale::api::handlers
