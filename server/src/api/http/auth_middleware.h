#pragma once
// The sign-in and permission guards, and the request locals they fill.
//
// `RequireAuth` is the middleware of the authenticated group: it turns the bearer
// token into the signed-in member and puts the account id ("license_id"), the
// member ("auth_staff") and the whole principal ("auth_meta") into the request's
// locals. `RequirePermission` is the first handler of every route with a key (and
// the middleware of the permission group): it lets the request on only when the
// permission service allows the key to that member.

#include <string>
#include <string_view>

#include "api/http/context.h"
#include "api/http/locals.h"
#include "model/staff.h"
#include "service/auth_service.h"
#include "service/permission_service.h"

namespace norvale::api {

// The token of an Authorization header: the trimmed value split at its first
// blank into exactly two parts, the first "Bearer" in any letter case; the second
// part, trimmed. Empty for anything else.
std::string normalizeBearerToken(std::string_view header);

void SetAuthenticatedStaff(Ctx& ctx, model::Staff staff);
// The signed-in member, or nullptr when the request has none.
const model::Staff* GetAuthenticatedStaff(const Ctx& ctx);
void SetAuthMeta(Ctx& ctx, service::AuthPrincipal principal);
// The request's principal, or nullptr when the request has none.
const service::AuthPrincipal* GetAuthMeta(const Ctx& ctx);

// 401 "Missing bearer token", or 401 with the auth service's refusal; else fills
// the locals and passes on. It only reads: `MarkSessionSeen`, later in the chain (so
// inside the request's transaction when it has one), writes the session's last visit.
Handler RequireAuth(service::AuthService& auth);
Handler MarkSessionSeen(service::AuthService& auth);
// 401 "License ID not found in context" / "Missing authenticated staff", 403 with the
// permission service's error, 403 "Forbidden" when the key is denied; else passes on.
Handler RequirePermission(service::PermissionService& permissions, std::string key);

}  // namespace norvale::api
