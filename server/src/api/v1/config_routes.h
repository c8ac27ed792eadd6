#pragma once
// The public routes of the configuration snapshot, the synchronisation on demand, the
// staff list and the PIN check.

#include "api/handlers/config_handler.h"
#include "api/http/router.h"

namespace norvale::api::v1 {

// GET /configs, POST /configs/refresh, GET /staff and POST /staff/validate-pin on the
// public /v1 group: no token, no permission key, no audit.
void RegisterPublicConfigRoutes(const Router::Group& group, handlers::ConfigHandler& handler);

}  // namespace norvale::api::v1
