#include "api/v1/audit_routes.h"

#include "api/dto/audit_dto.h"
#include "api/v1/route_kit.h"

namespace norvale::api::v1 {

void RegisterAuditRoutes(const Router::Group& group, handlers::AuditHandler& handler,
                         service::PermissionService& permissionService) {
  using H = handlers::AuditHandler;
  dto::addAuditDefinitions();
  GuardedRoutes<H> routes(group, permissionService, handler);
  routes.get(
      "/audit/logs", "reports.audit.read", &H::ListLogs,
      operation(
          "audit", "Audit log", "The changes attempted through the API, newest first.",
          {{.name = "limit", .in = "query", .type = "integer", .description = "Page size, 1 to 500 (default 100)"},
           {.name = "offset", .in = "query", .type = "integer", .description = "Rows to skip"},
           {.name = "resource", .in = "query", .description = "Only this resource"},
           {.name = "staffId", .in = "query", .description = "Only this staff member"}},
          {{200, "A page of the log", "dto.AuditLogListResponse"},
           {401, "Not signed in"},
           {403, "Forbidden"},
           {500, "Failed to count or load audit logs"}}));
}

}  // namespace norvale::api::v1
