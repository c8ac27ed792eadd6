#pragma once
// Staff sessions and permission policies.

#include <optional>
#include <string>

#include "core/time.h"
#include "db/orm.h"

namespace norvale::model {

// One sign-in of a staff member. Only the SHA-256 of each token is stored.
struct Session {
  std::string id;
  int64_t licenseId = 0;
  std::string staffId;
  std::string accessTokenHash;
  std::string refreshTokenHash;
  Time accessExpiresAt;
  Time refreshExpiresAt;
  std::optional<Time> lastSeenAt;
  std::optional<Time> revokedAt;
  Time createdAt;
  Time updatedAt;
};
const db::Table<Session>& describe(db::Tag<Session>);

// A stored permission decision: "allow" or "deny" of one key for a role or a staff member.
struct PermissionPolicy {
  std::string id;
  int64_t licenseId = 0;
  std::string subjectType;  // "role" or "staff"
  std::string subjectId;    // the role name or the staff id
  std::string permissionKey;
  std::string effect;
  Time createdAt;
  Time updatedAt;
};
const db::Table<PermissionPolicy>& describe(db::Tag<PermissionPolicy>);

}  // namespace norvale::model
