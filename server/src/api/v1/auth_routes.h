#pragma once
// The routes of /v1/auth.

#include "api/handlers/auth_handler.h"
#include "api/http/router.h"

namespace norvale::api::v1 {

// POST /auth/login and POST /auth/refresh on the public /v1 group.
void RegisterAuthRoutes(const Router::Group& group, handlers::AuthHandler& handler);
// POST /auth/logout and GET /auth/me on the authenticated group, without a permission key.
void RegisterProtectedAuthRoutes(const Router::Group& group, handlers::AuthHandler& handler);

}  // namespace norvale::api::v1
