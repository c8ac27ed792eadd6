#pragma once
// The routes of /v1/permissions, on a group of the authenticated group whose guard
// (settings.permissions.manage) stands in front of all of them and also meets every
// signed-in /v1 request that no earlier route matched.

#include "api/handlers/permission_handler.h"
#include "api/http/router.h"
#include "service/permission_service.h"

namespace norvale::api::v1 {

void RegisterPermissionRoutes(const Router::Group& group, handlers::PermissionHandler& handler,
                              service::PermissionService& permissionService);

}  // namespace norvale::api::v1
