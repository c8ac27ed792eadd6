#include "api/dto/product_dto.h"

#include "api/dto/doc_schema.h"
#include "service/product_import.h"
#include "service/product_input.h"

namespace norvale::dto {

using model::ProductAddon;
using model::ProductVariant;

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
  auto& doc = docs::swaggerDocument();
  addDefinition<service::ImportCounts>("dto.ProductImportResponse");
  addDefinition<service::ProductInput>("dto.CreateProductRequest");
  addDefinition<service::ProductPatch>("dto.UpdateProductRequest");
  variantRequests().document();
  addonRequests().document();
  addDefinition<model::Inventory>("model.Inventory");
  addDefinition<model::ProductAddon>("model.ProductAddon");
  addDefinition<model::Category>("model.Category");
  // The relations are not columns: a variant's stock record, a product's category,
  // variants and add-ons.
  db::Json variant = definitionSchema<model::ProductVariant>();
  variant["properties"]["inventory"] = {{"$ref", "#/definitions/model.Inventory"}};
  doc.addDefinition("model.ProductVariant", std::move(variant));
  db::Json product = definitionSchema<model::Product>();
  product["properties"]["category"] = {{"$ref", "#/definitions/model.Category"}};
  product["properties"]["productVariants"] = {{"type", "array"},
                                              {"items", {{"$ref", "#/definitions/model.ProductVariant"}}}};
  product["properties"]["productAddons"] = {{"type", "array"},
                                            {"items", {{"$ref", "#/definitions/model.ProductAddon"}}}};
  doc.addDefinition("model.Product", std::move(product));
}

}  // namespace norvale::dto
