/*
 * Maps AuditLog to the table audit_logs, giving its fields their columns, JSON form and indexes.
 * The description is built on the first call, and later calls return the same object.
 */
#include "model/audit.h"

namespace norvale::model {

using db::JsonMode;

// The triggers in kept_table.cpp write audit_logs, license_id, resource and staff_id into their
// SQL as plain text. A rename here must be made there too, or the running counts behind the list's
// total can no longer be kept.
const db::Table<AuditLog>& describe(db::Tag<AuditLog>) {
  static const db::Table<AuditLog> t{
      "audit_logs",
      "AuditLog",
      {
          db::col("id", &AuditLog::id).primaryKey().json(),
          db::col("license_id", &AuditLog::licenseId).notNull().index().index("idx_audit_license_created", 1).json(),
          db::col("staff_id", &AuditLog::staffId).notNull().index().json(),
          db::col("action", &AuditLog::action).notNull().json(),
          db::col("resource", &AuditLog::resource).notNull().index().json(),
          db::col("resource_id", &AuditLog::resourceId).json(JsonMode::OmitEmpty),
          db::col("route", &AuditLog::route).notNull().json(),
          db::col("method", &AuditLog::method).notNull().json(),
          db::col("status_code", &AuditLog::statusCode).notNull().json(),
          db::col("success", &AuditLog::success).notNull().json(),
          db::col("metadata", &AuditLog::metadata).type("json").json(JsonMode::OmitEmpty),
          // The audit list reads the account's rows newest first, a page at a time.
          db::createdAt(&AuditLog::createdAt).index("idx_audit_license_created", 2),
      },
      {.beforeCreate = db::assignUuidIfEmpty(&AuditLog::id)}};
  return t;
}

}  // namespace norvale::model
