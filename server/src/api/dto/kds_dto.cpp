/*
 * Builds the request shapes of the kitchen routes and enters them, with the kitchen records, in
 * the API document. Each shape is a function-local static, made on the first call and handed out
 * by reference afterwards, so callers share one constant instance. Registration goes through the
 * same accessors, which keeps the documented keys equal to the ones the shapes read.
 */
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
  // One call adds two definitions, here dto.CreateKitchenStationRequest and
  // dto.UpdateKitchenStationRequest, named from the entity text given to the shape.
  stationRequests().document();
  routingRuleRequests().document();
  addRequestDefinition<UpdateKitchenTicketStatusRequest>("dto.UpdateKitchenTicketStatusRequest");
  // A rule and a ticket come with their station where the route loads it.
  addDefinition<model::KitchenStation>("model.KitchenStation");
  addDefinition<model::KitchenRoutingRule>("model.KitchenRoutingRule");
  addDefinition<model::KitchenTicket>("model.KitchenTicket");
}

}  // namespace norvale::dto
