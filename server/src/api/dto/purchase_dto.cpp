#include "api/dto/purchase_dto.h"

#include "api/dto/doc_schema.h"
#include "api/dto/vendor_dto.h"

namespace norvale::dto {

const db::Shape<PurchaseItemRequest>& describe(db::Tag<PurchaseItemRequest>) {
  using R = PurchaseItemRequest;
  static const db::Shape<R> t{
      "",
      "PurchaseItemRequest",
      {db::field("productId", &R::productId), db::field("productName", &R::productName),
       db::field("quantity", &R::quantity), db::field("unitPrice", &R::unitPrice), db::field("taxRate", &R::taxRate),
       db::field("taxAmount", &R::taxAmount), db::field("total", &R::total)}};
  return t;
}

const db::Shape<PurchaseRequest>& describe(db::Tag<PurchaseRequest>) {
  using R = PurchaseRequest;
  static const db::Shape<R> t{
      "",
      "PurchaseRequest",
      {db::field("id", &R::id), db::field("purchaseNo", &R::purchaseNo), db::field("vendorId", &R::vendorId),
       db::field("vendorName", &R::vendorName), db::field("items", &R::items), db::field("subtotal", &R::subtotal),
       db::field("taxRate", &R::taxRate), db::field("taxAmount", &R::taxAmount),
       db::field("totalAmount", &R::totalAmount), db::field("notes", &R::notes), db::field("status", &R::status),
       db::field("createdAt", &R::createdAt), db::field("receivedAt", &R::receivedAt),
       db::field("createdBy", &R::createdBy)}};
  return t;
}

const db::Shape<PurchaseItemResponse>& describe(db::Tag<PurchaseItemResponse>) {
  using R = PurchaseItemResponse;
  static const db::Shape<R> t{
      "",
      "PurchaseItemResponse",
      {db::field("productId", &R::productId), db::field("productName", &R::productName),
       db::field("quantity", &R::quantity), db::field("unitPrice", &R::unitPrice), db::field("taxRate", &R::taxRate),
       db::field("taxAmount", &R::taxAmount), db::field("total", &R::total)}};
  return t;
}

const db::Shape<PurchaseResponse>& describe(db::Tag<PurchaseResponse>) {
  using R = PurchaseResponse;
  static const db::Shape<R> t{
      "",
      "PurchaseResponse",
      {db::field("id", &R::id), db::field("purchaseNo", &R::purchaseNo), db::field("vendorId", &R::vendorId),
       db::field("vendorName", &R::vendorName), db::field("items", &R::items), db::field("subtotal", &R::subtotal),
       db::field("taxRate", &R::taxRate), db::field("taxAmount", &R::taxAmount),
       db::field("totalAmount", &R::totalAmount), db::field("notes", &R::notes), db::field("status", &R::status),
       db::field("createdAt", &R::createdAt), db::field("receivedAt", &R::receivedAt),
       db::field("createdBy", &R::createdBy)}};
  return t;
}

namespace {

std::optional<Time> readTime(const std::optional<std::string>& text) {
  if (!text || text->empty()) return std::nullopt;
  return Time::parseRFC3339(*text);
}

}  // namespace

model::Purchase toPurchase(const PurchaseRequest& req, const std::optional<std::string>& createdBy) {
  model::Purchase p;
  p.id = req.id;
  p.purchaseNo = req.purchaseNo;
  p.vendorId = req.vendorId;
  p.vendorName = req.vendorName;
  p.subtotal = req.subtotal;
  p.taxRate = req.taxRate;
  p.taxAmount = req.taxAmount;
  p.totalAmount = req.totalAmount;
  p.notes = req.notes.value_or(std::string());
  p.status = req.status;
  if (auto created = readTime(req.createdAt)) p.createdAt = *created;
  p.receivedAt = readTime(req.receivedAt);
  p.createdBy = createdBy;
  std::vector<model::PurchaseItem> items;
  items.reserve(req.items.size());
  for (const auto& line : req.items) {
    items.push_back(model::PurchaseItem{.productId = line.productId,
                                        .productName = line.productName,
                                        .quantity = line.quantity,
                                        .unitPrice = line.unitPrice,
                                        .taxRate = line.taxRate,
                                        .taxAmount = line.taxAmount,
                                        .total = line.total});
  }
  p.items = std::move(items);
  return p;
}

PurchaseResponse mapPurchaseResponse(const model::Purchase& p) {
  PurchaseResponse r;
  r.id = p.id;
  r.purchaseNo = p.purchaseNo;
  r.vendorId = p.vendorId;
  r.vendorName = p.vendorName;
  if (p.items) {
    r.items.reserve(p.items->size());
    for (const auto& line : *p.items) {
      r.items.push_back(PurchaseItemResponse{.productId = line.productId,
                                             .productName = line.productName,
                                             .quantity = line.quantity,
                                             .unitPrice = line.unitPrice,
                                             .taxRate = line.taxRate,
                                             .taxAmount = line.taxAmount,
                                             .total = line.total});
    }
  }
  r.subtotal = p.subtotal;
  r.taxRate = p.taxRate;
  r.taxAmount = p.taxAmount;
  r.totalAmount = p.totalAmount;
  r.notes = p.notes.value_or(std::string());
  r.status = p.status;
  r.createdAt = vendorTimeText(p.createdAt);
  if (p.receivedAt) r.receivedAt = vendorTimeText(*p.receivedAt);
  r.createdBy = p.createdBy;
  return r;
}

void addPurchaseDefinitions() {
  addDefinition<PurchaseItemRequest>("dto.PurchaseItemRequest");
  addDefinition<PurchaseItemResponse>("dto.PurchaseItemResponse");
  auto listOf = [](const char* name) {
    return db::Json{{"type", "array"}, {"items", {{"$ref", std::string("#/definitions/") + name}}}};
  };
  db::Json request = definitionSchema<PurchaseRequest>();
  request["properties"]["items"] = listOf("dto.PurchaseItemRequest");
  docs::swaggerDocument().addDefinition("dto.PurchaseRequest", std::move(request));
  db::Json response = definitionSchema<PurchaseResponse>();
  response["properties"]["items"] = listOf("dto.PurchaseItemResponse");
  docs::swaggerDocument().addDefinition("dto.PurchaseResponse", std::move(response));
}

}  // namespace norvale::dto
