#include "model/audit.h"

namespace norvale::model {

using db::JsonMode;

const db::Table<AuditLog>& describe(db::Tag<AuditLog>) {
  static const db::Table<AuditLog> t{
      "audit_logs",
      "AuditLog",
      {
          db::col("id", &AuditLog::id).primaryKey().json("id"),
          db::col("license_id", &AuditLog::licenseId).notNull().index().json("licenseId"),
          db::col("staff_id", &AuditLog::staffId).notNull().index().json("staffId"),
          db::col("action", &AuditLog::action).notNull().index().json("action"),
          db::col("resource", &AuditLog::resource).notNull().index().json("resource"),
          db::col("resource_id", &AuditLog::resourceId).index().json("resourceId", JsonMode::OmitEmpty),
          db::col("route", &AuditLog::route).notNull().json("route"),
          db::col("method", &AuditLog::method).notNull().index().json("method"),
          db::col("status_code", &AuditLog::statusCode).notNull().index().json("statusCode"),
          db::col("success", &AuditLog::success).notNull().index().json("success"),
          db::col("metadata", &AuditLog::metadata).type("json").json("metadata", JsonMode::OmitEmpty),
          db::createdAt(&AuditLog::createdAt),
      },
      {.beforeCreate = db::assignUuidIfEmpty(&AuditLog::id)}};
  return t;
}

}  // namespace norvale::model
