#include "api/dto/category_dto.h"

#include "api/dto/doc_schema.h"

namespace norvale::dto {

const db::Shape<CreateCategoryRequest>& describe(db::Tag<CreateCategoryRequest>) {
  using R = CreateCategoryRequest;
  static const db::Shape<R> s{
      "",
      "CreateCategoryRequest",
      {db::field("name", &R::name), db::field("parentId", &R::parentId), db::field("imageUrl", &R::imageUrl),
       db::field("description", &R::description), db::field("isActive", &R::isActive),
       db::field("displayOrder", &R::displayOrder), db::field("printer", &R::printer),
       db::field("metadata", &R::metadata)}};
  return s;
}

const db::Shape<UpdateCategoryRequest>& describe(db::Tag<UpdateCategoryRequest>) {
  using R = UpdateCategoryRequest;
  static const db::Shape<R> s{
      "",
      "UpdateCategoryRequest",
      {db::field("name", &R::name), db::field("parentId", &R::parentId), db::field("imageUrl", &R::imageUrl),
       db::field("description", &R::description), db::field("isActive", &R::isActive),
       db::field("displayOrder", &R::displayOrder), db::field("printer", &R::printer),
       db::field("metadata", &R::metadata)}};
  return s;
}

model::Category toCategory(const CreateCategoryRequest& req, int64_t licenseId) {
  model::Category c;
  c.licenseId = licenseId;
  c.name = req.name;
  c.parentId = req.parentId;
  c.imageUrl = req.imageUrl;
  c.description = req.description;
  c.printer = req.printer;
  // The object's text, keys sorted; a new category without one stores "{}".
  if (req.metadata) c.metadata.bytes = nlohmann::json(*req.metadata).dump();
  if (req.isActive) c.isActive = *req.isActive;
  if (req.displayOrder) c.displayOrder = *req.displayOrder;
  return c;
}

void applyCategoryUpdate(const UpdateCategoryRequest& req, model::Category& c) {
  if (req.name) c.name = *req.name;
  if (req.parentId) c.parentId = req.parentId;
  if (req.imageUrl) c.imageUrl = req.imageUrl;
  if (req.description) c.description = req.description;
  if (req.isActive) c.isActive = *req.isActive;
  if (req.displayOrder) c.displayOrder = *req.displayOrder;
  if (req.printer) c.printer = req.printer;
  if (req.metadata) c.metadata.bytes = nlohmann::json(*req.metadata).dump();
}

void addCategoryDefinitions() {
  addDefinition<CreateCategoryRequest>("dto.CreateCategoryRequest");
  addDefinition<UpdateCategoryRequest>("dto.UpdateCategoryRequest");
  // The relations are not columns: the parent and the children.
  db::Json category = definitionSchema<model::Category>();
  category["properties"]["parent"] = {{"$ref", "#/definitions/model.Category"}};
  category["properties"]["categories"] = {{"type", "array"}, {"items", {{"$ref", "#/definitions/model.Category"}}}};
  docs::swaggerDocument().addDefinition("model.Category", std::move(category));
}

}  // namespace norvale::dto
