#pragma once
// The kitchen routes in their own sub-group /v1/kds of the authenticated group.

#include "api/handlers/kds_handler.h"
#include "api/http/router.h"
#include "service/permission_service.h"

namespace norvale::api::v1 {

// Each route is [RequirePermission(key), handler]; the handler must outlive the router.
void RegisterKDSRoutes(const Router::Group& group, handlers::KDSHandler& handler,
                       service::PermissionService& permissionService);

}  // namespace norvale::api::v1
