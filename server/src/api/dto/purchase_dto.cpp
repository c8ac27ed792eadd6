#include "api/dto/purchase_dto.h"

#include "docs/openapi.h"

namespace norvale::dto {

using db::Form;
using db::Nulls;
using db::TimeForm;
using db::View;
using db::ViewColumn;
using model::Purchase;
using model::PurchaseItem;

namespace {

const View<PurchaseItem>& purchaseLine() {
  static const View<PurchaseItem> v{
      "PurchaseItem", {"product_id", "product_name", "variant_id", "variant_name", "quantity", "unit_price", "tax_rate", "tax_amount", "total"}};
  return v;
}

// The purchase's keys in their order on the wire, with the given forms of its times.
std::vector<db::ViewEntry<Purchase>> purchaseColumns(Form times) {
  return {"id",
          "purchase_no",
          "vendor_id",
          "vendor_name",
          db::listOf("items", &Purchase::items, purchaseLine()),
          "subtotal",
          "tax_rate",
          "tax_amount",
          "total_amount",
          ViewColumn("notes", Nulls::AsEmptyText),
          "status",
          ViewColumn("created_at", times),
          ViewColumn("received_at", times),
          "created_by"};
}

}  // namespace

const View<Purchase>& purchaseRequest() {
  static const View<Purchase> v{"PurchaseRequest", purchaseColumns(Form::LooseTime)};
  return v;
}

const View<Purchase>& purchaseResponse() {
  static const View<Purchase> v{"PurchaseResponse", purchaseColumns(Form::Plain), Nulls::Kept, TimeForm::Millis};
  return v;
}

void addPurchaseDefinitions() {
  auto& doc = docs::swaggerDocument();
  doc.addDefinition("dto.PurchaseItemRequest", purchaseLine().definition());
  doc.addDefinition("dto.PurchaseItemResponse", purchaseLine().definition());
  doc.addDefinition("dto.PurchaseRequest", purchaseRequest().definition());
  doc.addDefinition("dto.PurchaseResponse", purchaseResponse().definition());
}

}  // namespace norvale::dto
