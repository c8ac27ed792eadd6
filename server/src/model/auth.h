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

// The wrong PINs counted against one staff member or one client address. Kept in the
// store so that a restart forgives no guess: a lockout in force stays in force.
struct PinLockout {
  std::string key;                  // "member:<account id>:<staff id>" or "address:<address>"
  int64_t failures = 0;             // wrong PINs counted now
  int64_t lockouts = 0;             // a member's lockouts since its last correct PIN
  std::optional<Time> lockedUntil;  // no PIN is tried before this instant
  // An address's count loses one wrong PIN per interval, counted from this instant.
  std::optional<Time> countedFrom;
  Time createdAt;
  Time updatedAt;
};
const db::Table<PinLockout>& describe(db::Tag<PinLockout>);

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
