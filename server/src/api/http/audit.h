#pragma once
// The audit of changes: one row per PUT, POST, PATCH or DELETE request that passed
// the sign-in guard, written after the request was answered, whether it succeeded
// or not.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "api/http/context.h"
#include "db/orm.h"
#include "db/store.h"

namespace norvale::api {

// Middleware of the authenticated group, added right after RequireAuth. It runs the
// rest of the chain first, then writes the row straight to the store (outside any
// transaction of the request); a failure to write is logged and never changes the
// answer. A request whose chain throws leaves no row.
Handler AuditMutations(db::Db db);

// True exactly for "PUT", "POST", "PATCH" and "DELETE".
bool isAuditedMethod(std::string_view method);
// "PUT"/"PATCH" → "update", "POST" → "create", "DELETE" → "delete", else the method in lower case.
std::string auditAction(std::string_view method);
// The registered path of the route (or group guard) that ran last, such as
// "/v1/orders/:id"; the request's path when none ran.
std::string routePattern(const Ctx& ctx);
// The resource (first segment after "/v1/", or "unknown") and the resource id (the
// first of the path parameters id, orderId, paymentId, productId, categoryId,
// addonId, staffId, vendorId that is not blank, as sent), or none.
std::pair<std::string, std::optional<std::string>> auditTarget(const Ctx& ctx);
// {"params": {name: value of the route's path parameters}, "query": {name: last value}}.
// Values of query parameters named like secrets (token, pin, password, secret) are
// replaced by "[redacted]".
db::Json auditMetadata(const Ctx& ctx);

}  // namespace norvale::api
