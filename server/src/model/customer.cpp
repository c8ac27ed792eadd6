/*
 * Maps customers to their table, with the limits the database itself enforces on a row and the
 * index that serves the account's list.
 */
#include "model/customer.h"

namespace norvale::model {

using db::JsonMode;

// The check lets a balance fall to 0 but no lower: from 500, a write that leaves 0 is stored and
// one that leaves -1 fails. The search index in kept_table.cpp reads name, phone and email from
// this table by name and finds the rows by rowid, so renaming those columns or dropping the rowid
// would break its triggers and its rebuild.
const db::Table<Customer>& describe(db::Tag<Customer>) {
  static const db::Table<Customer> t{
      "customers",
      "Customer",
      {
          db::col("id", &Customer::id).primaryKey().json(),
          // The list reads the account's customers newest first, a page at a time.
          db::col("license_id", &Customer::licenseId).notNull().index("idx_license_customer", 1).json(),
          db::col("name", &Customer::name).notNull().json(),
          db::col("address", &Customer::address).json(JsonMode::OmitEmpty),
          db::col("phone", &Customer::phone).unique("idx_license_phone").json(JsonMode::OmitEmpty),
          db::col("email", &Customer::email).unique("idx_customer_email").json(JsonMode::OmitEmpty),
          db::col("tax_number", &Customer::taxNumber).json(JsonMode::OmitEmpty),
          db::col("balance", &Customer::balance).defaultValue(0).check("balance >= 0").json(),
          db::col("customer_type", &Customer::customerType)
              .defaultValue(std::string("regular"))
              .json(JsonMode::OmitEmpty),
          db::col("loyalty_points", &Customer::loyaltyPoints).defaultValue(0).json(),
          db::col("tags", &Customer::tags).json(JsonMode::OmitEmpty),
          db::createdAt(&Customer::createdAt).index("idx_license_customer", 2),
          db::updatedAt(&Customer::updatedAt),
          db::softDelete(&Customer::deletedAt),
      },
      {.beforeCreate = db::assignUuidIfEmpty(&Customer::id)}};
  return t;
}

}  // namespace norvale::model
