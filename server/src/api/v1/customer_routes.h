#pragma once
// The customer routes on the authenticated group: /v1/customers.

#include "api/handlers/customer_handler.h"
#include "api/http/router.h"
#include "service/permission_service.h"

namespace norvale::api::v1 {

// /customers/search comes before /customers/:id. Each route is [RequirePermission(key),
// handler]; the handler must outlive the router.
void RegisterCustomerRoutes(const Router::Group& group, handlers::CustomerHandler& handler,
                            service::PermissionService& permissionService);

}  // namespace norvale::api::v1
