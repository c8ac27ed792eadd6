#include "api/http/request_body.h"

#include "core/text.h"

namespace norvale::api {

bool isJsonContentType(std::string type) {
  type = text::lower(type.substr(0, type.find(';')));
  return text::trimView(type, " \t") == "application/json";
}

Result<db::Json> parseJsonBody(const Ctx& ctx) {
  if (!isJsonContentType(ctx.header("Content-Type"))) return fail("request body is not declared as JSON");
  try {
    return db::Json::parse(ctx.body());
  } catch (const db::Json::parse_error& e) {
    return fail(ctx.body().empty() ? std::string("unexpected end of JSON input") : std::string(e.what()));
  }
}

}  // namespace norvale::api
