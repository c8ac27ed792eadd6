#include "api/api_router.h"

#include "api/http/health.h"

namespace norvale::api {

std::unique_ptr<Router> NewRouter(db::Store* store, const std::string& serverVersion, const RouterDeps&) {
  auto router = std::make_unique<Router>();
  auto root = router->root();

  root.get("/health", {HealthHandler(store, serverVersion)});

  auto v1 = root.group("/v1");
  v1.get("/swagger/*", {SwaggerHandler()});

  return router;
}

}  // namespace norvale::api
