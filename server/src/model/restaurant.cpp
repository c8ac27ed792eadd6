/*
 * Maps the dining tables and floor sections to their database tables, giving for each column its
 * constraints, indexes and JSON form. Each describe overload is picked by its tag type and hands
 * out one shared, constant description. The two are tied through section_id: a table belongs to a
 * section, and a section has many tables.
 */
#include "model/restaurant.h"

namespace norvale::model {

using db::JsonMode;

// Both license_id and table_number name idx_license_table_number, so the pair is unique: account 7
// can have one table "12", and account 8 its own "12". The unique current_order_id keeps an order
// at one table at most, while many free tables can hold null there.
const db::Table<Table>& describe(db::Tag<Table>) {
  // Built on the first call and kept until the program ends, so callers may hold the reference. A
  // new Table starts with capacity 0, which the check refuses: set it before inserting.
  static const db::Table<Table> t{
      "tables",
      "Table",
      {
          db::col("id", &Table::id).primaryKey().json(),
          db::col("license_id", &Table::licenseId).notNull().index().unique("idx_license_table_number").json(),
          db::col("section_id", &Table::sectionId).index().json(),
          db::col("table_number", &Table::tableNumber).notNull().unique("idx_license_table_number").json(),
          db::col("capacity", &Table::capacity).notNull().check("capacity > 0").json(),
          db::col("status", &Table::status).notNull().index().json(),
          db::col("is_active", &Table::isActive).defaultValue(true).index().json(),
          db::col("x", &Table::x).defaultValue(0.0).json(),
          db::col("y", &Table::y).defaultValue(0.0).json(),
          db::col("shape", &Table::shape).defaultValue(std::string("rectangle")).json(),
          db::col("name", &Table::name).json(),
          db::col("current_order_id", &Table::currentOrderId).unique().json(JsonMode::OmitEmpty),
          db::col("occupied_at", &Table::occupiedAt).json(JsonMode::OmitEmpty),
          db::col("occupied_by", &Table::occupiedBy).json(JsonMode::OmitEmpty),
          // The section's has-many relation carries the foreign key of section_id.
          db::belongsTo("Section", &Table::section, "section_id").noConstraint().json(JsonMode::OmitEmpty),
          db::createdAt(&Table::createdAt),
          db::updatedAt(&Table::updatedAt),
          db::softDelete(&Table::deletedAt),
      },
      {.beforeCreate = db::assignUuidIfEmpty(&Table::id)}};
  return t;
}

// Section names are unique within an account, but display_order is not, so two sections may share
// a position.
const db::Table<TableSection>& describe(db::Tag<TableSection>) {
  static const db::Table<TableSection> t{
      "table_sections",
      "TableSection",
      {
          db::col("id", &TableSection::id).primaryKey().json(),
          db::col("license_id", &TableSection::licenseId).notNull().index().unique("idx_license_section_name").json(),
          db::col("name", &TableSection::name).notNull().unique("idx_license_section_name").json(),
          db::col("description", &TableSection::description).json(),
          db::col("is_active", &TableSection::isActive).defaultValue(true).index().json(),
          db::col("display_order", &TableSection::displayOrder).defaultValue(0).json(),
          db::col("color", &TableSection::color).json(JsonMode::OmitEmpty),
          db::hasMany("Tables", &TableSection::tables, "section_id").json(JsonMode::OmitEmpty),
          db::createdAt(&TableSection::createdAt),
          db::updatedAt(&TableSection::updatedAt),
          db::softDelete(&TableSection::deletedAt),
      },
      {.beforeCreate = db::assignUuidIfEmpty(&TableSection::id)}};
  return t;
}

}  // namespace norvale::model
