#include "api/handlers/permission_handler.h"

#include <optional>
#include <vector>

#include "api/dto/permission_dto.h"
#include "api/handlers/handler_util.h"
#include "api/http/answer.h"
#include "api/http/request_body.h"
#include "api/http/response.h"
#include "core/text.h"

namespace norvale::api::handlers {
namespace {

constexpr const char* kStaff = "Staff";

template <class List>
std::vector<dto::PermissionAssignment> toAssignments(const List& list) {
  std::vector<dto::PermissionAssignment> out;
  out.reserve(list.size());
  for (const auto& p : list) out.push_back(dto::toAssignment(p));
  return out;
}

// A failed read: the member missing for the account is 404 "Staff not found", anything else 500.
void answerReadError(Ctx& ctx, const Error& e) {
  if (e.isNotFound()) return response::Error(ctx, 404, "Staff not found");
  response::Error(ctx, 500, "Internal server error");
}

// The body's assignments; answers 400 "Invalid request body" when it does not read.
std::optional<std::vector<service::PermissionAssignment>> readAssignments(Ctx& ctx) {
  auto req = readJsonBody<dto::PermissionAssignmentsRequest>(ctx);
  if (!req) {
    response::Error(ctx, 400, "Invalid request body");
    return std::nullopt;
  }
  std::vector<service::PermissionAssignment> assignments;
  for (const auto& a : req->policies) assignments.push_back(dto::fromAssignment(a));
  return assignments;
}

// The account, the member of the `staffId` path parameter and that member's record;
// answers the failure (400 for a missing account or id, else as answerReadError).
struct StaffTarget {
  int64_t licenseId = 0;
  std::string staffId;
  model::Staff staff;
};
std::optional<StaffTarget> staffTarget(Ctx& ctx, service::PermissionService& service) {
  auto licenseId = requireLicenseID(ctx);
  if (!licenseId) return std::nullopt;
  auto staffId = requireParam(ctx, "staffId", kStaff);
  if (!staffId) return std::nullopt;
  auto staff = service.GetStaff(*licenseId, *staffId);
  if (!staff) {
    answerReadError(ctx, staff.error());
    return std::nullopt;
  }
  return StaffTarget{*licenseId, *staffId, std::move(*staff)};
}

}  // namespace

void PermissionHandler::GetCatalog(Ctx& ctx) {
  response::JSON(ctx, 200, db::toJson(dto::PermissionCatalogResponse{dto::toCatalog(service_.Catalog())}));
}

void PermissionHandler::GetRoles(Ctx& ctx) {
  auto licenseId = requireLicenseID(ctx);
  if (!licenseId) return;
  dto::RolePermissionsResponse out{dto::toCatalog(service_.Catalog()), {}};
  for (std::string_view role : service::permissionRoles()) {
    auto policies = service_.GetRolePolicies(*licenseId, std::string(role));
    if (!policies) return response::Error(ctx, 500, "Internal server error");
    out.roles.push_back({std::string(role), toAssignments(*policies)});
  }
  response::JSON(ctx, 200, db::toJson(out));
}

void PermissionHandler::ReplaceRole(Ctx& ctx) {
  auto licenseId = requireLicenseID(ctx);
  if (!licenseId) return;
  const std::string role = text::trim(ctx.param("role"));
  if (role.empty()) return response::Error(ctx, 400, "Role is required");
  auto assignments = readAssignments(ctx);
  if (!assignments) return;
  if (auto st = service_.ReplaceRolePolicies(*licenseId, role, *assignments); !st) {
    return response::Error(ctx, 400, st.error().message());
  }
  auto policies = service_.GetRolePolicies(*licenseId, role);
  if (!policies) return response::Error(ctx, 500, "Internal server error");
  response::JSON(ctx, 200, db::toJson(dto::RolePermissionSet{role, toAssignments(*policies)}));
}

void PermissionHandler::GetStaffOverrides(Ctx& ctx) {
  auto target = staffTarget(ctx, service_);
  if (!target) return;
  auto overrides = service_.GetStaffOverrides(target->licenseId, target->staffId);
  if (!overrides) return answerReadError(ctx, overrides.error());
  response::JSON(
      ctx, 200,
      db::toJson(dto::StaffPermissionsResponse{target->staffId, target->staff.role, toAssignments(*overrides),
                                               dto::toCatalog(service_.Catalog())}));
}

void PermissionHandler::ReplaceStaffOverrides(Ctx& ctx) {
  auto target = staffTarget(ctx, service_);
  if (!target) return;
  auto assignments = readAssignments(ctx);
  if (!assignments) return;
  if (auto st = service_.ReplaceStaffOverrides(target->licenseId, target->staffId, *assignments); !st) {
    return answerError(ctx, st.error(), {{ErrorKind::NotFound, 404, "Staff not found"}, anyError(400)});
  }
  auto overrides = service_.GetStaffOverrides(target->licenseId, target->staffId);
  if (!overrides) return response::Error(ctx, 500, "Internal server error");
  response::JSON(
      ctx, 200,
      db::toJson(dto::StaffPermissionsResponse{target->staffId, target->staff.role, toAssignments(*overrides), {}}));
}

void PermissionHandler::GetEffectivePermissions(Ctx& ctx) {
  auto target = staffTarget(ctx, service_);
  if (!target) return;
  auto effective = service_.GetEffectivePermissions(target->licenseId, target->staffId);
  if (!effective) return answerReadError(ctx, effective.error());
  response::JSON(
      ctx, 200,
      db::toJson(dto::StaffPermissionsResponse{target->staffId, target->staff.role, toAssignments(*effective),
                                               dto::toCatalog(service_.Catalog())}));
}

std::unique_ptr<PermissionHandler> NewPermissionHandler(service::PermissionService& service) {
  return std::make_unique<PermissionHandler>(service);
}

}  // namespace norvale::api::handlers
