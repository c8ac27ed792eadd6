/*
 * Runs audited requests inside one database transaction and passes other methods and the listed
 * outside paths straight on. The rest of the handler chain runs within the transaction; if that
 * fails, the request is logged and answered with 500.
 */
#include "api/http/request_tx.h"

#include <algorithm>
#include <cctype>

#include "api/http/audit.h"
#include "api/http/request_body.h"
#include "api/http/response.h"
#include "core/log.h"

namespace norvale::api {
namespace {

// "/V1/Sales/" becomes "/v1/sales", while "/" keeps its slash.
std::string normalisedPath(std::string_view path) {
  std::string out(path);
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

Handler RequestTransaction(db::Db db, std::vector<std::string> outside) {
  // Normalised once here, so a request's path, normalised alike, is matched by plain equality.
  for (auto& path : outside) path = normalisedPath(path);
  return [db, outside = std::move(outside)](Ctx& ctx) {
    if (!isAuditedMethod(ctx.method())) return ctx.next();
    if (std::find(outside.begin(), outside.end(), normalisedPath(ctx.path())) != outside.end()) return ctx.next();
    // The body is read before the store is held; the handler takes this parse.
    if (!ctx.body().empty()) parseBodyAhead(ctx);
    ctx.holdBodies(true);
    const Status st = db.Transaction([&](db::Db) -> Status {
      ctx.next();
      return ok();
    });
    // The hold ends on both outcomes, before the 500 is answered or the held body made.
    ctx.holdBodies(false);
    if (!st) {
      log::info("Warning: request transaction failed: {}", st.error().message());
      response::Error(ctx, 500, "Internal server error");
      return;
    }
    ctx.makeHeldBody();
  };
}

}  // namespace norvale::api
