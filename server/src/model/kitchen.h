#pragma once
// The kitchen display: stations, routing rules and one ticket per order line.

#include <optional>
#include <span>
#include <string>

#include "core/box.h"
#include "core/time.h"
#include "db/orm.h"

namespace norvale::model {

// A place in the kitchen that prepares food, such as a grill or a bar.
struct KitchenStation {
  std::string id;
  int64_t licenseId = 0;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> color;
  int64_t displayOrder = 0;
  bool isActive = false;
  Time createdAt;
  Time updatedAt;
  std::optional<Time> deletedAt;
};
const db::Table<KitchenStation>& describe(db::Tag<KitchenStation>);

// Sends one product, or every product of one category, to a station. A rule naming
// both counts as a product rule; the lower priority wins.
struct KitchenRoutingRule {
  std::string id;
  int64_t licenseId = 0;
  std::string stationId;
  std::optional<std::string> productId;
  std::optional<std::string> categoryId;
  int64_t priority = 0;
  bool isActive = false;
  Time createdAt;
  Time updatedAt;
  std::optional<Time> deletedAt;
  Box<KitchenStation> station;
};
const db::Table<KitchenRoutingRule>& describe(db::Tag<KitchenRoutingRule>);

// How far a ticket got, stored as its text.
enum class TicketStatus { New, Preparing, Ready, Served, Cancelled };
inline constexpr char TicketStatusNew[] = "new";
inline constexpr char TicketStatusPreparing[] = "preparing";
inline constexpr char TicketStatusReady[] = "ready";
inline constexpr char TicketStatusServed[] = "served";
inline constexpr char TicketStatusCancelled[] = "cancelled";
std::span<const db::EnumText<TicketStatus>> enumTexts(db::Tag<TicketStatus>);

// What a station has to prepare for one order line, and how far it got.
struct KitchenTicket {
  std::string id;
  int64_t licenseId = 0;
  std::string stationId;
  std::string orderId;
  std::string orderItemId;
  db::Named<TicketStatus> status;
  int64_t quantity = 0;
  std::string productId;
  std::string productName;
  std::optional<std::string> variantName;
  std::string orderType;
  std::optional<std::string> tableId;
  std::optional<std::string> orderNotes;
  Time firedAt;
  std::optional<Time> startedAt;
  std::optional<Time> readyAt;
  std::optional<Time> servedAt;
  std::optional<Time> cancelledAt;
  Time createdAt;
  Time updatedAt;
  std::optional<Time> deletedAt;
  Box<KitchenStation> station;
};
const db::Table<KitchenTicket>& describe(db::Tag<KitchenTicket>);

}  // namespace norvale::model
