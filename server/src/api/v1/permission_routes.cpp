#include "api/v1/permission_routes.h"

#include "api/dto/permission_dto.h"

namespace norvale::api::v1 {

using docs::Operation;
using docs::Parameter;

namespace {

Parameter assignmentsBody() {
  return Parameter{.name = "body", .in = "body", .required = true, .schemaRef = "dto.PermissionAssignmentsRequest"};
}

}  // namespace

void RegisterPermissionRoutes(const Router::Group& group, handlers::PermissionHandler& handler) {
  dto::addPermissionDefinitions();
  const std::string guard = " Requires settings.permissions.manage.";
  group.get("/permissions/catalog", {[&handler](Ctx& c) { handler.GetCatalog(c); }})
      .doc(Operation{.tag = "permissions",
                     .summary = "Permission catalogue",
                     .description = "Every permission key with its module, label and description." + guard,
                     .responses = {{200, "The catalogue", "dto.PermissionCatalogResponse"},
                                   {401, "Not signed in"},
                                   {403, "Forbidden"}},
                     .bearer = true});
  group.get("/permissions/roles", {[&handler](Ctx& c) { handler.GetRoles(c); }})
      .doc(Operation{.tag = "permissions",
                     .summary = "Role policies",
                     .description = "For each of the seven roles, the effect and source of every key." + guard,
                     .responses = {{200, "The roles", "dto.RolePermissionsResponse"},
                                   {400, "License ID not found in context"},
                                   {401, "Not signed in"},
                                   {403, "Forbidden"},
                                   {500, "Internal server error"}},
                     .bearer = true});
  group.put("/permissions/roles/:role", {[&handler](Ctx& c) { handler.ReplaceRole(c); }})
      .doc(Operation{.tag = "permissions",
                     .summary = "Replace a role's policies",
                     .description = "Replaces every stored policy of the role with the given list (effect allow, "
                                    "deny, or inherit/empty for none) and answers the role's keys afterwards." +
                                    guard,
                     .parameters = {{.name = "role", .in = "path", .required = true, .description = "Role name"},
                                    assignmentsBody()},
                     .responses = {{200, "The role after the change", "dto.RolePermissionSet"},
                                   {400, "Invalid request body, unknown key or effect"},
                                   {401, "Not signed in"},
                                   {403, "Forbidden"},
                                   {500, "Internal server error"}},
                     .bearer = true});
  group.get("/permissions/staff/:staffId", {[&handler](Ctx& c) { handler.GetStaffOverrides(c); }})
      .doc(Operation{.tag = "permissions",
                     .summary = "A member's overrides",
                     .description = "The overrides stored for one staff member, with the catalogue." + guard,
                     .parameters = {{.name = "staffId", .in = "path", .required = true, .description = "Staff ID"}},
                     .responses = {{200, "The overrides", "dto.StaffPermissionsResponse"},
                                   {400, "Staff ID is required"},
                                   {401, "Not signed in"},
                                   {403, "Forbidden"},
                                   {404, "Staff not found"},
                                   {500, "Internal server error"}},
                     .bearer = true});
  group.put("/permissions/staff/:staffId", {[&handler](Ctx& c) { handler.ReplaceStaffOverrides(c); }})
      .doc(Operation{.tag = "permissions",
                     .summary = "Replace a member's overrides",
                     .description = "Replaces every override of one staff member with the given list." + guard,
                     .parameters = {{.name = "staffId", .in = "path", .required = true, .description = "Staff ID"},
                                    assignmentsBody()},
                     .responses = {{200, "The overrides after the change", "dto.StaffPermissionsResponse"},
                                   {400, "Invalid request body, unknown key or effect"},
                                   {401, "Not signed in"},
                                   {403, "Forbidden"},
                                   {404, "Staff not found"},
                                   {500, "Internal server error"}},
                     .bearer = true});
  group.get("/permissions/staff/:staffId/effective", {[&handler](Ctx& c) { handler.GetEffectivePermissions(c); }})
      .doc(Operation{.tag = "permissions",
                     .summary = "A member's effective permissions",
                     .description = "What the member may finally do: every key with its effect and source." + guard,
                     .parameters = {{.name = "staffId", .in = "path", .required = true, .description = "Staff ID"}},
                     .responses = {{200, "The effective permissions", "dto.StaffPermissionsResponse"},
                                   {400, "Staff ID is required"},
                                   {401, "Not signed in"},
                                   {403, "Forbidden"},
                                   {404, "Staff not found"},
                                   {500, "Internal server error"}},
                     .bearer = true});
}

}  // namespace norvale::api::v1
