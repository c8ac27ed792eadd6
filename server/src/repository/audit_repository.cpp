#include "repository/audit_repository.h"

#include "db/keyset.h"
#include "db/orm.h"

namespace norvale::repository {
namespace {

using model::AuditLog;

class auditRepository final : public AuditRepository {
 public:
  explicit auditRepository(db::Db db) : db_(db) {}

  Result<AuditPage> Page(int64_t licenseId, const AuditFilter& filter) override {
    db::Where where = db::where("license_id = ?", licenseId);
    if (!filter.resource.empty()) where.and_(db::where("resource = ?", filter.resource));
    if (!filter.staffId.empty()) where.and_(db::where("staff_id = ?", filter.staffId));

    AuditPage page;
    auto total = db::count<AuditLog>(db_, where);
    if (!total) return fail(Error::store("Failed to count audit logs"));
    page.total = *total;
    auto rows =
        db::findPage<AuditLog>(db_, where, auditListOrder(),
                               db::Window{.limit = filter.limit, .offset = filter.offset, .after = filter.after});
    if (!rows) return fail(Error::store("Failed to load audit logs"));
    page.rows = std::move(rows->rows);
    page.nextCursor = std::move(rows->nextCursor);
    return page;
  }

 private:
  db::Db db_;
};

}  // namespace

const db::KeysetOrder& auditListOrder() {
  static const db::KeysetOrder o{.list = "audit", .table = "audit_logs", .columns = {"created_at", "rowid"}};
  return o;
}

std::unique_ptr<AuditRepository> NewAuditRepository(db::Db db) { return std::make_unique<auditRepository>(db); }

}  // namespace norvale::repository
