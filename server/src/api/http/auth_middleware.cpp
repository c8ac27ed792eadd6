#include "api/http/auth_middleware.h"

#include <cctype>

#include "api/http/audit.h"
#include "api/http/response.h"
#include "core/time.h"

namespace norvale::api {
namespace {

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

std::string normalizeBearerToken(std::string_view header) {
  const std::string_view value = trim(header);
  const size_t blank = value.find(' ');
  if (blank == std::string_view::npos) return {};
  if (!equalsIgnoringCase(value.substr(0, blank), "Bearer")) return {};
  return std::string(trim(value.substr(blank + 1)));
}

void SetAuthenticatedStaff(Ctx& ctx, model::Staff staff) { ctx.setLocal(kLocalAuthStaff, std::move(staff)); }

const model::Staff* GetAuthenticatedStaff(const Ctx& ctx) { return ctx.local<model::Staff>(kLocalAuthStaff); }

void SetAuthMeta(Ctx& ctx, service::AuthPrincipal principal) { ctx.setLocal(kLocalAuthMeta, std::move(principal)); }

const service::AuthPrincipal* GetAuthMeta(const Ctx& ctx) { return ctx.local<service::AuthPrincipal>(kLocalAuthMeta); }

Handler RequireAuth(service::AuthService& auth) {
  return [&auth](Ctx& ctx) {
    const std::string token = normalizeBearerToken(ctx.header("Authorization"));
    if (token.empty()) return response::Error(ctx, 401, "Missing bearer token");
    auto principal = auth.Verify(token);
    if (!principal) return response::Error(ctx, 401, principal.error().message());
    SetLicenseID(ctx, principal->licenseId);
    SetAuthenticatedStaff(ctx, principal->staff);
    SetAuthMeta(ctx, std::move(*principal));
    ctx.next();
  };
}

namespace {

// A read stamps its session at most once a second, so that the stamp is never more than a
// second behind the session's last request. A change stamps it within its own commit; a
// read has no commit of its own, so its stamp is a commit (and a sync of the disk) for the
// stamp alone: a screen polling a list several times a second would queue a stamp with
// the sales for each poll.
constexpr int64_t kReadStampSeconds = 1;

bool stampedLately(const service::AuthPrincipal& p) {
  return p.lastSeenAt && p.lastSeenAt->addSeconds(kReadStampSeconds) > Time::now();
}

}  // namespace

Handler MarkSessionSeen(service::AuthService& auth) {
  return [&auth](Ctx& ctx) {
    const service::AuthPrincipal* principal = GetAuthMeta(ctx);
    if (principal && (isAuditedMethod(ctx.method()) || !stampedLately(*principal))) auth.MarkSeen(principal->sessionId);
    ctx.next();
  };
}

Handler RequirePermission(service::PermissionService& permissions, std::string key) {
  return [&permissions, key = std::move(key)](Ctx& ctx) {
    const auto licenseId = GetLicenseID(ctx);
    if (!licenseId) return response::Error(ctx, 401, "License ID not found in context");
    const model::Staff* staff = GetAuthenticatedStaff(ctx);
    if (staff == nullptr) return response::Error(ctx, 401, "Missing authenticated staff");
    auto allowed = permissions.HasPermission(*licenseId, staff->id, key);
    if (!allowed) return response::Error(ctx, 403, allowed.error().message());
    if (!*allowed) return response::Error(ctx, 403, "Forbidden");
    ctx.next();
  };
}

}  // namespace norvale::api
