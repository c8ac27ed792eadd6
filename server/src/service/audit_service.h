#pragma once
// Reading the audit log of changes made through the API.

#include <memory>

#include "repository/audit_repository.h"

namespace norvale::service {

using repository::AuditFilter;
using repository::AuditPage;

class AuditService {
 public:
  virtual ~AuditService() = default;
  // One page of the account's log, newest first, with the count of matching rows.
  virtual Result<AuditPage> List(int64_t licenseId, const AuditFilter& filter) = 0;
};

std::unique_ptr<AuditService> NewAuditService(repository::AuditRepository& repo);

}  // namespace norvale::service
