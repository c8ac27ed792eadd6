/*
 * Registers the sign-in routes in two halves. Login and refresh go on through Routes::open, since
 * a caller has no valid access token yet; logout and the signed-in member's own data go on through
 * Routes::signedIn. None of them takes a permission key.
 */
#include "api/v1/auth_routes.h"

#include "api/dto/auth_dto.h"
#include "api/v1/route_kit.h"
#include "docs/pin_lockout.h"

namespace norvale::api::v1 {

using H = handlers::AuthHandler;

void RegisterAuthRoutes(const Router::Group& group, H& handler) {
  // Called in this half only; RegisterProtectedAuthRoutes names dto.AuthMeResponse in its
  // documentation without adding definitions itself.
  dto::addAuthDefinitions();
  const auto routes = Routes<H>::open(group, handler);
  // The lockout text and response are the ones the PIN check of the configuration routes uses, so
  // both describe the same lockout. The std::string around the text is what makes the + a
  // concatenation; a literal on the left does not provide one by itself.
  routes.post("/auth/login", &H::Login,
              operation("auth", "Sign in",
                        "Signs a staff member of the configured account in with staff id and PIN and answers a new "
                        "access and refresh token with the member's effective permissions. " +
                            std::string(docs::kPinLockoutText),
                        {bodyParam("dto.LoginRequest")},
                        {{200, "Signed in", "dto.AuthTokenResponse"},
                         {400, "Invalid request body"},
                         {401, "Sign-in refused"},
                         docs::pinLockedResponse(),
                         {500, "Permissions could not be computed"}}));
  // The client has to store both new tokens from the answer, as by this text the pair it held
  // stops working at once.
  routes.post("/auth/refresh", &H::Refresh,
              operation("auth", "Renew the token pair",
                        "Exchanges a refresh token for a new access and refresh token; the old pair stops working at "
                        "once.",
                        {bodyParam("dto.RefreshTokenRequest")},
                        {{200, "New token pair", "dto.AuthTokenResponse"},
                         {400, "Invalid request body"},
                         {401, "Refresh refused"},
                         {500, "Permissions could not be computed"}}));
}

void RegisterProtectedAuthRoutes(const Router::Group& group, H& handler) {
  const auto routes = Routes<H>::signedIn(group, handler);
  routes.post(
      "/auth/logout", &H::Logout,
      operation("auth", "Sign out", "Revokes the session of the bearer token; its refresh token is refused too.", {},
                {{200, "Logged out successfully", "response.Message"}}));
  // A 500 is possible on this plain read because the effective permissions are computed for the
  // answer, as they are at login and refresh.
  routes.get("/auth/me", &H::Me,
             operation("auth", "The signed-in member",
                       "Answers the signed-in member with their effective permissions, the account id and the "
                       "expiries of the session's tokens.",
                       {},
                       {{200, "The signed-in member", "dto.AuthMeResponse"},
                        {401, "Not signed in"},
                        {500, "Permissions could not be computed"}}));
}

}  // namespace norvale::api::v1
