/*
 * Builds the handlers that report the server's health and serve the API document: the first pings
 * the store before reporting versions, the second relays what docs::serve returns for the wildcard
 * path.
 */
#include "api/http/health.h"

#include "api/http/response.h"
#include "db/database.h"
#include "docs/page.h"

namespace norvale::api {

Handler HealthHandler(db::Store* store, std::string serverVersion) {
  // The store is captured as a bare pointer, so it must outlive the handler.
  return [store, version = std::move(serverVersion)](Ctx& ctx) {
    if (!store) return response::Error(ctx, 503, "Database connection error");
    if (!store->ping()) return response::Error(ctx, 503, "Database ping failed");
    response::Json data = response::Json::object();
    data["database"] = "connected";
    data["schemaVersion"] = db::kSchemaVersion;
    data["serverVersion"] = version;
    data["status"] = "ok";
    response::JSON(ctx, 200, data);
  };
}

Handler SwaggerHandler() {
  return [](Ctx& ctx) {
    auto asset = docs::serve(ctx.param("*"));
    if (!asset) {
      response::Error(ctx, 404, "Cannot " + ctx.method() + " " + ctx.path());
      return;
    }
    if (!asset->location.empty()) ctx.setHeader("Location", asset->location);
    ctx.send(asset->status, asset->contentType, std::move(asset->body));
  };
}

}  // namespace norvale::api
