/*
 * Reads and replaces permission settings, for a role or for one staff member, within the caller's
 * licence. Service records are converted to one shared assignment form on the way out and back
 * from it on the way in. A replacement hands the service the whole list, then reads the stored set
 * again and answers with that, not with what was sent. The staff routes load the member first,
 * both to answer 404 for an unknown one and to have the role for the answer.
 */
#include "api/handlers/permission_handler.h"

#include <cctype>

#include "api/dto/permission_dto.h"
#include "api/handlers/handler_util.h"
#include "api/http/answer.h"
#include "api/http/request_body.h"
#include "api/http/response.h"

namespace norvale::api::handlers {
namespace {

constexpr const char* kStaff = "Staff";

// Cuts the end first, then counts the leading blanks: " manager " gives "manager". Text of blanks
// alone gives an empty string, which ReplaceRole refuses. The unsigned char parameter matters, as
// isspace is undefined for negative values.
std::string trimmed(std::string s) {
  auto space = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!s.empty() && space(s.back())) s.pop_back();
  size_t i = 0;
  while (i < s.size() && space(s[i])) ++i;
  return s.substr(i);
}

// The two overloads turn effective permissions and stored assignments into the same type, so one
// staff response can carry either list.
std::vector<dto::PermissionAssignment> toAssignments(const std::vector<service::EffectivePermission>& list) {
  std::vector<dto::PermissionAssignment> out;
  out.reserve(list.size());
  for (const auto& p : list) out.push_back(dto::toAssignment(p));
  return out;
}

std::vector<dto::PermissionAssignment> toAssignments(const std::vector<service::PermissionAssignment>& list) {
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

}  // namespace

void PermissionHandler::GetCatalog(Ctx& ctx) {
  // The catalogue is read without a licence id, so this route does not require one.
  response::JSON(ctx, 200, db::toJson(dto::PermissionCatalogResponse{dto::toCatalog(service_.Catalog())}));
}

void PermissionHandler::GetRoles(Ctx& ctx) {
  auto licenseId = requireLicenseID(ctx);
  if (!licenseId) return;
  dto::RolePermissionsResponse out{dto::toCatalog(service_.Catalog()), {}};
  // Policies are read role by role, and the answer keeps the order of permissionRoles(). One
  // failed read drops the whole answer, so the caller never takes a partial list for a complete
  // one.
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
  // The trimmed name is used for the write, the second read and the answer, so all three speak of
  // the same role.
  const std::string role = trimmed(ctx.param("role"));
  if (role.empty()) return response::Error(ctx, 400, "Role is required");
  auto req = readJsonBody<dto::PermissionAssignmentsRequest>(ctx);
  if (!req) return response::Error(ctx, 400, "Invalid request body");
  std::vector<service::PermissionAssignment> assignments;
  // An empty list in the body is passed on as an empty set and is not refused here.
  for (const auto& a : req->policies) assignments.push_back(dto::fromAssignment(a));
  if (auto st = service_.ReplaceRolePolicies(*licenseId, role, assignments); !st) {
    return response::Error(ctx, 400, st.error().message());
  }
  auto policies = service_.GetRolePolicies(*licenseId, role);
  // The replacement has already succeeded at this point, so a 500 from here does not mean that
  // nothing was changed.
  if (!policies) return response::Error(ctx, 500, "Internal server error");
  response::JSON(ctx, 200, db::toJson(dto::RolePermissionSet{role, toAssignments(*policies)}));
}

void PermissionHandler::GetStaffOverrides(Ctx& ctx) {
  auto licenseId = requireLicenseID(ctx);
  if (!licenseId) return;
  auto staffId = requireParam(ctx, "staffId", kStaff);
  if (!staffId) return;
  // Supplies the role shown in the answer; the overrides alone do not carry it.
  auto staff = service_.GetStaff(*licenseId, *staffId);
  if (!staff) return answerReadError(ctx, staff.error());
  auto overrides = service_.GetStaffOverrides(*licenseId, *staffId);
  if (!overrides) return answerReadError(ctx, overrides.error());
  response::JSON(ctx, 200,
                 db::toJson(dto::StaffPermissionsResponse{*staffId, staff->role, toAssignments(*overrides),
                                                          dto::toCatalog(service_.Catalog())}));
}

void PermissionHandler::ReplaceStaffOverrides(Ctx& ctx) {
  auto licenseId = requireLicenseID(ctx);
  if (!licenseId) return;
  auto staffId = requireParam(ctx, "staffId", kStaff);
  if (!staffId) return;
  // Looked up before the body is read: an unknown member with an unreadable body answers 404, not
  // 400.
  auto staff = service_.GetStaff(*licenseId, *staffId);
  if (!staff) return answerReadError(ctx, staff.error());
  auto req = readJsonBody<dto::PermissionAssignmentsRequest>(ctx);
  if (!req) return response::Error(ctx, 400, "Invalid request body");
  std::vector<service::PermissionAssignment> assignments;
  for (const auto& a : req->policies) assignments.push_back(dto::fromAssignment(a));
  if (auto st = service_.ReplaceStaffOverrides(*licenseId, *staffId, assignments); !st) {
    // A member removed between the look-up above and this write still answers 404; other refusals
    // answer 400.
    return answerError(ctx, st.error(), {{ErrorKind::NotFound, 404, "Staff not found"}, anyError(400)});
  }
  auto overrides = service_.GetStaffOverrides(*licenseId, *staffId);
  if (!overrides) return response::Error(ctx, 500, "Internal server error");
  // The catalogue is left empty here, while the two staff reading routes fill it in. The role is
  // the one loaded before the write.
  response::JSON(ctx, 200,
                 db::toJson(dto::StaffPermissionsResponse{*staffId, staff->role, toAssignments(*overrides), {}}));
}

void PermissionHandler::GetEffectivePermissions(Ctx& ctx) {
  auto licenseId = requireLicenseID(ctx);
  if (!licenseId) return;
  auto staffId = requireParam(ctx, "staffId", kStaff);
  if (!staffId) return;
  auto staff = service_.GetStaff(*licenseId, *staffId);
  if (!staff) return answerReadError(ctx, staff.error());
  // Same steps as GetStaffOverrides, but the list holds the member's effective permissions instead
  // of the overrides alone.
  auto effective = service_.GetEffectivePermissions(*licenseId, *staffId);
  if (!effective) return answerReadError(ctx, effective.error());
  response::JSON(ctx, 200,
                 db::toJson(dto::StaffPermissionsResponse{*staffId, staff->role, toAssignments(*effective),
                                                          dto::toCatalog(service_.Catalog())}));
}

// The service is held by reference and must outlive the handler.
std::unique_ptr<PermissionHandler> NewPermissionHandler(service::PermissionService& service) {
  return std::make_unique<PermissionHandler>(service);
}

}  // namespace norvale::api::handlers
