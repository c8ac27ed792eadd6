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

constexpr char kRead[] = "kds.read";
constexpr char kManage[] = "kds.manage";
constexpr char kBump[] = "kds.bump";

Operation op(std::string summary, std::string description, const std::string& key,
             std::vector<Parameter> parameters, std::vector<Response> responses) {
  return guardedOperation("kds", std::move(summary), std::move(description), key, std::move(parameters),
                          std::move(responses));
}

}  // namespace

void RegisterKDSRoutes(const Router::Group& group, handlers::KDSHandler& handler,
                       service::PermissionService& permissionService) {
  using H = handlers::KDSHandler;
  auto& p = permissionService;
  dto::addKDSDefinitions();
  auto kds = group.group("/kds");

  kds.get("/stations", chain(p, kRead, handler, &H::ListStations))
      .doc(op("List kitchen stations", "The account's stations by display order, then name.", kRead, {},
              {{200, "The stations", "[]model.KitchenStation"}, {400, "The service's error"}}));
  kds.post("/stations", chain(p, kManage, handler, &H::CreateStation))
      .doc(op("Create a kitchen station", "A new station, active and at position 0 unless the body says otherwise.",
              kManage, {bodyParam("dto.CreateKitchenStationRequest")},
              {{201, "The new station", "model.KitchenStation"},
               {400, "invalid request body, or the service's refusal (station name is required)"}}));
  kds.put("/stations/:id", chain(p, kManage, handler, &H::UpdateStation))
      .doc(op("Change a kitchen station", "Replaces each field the body gives; absent or null keys leave theirs.",
              kManage, {idParam("Kitchen station"), bodyParam("dto.UpdateKitchenStationRequest")},
              {{200, "The saved station", "model.KitchenStation"},
               {400, "invalid request body, or the service's refusal"},
               {404, "Kitchen station not found"}}));
  kds.del("/stations/:id", chain(p, kManage, handler, &H::DeleteStation))
      .doc(op("Delete a kitchen station", "Deletes the station and its routing rules; its tickets stay.", kManage,
              {idParam("Kitchen station")}, {{200, "Kitchen station deleted"}, {400, "The service's error"}}));

  kds.get("/routes", chain(p, kRead, handler, &H::ListRoutingRules))
      .doc(op("List routing rules", "The account's rules by priority, each with its station.", kRead, {},
              {{200, "The rules", "[]model.KitchenRoutingRule"}, {400, "The service's error"}}));
  kds.post("/routes", chain(p, kManage, handler, &H::CreateRoutingRule))
      .doc(op("Create a routing rule",
              "Sends a product, or every product of a category, to a station; priority 100 and active unless "
              "given.",
              kManage, {bodyParam("dto.CreateKitchenRoutingRuleRequest")},
              {{201, "The new rule", "model.KitchenRoutingRule"},
               {400, "invalid request body, or the service's refusal"}}));
  kds.put("/routes/:id", chain(p, kManage, handler, &H::UpdateRoutingRule))
      .doc(op("Change a routing rule", "Replaces each field the body gives; absent or null keys leave theirs.",
              kManage, {idParam("Kitchen routing rule"), bodyParam("dto.UpdateKitchenRoutingRuleRequest")},
              {{200, "The saved rule with its station", "model.KitchenRoutingRule"},
               {400, "invalid request body, or the service's refusal"},
               {404, "Kitchen routing rule not found"}}));
  kds.del("/routes/:id", chain(p, kManage, handler, &H::DeleteRoutingRule))
      .doc(op("Delete a routing rule", "Deletes the rule.", kManage, {idParam("Kitchen routing rule")},
              {{200, "Kitchen routing rule deleted"}, {400, "The service's error"}}));

  kds.get("/tickets", chain(p, kRead, handler, &H::ListTickets))
      .doc(op("List kitchen tickets", "The account's tickets by status, then firing time, each with its station.",
              kRead,
              {{.name = "stationId", .in = "query", .description = "Only the tickets of this station"},
               {.name = "status", .in = "query", .description = "Only the tickets of this status (as given)"}},
              {{200, "The tickets", "[]model.KitchenTicket"}, {400, "The service's error"}}));
  kds.put("/tickets/:id/status", chain(p, kBump, handler, &H::UpdateTicketStatus))
      .doc(op("Bump a kitchen ticket",
              "Sets the ticket's status (new, preparing, ready, served, cancelled; any letter case) and its time "
              "stamps. The actor is the signed-in member: another member's id is refused with 403, an absent one "
              "is filled in.",
              kBump, {idParam("Kitchen ticket"), bodyParam("dto.UpdateKitchenTicketStatusRequest")},
              {{200, "The saved ticket", "model.KitchenTicket"},
               {400, "invalid request body, or the service's refusal (invalid ticket status, record not found)"}}));
}

}  // namespace norvale::api::v1
