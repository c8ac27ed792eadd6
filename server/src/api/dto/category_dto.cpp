#include "api/dto/category_dto.h"

#include "api/dto/doc_schema.h"

namespace norvale::dto {

const RequestViews<model::Category>& categoryRequests() {
  static const RequestViews<model::Category> v{
      "Category",
      {"name", "parent_id", "image_url", "description", "is_active", "display_order", "printer",
       db::ViewColumn("metadata", db::Form::SortedObject)}};
  return v;
}

void addCategoryDefinitions() {
  categoryRequests().document();
  // The relations are not columns: the parent and the children.
  db::Json category = definitionSchema<model::Category>();
  category["properties"]["parent"] = {{"$ref", "#/definitions/model.Category"}};
  category["properties"]["categories"] = {{"type", "array"}, {"items", {{"$ref", "#/definitions/model.Category"}}}};
  docs::swaggerDocument().addDefinition("model.Category", std::move(category));
}

}  // namespace norvale::dto
