#pragma once
// Response records of the audit log route.

#include <optional>
#include <string>
#include <vector>

#include "core/time.h"
#include "db/orm.h"
#include "model/audit.h"

namespace norvale::dto {

// One row of the audit log, its metadata parsed (omitted when the row has none or
// it does not parse).
struct AuditLogEntry {
  std::string id;
  int64_t licenseId = 0;
  std::string staffId;
  std::string action;
  std::string resource;
  std::optional<std::string> resourceId;
  std::string route;
  std::string method;
  int64_t statusCode = 0;
  bool success = false;
  db::Json metadata;
  Time createdAt;
};
const db::Shape<AuditLogEntry>& describe(db::Tag<AuditLogEntry>);

struct AuditLogListResponse {
  std::vector<AuditLogEntry> items;
  int64_t total = 0;
  int64_t limit = 0;
  int64_t offset = 0;
};
const db::Shape<AuditLogListResponse>& describe(db::Tag<AuditLogListResponse>);

AuditLogEntry toAuditLogEntry(const model::AuditLog& row);

// Adds the records above to the API document.
void addAuditDefinitions();

}  // namespace norvale::dto
