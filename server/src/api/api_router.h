#pragma once
// The server's one HTTP application: every route in its fixed order.

#include <memory>
#include <string>

#include "api/http/router.h"
#include "db/store.h"

namespace norvale::api {

// The handlers and services the routes need; later resources add theirs here.
struct RouterDeps {};

std::unique_ptr<Router> NewRouter(db::Store* store, const std::string& serverVersion, const RouterDeps& deps);

}  // namespace norvale::api
