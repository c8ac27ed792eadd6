#pragma once
// The category routes on the authenticated group: /v1/categories.

#include "api/handlers/category_handler.h"
#include "api/http/router.h"
#include "service/permission_service.h"

namespace norvale::api::v1 {

// Each route is [RequirePermission(key), handler]; the handler must outlive the router.
void RegisterCategoryRoutes(const Router::Group& group, handlers::CategoryHandler& handler,
                            service::PermissionService& permissionService);

}  // namespace norvale::api::v1
