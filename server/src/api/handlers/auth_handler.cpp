/*
 * Turns sign-in requests into calls of the auth service and its results into JSON answers. Login
 * and Refresh, once they hold a token pair, end in answerTokens, which goes through staffItem for
 * the member's permissions; Me takes the member from the request context and uses staffItem too.
 * When staffItem gives nothing it has already answered, so its callers just return.
 */
#include "api/handlers/auth_handler.h"

#include "api/http/auth_middleware.h"
#include "api/http/request_body.h"
#include "api/http/response.h"

namespace norvale::api::handlers {

// The permissions are looked up under the member's own account id, not under one taken from the
// request.
std::optional<dto::StaffItem> AuthHandler::staffItem(Ctx& ctx, const model::Staff& staff) {
  auto permissions = permissionService_.GetEffectivePermissions(staff.licenseId, staff.id);
  if (!permissions) {
    response::Error(ctx, 500, permissions.error().message());
    return std::nullopt;
  }
  return dto::toStaffItem(staff, *permissions);
}

void AuthHandler::answerTokens(Ctx& ctx, service::AuthTokens tokens) {
  // Built before any token is moved out, since it reads tokens.staff. When it comes back empty the
  // 500 stands and no tokens are sent.
  auto item = staffItem(ctx, tokens.staff);
  if (!item) return;
  dto::AuthTokenResponse out{std::move(tokens.accessToken), std::move(tokens.refreshToken), tokens.accessExpiresAt,
                             tokens.refreshExpiresAt, std::move(*item)};
  response::JSON(ctx, 200, db::toJson(out));
}

void AuthHandler::Login(Ctx& ctx) {
  // A public route: the account id is the configuration store's.
  const int64_t licenseId = GetLicenseID(ctx).value_or(0);
  auto req = readJsonBody<dto::LoginRequest>(ctx);
  if (!req) return response::Error(ctx, 400, "Invalid request body");
  auto tokens = authService_.Login(licenseId, req->staffId, req->pin, ctx.ip());
  if (!tokens) {
    if (service::isPinThrottled(tokens.error())) {
      // The wait is asked for after the refusal, so the lock may have run out in between; the
      // lower bound of 1 keeps the header from saying 0. The keys use the same account, member and
      // address as the sign-in above.
      const int64_t wait = authService_.pinThrottle().lockedForSeconds(
          service::PinThrottle::memberKey(licenseId, req->staffId), service::PinThrottle::addressKey(ctx.ip()));
      ctx.setHeader("Retry-After", std::to_string(std::max<int64_t>(wait, 1)));
      return response::Error(ctx, 429, tokens.error().message());
    }
    return response::Error(ctx, 401, tokens.error().message());
  }
  answerTokens(ctx, std::move(*tokens));
}

void AuthHandler::Refresh(Ctx& ctx) {
  auto req = readJsonBody<dto::RefreshTokenRequest>(ctx);
  if (!req) return response::Error(ctx, 400, "Invalid request body");
  auto tokens = authService_.Refresh(req->refreshToken);
  if (!tokens) return response::Error(ctx, 401, tokens.error().message());
  answerTokens(ctx, std::move(*tokens));
}

void AuthHandler::Logout(Ctx& ctx) {
  // The session to end is named by the bearer token in the header, not by the member in the
  // context.
  if (auto st = authService_.Logout(normalizeBearerToken(ctx.header("Authorization"))); !st) {
    return response::Error(ctx, 401, st.error().message());
  }
  response::JSON(ctx, 200, db::Json{{"message", "Logged out successfully"}});
}

void AuthHandler::Me(Ctx& ctx) {
  const model::Staff* staff = GetAuthenticatedStaff(ctx);
  const service::AuthPrincipal* principal = GetAuthMeta(ctx);
  // Both are needed: the member for the item and the account id, the principal for the two
  // expiries.
  if (staff == nullptr || principal == nullptr) return response::Error(ctx, 401, "Missing authenticated staff");
  auto item = staffItem(ctx, *staff);
  if (!item) return;
  dto::AuthMeResponse out{std::move(*item), staff->licenseId, principal->accessExpiresAt, principal->refreshExpiresAt};
  response::JSON(ctx, 200, db::toJson(out));
}

std::unique_ptr<AuthHandler> NewAuthHandler(service::AuthService& authService,
                                            service::PermissionService& permissionService) {
  return std::make_unique<AuthHandler>(authService, permissionService);
}

}  // namespace norvale::api::handlers
