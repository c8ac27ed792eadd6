/*
 * Answers the audit log listing for the signed-in account. Paging values are read leniently,
 * falling back to defaults, while a cursor that cannot be used ends the request. The filter then
 * goes to the service, and the rows are converted into the response.
 */
#include "api/handlers/audit_handler.h"

#include <charconv>
#include <optional>

#include "api/dto/audit_dto.h"
#include "api/handlers/handler_util.h"
#include "api/http/answer.h"
#include "api/http/locals.h"
#include "api/http/response.h"
#include "core/text.h"
#include "db/orm.h"

namespace norvale::api::handlers {
namespace {

constexpr int64_t kDefaultLimit = 100;
constexpr int64_t kMaxLimit = 500;

// A leading plus is accepted: "+50" reads as 50.
std::optional<int64_t> parseInteger(std::string_view s) { return text::parseInt(s, text::Plus::Allowed); }

}  // namespace

// An out-of-range limit is replaced by the default, not clamped: "500" gives 500, but "501", "0"
// and unreadable text give 100.
int64_t auditLimit(const std::string& text) {
  const auto v = parseInteger(text);
  if (!v || *v < 1 || *v > kMaxLimit) return kDefaultLimit;
  return *v;
}

int64_t auditOffset(const std::string& text) {
  const auto v = parseInteger(text);
  if (!v || *v < 0) return 0;
  return *v;
}

void AuditHandler::ListLogs(Ctx& ctx) {
  const auto licenseId = GetLicenseID(ctx);
  if (!licenseId) return response::Error(ctx, 401, "License ID not found in context");
  service::AuditFilter filter{.resource = ctx.query("resource"),
                              .staffId = ctx.query("staffId"),
                              .limit = auditLimit(ctx.query("limit")),
                              .offset = auditOffset(ctx.query("offset"))};
  // The rows after those of an earlier page: its nextCursor.
  if (!readCursor(ctx, repository::auditListOrder(), filter.after)) return;
  auto page = service_.List(*licenseId, filter);
  if (!page) return answerError(ctx, page.error(), {anyError(500)});

  dto::AuditLogListResponse out;
  out.items.reserve(page->rows.size());
  for (const auto& row : page->rows) out.items.push_back(dto::toAuditLogEntry(row));
  out.total = page->total;
  // The limit and offset answered are those applied, so a request for 900 rows reports 100.
  out.limit = filter.limit;
  out.offset = filter.offset;
  response::Page(ctx, db::toJson(out), page->nextCursor);
}

std::unique_ptr<AuditHandler> NewAuditHandler(service::AuditService& service) {
  return std::make_unique<AuditHandler>(service);
}

}  // namespace norvale::api::handlers
