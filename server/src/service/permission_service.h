#pragma once
// Who may use which permission key.
//
// A decision for one member and one key looks, in this order, at an override
// stored for the member, a policy stored for the member's role, and the role's
// built-in default; with none of them the key is denied. Only the effect "allow"
// grants a key: a stored effect is read trimmed and lower-cased, and anything but
// "allow" (an unknown or damaged value included) denies.

#include <memory>
#include <string>
#include <vector>

#include "core/error.h"
#include "model/staff.h"
#include "repository/permission_repository.h"
#include "repository/staff_repository.h"
#include "service/permission_catalog.h"

namespace norvale::service {

inline constexpr const char* kSourceStaff = "staff";
inline constexpr const char* kSourceRole = "role";
inline constexpr const char* kSourceDefault = "default";

// The outcome of a decision: the effect acted on ("allow" or "deny") and where it
// came from: "staff" (an override), "role" (a stored role policy or the role's
// built-in default) or "default" (nothing applied: denied).
struct EffectivePermission {
  std::string permissionKey;
  std::string effect;
  std::string source;
  friend bool operator==(const EffectivePermission&, const EffectivePermission&) = default;
};

// One entry of a list of policies as read and written through the API. When
// written, the effect is "allow", "deny", or "inherit"/empty (no entry for the key)
// and the source is ignored.
struct PermissionAssignment {
  std::string permissionKey;
  std::string effect;
  std::string source;
  friend bool operator==(const PermissionAssignment&, const PermissionAssignment&) = default;
};

class PermissionService {
 public:
  virtual ~PermissionService() = default;

  // The catalogue in its fixed order (a copy).
  virtual std::vector<PermissionCatalogEntry> Catalog() = 0;
  // One decision per catalogue key, in catalogue order, for the member (whatever its status).
  virtual Result<std::vector<EffectivePermission>> GetEffectivePermissions(int64_t licenseId,
                                                                           const std::string& staffId) = 0;
  // One entry per catalogue key for a role (any text): the stored policy, else the
  // built-in default (both source "role"), else "deny" with source "default".
  virtual Result<std::vector<EffectivePermission>> GetRolePolicies(int64_t licenseId, const std::string& role) = 0;
  virtual Result<model::Staff> GetStaff(int64_t licenseId, const std::string& staffId) = 0;
  // The member's stored overrides by key, source "staff".
  virtual Result<std::vector<PermissionAssignment>> GetStaffOverrides(int64_t licenseId,
                                                                      const std::string& staffId) = 0;
  // Errors: "staff ID is required", the store's (also "record not found"), "staff is inactive".
  virtual Result<bool> HasPermission(int64_t licenseId, const std::string& staffId, const std::string& key) = 0;
  // Total replacements of one subject's entries. Errors: "unknown permission key: <key>",
  // "invalid permission effect: <effect>", the store's; nothing is stored then.
  virtual Status ReplaceRolePolicies(int64_t licenseId, const std::string& role,
                                     const std::vector<PermissionAssignment>& assignments) = 0;
  virtual Status ReplaceStaffOverrides(int64_t licenseId, const std::string& staffId,
                                       const std::vector<PermissionAssignment>& assignments) = 0;
  // Replaces every policy of the account.
  virtual Status SyncLicensePolicies(int64_t licenseId, std::vector<model::PermissionPolicy> policies) = 0;
};

std::unique_ptr<PermissionService> NewPermissionService(repository::PermissionRepository& repo,
                                                        repository::StaffRepository& staffRepo);

}  // namespace norvale::service
