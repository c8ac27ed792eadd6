/*
 * Maps sign-ins, PIN lockouts and permission policies to their tables. The unnamed tag argument
 * only selects the overload by its type. The description is a function-local static, built once on
 * first use, so the returned reference stays valid for later calls. Uniqueness rules that the
 * callers can lean on are set here, in the database, and not only in code.
 */
#include "model/auth.h"

namespace norvale::model {

using db::JsonMode;

// Both token hashes are unique, so a lookup by the hash of a presented token finds at most one
// session. JsonMode::Never keeps the two hashes out of a session's JSON; a new column that holds
// token material needs the same mode, since plain json() would put it into answers.
const db::Table<Session>& describe(db::Tag<Session>) {
  static const db::Table<Session> t{
      "sessions",
      "Session",
      {
          db::col("id", &Session::id).primaryKey().json(),
          db::col("license_id", &Session::licenseId).notNull().index("idx_auth_sessions_license_staff").json(),
          db::col("staff_id", &Session::staffId).notNull().index("idx_auth_sessions_license_staff").index().json(),
          db::col("access_token_hash", &Session::accessTokenHash).notNull().unique().json(JsonMode::Never),
          db::col("refresh_token_hash", &Session::refreshTokenHash).notNull().unique().json(JsonMode::Never),
          db::col("access_expires_at", &Session::accessExpiresAt).notNull().index().json(),
          db::col("refresh_expires_at", &Session::refreshExpiresAt).notNull().index().json(),
          db::col("last_seen_at", &Session::lastSeenAt).json(JsonMode::OmitEmpty),
          db::col("revoked_at", &Session::revokedAt).index().json(JsonMode::OmitEmpty),
          db::createdAt(&Session::createdAt),
          db::updatedAt(&Session::updatedAt),
      },
      {.beforeCreate = db::assignRandomUuidIfEmpty(&Session::id)}};
  return t;
}

const db::Table<PinLockout>& describe(db::Tag<PinLockout>) {
  static const db::Table<PinLockout> t{"pin_lockouts",
                                       "PinLockout",
                                       {
                                           db::col("key", &PinLockout::key).primaryKey().json(),
                                           db::col("failures", &PinLockout::failures).notNull().defaultValue(0).json(),
                                           db::col("lockouts", &PinLockout::lockouts).notNull().defaultValue(0).json(),
                                           db::col("locked_until", &PinLockout::lockedUntil).json(JsonMode::OmitEmpty),
                                           db::col("counted_from", &PinLockout::countedFrom).json(JsonMode::OmitEmpty),
                                           db::createdAt(&PinLockout::createdAt),
                                           db::updatedAt(&PinLockout::updatedAt),
                                       }};
  return t;
}

// The unique index spans account, subject type, subject id and key but leaves out the effect. Once
// account 7 has "allow" of a key for a role, a "deny" of the same key for that role is refused as
// a second row; a decision is changed by updating its row. So a subject never has two contrary
// rows for one key.
const db::Table<PermissionPolicy>& describe(db::Tag<PermissionPolicy>) {
  static const db::Table<PermissionPolicy> t{
      "permission_policies",
      "PermissionPolicy",
      {
          db::col("id", &PermissionPolicy::id).primaryKey().json(),
          db::col("license_id", &PermissionPolicy::licenseId)
              .notNull()
              .index("idx_permission_license_subject")
              .unique("idx_permission_unique")
              .json(),
          db::col("subject_type", &PermissionPolicy::subjectType)
              .notNull()
              .index("idx_permission_license_subject")
              .unique("idx_permission_unique")
              .json(),
          db::col("subject_id", &PermissionPolicy::subjectId)
              .notNull()
              .index("idx_permission_license_subject")
              .unique("idx_permission_unique")
              .json(),
          db::col("permission_key", &PermissionPolicy::permissionKey).notNull().unique("idx_permission_unique").json(),
          db::col("effect", &PermissionPolicy::effect).notNull().json(),
          db::createdAt(&PermissionPolicy::createdAt),
          db::updatedAt(&PermissionPolicy::updatedAt),
      },
      {.beforeCreate = db::assignUuidIfEmpty(&PermissionPolicy::id)}};
  return t;
}

}  // namespace norvale::model
