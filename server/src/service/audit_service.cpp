/*
 * Serves pages of the audit log by passing each request straight to the repository, with no checks
 * or caching of its own.
 */
#include "service/audit_service.h"

namespace norvale::service {
namespace {

class auditService final : public AuditService {
 public:
  explicit auditService(repository::AuditRepository& repo) : repo_(repo) {}
  Result<AuditPage> List(int64_t licenseId, const AuditFilter& filter) override {
    return repo_.Page(licenseId, filter);
  }

 private:
  // Held by reference, so the repository must outlive the service.
  repository::AuditRepository& repo_;
};

}  // namespace

std::unique_ptr<AuditService> NewAuditService(repository::AuditRepository& repo) {
  return std::make_unique<auditService>(repo);
}

}  // namespace norvale::service
