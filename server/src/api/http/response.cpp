#include "api/http/response.h"

namespace norvale::api::response {

void JSON(Ctx& ctx, int status, const Json& data) {
  Json body = Json::object();
  body["success"] = status >= 200 && status <= 299;
  body["data"] = data;
  ctx.send(status, "application/json", body.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void Error(Ctx& ctx, int status, std::string_view message) {
  Json body = Json::object();
  body["success"] = status >= 200 && status <= 299;
  body["error"] = Json::object({{"message", message}});
  ctx.send(status, "application/json", body.dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace norvale::api::response
