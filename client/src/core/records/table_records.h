#pragma once
// The client's records of the dining room and of open orders held on the device: RestaurantTable
// (a dining table, or a shop area where the shop is no eatery), Section (a group of tables) and
// TableOrder, the in-memory shadow of an open, unpaid order. Immutable values.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

#include "core/records/json_read.h"
#include "core/records/order_records.h"

namespace norvale {

enum class TableStatus { available, occupied, reserved, cleaning };
enum class TableOrderStatus { active, completed };
QString tableStatusName(TableStatus status);
// The status whose name equals the text exactly; available for anything else.
TableStatus tableStatusFromServer(const QString& text);

struct RestaurantTableChanges {
  std::optional<QString> name = {};
  std::optional<QString> tableNumber = {};
  std::optional<qint64> capacity = {};
  std::optional<TableStatus> status = {};
  std::optional<QString> currentOrderId = {};
};

struct RestaurantTable {
  QString id;  // empty until the server stores the table
  std::optional<QString> name = {};
  QString tableNumber;
  QString sectionId;
  qint64 capacity = 0;
  double x = 0;
  double y = 0;
  QString shape = QStringLiteral("rect");
  TableStatus status = TableStatus::available;
  std::optional<QString> currentOrderId = {};
  bool isActive = true;
  std::optional<QString> occupiedAt = {};
  std::optional<QString> occupiedBy = {};

  // A table made on the device: named after its number, available, active, at the origin.
  static RestaurantTable make(const QString& tableNumber, const QString& sectionId, qint64 capacity);
  // Fails when capacity, x or y is present and not a number, or isActive is present and not a flag.
  static records::ReadResult<RestaurantTable> fromMap(const QJsonObject& map);
  QJsonObject toMap() const;
  // None keeps a field, so the current order cannot be cleared here.
  RestaurantTable copyWith(const RestaurantTableChanges& changes) const;
  friend bool operator==(const RestaurantTable&, const RestaurantTable&) = default;
};

struct Section {
  QString id;
  QString name;
  QString color = QStringLiteral("#FFFFFF");
  std::optional<QString> description = {};
  qint64 displayOrder = 0;
  bool isActive = true;

  // Fails when displayOrder is present and not a number, or isActive is present and not a flag.
  static records::ReadResult<Section> fromMap(const QJsonObject& map);
  QJsonObject toMap() const;
  friend bool operator==(const Section&, const Section&) = default;
};

struct TableOrderChanges {
  std::optional<TableOrderStatus> status = {};
  std::optional<QString> deliveryPersonId = {};
  std::optional<bool> isSettled = {};
};

struct TableOrder {
  // The server order's id, or for a shadow opened on a free table its creation time in
  // milliseconds as decimal text.
  QString id;
  QString tableId;
  qint64 createdAt = 0;  // milliseconds since the epoch
  std::optional<QString> customerId = {};
  std::optional<QString> customerName = {};
  std::optional<QString> customerPhone = {};
  QList<OrderItemModel> items;
  TableOrderStatus status = TableOrderStatus::active;
  OrderType orderType = OrderType::dineIn;
  std::optional<QString> deliveryPersonId = {};  // set on the device only
  double total = 0;
  double discount = 0;
  std::optional<QString> notes = {};
  bool isSettled = false;  // a delivery marked settled on the device
  // The number the order is known by on every screen ("6"); none before the server numbered it.
  std::optional<QString> orderLabel = {};
  // Made from the server's answer about a stored order (not opened on this device alone): the
  // server's word on the order then decides whether the shadow stays.
  bool stored = false;

  TableOrder copyWith(const TableOrderChanges& changes) const;
};

}  // namespace norvale
