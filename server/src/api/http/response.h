#pragma once
// The response envelope: {"success": bool, "data": ..., "error": {"message": ...}}.

#include <string_view>

#include "api/http/context.h"
#include "db/orm.h"

namespace norvale::api::response {

using Json = db::Json;

// Answers `data` in the envelope; `success` is true exactly for 2xx statuses.
void JSON(Ctx& ctx, int status, const Json& data);
// Answers a failure with its message.
void Error(Ctx& ctx, int status, std::string_view message);

}  // namespace norvale::api::response
