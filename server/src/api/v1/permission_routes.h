#pragma once
// The routes of /v1/permissions, registered on the permission group, whose guard
// (settings.permissions.manage) stands in front of all of them.

#include "api/handlers/permission_handler.h"
#include "api/http/router.h"

namespace norvale::api::v1 {

void RegisterPermissionRoutes(const Router::Group& group, handlers::PermissionHandler& handler);

}  // namespace norvale::api::v1
