#pragma once
// Request shapes of the kitchen routes, picked from the station and rule records' tables,
// and the ticket status request. The answers carry the stored kitchen records themselves.
//
// Keys a record lacks are ignored; a value of the wrong type makes the body unreadable.
// In the update records an absent or null key leaves its field as it is.

#include <cstdint>
#include <optional>
#include <string>

#include "api/dto/request_views.h"
#include "db/orm.h"
#include "model/kitchen.h"

namespace norvale::dto {

// Body of POST /v1/kds/stations (the name trimmed by the route; an absent display order
// is 0, an absent active flag true) and of PUT /v1/kds/stations/:id.
const RequestViews<model::KitchenStation>& stationRequests();

// Body of POST /v1/kds/routes (the station id trimmed by the route; an absent priority is
// 100, an absent active flag true) and of PUT /v1/kds/routes/:id.
const RequestViews<model::KitchenRoutingRule>& routingRuleRequests();

// Body of PUT /v1/kds/tickets/:id/status.
struct UpdateKitchenTicketStatusRequest {
  std::string status;  // trimmed and lower-cased by the route
  std::optional<std::string> actorId;  // the signed-in member; absent: taken from the session
};
const db::Shape<UpdateKitchenTicketStatusRequest>& describe(db::Tag<UpdateKitchenTicketStatusRequest>);

// Adds the request records and the kitchen records to the API document.
void addKDSDefinitions();

}  // namespace norvale::dto
