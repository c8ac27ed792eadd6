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
  // A category's answer carries its parent and children where they are loaded.
  addDefinition<model::Category>("model.Category");
}

}  // namespace norvale::dto
