#pragma once
// The product routes on the authenticated group: /v1/products with variants and add-ons,
// and the spreadsheet import.

#include "api/handlers/product_handler.h"
#include "api/http/router.h"
#include "service/permission_service.h"

namespace norvale::api::v1 {

// Each route is [RequirePermission(key), handler]; the handler must outlive the router.
void RegisterProductRoutes(const Router::Group& group, handlers::ProductHandler& handler,
                           service::PermissionService& permissionService);

}  // namespace norvale::api::v1
