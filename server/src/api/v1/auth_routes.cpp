#include "api/v1/auth_routes.h"

#include "api/dto/auth_dto.h"

namespace norvale::api::v1 {

using docs::Operation;
using docs::Parameter;
using docs::Response;

void RegisterAuthRoutes(const Router::Group& group, handlers::AuthHandler& handler) {
  dto::addAuthDefinitions();
  group.post("/auth/login", {[&handler](Ctx& c) { handler.Login(c); }})
      .doc(Operation{.tag = "auth",
                     .summary = "Sign in",
                     .description = "Signs a staff member of the configured account in with staff id and PIN and "
                                    "answers a new access and refresh token with the member's effective permissions. "
                                    "After five wrong PINs in a row the member is locked out for a while.",
                     .parameters = {{.name = "body", .in = "body", .required = true, .schemaRef = "dto.LoginRequest"}},
                     .responses = {{200, "Signed in", "dto.AuthTokenResponse"},
                                   {400, "Invalid request body"},
                                   {401, "Sign-in refused"},
                                   {429, "Too many failed PIN attempts"},
                                   {500, "Permissions could not be computed"}}});
  group.post("/auth/refresh", {[&handler](Ctx& c) { handler.Refresh(c); }})
      .doc(Operation{
          .tag = "auth",
          .summary = "Renew the token pair",
          .description = "Exchanges a refresh token for a new access and refresh token; the old pair "
                         "stops working at once.",
          .parameters = {{.name = "body", .in = "body", .required = true, .schemaRef = "dto.RefreshTokenRequest"}},
          .responses = {{200, "New token pair", "dto.AuthTokenResponse"},
                        {400, "Invalid request body"},
                        {401, "Refresh refused"},
                        {500, "Permissions could not be computed"}}});
}

void RegisterProtectedAuthRoutes(const Router::Group& group, handlers::AuthHandler& handler) {
  group.post("/auth/logout", {[&handler](Ctx& c) { handler.Logout(c); }})
      .doc(Operation{.tag = "auth",
                     .summary = "Sign out",
                     .description = "Revokes the session of the bearer token; its refresh token is refused too.",
                     .responses = {{200, "Logged out successfully"}, {401, "Not signed in"}},
                     .bearer = true});
  group.get("/auth/me", {[&handler](Ctx& c) { handler.Me(c); }})
      .doc(Operation{.tag = "auth",
                     .summary = "The signed-in member",
                     .description = "Answers the signed-in member with their effective permissions, the account id "
                                    "and the expiries of the session's tokens.",
                     .responses = {{200, "The signed-in member", "dto.AuthMeResponse"},
                                   {401, "Not signed in"},
                                   {500, "Permissions could not be computed"}},
                     .bearer = true});
}

}  // namespace norvale::api::v1
