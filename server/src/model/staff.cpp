/*
 * Maps the Staff record to the staffs table: a single column list gives the ORM the constraints,
 * the indexes and the JSON form of the fields. The password and PIN columns are stored but never
 * written to JSON, while optional contact and vehicle fields are dropped when empty. A new row
 * gets a UUID only when it arrives without an id.
 */
#include "model/staff.h"

namespace norvale::model {

using db::JsonMode;

const db::Table<Staff>& describe(db::Tag<Staff>) {
  // license_id carries both unique index names and phone and email one each, so uniqueness holds
  // per licence: two licences may share a phone number, but one licence cannot hold it twice.
  static const db::Table<Staff> t{
      "staffs",
      "Staff",
      {
          db::col("id", &Staff::id).primaryKey().json(),
          db::col("license_id", &Staff::licenseId)
              .notNull()
              .index()
              .unique("idx_staff_license_phone")
              .unique("idx_staff_license_email")
              .json(),
          db::col("name", &Staff::name).notNull().json(),
          db::col("phone", &Staff::phone).unique("idx_staff_license_phone").json(JsonMode::OmitEmpty),
          db::col("email", &Staff::email).unique("idx_staff_license_email").json(JsonMode::OmitEmpty),
          db::col("password", &Staff::password).notNull().json(JsonMode::Never),
          db::col("role", &Staff::role).notNull().index().json(),
          db::col("status", &Staff::status).notNull().index().json(),
          db::col("vehicle_type", &Staff::vehicleType).json(JsonMode::OmitEmpty),
          db::col("vehicle_no", &Staff::vehicleNo).json(JsonMode::OmitEmpty),
          db::col("pin", &Staff::pin).json(JsonMode::Never),
          db::col("permissions", &Staff::permissions).defaultValue(std::string("[]")).json(JsonMode::OmitEmpty),
          db::createdAt(&Staff::createdAt),
          db::updatedAt(&Staff::updatedAt),
          db::softDelete(&Staff::deletedAt),
      },
      {.beforeCreate = db::assignUuidIfEmpty(&Staff::id)}};
  return t;
}

}  // namespace norvale::model
