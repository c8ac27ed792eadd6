#pragma once
// The audit log of changes made through the API.

#include <optional>
#include <string>

#include "core/time.h"
#include "db/orm.h"
#include "model/types.h"

namespace norvale::model {

// One attempted change (PUT, POST, PATCH or DELETE) by a signed-in staff member.
struct AuditLog {
  std::string id;
  int64_t licenseId = 0;
  std::string staffId;
  std::string action;    // "create", "update", "delete"
  std::string resource;  // first path segment after /v1/, or "unknown"
  std::optional<std::string> resourceId;
  std::string route;  // the registered pattern, "/v1/orders/:id"
  std::string method;
  int64_t statusCode = 0;
  bool success = false;
  JSONRaw metadata;  // {"params": {...}, "query": {...}}
  Time createdAt;
};
const db::Table<AuditLog>& describe(db::Tag<AuditLog>);

}  // namespace norvale::model
