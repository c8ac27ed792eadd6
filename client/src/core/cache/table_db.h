#pragma once
// The server's tables and sections mirrored in two change-notifying lists, and the in-memory
// shadows of open orders (TableOrder), the only place where such shadows live.

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <expected>
#include <optional>

#include "core/api/errors.h"
#include "core/records/table_records.h"
#include "core/util/value_notifier.h"

namespace norvale {

using TablesNotifier = ValueNotifier<QList<RestaurantTable>>;
using SectionsNotifier = ValueNotifier<QList<Section>>;
using TableOrdersNotifier = ValueNotifier<QList<TableOrder>>;
using TableSaveResult = std::expected<void, PosTablesException>;

class TableDB {
 public:
  // The holders screens listen to.
  static TablesNotifier& tables();
  static SectionsNotifier& sections();

  // Reads the tables, then the sections; then sets the tables, then the sections (a failed
  // read sets an empty list).
  static QCoro::Task<void> refresh();

  // The active tables by table number compared as text ("10" before "2").
  static QList<RestaurantTable> getAllTables();
  static QList<RestaurantTable> getTablesBySection(const QString& sectionId);
  // The active sections by display order.
  static QList<Section> getAllSections();
  // The held table with that id, active or not.
  static std::optional<RestaurantTable> getTable(const QString& id);

  // Updates a held table (same id) or adds a new one, then refreshes. A refusal comes back and
  // the refresh does not run.
  static QCoro::Task<TableSaveResult> saveTable(RestaurantTable table);
  static QCoro::Task<TableSaveResult> saveSection(Section section);
  // Deletes, whatever the answer, then refreshes.
  static QCoro::Task<void> deleteTable(QString id);
  static QCoro::Task<void> deleteSection(QString id);
  // Saves a copy of a held table with the status; nothing for a table not held.
  static QCoro::Task<TableSaveResult> updateTableStatus(QString tableId, TableStatus status);
  // Saves a copy of a held table naming the order as its current order, occupied.
  static QCoro::Task<TableSaveResult> addOrderToTable(QString tableId, QString orderId);
  // Saves a copy of a held table that names this order as its current order, available.
  static QCoro::Task<TableSaveResult> removeOrderFromTable(QString tableId, QString orderId);
};

class TableOrderDB {
 public:
  static TableOrdersNotifier& orders();

  // Replaces the first shadow with the same id, or appends it.
  static void saveOrder(const TableOrder& shadow);
  // Marks a held shadow completed.
  static void closeOrder(const QString& id);
  // Drops every shadow with that id.
  static void deleteOrder(const QString& id);
  static std::optional<TableOrder> getOrder(const QString& id);
  // A copy the caller may change freely.
  static QList<TableOrder> getAllOrders();
  // Merges with the server's open orders: the server's shadows, in its order, then the held
  // shadows it does not know that are still active, but for the shadows of stored orders that
  // the server no longer lists as open (paid, completed, voided elsewhere) and that were not
  // changed on this device while it was asked. When the server cannot be read, every active
  // shadow stays.
  static QCoro::Task<void> refresh();

  // Whether the server holds the order open and unpaid, as its list of active orders does: open
  // or in progress, and not paid.
  static bool holdsOpen(const OrderModel& order);
  // Brings the shadow of a stored order in line with the server's answer about it, after every
  // sale, edit, delivery, void and refund: an order the server no longer holds open leaves the
  // lists (completed when it was settled, so the day's history still shows it; dropped when it
  // was voided or cancelled); one still open takes the server's lines, total, discount and
  // number and keeps what only this device knows (its driver, phone and settlement mark).
  // Nothing for an order this device holds no shadow of.
  static void followStored(const OrderModel& order);

  // The shadow of a server order.
  static TableOrder _fromOrderModel(const OrderModel& order);
};

}  // namespace norvale
