#pragma once
// What every resource's route table shares: one call that registers a signed-in route
// behind its permission key and documents it from that key, and the pieces of the
// documentation.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "api/http/auth_middleware.h"
#include "api/http/router.h"
#include "docs/openapi.h"

namespace norvale::api::v1 {

// The permission guard of `key`, then the handler's method.
template <class H>
std::vector<Handler> chain(service::PermissionService& permissions, const char* key, H& handler,
                           void (H::*method)(Ctx&)) {
  return {RequirePermission(permissions, key), [&handler, method](Ctx& c) { (handler.*method)(c); }};
}

inline docs::Parameter pathParam(const std::string& name, const std::string& description) {
  return docs::Parameter{.name = name, .in = "path", .required = true, .description = description};
}

// The `:id` of a route, described as "<what> ID".
inline docs::Parameter idParam(const std::string& what) { return pathParam("id", what + " ID"); }

inline docs::Parameter bodyParam(const std::string& schema) {
  return docs::Parameter{.name = "body", .in = "body", .required = true, .schemaRef = schema};
}

inline std::string keyNote(const std::string& key) { return " Requires " + key + "."; }

// The window of a list read a page at a time: `limit`, `offset` and `cursor` (rows the
// route calls `rows`, e.g. "customers"), and what the answer's nextCursor holds.
inline std::vector<docs::Parameter> pageParameters(const std::string& rows) {
  return {
      {.name = "limit", .in = "query", .type = "integer", .description = "At most this many " + rows},
      {.name = "offset", .in = "query", .type = "integer", .description = "Leave out this many " + rows + " first"},
      {.name = "cursor",
       .in = "query",
       .description = "The nextCursor of an earlier answer of this list: only the " + rows + " after its last one"}};
}
inline std::string pageNote(const std::string& rows) {
  return " Optional paging: limit (at most that many " + rows +
         ") and offset (leaving out that many first), both "
         "whole numbers of 0 or more, and cursor (the nextCursor of an earlier answer of this list, unchanged: the " +
         rows +
         " strictly after the last one it answered, in the list's order). Without them the whole list is "
         "answered. The answer carries, after data, nextCursor: a text when limit was given and the page came back "
         "full (there may be more), null otherwise. A cursor that is not one of this list answers 400.";
}
// Adds the paging of a list to its document: the parameters, the note and the refusal.
inline docs::Operation paged(docs::Operation op, const std::string& rows) {
  for (auto& p : pageParameters(rows)) {
    const bool listed = std::any_of(op.parameters.begin(), op.parameters.end(),
                                    [&](const docs::Parameter& q) { return q.name == p.name; });
    if (!listed) op.parameters.push_back(std::move(p));
  }
  op.description += pageNote(rows);
  op.paged = true;
  for (auto& r : op.responses)
    if (r.status == 200) r.description += " (the envelope's nextCursor: the cursor of the next page, or null)";
  const bool lists400 =
      std::any_of(op.responses.begin(), op.responses.end(), [](const docs::Response& r) { return r.status == 400; });
  if (lists400) {
    for (auto& r : op.responses)
      if (r.status == 400) r.description += "; or an invalid limit, offset or cursor";
  } else {
    op.responses.insert(op.responses.begin() + 1, {400, "An invalid limit, offset or cursor"});
  }
  return op;
}

// The document of a route of `tag`; the kits add the key's note and the guards' answers.
inline docs::Operation operation(std::string tag, std::string summary, std::string description,
                                 std::vector<docs::Parameter> parameters, std::vector<docs::Response> responses) {
  return docs::Operation{.tag = std::move(tag),
                         .summary = std::move(summary),
                         .description = std::move(description),
                         .parameters = std::move(parameters),
                         .responses = std::move(responses)};
}

// Completes a route's document from who may call it: a route of the signed-in group asks
// for the bearer token and lists the sign-in guard's 401 after its own answers (and the
// permission guard's 403 when it has a key), unless it lists 401 itself; a key's route
// ends its description with "Requires <key>." unless it names the key itself.
inline void documentAccess(docs::Operation& op, bool signedIn, const char* key) {
  if (key && op.description.find(std::string("Requires ") + key) == std::string::npos) op.description += keyNote(key);
  if (!signedIn) return;
  const bool guardsListed =
      std::any_of(op.responses.begin(), op.responses.end(), [](const docs::Response& r) { return r.status == 401; });
  if (!guardsListed) {
    op.responses.push_back({401, "Not signed in"});
    if (key) op.responses.push_back({403, "Forbidden"});
  }
  op.bearer = true;
}

// The signed-in routes of one handler, each behind its own permission key. Each call
// registers a route once: the permission guard of its key, then the handler's method;
// and its document from the same key (see documentAccess).
template <class H>
class GuardedRoutes {
 public:
  using Method = void (H::*)(Ctx&);
  GuardedRoutes(const Router::Group& group, service::PermissionService& permissions, H& handler)
      : group_(group), permissions_(permissions), handler_(handler) {}

  Router::Route get(const std::string& path, const char* key, Method m, docs::Operation op) const {
    return add("GET", path, key, m, std::move(op));
  }
  Router::Route post(const std::string& path, const char* key, Method m, docs::Operation op) const {
    return add("POST", path, key, m, std::move(op));
  }
  Router::Route put(const std::string& path, const char* key, Method m, docs::Operation op) const {
    return add("PUT", path, key, m, std::move(op));
  }
  Router::Route patch(const std::string& path, const char* key, Method m, docs::Operation op) const {
    return add("PATCH", path, key, m, std::move(op));
  }
  Router::Route del(const std::string& path, const char* key, Method m, docs::Operation op) const {
    return add("DELETE", path, key, m, std::move(op));
  }

 private:
  Router::Route add(const char* verb, const std::string& path, const char* key, Method m, docs::Operation op) const {
    documentAccess(op, true, key);
    auto route = group_.add(verb, path, chain(permissions_, key, handler_, m));
    route.doc(std::move(op));
    return route;
  }

  Router::Group group_;
  service::PermissionService& permissions_;
  H& handler_;
};

// The routes of one handler that share one way in: open to anyone, for any signed-in
// member, or behind one permission key on a group of their own. Each call registers the
// handler's method and its document completed from that way in (see documentAccess).
template <class H>
class Routes {
 public:
  using Method = void (H::*)(Ctx&);

  // Routes anyone may call (no token).
  static Routes open(const Router::Group& group, H& handler) { return Routes(group, handler, false, nullptr); }
  // Routes of the signed-in group that need no permission key.
  static Routes signedIn(const Router::Group& group, H& handler) { return Routes(group, handler, true, nullptr); }
  // Routes on a group of `parent` whose guard requires `key`. That guard stands in front
  // of the group's routes and also meets the requests no route of the group matched.
  static Routes behindKey(const Router::Group& parent, service::PermissionService& permissions, const char* key,
                          H& handler) {
    return Routes(parent.group("/", {RequirePermission(permissions, key)}), handler, true, key);
  }

  Router::Route get(const std::string& path, Method m, docs::Operation op) const {
    return add("GET", path, m, std::move(op));
  }
  Router::Route post(const std::string& path, Method m, docs::Operation op) const {
    return add("POST", path, m, std::move(op));
  }
  Router::Route put(const std::string& path, Method m, docs::Operation op) const {
    return add("PUT", path, m, std::move(op));
  }

 private:
  Routes(Router::Group group, H& handler, bool signedIn, const char* key)
      : group_(std::move(group)), handler_(handler), signedIn_(signedIn), key_(key) {}

  Router::Route add(const char* verb, const std::string& path, Method m, docs::Operation op) const {
    documentAccess(op, signedIn_, key_);
    auto route = group_.add(verb, path, {[&handler = handler_, m](Ctx& c) { (handler.*m)(c); }});
    route.doc(std::move(op));
    return route;
  }

  Router::Group group_;
  H& handler_;
  bool signedIn_;
  const char* key_;
};

}  // namespace norvale::api::v1
