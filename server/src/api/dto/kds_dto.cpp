#include "api/dto/kds_dto.h"

#include <cctype>

#include "api/dto/doc_schema.h"

namespace norvale::dto {

const db::Shape<CreateKitchenStationRequest>& describe(db::Tag<CreateKitchenStationRequest>) {
  using R = CreateKitchenStationRequest;
  static const db::Shape<R> t{"",
                              "CreateKitchenStationRequest",
                              {db::field("name", &R::name), db::field("description", &R::description),
                               db::field("color", &R::color), db::field("displayOrder", &R::displayOrder),
                               db::field("isActive", &R::isActive)}};
  return t;
}

const db::Shape<UpdateKitchenStationRequest>& describe(db::Tag<UpdateKitchenStationRequest>) {
  using R = UpdateKitchenStationRequest;
  static const db::Shape<R> t{"",
                              "UpdateKitchenStationRequest",
                              {db::field("name", &R::name), db::field("description", &R::description),
                               db::field("color", &R::color), db::field("displayOrder", &R::displayOrder),
                               db::field("isActive", &R::isActive)}};
  return t;
}

const db::Shape<CreateKitchenRoutingRuleRequest>& describe(db::Tag<CreateKitchenRoutingRuleRequest>) {
  using R = CreateKitchenRoutingRuleRequest;
  static const db::Shape<R> t{"",
                              "CreateKitchenRoutingRuleRequest",
                              {db::field("stationId", &R::stationId), db::field("productId", &R::productId),
                               db::field("categoryId", &R::categoryId), db::field("priority", &R::priority),
                               db::field("isActive", &R::isActive)}};
  return t;
}

const db::Shape<UpdateKitchenRoutingRuleRequest>& describe(db::Tag<UpdateKitchenRoutingRuleRequest>) {
  using R = UpdateKitchenRoutingRuleRequest;
  static const db::Shape<R> t{"",
                              "UpdateKitchenRoutingRuleRequest",
                              {db::field("stationId", &R::stationId), db::field("productId", &R::productId),
                               db::field("categoryId", &R::categoryId), db::field("priority", &R::priority),
                               db::field("isActive", &R::isActive)}};
  return t;
}

const db::Shape<UpdateKitchenTicketStatusRequest>& describe(db::Tag<UpdateKitchenTicketStatusRequest>) {
  using R = UpdateKitchenTicketStatusRequest;
  static const db::Shape<R> t{"",
                              "UpdateKitchenTicketStatusRequest",
                              {db::field("status", &R::status), db::field("actorId", &R::actorId)}};
  return t;
}

std::string trimSpace(std::string_view s) {
  auto space = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return std::string(s);
}

model::KitchenStation toKitchenStation(const CreateKitchenStationRequest& req) {
  model::KitchenStation s;
  s.name = trimSpace(req.name);
  s.description = req.description;
  s.color = req.color;
  s.displayOrder = req.displayOrder.value_or(0);
  s.isActive = req.isActive.value_or(true);
  return s;
}

void applyTo(model::KitchenStation& station, const UpdateKitchenStationRequest& req) {
  if (req.name) station.name = trimSpace(*req.name);
  if (req.description) station.description = req.description;
  if (req.color) station.color = req.color;
  if (req.displayOrder) station.displayOrder = *req.displayOrder;
  if (req.isActive) station.isActive = *req.isActive;
}

model::KitchenRoutingRule toKitchenRoutingRule(const CreateKitchenRoutingRuleRequest& req) {
  model::KitchenRoutingRule r;
  r.stationId = trimSpace(req.stationId);
  r.productId = req.productId;
  r.categoryId = req.categoryId;
  r.priority = req.priority.value_or(100);
  r.isActive = req.isActive.value_or(true);
  return r;
}

void applyTo(model::KitchenRoutingRule& rule, const UpdateKitchenRoutingRuleRequest& req) {
  if (req.stationId) rule.stationId = trimSpace(*req.stationId);
  if (req.productId) rule.productId = req.productId;
  if (req.categoryId) rule.categoryId = req.categoryId;
  if (req.priority) rule.priority = *req.priority;
  if (req.isActive) rule.isActive = *req.isActive;
}

void addKDSDefinitions() {
  addDefinition<CreateKitchenStationRequest>("dto.CreateKitchenStationRequest");
  addDefinition<UpdateKitchenStationRequest>("dto.UpdateKitchenStationRequest");
  addDefinition<CreateKitchenRoutingRuleRequest>("dto.CreateKitchenRoutingRuleRequest");
  addDefinition<UpdateKitchenRoutingRuleRequest>("dto.UpdateKitchenRoutingRuleRequest");
  addDefinition<UpdateKitchenTicketStatusRequest>("dto.UpdateKitchenTicketStatusRequest");
  addDefinition<model::KitchenStation>("model.KitchenStation");
  // A rule and a ticket come with their station where the route loads it.
  for (auto [name, schema] : {std::pair{"model.KitchenRoutingRule", definitionSchema<model::KitchenRoutingRule>()},
                              std::pair{"model.KitchenTicket", definitionSchema<model::KitchenTicket>()}}) {
    schema["properties"]["station"] = {{"$ref", "#/definitions/model.KitchenStation"}};
    docs::swaggerDocument().addDefinition(name, std::move(schema));
  }
}

}  // namespace norvale::dto
