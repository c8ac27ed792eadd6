#include "api/dto/product_dto.h"

#include "api/dto/doc_schema.h"

namespace norvale::dto {

const db::Shape<CreateVariantRequest>& describe(db::Tag<CreateVariantRequest>) {
  using R = CreateVariantRequest;
  static const db::Shape<R> s{
      "",
      "CreateVariantRequest",
      {db::field("name", &R::name), db::field("sku", &R::sku), db::field("barcode", &R::barcode),
       db::field("imageUrl", &R::imageUrl), db::field("sellingPrice", &R::sellingPrice),
       db::field("costPrice", &R::costPrice), db::field("wholesalePrice", &R::wholesalePrice),
       db::field("discountPrice", &R::discountPrice), db::field("taxGroupId", &R::taxGroupId),
       db::field("isActive", &R::isActive), db::field("isDefault", &R::isDefault), db::field("unit", &R::unit),
       db::field("unitValue", &R::unitValue)}};
  return s;
}

const db::Shape<UpdateVariantRequest>& describe(db::Tag<UpdateVariantRequest>) {
  using R = UpdateVariantRequest;
  static const db::Shape<R> s{
      "",
      "UpdateVariantRequest",
      {db::field("name", &R::name), db::field("sku", &R::sku), db::field("barcode", &R::barcode),
       db::field("imageUrl", &R::imageUrl), db::field("sellingPrice", &R::sellingPrice),
       db::field("costPrice", &R::costPrice), db::field("wholesalePrice", &R::wholesalePrice),
       db::field("discountPrice", &R::discountPrice), db::field("taxGroupId", &R::taxGroupId),
       db::field("isActive", &R::isActive), db::field("isDefault", &R::isDefault), db::field("unit", &R::unit),
       db::field("unitValue", &R::unitValue)}};
  return s;
}

const db::Shape<CreateAddonRequest>& describe(db::Tag<CreateAddonRequest>) {
  using R = CreateAddonRequest;
  static const db::Shape<R> s{
      "",
      "CreateAddonRequest",
      {db::field("name", &R::name), db::field("description", &R::description), db::field("price", &R::price),
       db::field("isActive", &R::isActive), db::field("displayOrder", &R::displayOrder)}};
  return s;
}

const db::Shape<UpdateAddonRequest>& describe(db::Tag<UpdateAddonRequest>) {
  using R = UpdateAddonRequest;
  static const db::Shape<R> s{
      "",
      "UpdateAddonRequest",
      {db::field("name", &R::name), db::field("description", &R::description), db::field("price", &R::price),
       db::field("isActive", &R::isActive), db::field("displayOrder", &R::displayOrder)}};
  return s;
}

model::ProductVariant toVariant(const CreateVariantRequest& req, const std::string& productId) {
  model::ProductVariant v;
  v.productId = productId;
  v.name = req.name;
  v.sku = req.sku;
  v.barcode = req.barcode;
  v.imageUrl = req.imageUrl;
  v.sellingPrice = req.sellingPrice;
  v.costPrice = req.costPrice;
  v.wholesalePrice = req.wholesalePrice;
  v.discountPrice = req.discountPrice;
  v.taxGroupId = req.taxGroupId;
  v.isActive = req.isActive;
  v.isDefault = req.isDefault;
  v.unit = req.unit;
  v.unitValue = req.unitValue;
  return v;
}

model::ProductAddon toAddon(const CreateAddonRequest& req, const std::string& productId) {
  model::ProductAddon a;
  a.productId = productId;
  a.name = req.name;
  a.description = req.description;
  a.price = req.price;
  a.isActive = req.isActive;
  a.displayOrder = req.displayOrder;
  return a;
}

void applyVariantUpdate(const UpdateVariantRequest& req, model::ProductVariant& v) {
  if (req.name) v.name = *req.name;
  if (req.sku) v.sku = req.sku;
  if (req.barcode) v.barcode = req.barcode;
  if (req.imageUrl) v.imageUrl = req.imageUrl;
  if (req.sellingPrice) v.sellingPrice = *req.sellingPrice;
  if (req.costPrice) v.costPrice = *req.costPrice;
  if (req.wholesalePrice) v.wholesalePrice = *req.wholesalePrice;
  if (req.discountPrice) v.discountPrice = req.discountPrice;
  if (req.taxGroupId) v.taxGroupId = req.taxGroupId;
  if (req.isActive) v.isActive = *req.isActive;
  if (req.isDefault) v.isDefault = *req.isDefault;
  if (req.unit) v.unit = *req.unit;
  if (req.unitValue) v.unitValue = req.unitValue;
}

void applyAddonUpdate(const UpdateAddonRequest& req, model::ProductAddon& a) {
  if (req.name) a.name = *req.name;
  if (req.description) a.description = req.description;
  if (req.price) a.price = *req.price;
  if (req.isActive) a.isActive = *req.isActive;
  if (req.displayOrder) a.displayOrder = *req.displayOrder;
}

const db::Shape<ProductImportResponse>& describe(db::Tag<ProductImportResponse>) {
  using R = ProductImportResponse;
  static const db::Shape<R> s{
      "", "ProductImportResponse", {db::field("success", &R::success), db::field("failed", &R::failed)}};
  return s;
}

void addProductDefinitions() {
  addDefinition<ProductImportResponse>("dto.ProductImportResponse");
  addDefinition<service::ProductInput>("dto.CreateProductRequest");
  addDefinition<service::ProductPatch>("dto.UpdateProductRequest");
  addDefinition<CreateVariantRequest>("dto.CreateVariantRequest");
  addDefinition<UpdateVariantRequest>("dto.UpdateVariantRequest");
  addDefinition<CreateAddonRequest>("dto.CreateAddonRequest");
  addDefinition<UpdateAddonRequest>("dto.UpdateAddonRequest");
  addDefinition<model::Inventory>("model.Inventory");
  addDefinition<model::ProductAddon>("model.ProductAddon");
  addDefinition<model::Category>("model.Category");
  // The relations are not columns: a variant's stock record, a product's category,
  // variants and add-ons.
  db::Json variant = definitionSchema<model::ProductVariant>();
  variant["properties"]["inventory"] = {{"$ref", "#/definitions/model.Inventory"}};
  docs::swaggerDocument().addDefinition("model.ProductVariant", std::move(variant));
  db::Json product = definitionSchema<model::Product>();
  product["properties"]["category"] = {{"$ref", "#/definitions/model.Category"}};
  product["properties"]["productVariants"] = {{"type", "array"},
                                              {"items", {{"$ref", "#/definitions/model.ProductVariant"}}}};
  product["properties"]["productAddons"] = {{"type", "array"},
                                            {"items", {{"$ref", "#/definitions/model.ProductAddon"}}}};
  docs::swaggerDocument().addDefinition("model.Product", std::move(product));
}

}  // namespace norvale::dto
