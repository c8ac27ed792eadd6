#pragma once
// The table and section routes on the authenticated group: /v1/tables.

#include "api/handlers/restaurant_handler.h"
#include "api/http/router.h"
#include "service/permission_service.h"

namespace norvale::api::v1 {

// Each route is [RequirePermission(key), handler]; the section paths come before
// /tables/:id. The handler must outlive the router.
void RegisterRestaurantRoutes(const Router::Group& group, handlers::RestaurantHandler& handler,
                              service::PermissionService& permissionService);

}  // namespace norvale::api::v1
