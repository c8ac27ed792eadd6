/*
 * Enters the table and section routes' request records, which are the restaurant service's own
 * types, in the API document together with the stored records that the answers carry.
 */
#include "api/dto/restaurant_dto.h"

#include "api/dto/doc_schema.h"

namespace norvale::dto {

void addRestaurantDefinitions() {
  addRequestDefinition<CreateTableSectionRequest>("dto.CreateTableSectionRequest");
  addRequestDefinition<UpdateTableSectionRequest>("dto.UpdateTableSectionRequest");
  addRequestDefinition<CreateTableRequest>("dto.CreateTableRequest");
  addRequestDefinition<UpdateTableRequest>("dto.UpdateTableRequest");
  // A section comes with its tables.
  addDefinition<model::TableSection>("model.TableSection");
  addDefinition<model::Table>("model.Table");
}

}  // namespace norvale::dto
