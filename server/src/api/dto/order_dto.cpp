#include "api/dto/order_dto.h"

#include "api/dto/doc_schema.h"
#include "core/text.h"
#include "repository/order_repository.h"
#include "security/crypto.h"
#include "service/payment_service.h"

namespace norvale::dto {

const db::Shape<CreateOrderAddon>& describe(db::Tag<CreateOrderAddon>) {
  static const db::Shape<CreateOrderAddon> s{
      "",
      "CreateOrderAddon",
      {db::field("id", &CreateOrderAddon::id), db::field("addonId", &CreateOrderAddon::addonId),
       db::field("quantity", &CreateOrderAddon::quantity)}};
  return s;
}

const db::Shape<CreateOrderItem>& describe(db::Tag<CreateOrderItem>) {
  static const db::Shape<CreateOrderItem> s{
      "",
      "CreateOrderItem",
      {db::field("productId", &CreateOrderItem::productId), db::field("variantId", &CreateOrderItem::variantId),
       db::field("quantity", &CreateOrderItem::quantity), db::field("price", &CreateOrderItem::price),
       db::field("addons", &CreateOrderItem::addons)}};
  return s;
}

const db::View<model::Payment>& paymentRequest() {
  static const db::View<model::Payment> v{
      "CreateOrderPayment",
      {"amount", "tender_amount", "payment_method", "transaction_ref", "taken_by_user_id", "shift_id", "note"}};
  return v;
}

const db::Shape<CreateOrderRequest>& describe(db::Tag<CreateOrderRequest>) {
  static const db::Shape<CreateOrderRequest> s{
      "",
      "CreateOrderRequest",
      {db::field("customerId", &CreateOrderRequest::customerId), db::field("orderType", &CreateOrderRequest::orderType),
       db::field("orderChannel", &CreateOrderRequest::orderChannel),
       db::field("orderContext", &CreateOrderRequest::orderContext), db::field("tableId", &CreateOrderRequest::tableId),
       db::field("guestCount", &CreateOrderRequest::guestCount),
       db::field("openedByUserId", &CreateOrderRequest::openedByUserId),
       db::field("shiftId", &CreateOrderRequest::shiftId), db::field("orderNotes", &CreateOrderRequest::orderNotes),
       db::field("licenseId", &CreateOrderRequest::licenseId),
       db::field("deliveryPersonId", &CreateOrderRequest::deliveryPersonId),
       db::field("discountAmount", &CreateOrderRequest::discountAmount), db::field("items", &CreateOrderRequest::items),
       db::field("payments", &CreateOrderRequest::payments),
       db::field("idempotencyKey", &CreateOrderRequest::idempotencyKey)}};
  return s;
}

const db::Shape<UpdateOrderRequest>& describe(db::Tag<UpdateOrderRequest>) {
  static const db::Shape<UpdateOrderRequest> s{
      "",
      "UpdateOrderRequest",
      {db::field("customerId", &UpdateOrderRequest::customerId), db::field("orderType", &UpdateOrderRequest::orderType),
       db::field("orderChannel", &UpdateOrderRequest::orderChannel),
       db::field("orderContext", &UpdateOrderRequest::orderContext), db::field("tableId", &UpdateOrderRequest::tableId),
       db::field("guestCount", &UpdateOrderRequest::guestCount),
       db::field("orderNotes", &UpdateOrderRequest::orderNotes),
       db::field("deliveryPersonId", &UpdateOrderRequest::deliveryPersonId),
       db::field("discountAmount", &UpdateOrderRequest::discountAmount), db::field("items", &UpdateOrderRequest::items),
       db::field("payments", &UpdateOrderRequest::payments)}};
  return s;
}

const db::Shape<UpdateOrderStatusRequest>& describe(db::Tag<UpdateOrderStatusRequest>) {
  static const db::Shape<UpdateOrderStatusRequest> s{
      "", "UpdateOrderStatusRequest", {db::field("status", &UpdateOrderStatusRequest::status)}};
  return s;
}

std::vector<model::OrderItem> toOrderItems(const std::vector<CreateOrderItem>& lines) {
  std::vector<model::OrderItem> items;
  items.reserve(lines.size());
  for (const auto& line : lines) {
    model::OrderItem item;
    item.productId = line.productId;
    item.variantId = line.variantId;
    item.quantity = line.quantity;
    item.price = line.price;
    if (!line.addons.empty()) {
      item.addons.emplace();
      for (const auto& a : line.addons) {
        model::OrderItemAddon addon;
        addon.addonId = a.addonId.empty() ? a.id : a.addonId;
        addon.quantity = a.quantity;
        item.addons->push_back(std::move(addon));
      }
    }
    items.push_back(std::move(item));
  }
  return items;
}

model::Order toOrder(const CreateOrderRequest& req, int64_t licenseId) {
  model::Order order;
  order.customerId = req.customerId;
  order.orderType = req.orderType;
  order.orderChannel = req.orderChannel;
  order.orderContext = req.orderContext;
  order.tableId = req.tableId;
  if (req.guestCount) order.guestCount = req.guestCount->value;
  order.openedByUserId = req.openedByUserId;
  order.shiftId = req.shiftId;
  order.orderNotes = req.orderNotes;
  order.deliveryPersonId = req.deliveryPersonId;
  order.discountAmount = req.discountAmount.value_or(0);
  order.licenseId = licenseId;
  order.items = toOrderItems(req.items);
  if (req.idempotencyKey) {
    order.idempotencyKey = text::trim(*req.idempotencyKey);
    order.idempotencyFingerprint = security::sha256Hex(db::toJson(req).dump());
  }
  return order;
}

std::vector<model::Payment> toPayments(const CreateOrderRequest& req) {
  std::vector<model::Payment> payments;
  payments.reserve(req.payments.rows.size());
  for (model::Payment payment : req.payments.rows) {
    if (payment.shiftId.empty()) payment.shiftId = req.shiftId;
    payments.push_back(std::move(payment));
  }
  return payments;
}

service::UpdateOrderInput toUpdateInput(const UpdateOrderRequest& req) {
  service::UpdateOrderInput in;
  in.customerId = req.customerId;
  in.orderType = req.orderType;
  in.orderChannel = req.orderChannel;
  in.orderContext = req.orderContext;
  in.tableId = req.tableId;
  in.guestCount = req.guestCount;
  in.orderNotes = req.orderNotes;
  in.deliveryPersonId = req.deliveryPersonId;
  in.discountAmount = req.discountAmount;
  if (req.items) in.items = toOrderItems(*req.items);
  in.payments = req.payments.rows;
  return in;
}

void addOrderDefinitions() {
  addDefinition<CreateOrderAddon>("dto.CreateOrderAddon");
  addDefinition<CreateOrderItem>("dto.CreateOrderItem");
  docs::swaggerDocument().addDefinition("dto.CreateOrderPayment", paymentRequest().definition());
  docs::swaggerDocument().addDefinition("dto.CreatePaymentRequest", paymentRequest().definition());
  addDefinition<CreateOrderRequest>("dto.CreateOrderRequest");
  addDefinition<UpdateOrderRequest>("dto.UpdateOrderRequest");
  addDefinition<UpdateOrderStatusRequest>("dto.UpdateOrderStatusRequest");
  addDefinition<service::RefundOrderLineInput>("dto.RefundOrderItemLine");
  addDefinition<service::RefundOrderInput>("dto.RefundOrderRequest");
  addDefinition<service::VoidOrderInput>("dto.VoidOrderRequest");
  addDefinition<service::VoidPaymentInput>("dto.VoidPaymentRequest");
  addDefinition<repository::MostOrderedItem>("dto.MostOrderedItem");
  addDefinition<model::Order>("model.Order");
}

}  // namespace norvale::dto
