/*
 * Puts the audit log's one GET route on the group it is given, behind the permission key
 * reports.audit.read, together with the documentation of its query and answers. The documentation
 * is built as a named operation first, because a flag has to be set on it before it is moved into
 * the route.
 */
#include "api/v1/audit_routes.h"

#include "api/dto/audit_dto.h"
#include "api/v1/route_kit.h"

namespace norvale::api::v1 {

void RegisterAuditRoutes(const Router::Group& group, handlers::AuditHandler& handler,
                         service::PermissionService& permissionService) {
  using H = handlers::AuditHandler;
  // The operation names its answer only by the text dto.AuditLogListResponse, which the compiler
  // does not tie to a type; a rename has to reach both sides.
  dto::addAuditDefinitions();
  GuardedRoutes<H> routes(group, permissionService, handler);
  docs::Operation logs = operation(
          "audit", "Audit log",
          "The changes attempted through the API, newest first (ties in the order they were written), a page at a "
          "time. cursor (the nextCursor of an earlier answer of this list, unchanged) answers the rows strictly "
          "after the last one that answer held. The answer carries, after data, nextCursor: a text when the page "
          "came back full (there may be more), null otherwise.",
          {{.name = "limit", .in = "query", .type = "integer", .description = "Page size, 1 to 500 (default 100)"},
           {.name = "offset", .in = "query", .type = "integer", .description = "Rows to skip"},
           {.name = "cursor",
            .in = "query",
            .description = "The nextCursor of an earlier answer of this list: only the rows after its last one"},
           {.name = "resource", .in = "query", .description = "Only this resource"},
           {.name = "staffId", .in = "query", .description = "Only this staff member"}},
          {{200, "A page of the log (the envelope's nextCursor: the cursor of the next page, or null)",
            "dto.AuditLogListResponse"},
           {400, "A cursor that is not one of this list"},
           {401, "Not signed in"},
           {403, "Forbidden"},
           {500, "Failed to count or load audit logs"}});
  // Set by hand because operation() is given no such flag. This list also spells out limit, offset
  // and cursor itself, where the customer and expense lists pass through paged().
  logs.paged = true;
  routes.get("/audit/logs", "reports.audit.read", &H::ListLogs, std::move(logs));
}

}  // namespace norvale::api::v1
