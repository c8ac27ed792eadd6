/*
 * Wires the kitchen endpoints to the handler's member functions, giving each one permission key
 * and one API description. The registering function adds the definitions, opens the /kds
 * sub-group, ties that group to the permission service and the handler through GuardedRoutes, and
 * then adds stations, routing rules and tickets in turn. No request is answered here; the code
 * runs at set-up and leaves behind routes that call the handler later. Types such as
 * model.KitchenTicket are plain strings in the descriptions, so renaming a dto or model does not
 * make the compiler point here.
 */
#include "api/v1/kds_routes.h"

#include <string>
#include <vector>

#include "api/dto/kds_dto.h"
#include "api/http/auth_middleware.h"
#include "api/v1/route_kit.h"

namespace norvale::api::v1 {

using docs::Operation;
using docs::Parameter;
using docs::Response;

namespace {

// Each route below names exactly one key, and none of the writing routes names this one.
constexpr char kKdsRead[] = "kds.read";
constexpr char kKdsManage[] = "kds.manage";
// Named by the ticket status route alone, so moving tickets can be granted apart from kds.manage,
// which covers changes to stations and rules.
constexpr char kBump[] = "kds.bump";

// Fixes the tag, so that the kitchen operations stay under one heading. The parameters have
// concrete types and are taken by value, which lets a call pass braced lists, with {} for an
// endpoint without parameters; the values are then moved on, not copied.
Operation kdsOp(std::string summary, std::string description, std::vector<Parameter> parameters,
                std::vector<Response> responses) {
  return operation("kds", std::move(summary), std::move(description), std::move(parameters), std::move(responses));
}

}  // namespace

void RegisterKDSRoutes(const Router::Group& group, handlers::KDSHandler& handler,
                       service::PermissionService& permissionService) {
  using H = handlers::KDSHandler;
  dto::addKDSDefinitions();
  // Paths given to routes are relative to this group: "/stations/:id" is served as
  // /v1/kds/stations/:id.
  auto kds = group.group("/kds");
  const GuardedRoutes<H> routes(kds, permissionService, handler);

  routes.get("/stations", kKdsRead, &H::ListStations,
             kdsOp("List kitchen stations", "The account's stations by display order, then name.", {},
                   {{200, "The stations", "[]model.KitchenStation"}, {400, "The service's error"}}));
  routes.post(
      "/stations", kKdsManage, &H::CreateStation,
      kdsOp("Create a kitchen station", "A new station, active and at position 0 unless the body says otherwise.",
            {bodyParam("dto.CreateKitchenStationRequest")},
            {{201, "The new station", "model.KitchenStation"},
             {400, "invalid request body, or the service's refusal (station name is required)"}}));
  // As described, null counts as absent, so a body with name set to null keeps the old name; null
  // cannot be used to clear a field.
  routes.put("/stations/:id", kKdsManage, &H::UpdateStation,
             kdsOp("Change a kitchen station", "Replaces each field the body gives; absent or null keys leave theirs.",
                   {idParam("Kitchen station"), bodyParam("dto.UpdateKitchenStationRequest")},
                   {{200, "The saved station", "model.KitchenStation"},
                    {400, "invalid request body, or the service's refusal"},
                    {404, "Kitchen station not found"}}));
  // A repeated delete gets the same 200 as the first, hence no 404 here, unlike the PUT above. A
  // client cannot tell from the answer whether the station existed.
  routes.del("/stations/:id", kKdsManage, &H::DeleteStation,
             kdsOp("Delete a kitchen station",
                   "Deletes the station and its routing rules; its tickets stay. Safe to repeat: an id that names no "
                   "station of the account is answered as deleted.",
                   {idParam("Kitchen station")},
                   {{200, "Kitchen station deleted (also for an unknown id)", "response.Message"},
                    {400, "The service's error"}}));

  routes.get("/routes", kKdsRead, &H::ListRoutingRules,
             kdsOp("List routing rules", "The account's rules by priority, each with its station.", {},
                   {{200, "The rules", "[]model.KitchenRoutingRule"}, {400, "The service's error"}}));
  routes.post("/routes", kKdsManage, &H::CreateRoutingRule,
              kdsOp("Create a routing rule",
                    "Sends a product, or every product of a category, to a station; priority 100 and active unless "
                    "given.",
                    {bodyParam("dto.CreateKitchenRoutingRuleRequest")},
                    {{201, "The new rule", "model.KitchenRoutingRule"},
                     {400, "invalid request body, or the service's refusal"}}));
  routes.put("/routes/:id", kKdsManage, &H::UpdateRoutingRule,
             kdsOp("Change a routing rule", "Replaces each field the body gives; absent or null keys leave theirs.",
                   {idParam("Kitchen routing rule"), bodyParam("dto.UpdateKitchenRoutingRuleRequest")},
                   {{200, "The saved rule with its station", "model.KitchenRoutingRule"},
                    {400, "invalid request body, or the service's refusal"},
                    {404, "Kitchen routing rule not found"}}));
  routes.del("/routes/:id", kKdsManage, &H::DeleteRoutingRule,
             kdsOp("Delete a routing rule",
                   "Deletes the rule. Safe to repeat: an id that names no rule of the account is answered as deleted.",
                   {idParam("Kitchen routing rule")},
                   {{200, "Kitchen routing rule deleted (also for an unknown id)", "response.Message"},
                    {400, "The service's error"}}));

  // Neither filter is marked required. The status filter is described as taken as given, while the
  // bump route below accepts any letter case.
  routes.get("/tickets", kKdsRead, &H::ListTickets,
             kdsOp("List kitchen tickets", "The account's tickets by status, then firing time, each with its station.",
                   {{.name = "stationId", .in = "query", .description = "Only the tickets of this station"},
                    {.name = "status", .in = "query", .description = "Only the tickets of this status (as given)"}},
                   {{200, "The tickets", "[]model.KitchenTicket"}, {400, "The service's error"}}));
  // An unknown ticket is listed under 400 (record not found), not under 404 as for stations and
  // rules.
  routes.put(
      "/tickets/:id/status", kBump, &H::UpdateTicketStatus,
      kdsOp("Bump a kitchen ticket",
            "Sets the ticket's status (new, preparing, ready, served, cancelled; any letter case) and its time "
            "stamps. The actor is the signed-in member: another member's id is refused with 403, an absent one "
            "is filled in.",
            {idParam("Kitchen ticket"), bodyParam("dto.UpdateKitchenTicketStatusRequest")},
            {{200, "The saved ticket", "model.KitchenTicket"},
             {400, "invalid request body, or the service's refusal (invalid ticket status, record not found)"}}));
}

}  // namespace norvale::api::v1
