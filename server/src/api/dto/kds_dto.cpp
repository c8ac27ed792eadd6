#include "api/dto/kds_dto.h"

#include "api/dto/doc_schema.h"

namespace norvale::dto {

const RequestViews<model::KitchenStation>& stationRequests() {
  static const RequestViews<model::KitchenStation> v{"KitchenStation",
                                                     {"name", "description", "color", "display_order", "is_active"}};
  return v;
}

const RequestViews<model::KitchenRoutingRule>& routingRuleRequests() {
  static const RequestViews<model::KitchenRoutingRule> v{
      "KitchenRoutingRule", {"station_id", "product_id", "category_id", "priority", "is_active"}};
  return v;
}

const db::Shape<UpdateKitchenTicketStatusRequest>& describe(db::Tag<UpdateKitchenTicketStatusRequest>) {
  using R = UpdateKitchenTicketStatusRequest;
  static const db::Shape<R> t{"",
                              "UpdateKitchenTicketStatusRequest",
                              {db::field("status", &R::status), db::field("actorId", &R::actorId)}};
  return t;
}

void addKDSDefinitions() {
  auto& doc = docs::swaggerDocument();
  stationRequests().document();
  routingRuleRequests().document();
  addDefinition<UpdateKitchenTicketStatusRequest>("dto.UpdateKitchenTicketStatusRequest");
  addDefinition<model::KitchenStation>("model.KitchenStation");
  // A rule and a ticket come with their station where the route loads it.
  for (auto [name, schema] : {std::pair{"model.KitchenRoutingRule", definitionSchema<model::KitchenRoutingRule>()},
                              std::pair{"model.KitchenTicket", definitionSchema<model::KitchenTicket>()}}) {
    schema["properties"]["station"] = {{"$ref", "#/definitions/model.KitchenStation"}};
    doc.addDefinition(name, std::move(schema));
  }
}

}  // namespace norvale::dto
