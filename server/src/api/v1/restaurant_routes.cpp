#include "api/v1/restaurant_routes.h"

#include <string>
#include <vector>

#include "api/dto/restaurant_dto.h"
#include "api/http/auth_middleware.h"
#include "api/v1/route_kit.h"

namespace norvale::api::v1 {

using docs::Operation;
using docs::Parameter;
using docs::Response;

namespace {

constexpr char kRead[] = "tables.read";
constexpr char kManage[] = "tables.manage";

Operation op(std::string summary, std::string description, const std::string& key,
             std::vector<Parameter> parameters, std::vector<Response> responses) {
  return guardedOperation("tables", std::move(summary), std::move(description), key, std::move(parameters),
                          std::move(responses));
}

}  // namespace

void RegisterRestaurantRoutes(const Router::Group& group, handlers::RestaurantHandler& handler,
                              service::PermissionService& permissionService) {
  using H = handlers::RestaurantHandler;
  auto& p = permissionService;
  dto::addRestaurantDefinitions();

  // The section paths first, so that "sections" is never taken for a table id.
  group.get("/tables/sections", chain(p, kRead, handler, &H::GetSections))
      .doc(op("List sections", "The account's sections by display order, each with its tables.", kRead, {},
              {{200, "The sections", "[]model.TableSection"}, {500, "The store's error"}}));
  group.post("/tables/sections", chain(p, kManage, handler, &H::CreateSection))
      .doc(op("Create a section", "A new section; it is stored active. The name is unique in the account.", kManage,
              {bodyParam("dto.CreateTableSectionRequest")},
              {{201, "The new section", "model.TableSection"},
               {400, "Invalid request body"},
               {500, "The store's error (a name already used)"}}));
  group.get("/tables/sections/:id", chain(p, kRead, handler, &H::GetSectionByID))
      .doc(op("One section", "The section with its tables.", kRead, {idParam("Section")},
              {{200, "The section", "model.TableSection"}, {404, "Section not found"}}));
  group.put("/tables/sections/:id", chain(p, kManage, handler, &H::UpdateSection))
      .doc(op("Change a section", "Replaces each field the body gives; absent or null keys leave theirs.", kManage,
              {idParam("Section"), bodyParam("dto.UpdateTableSectionRequest")},
              {{200, "The saved section with its tables", "model.TableSection"},
               {400, "Invalid request body"},
               {500, "The store's error (record not found for an unknown id)"}}));
  group.del("/tables/sections/:id", chain(p, kManage, handler, &H::DeleteSection))
      .doc(op("Delete a section", "Deletes the section; its tables stay, without a section.", kManage,
              {idParam("Section")}, {{200, "Section deleted successfully"}, {500, "The store's error"}}));

  group.get("/tables", chain(p, kRead, handler, &H::GetTables))
      .doc(op("List tables", "The account's tables, or those of one section.", kRead,
              {{.name = "sectionId", .in = "query", .description = "Only the tables of this section"}},
              {{200, "The tables", "[]model.Table"}, {500, "The store's error"}}));
  group.post("/tables", chain(p, kManage, handler, &H::CreateTable))
      .doc(op("Create a table",
              "A new table; it is stored active, with status available and shape rectangle unless given. The "
              "number is unique in the account and the capacity at least 1.",
              kManage, {bodyParam("dto.CreateTableRequest")},
              {{201, "The new table", "model.Table"},
               {400, "Invalid request body"},
               {500, "The store's error (a number already used, a capacity below 1, an unknown section)"}}));
  group.get("/tables/:id", chain(p, kRead, handler, &H::GetTableByID))
      .doc(op("One table", "The table with its occupancy.", kRead, {idParam("Table")},
              {{200, "The table", "model.Table"}, {404, "Table not found"}}));
  group.put("/tables/:id", chain(p, kManage, handler, &H::UpdateTable))
      .doc(op("Change a table",
              "Replaces each field the body gives; absent or null keys leave theirs. The occupancy fields belong to "
              "the orders and are never written here.",
              kManage, {idParam("Table"), bodyParam("dto.UpdateTableRequest")},
              {{200, "The saved table", "model.Table"},
               {400, "Invalid request body"},
               {500, "The store's error (record not found for an unknown id)"}}));
  group.del("/tables/:id", chain(p, kManage, handler, &H::DeleteTable))
      .doc(op("Delete a table", "Deletes the table; its number stays taken.", kManage, {idParam("Table")},
              {{200, "Table deleted successfully"}, {500, "The store's error"}}));
}

}  // namespace norvale::api::v1
