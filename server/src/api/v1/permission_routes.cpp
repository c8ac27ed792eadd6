/*
 * Wires the endpoints that show and change permissions to their handler. Unlike routes that name a
 * key one by one, these share a single guard placed on a group of their own, so the calls pass
 * just a path, a member function and a description. That guard also meets signed-in /v1 requests
 * that no earlier route matched, so this registration belongs after the other /v1 routes. Roles
 * and staff members each have a read and a replace route, and a member has a further one for the
 * final result.
 */
#include "api/v1/permission_routes.h"

#include "api/dto/permission_dto.h"
#include "api/v1/route_kit.h"

namespace norvale::api::v1 {

void RegisterPermissionRoutes(const Router::Group& group, handlers::PermissionHandler& handler,
                              service::PermissionService& permissionService) {
  using H = handlers::PermissionHandler;
  dto::addPermissionDefinitions();
  // The key is given once, for the whole group. A /v1 route added after this point would need
  // settings.permissions.manage as well, whatever key it names itself.
  const auto routes = Routes<H>::behindKey(group, permissionService, "settings.permissions.manage", handler);
  // Built once and copied into each parameter list below that names it.
  const auto staffId = pathParam("staffId", "Staff ID");
  const auto assignments = bodyParam("dto.PermissionAssignmentsRequest");

  routes.get(
      "/permissions/catalog", &H::GetCatalog,
      operation("permissions", "Permission catalogue", "Every permission key with its module, label and description.",
                {},
                {{200, "The catalogue", "dto.PermissionCatalogResponse"}, {401, "Not signed in"}, {403, "Forbidden"}}));
  routes.get(
      "/permissions/roles", &H::GetRoles,
      operation("permissions", "Role policies", "For each of the seven roles, the effect and source of every key.", {},
                {{200, "The roles", "dto.RolePermissionsResponse"},
                 {400, "License ID not found in context"},
                 {401, "Not signed in"},
                 {403, "Forbidden"},
                 {500, "Internal server error"}}));
  // A full replacement, not a merge. If a role stores deny for one key and allow for another, a
  // list with just the first removes the stored policy of the second, the same result as sending
  // inherit for it. A client should read the role, change the list and send it back whole.
  routes.put("/permissions/roles/:role", &H::ReplaceRole,
             operation("permissions", "Replace a role's policies",
                       "Replaces every stored policy of the role with the given list (effect allow, deny, or "
                       "inherit/empty for none) and answers the role's keys afterwards.",
                       {pathParam("role", "Role name"), assignments},
                       {{200, "The role after the change", "dto.RolePermissionSet"},
                        {400, "Invalid request body, unknown key or effect"},
                        {401, "Not signed in"},
                        {403, "Forbidden"},
                        {500, "Internal server error"}}));
  routes.get("/permissions/staff/:staffId", &H::GetStaffOverrides,
             operation("permissions", "A member's overrides",
                       "The overrides stored for one staff member, with the catalogue.", {staffId},
                       {{200, "The overrides", "dto.StaffPermissionsResponse"},
                        {400, "Staff ID is required"},
                        {401, "Not signed in"},
                        {403, "Forbidden"},
                        {404, "Staff not found"},
                        {500, "Internal server error"}}));
  // Replaces in the same way as the role route: an override missing from the list is gone
  // afterwards, and an empty list leaves the member with none.
  routes.put("/permissions/staff/:staffId", &H::ReplaceStaffOverrides,
             operation("permissions", "Replace a member's overrides",
                       "Replaces every override of one staff member with the given list.", {staffId, assignments},
                       {{200, "The overrides after the change", "dto.StaffPermissionsResponse"},
                        {400, "Invalid request body, unknown key or effect"},
                        {401, "Not signed in"},
                        {403, "Forbidden"},
                        {404, "Staff not found"},
                        {500, "Internal server error"}}));
  // Differs from the overrides route above, though both answer the same type: that one shows what
  // is stored for the member, this one the outcome for every key, including those without an
  // override.
  routes.get("/permissions/staff/:staffId/effective", &H::GetEffectivePermissions,
             operation("permissions", "A member's effective permissions",
                       "What the member may finally do: every key with its effect and source.", {staffId},
                       {{200, "The effective permissions", "dto.StaffPermissionsResponse"},
                        {400, "Staff ID is required"},
                        {401, "Not signed in"},
                        {403, "Forbidden"},
                        {404, "Staff not found"},
                        {500, "Internal server error"}}));
}

}  // namespace norvale::api::v1
