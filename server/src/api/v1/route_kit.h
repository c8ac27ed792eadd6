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

// The answers of the sign-in and permission guards, which every guarded route shares.
inline std::vector<docs::Response> withGuards(std::vector<docs::Response> responses) {
  responses.push_back({401, "Not signed in"});
  responses.push_back({403, "Forbidden"});
  return responses;
}

inline std::string keyNote(const std::string& key) { return " Requires " + key + "."; }

// The document of a route of `tag`; GuardedRoutes adds the key's note and the guards' answers.
inline docs::Operation operation(std::string tag, std::string summary, std::string description,
                                 std::vector<docs::Parameter> parameters, std::vector<docs::Response> responses) {
  return docs::Operation{.tag = std::move(tag),
                         .summary = std::move(summary),
                         .description = std::move(description),
                         .parameters = std::move(parameters),
                         .responses = std::move(responses)};
}

// The signed-in routes of one handler. Each call registers a route once: the permission
// guard of its key, then the handler's method; and its document from the same key — the
// description ends with "Requires <key>." (unless it names the key itself), the answers
// list the guards' 401 and 403 after the route's own (unless it lists them itself), and
// the route asks for the bearer token.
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
    if (op.description.find(std::string("Requires ") + key) == std::string::npos) op.description += keyNote(key);
    const bool guardsListed =
        std::any_of(op.responses.begin(), op.responses.end(), [](const docs::Response& r) { return r.status == 401; });
    if (!guardsListed) op.responses = withGuards(std::move(op.responses));
    op.bearer = true;
    auto route = group_.add(verb, path, chain(permissions_, key, handler_, m));
    route.doc(std::move(op));
    return route;
  }

  Router::Group group_;
  service::PermissionService& permissions_;
  H& handler_;
};

}  // namespace norvale::api::v1
