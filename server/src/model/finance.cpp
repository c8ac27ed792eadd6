#include "model/finance.h"

namespace norvale::model {

using db::JsonMode;

const db::Table<Supplier>& describe(db::Tag<Supplier>) {
  static const db::Table<Supplier> t{
      "suppliers",
      "Supplier",
      {
          db::col("id", &Supplier::id).primaryKey().json("id"),
          db::col("license_id", &Supplier::licenseId).notNull().index().json("licenseId"),
          db::col("name", &Supplier::name).notNull().json("name"),
          db::col("contact_name", &Supplier::contactName).json("contactName", JsonMode::OmitEmpty),
          db::col("phone", &Supplier::phone).json("phone"),
          db::col("email", &Supplier::email).json("email", JsonMode::OmitEmpty),
          db::col("address", &Supplier::address).json("address", JsonMode::OmitEmpty),
          db::col("tax_number", &Supplier::taxNumber).json("taxNumber", JsonMode::OmitEmpty),
          db::col("payment_terms", &Supplier::paymentTerms).json("paymentTerms", JsonMode::OmitEmpty),
          db::col("notes", &Supplier::notes).json("notes", JsonMode::OmitEmpty),
          db::col("is_active", &Supplier::isActive).defaultValue(true).index().json("isActive"),
          db::createdAt(&Supplier::createdAt),
          db::updatedAt(&Supplier::updatedAt),
          db::softDelete(&Supplier::deletedAt),
      },
      {.beforeCreate = db::assignUuidIfEmpty(&Supplier::id)}};
  return t;
}

}  // namespace norvale::model
