#pragma once
// GET /v1/audit/logs on the authenticated group.

#include "api/handlers/audit_handler.h"
#include "api/http/router.h"
#include "service/permission_service.h"

namespace norvale::api::v1 {

// The handler is a small value (the store handle) and is copied into the route.
void RegisterAuditRoutes(const Router::Group& group, handlers::AuditHandler& handler,
                         service::PermissionService& permissionService);

}  // namespace norvale::api::v1
