#pragma once
// The health check at the root, outside /v1.

#include <string>

#include "api/http/router.h"
#include "db/store.h"

namespace norvale::api::v1 {

// GET /health on the root group: no token, no permission key, no audit.
void RegisterHealthRoute(const Router::Group& root, db::Store* store, std::string serverVersion);

}  // namespace norvale::api::v1
