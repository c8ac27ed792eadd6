#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/error.h"
#include "db/keyset.h"
#include "db/store.h"
#include "model/audit.h"

namespace norvale::repository {

// Which rows of the account's audit log to read; empty filters match every row.
struct AuditFilter {
  std::string resource;
  std::string staffId;
  int64_t limit = 100;
  int64_t offset = 0;
  std::optional<std::vector<db::Value>> after;  // only rows after the one of this sort key (a cursor's)
};

struct AuditPage {
  std::vector<model::AuditLog> rows;  // newest first
  int64_t total = 0;                  // rows matching the filters, whatever the page
  std::optional<std::string> nextCursor;  // the rows after this page, when it came back full
};

// The order of the audit list: newest first; rows are only ever appended, so the order of
// their rows breaks ties of the stamp.
const db::KeysetOrder& auditListOrder();

class AuditRepository {
 public:
  virtual ~AuditRepository() = default;
  // One page of the account's log. Errors: "Failed to count audit logs" or "Failed to
  // load audit logs", of the store's kind.
  virtual Result<AuditPage> Page(int64_t licenseId, const AuditFilter& filter) = 0;
};

std::unique_ptr<AuditRepository> NewAuditRepository(db::Db db);

}  // namespace norvale::repository
