/*
 * Binds the /tables and /tables/sections paths to one RestaurantHandler, with reads behind
 * tables.read and changes behind tables.manage. tableOp describes a route; GuardedRoutes then adds
 * the access note and the 401 and 403 answers, and registers the permission guard ahead of the
 * handler method. The section paths have to be registered before /tables/:id. An unknown id is
 * documented differently by operation: 404 on a read, 500 on an update, success on a delete.
 */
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

// Sections and tables share these two keys, so a member who may change tables may change sections
// too.
constexpr char kTablesRead[] = "tables.read";
constexpr char kTablesManage[] = "tables.manage";

// Fixes the tag, so section and table routes are documented under the same one. The arguments are
// taken by value and moved on, which spares a second copy of the vectors built at each call.
Operation tableOp(std::string summary, std::string description, std::vector<Parameter> parameters,
                  std::vector<Response> responses) {
  return operation("tables", std::move(summary), std::move(description), std::move(parameters), std::move(responses));
}

}  // namespace

void RegisterRestaurantRoutes(const Router::Group& group, handlers::RestaurantHandler& handler,
                              service::PermissionService& permissionService) {
  using H = handlers::RestaurantHandler;
  const GuardedRoutes<H> routes(group, permissionService, handler);
  dto::addRestaurantDefinitions();

  // The section paths first, so that "sections" is never taken for a table id.
  routes.get("/tables/sections", kTablesRead, &H::GetSections,
             tableOp("List sections", "The account's sections by display order, each with its tables.", {},
                     {{200, "The sections", "[]model.TableSection"}, {500, "The store's error"}}));
  // A name already in use is found by the store and documented as 500; the 400 stands for an
  // invalid body only.
  routes.post("/tables/sections", kTablesManage, &H::CreateSection,
              tableOp("Create a section", "A new section; it is stored active. The name is unique in the account.",
                      {bodyParam("dto.CreateTableSectionRequest")},
                      {{201, "The new section", "model.TableSection"},
                       {400, "Invalid request body"},
                       {500, "The store's error (a name already used)"}}));
  routes.get("/tables/sections/:id", kTablesRead, &H::GetSectionByID,
             tableOp("One section", "The section with its tables.", {idParam("Section")},
                     {{200, "The section", "model.TableSection"}, {404, "Section not found"}}));
  // A null cannot clear a field, since it counts as absent: a body that gives only the name
  // changes the name and leaves the rest.
  routes.put("/tables/sections/:id", kTablesManage, &H::UpdateSection,
             tableOp("Change a section", "Replaces each field the body gives; absent or null keys leave theirs.",
                     {idParam("Section"), bodyParam("dto.UpdateTableSectionRequest")},
                     {{200, "The saved section with its tables", "model.TableSection"},
                      {400, "Invalid request body"},
                      {500, "The store's error (record not found for an unknown id)"}}));
  // Repeating the request is answered with 200 again, so a client that lost the first answer can
  // simply send it once more.
  routes.del("/tables/sections/:id", kTablesManage, &H::DeleteSection,
             tableOp("Delete a section",
                     "Deletes the section; its tables stay, without a section. Safe to repeat: an id that names no "
                     "section of the account is answered as deleted.",
                     {idParam("Section")},
                     {{200, "Section deleted successfully (also for an unknown id)", "response.Message"},
                      {500, "The store's error"}}));

  // Not wrapped in paged, so the document offers no limit, offset or cursor. The answers come out
  // as 200, 500, 401, 403, because documentAccess appends its two at the end without sorting.
  routes.get("/tables", kTablesRead, &H::GetTables,
             tableOp("List tables", "The account's tables, or those of one section.",
                     {{.name = "sectionId", .in = "query", .description = "Only the tables of this section"}},
                     {{200, "The tables", "[]model.Table"}, {500, "The store's error"}}));
  routes.post("/tables", kTablesManage, &H::CreateTable,
              tableOp("Create a table",
                      "A new table; it is stored active, with status available and shape rectangle unless given. The "
                      "number is unique in the account and the capacity at least 1.",
                      {bodyParam("dto.CreateTableRequest")},
                      {{201, "The new table", "model.Table"},
                       {400, "Invalid request body"},
                       {500, "The store's error (a number already used, a capacity below 1, an unknown section)"}}));
  routes.get("/tables/:id", kTablesRead, &H::GetTableByID,
             tableOp("One table", "The table with its occupancy.", {idParam("Table")},
                     {{200, "The table", "model.Table"}, {404, "Table not found"}}));
  // The orders own the occupancy fields, so an edit here cannot overwrite what an order has set.
  routes.put(
      "/tables/:id", kTablesManage, &H::UpdateTable,
      tableOp("Change a table",
              "Replaces each field the body gives; absent or null keys leave theirs. The occupancy fields belong to "
              "the orders and are never written here.",
              {idParam("Table"), bodyParam("dto.UpdateTableRequest")},
              {{200, "The saved table", "model.Table"},
               {400, "Invalid request body"},
               {500, "The store's error (record not found for an unknown id)"}}));
  // Deleting does not release the number: after table 12 is deleted, creating another table 12
  // ends in the create route's error for a number already used.
  routes.del("/tables/:id", kTablesManage, &H::DeleteTable,
             tableOp("Delete a table",
                     "Deletes the table; its number stays taken. Safe to repeat: an id that names no table of the "
                     "account is answered as deleted.",
                     {idParam("Table")},
                     {{200, "Table deleted successfully (also for an unknown id)", "response.Message"},
                      {500, "The store's error"}}));
}

}  // namespace norvale::api::v1
