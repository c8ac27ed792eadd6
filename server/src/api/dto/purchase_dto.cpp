/*
 * Defines how purchases and their lines look on the wire and enters these shapes in the API
 * document. Request and response are built from one column list and one line shape, so their keys
 * cannot drift apart; they differ in how times and nulls are handled.
 */
#include "api/dto/purchase_dto.h"

#include "api/dto/doc_schema.h"

namespace norvale::dto {

using db::Form;
using db::Nulls;
using db::TimeForm;
using db::View;
using db::ViewColumn;
using model::Purchase;
using model::PurchaseItem;

namespace {

// Has no id column, so a line's id is neither read from a body nor shown in an answer.
const View<PurchaseItem>& purchaseLine() {
  static const View<PurchaseItem> v{
      "PurchaseItem", {"product_id", "product_name", "variant_id", "variant_name", "quantity", "unit_price", "tax_rate", "tax_amount", "total"}};
  return v;
}

// The purchase's keys in their order on the wire, with the given forms of its times.
std::vector<db::ViewEntry<Purchase>> purchaseColumns(Form times) {
  // Notes carry their own null rule, which is why they are written as empty text even in the
  // response, whose general rule is Nulls::Kept.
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
  // With the loose form, a time that does not read is treated as not given and does not fail the
  // whole body.
  static const View<Purchase> v{"PurchaseRequest", purchaseColumns(Form::LooseTime)};
  return v;
}

const View<Purchase>& purchaseResponse() {
  static const View<Purchase> v{"PurchaseResponse", purchaseColumns(Form::Plain), Nulls::Kept, TimeForm::Millis};
  return v;
}

void addPurchaseDefinitions() {
  using db::SchemaUse;
  // The line shape is registered twice, once for each use, under separate names.
  addDefinition("dto.PurchaseItemRequest", purchaseLine(), SchemaUse::Request);
  addDefinition("dto.PurchaseItemResponse", purchaseLine(), SchemaUse::Answer);
  addDefinition("dto.PurchaseRequest", purchaseRequest(), SchemaUse::Request);
  addDefinition("dto.PurchaseResponse", purchaseResponse(), SchemaUse::Answer);
  // The figures the summary route writes: counts and totals (minor units) of all purchases
  // and of each status.
  addDefinition("dto.PurchaseSummary", [](db::SchemaRefs&) {
    // This list supplies both the property names and the second argument of objectSchema, so a
    // figure added here reaches both.
    const std::vector<std::string> figures = {"totalPurchases", "pendingCount",  "receivedCount",  "cancelledCount",
                                              "totalAmount",    "pendingAmount", "receivedAmount", "cancelledAmount"};
    db::Json properties = db::Json::object();
    for (const std::string& f : figures) properties[f] = {{"type", "integer"}};
    return db::objectSchema(std::move(properties), figures);
  });
}

}  // namespace norvale::dto
