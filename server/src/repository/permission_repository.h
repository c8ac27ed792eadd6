#pragma once
// Stored permission policies: per account, an effect of one key for a role or for
// one staff member. Rows are deleted for real when their subject is replaced.

#include <memory>
#include <string>
#include <vector>

#include "core/error.h"
#include "db/store.h"
#include "model/auth.h"

namespace norvale::repository {

inline constexpr const char* kSubjectRole = "role";
inline constexpr const char* kSubjectStaff = "staff";

class PermissionRepository {
 public:
  virtual ~PermissionRepository() = default;

  // Every policy of the account by subject type, subject id and key.
  virtual Result<std::vector<model::PermissionPolicy>> ListByLicense(int64_t licenseId) = 0;
  // The policies of one subject by key.
  virtual Result<std::vector<model::PermissionPolicy>> ListBySubject(int64_t licenseId, const std::string& subjectType,
                                                                     const std::string& subjectId) = 0;
  // In one transaction: deletes every policy of the account and inserts the given
  // ones (with the account id set) in one statement. Effects are stored trimmed and
  // lower-cased. Any failure (a key twice for one subject, say) leaves the earlier
  // policies in place.
  virtual Status ReplaceLicensePolicies(int64_t licenseId, std::vector<model::PermissionPolicy> policies) = 0;
  // The same for one subject: its policies are replaced by the given ones, which
  // get the account id, subject type and subject id set.
  virtual Status ReplaceSubjectPolicies(int64_t licenseId, const std::string& subjectType, const std::string& subjectId,
                                        std::vector<model::PermissionPolicy> policies) = 0;
};

std::unique_ptr<PermissionRepository> NewPermissionRepository(db::Db db);

}  // namespace norvale::repository
