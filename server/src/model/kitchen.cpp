/*
 * Maps kitchen stations, the rules that route products to them, and the tickets they work on to
 * their tables, and gives the ticket statuses their texts. Rules and tickets each point to a
 * station by station_id, and the Station relation reads it through that column. A ticket carries
 * its own station_id and no link to a rule, so it stays readable whatever becomes of the rule.
 * Each description is built once, on the first call for its type.
 */
#include "model/kitchen.h"

namespace norvale::model {

// Pairs each listed status with the text constant that stands for it, so code that uses the
// constants and code that uses the enum agree on one spelling. A status added to the enum needs
// its pair here as well.
std::span<const db::EnumText<TicketStatus>> enumTexts(db::Tag<TicketStatus>) {
  // Static, because the returned span refers to this array without owning it and is used after the
  // function has returned.
  static constexpr db::EnumText<TicketStatus> texts[] = {{TicketStatus::New, TicketStatusNew},
                                                         {TicketStatus::Preparing, TicketStatusPreparing},
                                                         {TicketStatus::Ready, TicketStatusReady},
                                                         {TicketStatus::Served, TicketStatusServed},
                                                         {TicketStatus::Cancelled, TicketStatusCancelled}};
  return texts;
}

using db::JsonMode;

// A station's display_order defaults to 0 and is not unique, so several stations can share a
// place; a list that needs a fixed order must sort by a second column too. is_active and
// deleted_at are separate marks: a station can be switched off without being deleted.
const db::Table<KitchenStation>& describe(db::Tag<KitchenStation>) {
  static const db::Table<KitchenStation> t{
      "kitchen_stations",
      "KitchenStation",
      {
          db::col("id", &KitchenStation::id).primaryKey().json(),
          db::col("license_id", &KitchenStation::licenseId).notNull().index().json(),
          db::col("name", &KitchenStation::name).notNull().json(),
          db::col("description", &KitchenStation::description).json(JsonMode::OmitEmpty),
          db::col("color", &KitchenStation::color).json(JsonMode::OmitEmpty),
          db::col("display_order", &KitchenStation::displayOrder).defaultValue(0).json(),
          db::col("is_active", &KitchenStation::isActive).defaultValue(true).index().json(),
          db::createdAt(&KitchenStation::createdAt),
          db::updatedAt(&KitchenStation::updatedAt),
          db::softDelete(&KitchenStation::deletedAt),
      },
      {.beforeCreate = db::assignUuidIfEmpty(&KitchenStation::id)}};
  return t;
}

// Neither product_id nor category_id is required, and no check here ties them together: the table
// would accept a rule with both or with neither, so the code that writes rules decides which forms
// are allowed. The priority defaults to 100, which leaves room for rules on either side of it, and
// it is not unique, so two rules can tie.
const db::Table<KitchenRoutingRule>& describe(db::Tag<KitchenRoutingRule>) {
  static const db::Table<KitchenRoutingRule> t{
      "kitchen_routing_rules",
      "KitchenRoutingRule",
      {
          db::col("id", &KitchenRoutingRule::id).primaryKey().json(),
          db::col("license_id", &KitchenRoutingRule::licenseId).notNull().index().json(),
          db::col("station_id", &KitchenRoutingRule::stationId).notNull().index().json(),
          db::col("product_id", &KitchenRoutingRule::productId).index().json(JsonMode::OmitEmpty),
          db::col("category_id", &KitchenRoutingRule::categoryId).index().json(JsonMode::OmitEmpty),
          db::col("priority", &KitchenRoutingRule::priority).defaultValue(100).json(),
          db::col("is_active", &KitchenRoutingRule::isActive).defaultValue(true).index().json(),
          db::createdAt(&KitchenRoutingRule::createdAt),
          db::updatedAt(&KitchenRoutingRule::updatedAt),
          db::softDelete(&KitchenRoutingRule::deletedAt),
          db::belongsTo("Station", &KitchenRoutingRule::station, "station_id").json(JsonMode::OmitEmpty),
      },
      {.beforeCreate = db::assignUuidIfEmpty(&KitchenRoutingRule::id)}};
  return t;
}

// order_item_id is unique, so an order item has at most one ticket. Sending the same item to the
// kitchen again fails on insert instead of making a second ticket; three pieces of one item are
// one ticket with quantity 3. The status has no default, so whoever creates a ticket must set it.
const db::Table<KitchenTicket>& describe(db::Tag<KitchenTicket>) {
  // The product's name, the variant's name and the order's notes are held in the ticket itself, so
  // the kitchen's list can be shown without reading the order or the product. The times of
  // starting, readiness, serving and cancelling appear in the JSON only once set, while fired_at
  // is always written.
  static const db::Table<KitchenTicket> t{
      "kitchen_tickets",
      "KitchenTicket",
      {
          db::col("id", &KitchenTicket::id).primaryKey().json(),
          db::col("license_id", &KitchenTicket::licenseId).notNull().index().json(),
          db::col("station_id", &KitchenTicket::stationId).notNull().index().json(),
          db::col("order_id", &KitchenTicket::orderId).notNull().index().json(),
          db::col("order_item_id", &KitchenTicket::orderItemId)
              .notNull()
              .unique("idx_kitchen_ticket_order_item")
              .json(),
          db::col("status", &KitchenTicket::status).notNull().index().json(),
          db::col("quantity", &KitchenTicket::quantity).notNull().defaultValue(1).json(),
          db::col("product_id", &KitchenTicket::productId).notNull().index().json(),
          db::col("product_name", &KitchenTicket::productName).notNull().json(),
          db::col("variant_name", &KitchenTicket::variantName).json(JsonMode::OmitEmpty),
          db::col("order_type", &KitchenTicket::orderType).json(),
          db::col("table_id", &KitchenTicket::tableId).index().json(JsonMode::OmitEmpty),
          db::col("order_notes", &KitchenTicket::orderNotes).json(JsonMode::OmitEmpty),
          db::col("fired_at", &KitchenTicket::firedAt).json(),
          db::col("started_at", &KitchenTicket::startedAt).json(JsonMode::OmitEmpty),
          db::col("ready_at", &KitchenTicket::readyAt).json(JsonMode::OmitEmpty),
          db::col("served_at", &KitchenTicket::servedAt).json(JsonMode::OmitEmpty),
          db::col("cancelled_at", &KitchenTicket::cancelledAt).json(JsonMode::OmitEmpty),
          db::createdAt(&KitchenTicket::createdAt),
          db::updatedAt(&KitchenTicket::updatedAt),
          db::softDelete(&KitchenTicket::deletedAt),
          db::belongsTo("Station", &KitchenTicket::station, "station_id").json(JsonMode::OmitEmpty),
      },
      {.beforeCreate = db::assignUuidIfEmpty(&KitchenTicket::id)}};
  return t;
}

}  // namespace norvale::model
