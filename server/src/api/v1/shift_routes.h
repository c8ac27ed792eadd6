#pragma once
// The shift routes on the authenticated group: /v1/shifts and /v1/staff/delivery.

#include "api/handlers/shift_handler.h"
#include "api/http/router.h"
#include "service/permission_service.h"

namespace norvale::api::v1 {

// Each route is [RequirePermission(key), handler]; the handler must outlive the router.
void RegisterShiftRoutes(const Router::Group& group, handlers::ShiftHandler& handler,
                         service::PermissionService& permissionService);

}  // namespace norvale::api::v1
