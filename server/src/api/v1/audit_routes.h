#pragma once
// GET /v1/audit/logs on the authenticated group.

#include "api/handlers/audit_handler.h"
#include "api/http/router.h"
#include "service/permission_service.h"

namespace norvale::api::v1 {

void RegisterAuditRoutes(const Router::Group& group, handlers::AuditHandler& handler,
                         service::PermissionService& permissionService);

}  // namespace norvale::api::v1
