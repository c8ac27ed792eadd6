#pragma once
// The purchase routes on the authenticated group: /v1/purchases.

#include "api/handlers/purchase_handler.h"
#include "api/http/router.h"
#include "service/permission_service.h"

namespace norvale::api::v1 {

// Each route is [RequirePermission(key), handler]; the handler must outlive the router.
void RegisterPurchaseRoutes(const Router::Group& group, handlers::PurchaseHandler& handler,
                            service::PermissionService& permissionService);

}  // namespace norvale::api::v1
