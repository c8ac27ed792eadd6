#include "api/http/request_tx.h"

#include "api/http/audit.h"
#include "api/http/response.h"
#include "core/log.h"

namespace norvale::api {

Handler RequestTransaction(db::Db db) {
  return [db](Ctx& ctx) {
    if (!isAuditedMethod(ctx.method())) return ctx.next();
    const Status st = db.Transaction([&](db::Db) -> Status {
      ctx.next();
      return ok();
    });
    if (!st) {
      log::info("Warning: request transaction failed: {}", st.error().message());
      response::Error(ctx, 500, "Internal server error");
    }
  };
}

}  // namespace norvale::api
