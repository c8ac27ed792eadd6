#pragma once
// The sign-in routes: sign in, renew the token pair, sign out, and who am I.

#include <memory>
#include <optional>

#include "api/dto/auth_dto.h"
#include "api/http/context.h"
#include "service/auth_service.h"
#include "service/permission_service.h"

namespace norvale::api::handlers {

class AuthHandler {
 public:
  AuthHandler(service::AuthService& authService, service::PermissionService& permissionService)
      : authService_(authService), permissionService_(permissionService) {}

  // POST /v1/auth/login (public): 200 tokens and the member; 400 "Invalid request
  // body"; 401 with the sign-in error; 429 with Retry-After while the member, or the
  // address the request came from, is locked out after wrong PINs; 500 when the
  // permissions cannot be computed.
  void Login(Ctx& ctx);
  // POST /v1/auth/refresh (public): 200 a new pair; 400; 401 with the refresh error; 500.
  void Refresh(Ctx& ctx);
  // POST /v1/auth/logout: 200 {"message": "Logged out successfully"}; 401.
  void Logout(Ctx& ctx);
  // GET /v1/auth/me: 200 the member, account id and the session's expiries; 401; 500.
  void Me(Ctx& ctx);

 private:
  // The member with their effective permissions; answers 500 when they cannot be computed.
  std::optional<dto::StaffItem> staffItem(Ctx& ctx, const model::Staff& staff);
  void answerTokens(Ctx& ctx, service::AuthTokens tokens);

  service::AuthService& authService_;
  service::PermissionService& permissionService_;
};

std::unique_ptr<AuthHandler> NewAuthHandler(service::AuthService& authService,
                                            service::PermissionService& permissionService);

}  // namespace norvale::api::handlers
