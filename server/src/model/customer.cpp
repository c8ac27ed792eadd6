#include "model/customer.h"

namespace norvale::model {

using db::JsonMode;

const db::Table<Customer>& describe(db::Tag<Customer>) {
  static const db::Table<Customer> t{
      "customers",
      "Customer",
      {
          db::col("id", &Customer::id).primaryKey().json("id"),
          db::col("license_id", &Customer::licenseId).notNull().index("idx_license_customer").json("licenseId"),
          db::col("name", &Customer::name).notNull().json("name"),
          db::col("address", &Customer::address).json("address", JsonMode::OmitEmpty),
          db::col("phone", &Customer::phone).unique("idx_license_phone").json("phone", JsonMode::OmitEmpty),
          db::col("email", &Customer::email).unique("idx_customer_email").json("email", JsonMode::OmitEmpty),
          db::col("balance", &Customer::balance).defaultValue(0).check("balance >= 0").json("balance"),
          db::col("customer_type", &Customer::customerType)
              .defaultValue(std::string("regular"))
              .json("customerType", JsonMode::OmitEmpty),
          db::col("loyalty_points", &Customer::loyaltyPoints).defaultValue(0).json("loyaltyPoints"),
          db::col("tags", &Customer::tags).json("tags", JsonMode::OmitEmpty),
          db::createdAt(&Customer::createdAt),
          db::updatedAt(&Customer::updatedAt),
          db::softDelete(&Customer::deletedAt),
      },
      {.beforeCreate = db::assignUuidIfEmpty(&Customer::id)}};
  return t;
}

}  // namespace norvale::model
