#pragma once
// The vendor routes on the authenticated group: /v1/vendors.

#include "api/handlers/vendor_handler.h"
#include "api/http/router.h"
#include "service/permission_service.h"

namespace norvale::api::v1 {

// Each route is [RequirePermission(key), handler]; the handler must outlive the router.
void RegisterVendorRoutes(const Router::Group& group, handlers::VendorHandler& handler,
                          service::PermissionService& permissionService);

}  // namespace norvale::api::v1
