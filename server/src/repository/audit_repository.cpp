/*
 * Reads an account's audit log one page at a time, with the total number of matching rows beside
 * it. The rows come from the log through a keyset query, but the total is summed from a small
 * table of running counts, so its cost does not grow with the log. Both queries build the same
 * conditions separately: a filter added to one must be added to the other, or the total no longer
 * describes the list.
 */
#include "repository/audit_repository.h"

#include "db/keyset.h"
#include "db/orm.h"
#include "model/kept_table.h"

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
    auto total = countRows(licenseId, filter);
    // The store's own error is replaced by a fixed text here and below, so callers can rely on
    // these two messages.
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
  // The rows that match the filters, from the store's running counts by account, resource and
  // member (a few rows, however long the log).
  Result<int64_t> countRows(int64_t licenseId, const AuditFilter& filter) {
    // SUM over no rows is NULL in SQL; COALESCE turns it into 0, so an account without entries
    // counts as zero.
    std::string sql =
        std::string("SELECT COALESCE(SUM(rows), 0) FROM `") + model::kAuditCountsTable + "` WHERE license_id = ?";
    db::Params params = db::params(licenseId);
    if (!filter.resource.empty()) {
      // Each condition and its parameter are appended together, because the question marks are
      // bound by position.
      sql += " AND resource = ?";
      params.push_back(db::toValue(filter.resource));
    }
    if (!filter.staffId.empty()) {
      sql += " AND staff_id = ?";
      params.push_back(db::toValue(filter.staffId));
    }
    int64_t total = 0;
    NV_TRY(db_.query(sql, params, [&](db::Row& r) -> Status {
      total = r.getInt(0);
      return ok();
    }));
    return total;
  }

  db::Db db_;
};

}  // namespace

const db::KeysetOrder& auditListOrder() {
  // created_at alone can repeat, so rowid makes the sort key unique and a cursor marks exactly one
  // place in the list.
  static const db::KeysetOrder o{.list = "audit", .table = "audit_logs", .columns = {"created_at", "rowid"}};
  return o;
}

std::unique_ptr<AuditRepository> NewAuditRepository(db::Db db) { return std::make_unique<auditRepository>(db); }

}  // namespace norvale::repository
