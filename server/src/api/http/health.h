#pragma once

#include <string>

#include "api/http/context.h"
#include "db/store.h"

namespace norvale::api {

// GET /health: 200 with the server and schema versions while the store answers, else 503.
Handler HealthHandler(db::Store* store, std::string serverVersion);

// GET /v1/swagger/*: the API document and its page.
Handler SwaggerHandler();

}  // namespace norvale::api
