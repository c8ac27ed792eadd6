#pragma once
// The report routes on the authenticated group: /v1/reports.

#include "api/handlers/report_handler.h"
#include "api/http/router.h"
#include "service/permission_service.h"

namespace norvale::api::v1 {

// Each route is [RequirePermission(key), handler]; the handler must outlive the router.
void RegisterReportRoutes(const Router::Group& group, handlers::ReportHandler& handler,
                          service::PermissionService& permissionService);

}  // namespace norvale::api::v1
