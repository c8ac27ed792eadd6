#pragma once
// The permission routes: the catalogue, role policies, staff overrides and what a
// member may finally do. Every route sits behind `settings.permissions.manage`.

#include <memory>

#include "api/http/context.h"
#include "service/permission_service.h"

namespace norvale::api::handlers {

class PermissionHandler {
 public:
  explicit PermissionHandler(service::PermissionService& service) : service_(service) {}

  void GetCatalog(Ctx& ctx);               // GET /v1/permissions/catalog
  void GetRoles(Ctx& ctx);                 // GET /v1/permissions/roles
  void ReplaceRole(Ctx& ctx);              // PUT /v1/permissions/roles/:role
  void GetStaffOverrides(Ctx& ctx);        // GET /v1/permissions/staff/:staffId
  void ReplaceStaffOverrides(Ctx& ctx);    // PUT /v1/permissions/staff/:staffId
  void GetEffectivePermissions(Ctx& ctx);  // GET /v1/permissions/staff/:staffId/effective

 private:
  service::PermissionService& service_;
};

std::unique_ptr<PermissionHandler> NewPermissionHandler(service::PermissionService& service);

}  // namespace norvale::api::handlers
