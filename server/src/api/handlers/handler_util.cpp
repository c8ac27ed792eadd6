/*
 * Reads the parts of a request that handlers share and writes the 400 itself on bad input, so a
 * caller that gets nothing or false must return without answering again.
 */
#include "api/handlers/handler_util.h"

#include "core/text.h"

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

bool readWindow(Ctx& ctx, const db::KeysetOrder& order, db::Window& window) {
  for (const auto& [key, into] : {std::pair{"limit", &window.limit}, std::pair{"offset", &window.offset}}) {
    // A key that is absent leaves the window's value as it was; one that is given must parse, so
    // limit=-1 is refused.
    if (!ctx.hasQuery(key)) continue;
    auto n = text::parseInt(ctx.query(key));
    if (!n || *n < 0) {
      response::Error(ctx, 400, std::string("Invalid ") + key + ": expected a whole number of 0 or more");
      return false;
    }
    *into = *n;
  }
  // Read last, so a bad limit or offset is reported before a bad cursor. After false the window
  // may be partly filled and is not to be used.
  return readCursor(ctx, order, window.after);
}

bool readCursor(Ctx& ctx, const db::KeysetOrder& order, std::optional<std::vector<db::Value>>& after) {
  // An empty cursor is the first page, as no cursor is.
  const std::string cursor = ctx.query("cursor");
  if (cursor.empty()) return true;
  auto key = db::readCursor(order, cursor);
  if (!key) {
    response::Error(ctx, 400, key.error().message());
    return false;
  }
  // Set only on success: a refused cursor leaves the caller's value untouched.
  after = std::move(*key);
  return true;
}

}  // namespace norvale::api
