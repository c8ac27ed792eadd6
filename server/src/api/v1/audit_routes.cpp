#include "api/v1/audit_routes.h"

#include "api/dto/audit_dto.h"
#include "api/http/auth_middleware.h"

namespace norvale::api::v1 {

using docs::Operation;
using docs::Parameter;

void RegisterAuditRoutes(const Router::Group& group, handlers::AuditHandler& handler,
                         service::PermissionService& permissionService) {
  dto::addAuditDefinitions();
  group
      .get("/audit/logs", {RequirePermission(permissionService, "reports.audit.read"),
                           [handler](Ctx& c) mutable { handler.ListLogs(c); }})
      .doc(Operation{
          .tag = "audit",
          .summary = "Audit log",
          .description = "The changes attempted through the API, newest first. Requires reports.audit.read.",
          .parameters =
              {{.name = "limit", .in = "query", .type = "integer", .description = "Page size, 1 to 500 (default 100)"},
               {.name = "offset", .in = "query", .type = "integer", .description = "Rows to skip"},
               {.name = "resource", .in = "query", .description = "Only this resource"},
               {.name = "staffId", .in = "query", .description = "Only this staff member"}},
          .responses = {{200, "A page of the log", "dto.AuditLogListResponse"},
                        {401, "Not signed in"},
                        {403, "Forbidden"},
                        {500, "Failed to count or load audit logs"}},
          .bearer = true});
}

}  // namespace norvale::api::v1
