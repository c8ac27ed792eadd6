#pragma once
// What every resource's route table shares: the chain of a route behind its permission
// key, and the pieces of its documentation.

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

// A signed-in route behind `key`: its description names the key, its answers include the guards'.
inline docs::Operation guardedOperation(std::string tag, std::string summary, std::string description,
                                        const std::string& key, std::vector<docs::Parameter> parameters,
                                        std::vector<docs::Response> responses) {
  return docs::Operation{.tag = std::move(tag),
                         .summary = std::move(summary),
                         .description = std::move(description) + keyNote(key),
                         .parameters = std::move(parameters),
                         .responses = withGuards(std::move(responses)),
                         .bearer = true};
}

}  // namespace norvale::api::v1
