/*
 * Picks the columns that clients may send for variants and add-ons, and enters these shapes, the
 * product bodies and the catalogue records in the API document. Each column list serves both the
 * create and the edit shape, so a column added once is accepted by both.
 */
#include "api/dto/product_dto.h"

#include "api/dto/doc_schema.h"
#include "service/product_import.h"
#include "service/product_input.h"

namespace norvale::dto {

using model::ProductAddon;
using model::ProductVariant;

// "Variant" becomes part of the names: CreateVariantRequest and UpdateVariantRequest.
const RequestViews<ProductVariant>& variantRequests() {
  static const RequestViews<ProductVariant> v{
      "Variant",
      {"name", "sku", "barcode", "image_url", "selling_price", "cost_price", "wholesale_price", "discount_price",
       "tax_group_id", "is_active", "is_default", "unit", "unit_value"}};
  return v;
}

const RequestViews<ProductAddon>& addonRequests() {
  static const RequestViews<ProductAddon> v{"Addon", {"name", "description", "price", "is_active", "display_order"}};
  return v;
}

void addProductDefinitions() {
  addDefinition<service::ImportCounts>("dto.ProductImportResponse");
  // Product bodies do not use RequestViews: creation and edit each have a service record of their
  // own, so a new product field must be added to both.
  addRequestDefinition<service::ProductInput>("dto.CreateProductRequest");
  addRequestDefinition<service::ProductPatch>("dto.UpdateProductRequest");
  variantRequests().document();
  addonRequests().document();
  // A product's answer carries its category, variants (each with its stock record) and add-ons.
  addDefinition<model::Product>("model.Product");
  addDefinition<model::ProductVariant>("model.ProductVariant");
  addDefinition<model::Inventory>("model.Inventory");
  addDefinition<model::ProductAddon>("model.ProductAddon");
  addDefinition<model::Category>("model.Category");
}

}  // namespace norvale::dto
