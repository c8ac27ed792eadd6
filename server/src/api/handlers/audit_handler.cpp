#include "api/handlers/audit_handler.h"

#include <charconv>
#include <optional>

#include "api/dto/audit_dto.h"
#include "api/http/locals.h"
#include "api/http/response.h"
#include "core/text.h"
#include "db/orm.h"
#include "model/audit.h"

namespace norvale::api::handlers {
namespace {

constexpr int64_t kDefaultLimit = 100;
constexpr int64_t kMaxLimit = 500;

std::optional<int64_t> parseInteger(std::string_view s) { return text::parseInt(s, text::Plus::Allowed); }

}  // namespace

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
  const int64_t limit = auditLimit(ctx.query("limit"));
  const int64_t offset = auditOffset(ctx.query("offset"));

  db::Where where = db::where("license_id = ?", *licenseId);
  if (const std::string resource = ctx.query("resource"); !resource.empty())
    where.and_(db::where("resource = ?", resource));
  if (const std::string staffId = ctx.query("staffId"); !staffId.empty())
    where.and_(db::where("staff_id = ?", staffId));

  auto total = db::count<model::AuditLog>(db_, where);
  if (!total) return response::Error(ctx, 500, "Failed to count audit logs");
  // Rows are only ever appended, so the insertion order breaks ties of the stamp.
  auto rows = db::find<model::AuditLog>(db_, db::Query{where, "created_at DESC, rowid DESC", limit, offset});
  if (!rows) return response::Error(ctx, 500, "Failed to load audit logs");

  dto::AuditLogListResponse out;
  out.items.reserve(rows->size());
  for (const auto& row : *rows) out.items.push_back(dto::toAuditLogEntry(row));
  out.total = *total;
  out.limit = limit;
  out.offset = offset;
  response::JSON(ctx, 200, db::toJson(out));
}

std::unique_ptr<AuditHandler> NewAuditHandler(db::Db db) { return std::make_unique<AuditHandler>(db); }

}  // namespace norvale::api::handlers
