#include "api/dto/order_dto.h"

#include "api/dto/doc_schema.h"
#include "core/text.h"
#include "security/crypto.h"
#include "service/sale/order_service.h"
#include "service/sale/payment_service.h"

namespace norvale::dto {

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

const db::Shape<UpdateOrderStatusRequest>& describe(db::Tag<UpdateOrderStatusRequest>) {
  static const db::Shape<UpdateOrderStatusRequest> s{
      "", "UpdateOrderStatusRequest", {db::field("status", &UpdateOrderStatusRequest::status)}};
  return s;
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
  order.items = service::toOrderItems(req.items);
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

void addOrderDefinitions() {
  addDefinition<service::CreateOrderAddon>("dto.CreateOrderAddon");
  addDefinition<service::CreateOrderItem>("dto.CreateOrderItem");
  docs::swaggerDocument().addDefinition("dto.CreateOrderPayment", service::paymentRequest().definition());
  docs::swaggerDocument().addDefinition("dto.CreatePaymentRequest", service::paymentRequest().definition());
  addDefinition<CreateOrderRequest>("dto.CreateOrderRequest");
  addDefinition<service::UpdateOrderInput>("dto.UpdateOrderRequest");
  addDefinition<UpdateOrderStatusRequest>("dto.UpdateOrderStatusRequest");
  addDefinition<service::RefundOrderLineInput>("dto.RefundOrderItemLine");
  addDefinition<service::RefundOrderInput>("dto.RefundOrderRequest");
  addDefinition<service::VoidOrderInput>("dto.VoidOrderRequest");
  addDefinition<service::VoidPaymentInput>("dto.VoidPaymentRequest");
  addDefinition<service::MostOrderedItem>("dto.MostOrderedItem");
  addDefinition<model::OrderItem>("model.OrderItem");
  addDefinition<model::Payment>("model.Payment");
  // An order's answer carries its lines, its payments and the member who opened it.
  db::Json order = definitionSchema<model::Order>();
  db::Json& properties = order["properties"];
  properties["items"] = {{"type", "array"}, {"items", {{"$ref", "#/definitions/model.OrderItem"}}}};
  properties["payments"] = {{"type", "array"}, {"items", {{"$ref", "#/definitions/model.Payment"}}}};
  properties["openedByUser"] = {{"$ref", "#/definitions/model.Staff"}};
  docs::swaggerDocument().addDefinition("model.Order", std::move(order));
}

}  // namespace norvale::dto
