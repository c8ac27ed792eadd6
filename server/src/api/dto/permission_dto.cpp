/*
 * Describes the JSON form of the permission routes' records, converts the service's catalogue into
 * the wire record and enters the records in the API document. Each describe overload is chosen by
 * its tag type and returns one static shape, built on first use. The catalogue entry's shape is
 * reused wherever a response holds a list of entries, so a key changed there changes in all of
 * those answers.
 */
#include "api/dto/permission_dto.h"

#include "api/dto/doc_schema.h"

namespace norvale::dto {

using db::JsonMode;

const db::Shape<PermissionCatalogEntry>& describe(db::Tag<PermissionCatalogEntry>) {
  static const db::Shape<PermissionCatalogEntry> t{
      "",
      "PermissionCatalogEntry",
      {db::field("permissionKey", &PermissionCatalogEntry::permissionKey),
       db::field("module", &PermissionCatalogEntry::module), db::field("label", &PermissionCatalogEntry::label),
       db::field("description", &PermissionCatalogEntry::description)}};
  return t;
}

// The list is wrapped in an object under "catalog", the key the role and staff responses use for
// it too.
const db::Shape<PermissionCatalogResponse>& describe(db::Tag<PermissionCatalogResponse>) {
  static const db::Shape<PermissionCatalogResponse> t{
      "", "PermissionCatalogResponse", {db::field("catalog", &PermissionCatalogResponse::catalog)}};
  return t;
}

const db::Shape<RolePermissionSet>& describe(db::Tag<RolePermissionSet>) {
  static const db::Shape<RolePermissionSet> t{
      "",
      "RolePermissionSet",
      {db::field("role", &RolePermissionSet::role), db::field("policies", &RolePermissionSet::policies)}};
  return t;
}

const db::Shape<RolePermissionsResponse>& describe(db::Tag<RolePermissionsResponse>) {
  static const db::Shape<RolePermissionsResponse> t{
      "",
      "RolePermissionsResponse",
      {db::field("catalog", &RolePermissionsResponse::catalog), db::field("roles", &RolePermissionsResponse::roles)}};
  return t;
}

// Only the assignments are read from the body; it has no key for the role or the staff member they
// apply to.
const db::Shape<PermissionAssignmentsRequest>& describe(db::Tag<PermissionAssignmentsRequest>) {
  static const db::Shape<PermissionAssignmentsRequest> t{
      "", "PermissionAssignmentsRequest", {db::field("policies", &PermissionAssignmentsRequest::policies)}};
  return t;
}

// The catalogue is the one optional part: with OmitEmpty an empty list drops the "catalog" key
// altogether, while an empty "policies" list has no such rule.
const db::Shape<StaffPermissionsResponse>& describe(db::Tag<StaffPermissionsResponse>) {
  static const db::Shape<StaffPermissionsResponse> t{
      "",
      "StaffPermissionsResponse",
      {db::field("staffId", &StaffPermissionsResponse::staffId), db::field("role", &StaffPermissionsResponse::role),
       db::field("policies", &StaffPermissionsResponse::policies),
       db::field("catalog", &StaffPermissionsResponse::catalog, JsonMode::OmitEmpty)}};
  return t;
}

std::vector<PermissionCatalogEntry> toCatalog(const std::vector<service::PermissionCatalogEntry>& entries) {
  std::vector<PermissionCatalogEntry> out;
  out.reserve(entries.size());
  // The braces fill the wire record by position, and all four members are strings. Reordering the
  // struct's members without changing this line would still compile and put, say, the label under
  // "module".
  for (const auto& e : entries) out.push_back({e.permissionKey, e.module, e.label, e.description});
  return out;
}

void addPermissionDefinitions() {
  addDefinition<PermissionCatalogEntry>("dto.PermissionCatalogEntry");
  addDefinition<PermissionCatalogResponse>("dto.PermissionCatalogResponse");
  addDefinition<RolePermissionSet>("dto.RolePermissionSet");
  addDefinition<RolePermissionsResponse>("dto.RolePermissionsResponse");
  // The one body among these records, hence the request form of the registration; the others are
  // written as answers.
  addRequestDefinition<PermissionAssignmentsRequest>("dto.PermissionAssignmentsRequest");
  addDefinition<StaffPermissionsResponse>("dto.StaffPermissionsResponse");
}

}  // namespace norvale::dto
