/*
 * Describes the request records of the order routes and turns a decoded creation into stored
 * records. A creation is split in two: toOrder fills the order and its lines but leaves the
 * payments out, and toPayments returns those separately for the caller to pass on. Both take the
 * request as const, so they can run in either order on the same body.
 */
#include "api/dto/order_dto.h"

#include "api/dto/doc_schema.h"
#include "core/text.h"
#include "security/crypto.h"
#include "service/sale/order_service.h"
#include "service/sale/payment_service.h"

namespace norvale::dto {

// The keys listed here also feed the idempotency fingerprint, since toOrder hashes this record's
// JSON. Adding or renaming one can change the fingerprint of an unchanged body, and a retry that
// spans such a change would then no longer match.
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
  // The count arrives wrapped in a FlexibleInt, so its inner value is taken; when absent, the
  // order keeps its own default.
  if (req.guestCount) order.guestCount = req.guestCount->value;
  order.openedByUserId = req.openedByUserId;
  order.shiftId = req.shiftId;
  order.orderNotes = req.orderNotes;
  order.deliveryPersonId = req.deliveryPersonId;
  order.discountAmount = req.discountAmount.value_or(0);
  // The account comes from the caller's argument, not from req.licenseId. The body's value still
  // takes part in the fingerprint below, as it is a field of the request.
  order.licenseId = licenseId;
  order.items = service::toOrderItems(req.items);
  if (req.idempotencyKey) {
    order.idempotencyKey = text::trim(*req.idempotencyKey);
    // The whole request is hashed, lines and payments included, so the same key sent with a
    // different discount yields another fingerprint. Without a key neither field is set.
    order.idempotencyFingerprint = security::sha256Hex(db::toJson(req).dump());
  }
  return order;
}

std::vector<model::Payment> toPayments(const CreateOrderRequest& req) {
  std::vector<model::Payment> payments;
  payments.reserve(req.payments.rows.size());
  // Each payment is taken by value, so the shift can be filled in without touching the request.
  // With an order shift of "s1", payments with shifts "" and "s2" come out with "s1" and "s2".
  for (model::Payment payment : req.payments.rows) {
    if (payment.shiftId.empty()) payment.shiftId = req.shiftId;
    payments.push_back(std::move(payment));
  }
  return payments;
}

void addOrderDefinitions() {
  using db::SchemaUse;
  addRequestDefinition<service::CreateOrderAddon>("dto.CreateOrderAddon");
  addRequestDefinition<service::CreateOrderItem>("dto.CreateOrderItem");
  // Two names share one shape: a change to service::paymentRequest() shows in both definitions.
  addDefinition("dto.CreateOrderPayment", service::paymentRequest(), SchemaUse::Request);
  addDefinition("dto.CreatePaymentRequest", service::paymentRequest(), SchemaUse::Request);
  addRequestDefinition<CreateOrderRequest>("dto.CreateOrderRequest");
  addRequestDefinition<service::UpdateOrderInput>("dto.UpdateOrderRequest");
  addRequestDefinition<UpdateOrderStatusRequest>("dto.UpdateOrderStatusRequest");
  addRequestDefinition<service::RefundOrderLineInput>("dto.RefundOrderItemLine");
  addRequestDefinition<service::RefundOrderInput>("dto.RefundOrderRequest");
  addRequestDefinition<service::VoidOrderInput>("dto.VoidOrderRequest");
  addRequestDefinition<service::VoidPaymentInput>("dto.VoidPaymentRequest");
  addDefinition<service::MostOrderedItem>("dto.MostOrderedItem");
  // An order's answer carries its lines, payments, refunds and the records they name,
  // each under its own definition.
  addDefinition<model::Order>("model.Order");
  addDefinition<model::OrderItem>("model.OrderItem");
  addDefinition<model::Payment>("model.Payment");
}

}  // namespace norvale::dto
