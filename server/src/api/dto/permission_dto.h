/*
 * Holds the plain records that the permission routes read and write, each paired with a describe
 * overload that gives its JSON keys. The catalogue entry is this layer's own copy of the service's
 * record of the same name, filled by toCatalog.
 */
#pragma once
// Request and response records of the permission routes.

#include <string>
#include <vector>

#include "api/dto/auth_dto.h"
#include "db/orm.h"
#include "service/permission_catalog.h"

namespace norvale::dto {

// Member order matters: toCatalog fills this record by position.
struct PermissionCatalogEntry {
  std::string permissionKey;
  std::string module;
  std::string label;
  std::string description;
};
const db::Shape<PermissionCatalogEntry>& describe(db::Tag<PermissionCatalogEntry>);

struct PermissionCatalogResponse {
  std::vector<PermissionCatalogEntry> catalog;
};
const db::Shape<PermissionCatalogResponse>& describe(db::Tag<PermissionCatalogResponse>);

struct RolePermissionSet {
  std::string role;
  std::vector<PermissionAssignment> policies;
};
const db::Shape<RolePermissionSet>& describe(db::Tag<RolePermissionSet>);

// The catalogue is sent once beside the roles, not repeated within each role's set.
struct RolePermissionsResponse {
  std::vector<PermissionCatalogEntry> catalog;
  std::vector<RolePermissionSet> roles;
};
const db::Shape<RolePermissionsResponse>& describe(db::Tag<RolePermissionsResponse>);

struct PermissionAssignmentsRequest {
  std::vector<PermissionAssignment> policies;
};
const db::Shape<PermissionAssignmentsRequest>& describe(db::Tag<PermissionAssignmentsRequest>);

struct StaffPermissionsResponse {
  std::string staffId;
  std::string role;
  std::vector<PermissionAssignment> policies;
  std::vector<PermissionCatalogEntry> catalog;  // omitted when empty
};
const db::Shape<StaffPermissionsResponse>& describe(db::Tag<StaffPermissionsResponse>);

// Gives one wire entry for each service entry, in the same order; an empty input gives an empty
// list.
std::vector<PermissionCatalogEntry> toCatalog(const std::vector<service::PermissionCatalogEntry>& entries);

// Adds the records above to the API document.
void addPermissionDefinitions();

}  // namespace norvale::dto
