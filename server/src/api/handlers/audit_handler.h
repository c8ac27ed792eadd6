#pragma once
// GET /v1/audit/logs: the audit log of the account, newest first.

#include <memory>

#include "api/http/context.h"
#include "service/audit_service.h"

namespace norvale::api::handlers {

class AuditHandler {
 public:
  explicit AuditHandler(service::AuditService& service) : service_(service) {}

  // Query: limit (1..500, else 100), offset (negative: 0), resource and staffId (exact
  // filters when not empty). 401 "License ID not found in context"; 500 "Failed to
  // count audit logs" / "Failed to load audit logs".
  void ListLogs(Ctx& ctx);

 private:
  service::AuditService& service_;
};

std::unique_ptr<AuditHandler> NewAuditHandler(service::AuditService& service);

// The page size and offset a query asks for, as applied.
int64_t auditLimit(const std::string& text);
int64_t auditOffset(const std::string& text);

}  // namespace norvale::api::handlers
