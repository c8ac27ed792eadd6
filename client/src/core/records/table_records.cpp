/*
 * Turns the dining room records into JSON maps and back, and makes changed copies of them. Reading
 * runs inside readOrError, so a strict reader that meets a value of the wrong kind ends in an
 * error result and no half-filled record. Absent fields take defaults there, and optional texts
 * are written back as JSON null. The status texts come from one function that both directions use.
 * No state is shared: changes go into a copy, and the original stays as it was.
 */
#include "core/records/table_records.h"

#include <cmath>

namespace norvale {

using namespace records;

namespace {

QJsonValue at(const QJsonObject& o, const char* key) { return o.value(QLatin1String(key)); }
// None becomes an explicit JSON null, so the key stays in the written map.
QJsonValue optionalValue(const std::optional<QString>& v) { return v ? QJsonValue(*v) : QJsonValue(); }

// The integer part of a number; a present value of another kind fails.
qint64 integerPart(const QJsonObject& o, const char* key) {
  // Truncates toward zero: 4.9 gives 4 and -4.9 gives -4. An absent number gives 0, and so does
  // one beyond 9.0e18, such as 1e19, because casting a double outside the qint64 range is
  // undefined.
  const auto n = strictNumber(o, key);
  if (!n || !std::isfinite(*n) || std::fabs(*n) > 9.0e18) return 0;
  return static_cast<qint64>(std::trunc(*n));
}

}  // namespace

// The switch has no default, so a compiler can warn when a new status is left out. Available
// shares the last return, which also covers a value outside the enum.
QString tableStatusName(TableStatus status) {
  switch (status) {
    case TableStatus::occupied:
      return QStringLiteral("occupied");
    case TableStatus::reserved:
      return QStringLiteral("reserved");
    case TableStatus::cleaning:
      return QStringLiteral("cleaning");
    case TableStatus::available:
      break;
  }
  return QStringLiteral("available");
}

// Compares with the names tableStatusName writes, so the two directions cannot drift apart. A new
// status must also join this list, or its text reads back as available.
TableStatus tableStatusFromServer(const QString& text) {
  for (auto s : {TableStatus::occupied, TableStatus::reserved, TableStatus::cleaning}) {
    if (text == tableStatusName(s)) return s;
  }
  return TableStatus::available;
}

// The id stays empty here; the fields not set keep the defaults of the struct.
RestaurantTable RestaurantTable::make(const QString& tableNumber, const QString& sectionId, qint64 capacity) {
  RestaurantTable t;
  t.name = tableNumber;
  t.tableNumber = tableNumber;
  t.sectionId = sectionId;
  t.capacity = capacity;
  return t;
}

ReadResult<RestaurantTable> RestaurantTable::fromMap(const QJsonObject& map) {
  return readOrError([&] {
    RestaurantTable t;
    t.id = textOr(at(map, "id"));
    t.tableNumber = textOr(at(map, "tableNumber"));
    t.sectionId = textOr(at(map, "sectionId"));
    t.name = optionalText(at(map, "name"));
    // Capacity goes through integerPart, so 4.5 seats read as 4, while the position below keeps
    // its fraction.
    t.capacity = integerPart(map, "capacity");
    t.x = strictNumber(map, "x").value_or(0.0);
    t.y = strictNumber(map, "y").value_or(0.0);
    t.shape = textOr(at(map, "shape"), QStringLiteral("rect"));
    t.status = tableStatusFromServer(textOr(at(map, "status")));
    t.currentOrderId = optionalText(at(map, "currentOrderId"));
    t.isActive = strictFlag(map, "isActive").value_or(true);
    t.occupiedAt = optionalText(at(map, "occupiedAt"));
    t.occupiedBy = optionalText(at(map, "occupiedBy"));
    return t;
  });
}

// A table without a name is written under its number, and spaces around the name are cut. Reading
// the map back therefore gives a set name where there was none, and the two records do not compare
// equal.
QJsonObject RestaurantTable::toMap() const {
  return QJsonObject{
      {"id", id},
      {"name", name.value_or(tableNumber).trimmed()},
      {"tableNumber", tableNumber},
      {"sectionId", sectionId},
      {"capacity", capacity},
      {"x", x},
      {"y", y},
      {"shape", shape},
      {"status", tableStatusName(status)},
      {"currentOrderId", optionalValue(currentOrderId)},
      {"isActive", isActive},
      {"occupiedAt", optionalValue(occupiedAt)},
      {"occupiedBy", optionalValue(occupiedBy)},
  };
}

// Name and current order are optional in the table too and are assigned whole; the others are
// unwrapped first. A new number does not rename the table: one made as "5" and renumbered "6"
// keeps the name "5".
RestaurantTable RestaurantTable::copyWith(const RestaurantTableChanges& c) const {
  RestaurantTable out = *this;
  if (c.name) out.name = c.name;
  if (c.tableNumber) out.tableNumber = *c.tableNumber;
  if (c.capacity) out.capacity = *c.capacity;
  if (c.status) out.status = *c.status;
  if (c.currentOrderId) out.currentOrderId = c.currentOrderId;
  return out;
}

ReadResult<Section> Section::fromMap(const QJsonObject& map) {
  return readOrError([&] {
    Section s;
    s.id = textOr(at(map, "id"));
    s.name = textOr(at(map, "name"));
    s.color = textOr(at(map, "color"), QStringLiteral("#FFFFFF"));
    s.description = optionalText(at(map, "description"));
    // A fractional order is cut to its integer part, so 2.7 sorts as 2.
    s.displayOrder = integerPart(map, "displayOrder");
    s.isActive = strictFlag(map, "isActive").value_or(true);
    return s;
  });
}

QJsonObject Section::toMap() const {
  return QJsonObject{
      {"id", id},
      {"name", name},
      {"color", color},
      {"description", optionalValue(description)},
      {"displayOrder", displayOrder},
      {"isActive", isActive},
  };
}

// The other fields, with the items and the stored flag, carry over unchanged. As none means keep,
// a delivery person can be replaced here but not removed.
TableOrder TableOrder::copyWith(const TableOrderChanges& c) const {
  TableOrder out = *this;
  if (c.status) out.status = *c.status;
  if (c.deliveryPersonId) out.deliveryPersonId = c.deliveryPersonId;
  if (c.isSettled) out.isSettled = *c.isSettled;
  return out;
}

}  // namespace norvale
