#include "api/handlers/handler_util.h"

namespace norvale::api {

std::optional<int64_t> requireLicenseID(Ctx& ctx) {
  auto id = GetLicenseID(ctx);
  if (!id) response::Error(ctx, 400, "License ID not found in context");
  return id;
}

std::optional<std::string> requireParam(Ctx& ctx, std::string_view name, std::string_view entity) {
  std::string v = ctx.param(name);
  if (v.empty()) {
    response::Error(ctx, 400, std::string(entity) + " ID is required");
    return std::nullopt;
  }
  return v;
}

}  // namespace norvale::api
