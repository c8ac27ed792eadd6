#include "api/dto/restaurant_dto.h"

#include "api/dto/doc_schema.h"

namespace norvale::dto {

void addRestaurantDefinitions() {
  addDefinition<CreateTableSectionRequest>("dto.CreateTableSectionRequest");
  addDefinition<UpdateTableSectionRequest>("dto.UpdateTableSectionRequest");
  addDefinition<CreateTableRequest>("dto.CreateTableRequest");
  addDefinition<UpdateTableRequest>("dto.UpdateTableRequest");
  addDefinition<model::Table>("model.Table");
  // A section comes with its tables.
  db::Json section = definitionSchema<model::TableSection>();
  section["properties"]["tables"] = {{"type", "array"}, {"items", {{"$ref", "#/definitions/model.Table"}}}};
  docs::swaggerDocument().addDefinition("model.TableSection", std::move(section));
}

}  // namespace norvale::dto
