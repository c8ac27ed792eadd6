#pragma once
// The order routes on the authenticated group, each behind its permission key.

#include "api/handlers/order_handler.h"
#include "api/http/router.h"
#include "service/permission_service.h"

namespace norvale::api::v1 {

// The fixed paths (active, delivery, takeaway, table, sales, most-ordered) come before
// /orders/:id. The handler lives as long as the router.
void RegisterOrderRoutes(const Router::Group& group, handlers::OrderHandler& handler,
                         service::PermissionService& permissionService);

}  // namespace norvale::api::v1
