#pragma once
// Request records of the kitchen routes and their conversion into stations and
// routing rules. The answers carry the stored kitchen records themselves.
//
// Keys a record lacks are ignored; a value of the wrong type makes the body unreadable.
// In the update records an absent or null key leaves its field as it is.

#include <cstdint>
#include <optional>
#include <string>

#include "db/orm.h"
#include "model/kitchen.h"

namespace norvale::dto {

// Body of POST /v1/kds/stations.
struct CreateKitchenStationRequest {
  std::string name;  // trimmed
  std::optional<std::string> description;
  std::optional<std::string> color;
  std::optional<int64_t> displayOrder;  // absent: 0
  std::optional<bool> isActive;         // absent: true
};
const db::Shape<CreateKitchenStationRequest>& describe(db::Tag<CreateKitchenStationRequest>);

// Body of PUT /v1/kds/stations/:id.
struct UpdateKitchenStationRequest {
  std::optional<std::string> name;  // trimmed
  std::optional<std::string> description;
  std::optional<std::string> color;
  std::optional<int64_t> displayOrder;
  std::optional<bool> isActive;
};
const db::Shape<UpdateKitchenStationRequest>& describe(db::Tag<UpdateKitchenStationRequest>);

// Body of POST /v1/kds/routes.
struct CreateKitchenRoutingRuleRequest {
  std::string stationId;  // trimmed
  std::optional<std::string> productId;
  std::optional<std::string> categoryId;
  std::optional<int64_t> priority;  // absent: 100
  std::optional<bool> isActive;     // absent: true
};
const db::Shape<CreateKitchenRoutingRuleRequest>& describe(db::Tag<CreateKitchenRoutingRuleRequest>);

// Body of PUT /v1/kds/routes/:id.
struct UpdateKitchenRoutingRuleRequest {
  std::optional<std::string> stationId;  // trimmed
  std::optional<std::string> productId;
  std::optional<std::string> categoryId;
  std::optional<int64_t> priority;
  std::optional<bool> isActive;
};
const db::Shape<UpdateKitchenRoutingRuleRequest>& describe(db::Tag<UpdateKitchenRoutingRuleRequest>);

// Body of PUT /v1/kds/tickets/:id/status.
struct UpdateKitchenTicketStatusRequest {
  std::string status;  // trimmed and lower-cased by the route
  std::optional<std::string> actorId;  // the signed-in member; absent: taken from the session
};
const db::Shape<UpdateKitchenTicketStatusRequest>& describe(db::Tag<UpdateKitchenTicketStatusRequest>);

model::KitchenStation toKitchenStation(const CreateKitchenStationRequest& req);
void applyTo(model::KitchenStation& station, const UpdateKitchenStationRequest& req);
model::KitchenRoutingRule toKitchenRoutingRule(const CreateKitchenRoutingRuleRequest& req);
void applyTo(model::KitchenRoutingRule& rule, const UpdateKitchenRoutingRuleRequest& req);

// Surrounding white space removed.
std::string trimSpace(std::string_view s);

// Adds the request records and the kitchen records to the API document.
void addKDSDefinitions();

}  // namespace norvale::dto
