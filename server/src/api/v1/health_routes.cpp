/*
 * Registers the health check on the root group and adds the schema of its answer. The schema is
 * written out here by hand, so it has to be changed together with the handler that builds the
 * answer.
 */
#include "api/v1/health_routes.h"

#include "api/dto/doc_schema.h"
#include "api/http/health.h"
#include "api/v1/route_kit.h"

namespace norvale::api::v1 {

// The store is passed on as a raw pointer, so the caller keeps ownership and has to keep it alive
// while the route can be called.
void RegisterHealthRoute(const Router::Group& root, db::Store* store, std::string serverVersion) {
  // The answer the health handler builds.
  dto::addDefinition("dto.HealthResponse", [](db::SchemaRefs&) {
    // The schema is flat and refers to no other definition, so the SchemaRefs argument stays
    // unnamed. All four properties appear again by name in the second list.
    return db::objectSchema(
        {{"database", {{"type", "string"}, {"description", "connected"}}},
         {"schemaVersion", {{"type", "integer"}, {"description", "The store's schema version"}}},
         {"serverVersion", {{"type", "string"}, {"description", "The build's version; dev unless set"}}},
         {"status", {{"type", "string"}, {"description", "ok"}}}},
        {"database", "schemaVersion", "serverVersion", "status"});
  });
  // The braces hold the handler alone, with no permission step before it, so a monitor can call it
  // without signing in.
  root.get("/health", {HealthHandler(store, std::move(serverVersion))})
      .doc(operation("health", "Health check",
                     "Whether the server is up and its store answers. No token needed. A HEAD request answers the "
                     "status and headers alone.",
                     {},
                     {{200, "The server and its store are up", "dto.HealthResponse"},
                      {503,
                       "Database connection error, or Database ping failed: the store does not answer (and, before "
                       "any route, the connection's plain text \"The server is busy: try again\" when the server "
                       "holds as many request bodies as it takes)"}}));
}

}  // namespace norvale::api::v1
