/*
 * Mirrors the server's tables and sections, and keeps shadows of open orders beside them. Table
 * and section changes go to the server first and reach the mirror through a full refresh, so the
 * lists are not patched locally. Shadows work the other way: they change in memory at once, each
 * change takes a number, and a later refresh uses those numbers to merge them with the server's
 * open orders. Screens follow both through process-wide notifiers.
 */
#include "core/cache/table_db.h"

#include <QHash>
#include <QSet>
#include <algorithm>

#include "core/api/pos_orders.h"
#include "core/api/pos_tables.h"

namespace norvale {

// --- TableDB ---

TablesNotifier& TableDB::tables() {
  // Allocated once and not deleted, so the reference handed out stays valid even while other
  // statics are destroyed at exit.
  static TablesNotifier* holder = new TablesNotifier();
  return *holder;
}

SectionsNotifier& TableDB::sections() {
  static SectionsNotifier* holder = new SectionsNotifier();
  return *holder;
}

QCoro::Task<void> TableDB::refresh() {
  // Both reads finish before either list is set, so the coroutine does not suspend between the two
  // updates.
  QList<RestaurantTable> readTables = co_await PosTables::getAllTables();
  QList<Section> readSections = co_await PosTables::getAllSections();
  tables().set(std::move(readTables));
  sections().set(std::move(readSections));
}

QList<RestaurantTable> TableDB::getAllTables() {
  QList<RestaurantTable> active;
  for (const auto& table : tables().value()) {
    if (table.isActive) active.append(table);
  }
  // Stable, so tables with equal numbers keep the order in which the mirror holds them.
  std::stable_sort(active.begin(), active.end(),
                   [](const RestaurantTable& a, const RestaurantTable& b) { return a.tableNumber < b.tableNumber; });
  return active;
}

QList<RestaurantTable> TableDB::getTablesBySection(const QString& sectionId) {
  QList<RestaurantTable> found;
  // Going through getAllTables() leaves inactive tables out and keeps its sorting.
  for (const auto& table : getAllTables()) {
    if (table.sectionId == sectionId) found.append(table);
  }
  return found;
}

QList<Section> TableDB::getAllSections() {
  QList<Section> active;
  for (const auto& section : sections().value()) {
    if (section.isActive) active.append(section);
  }
  std::stable_sort(active.begin(), active.end(),
                   [](const Section& a, const Section& b) { return a.displayOrder < b.displayOrder; });
  return active;
}

std::optional<RestaurantTable> TableDB::getTable(const QString& id) {
  // Searches the unfiltered mirror: saveTable() relies on finding inactive tables too, or it would
  // add them a second time.
  for (const auto& table : tables().value()) {
    if (table.id == id) return table;
  }
  return std::nullopt;
}

QCoro::Task<TableSaveResult> TableDB::saveTable(RestaurantTable table) {
  const QJsonObject body = table.toMap();
  TableResult<RestaurantTable> saved;
  // The local mirror, not the server, decides between update and add, so the mirror has to be
  // filled before an existing table is saved.
  if (getTable(table.id)) {
    saved = co_await PosTables::updateTable(table.id, body);
  } else {
    saved = co_await PosTables::addTable(body);
  }
  if (!saved) co_return std::unexpected(saved.error());
  co_await refresh();
  co_return TableSaveResult{};
}

QCoro::Task<TableSaveResult> TableDB::saveSection(Section section) {
  const QJsonObject body = section.toMap();
  bool held = false;
  // Looks through the raw list rather than getAllSections(), so that an inactive section is
  // updated and not added again.
  for (const auto& s : sections().value()) held = held || s.id == section.id;
  TableResult<Section> saved;
  if (held) {
    saved = co_await PosTables::updateSection(section.id, body);
  } else {
    saved = co_await PosTables::addSection(body);
  }
  if (!saved) co_return std::unexpected(saved.error());
  co_await refresh();
  co_return TableSaveResult{};
}

QCoro::Task<void> TableDB::deleteTable(QString id) {
  co_await PosTables::deleteTable(id);
  co_await refresh();
}

QCoro::Task<void> TableDB::deleteSection(QString id) {
  co_await PosTables::deleteSection(id);
  co_await refresh();
}

QCoro::Task<TableSaveResult> TableDB::updateTableStatus(QString tableId, TableStatus status) {
  const auto table = getTable(tableId);
  // A table that is not held yields the success value without a request, so the result alone does
  // not prove that something was saved.
  if (!table) co_return TableSaveResult{};
  RestaurantTableChanges changes;
  changes.status = status;
  co_return co_await saveTable(table->copyWith(changes));
}

QCoro::Task<TableSaveResult> TableDB::addOrderToTable(QString tableId, QString orderId) {
  const auto table = getTable(tableId);
  if (!table) co_return TableSaveResult{};
  RestaurantTableChanges changes;
  changes.currentOrderId = orderId;
  changes.status = TableStatus::occupied;
  co_return co_await saveTable(table->copyWith(changes));
}

QCoro::Task<TableSaveResult> TableDB::removeOrderFromTable(QString tableId, QString orderId) {
  const auto table = getTable(tableId);
  // Keeps a late removal from freeing a table that has moved on: if it now names order B, removing
  // order A changes nothing.
  if (!table || table->currentOrderId != orderId) co_return TableSaveResult{};
  // The copy still names the old order: the server keeps a table's current order itself.
  RestaurantTableChanges changes;
  changes.status = TableStatus::available;
  co_return co_await saveTable(table->copyWith(changes));
}

// --- TableOrderDB ---

TableOrdersNotifier& TableOrderDB::orders() {
  static TableOrdersNotifier* holder = new TableOrdersNotifier();
  return *holder;
}

namespace {

// Every change of a shadow is numbered, so that a refresh can tell a shadow written while its
// question was on the way (the answer may not know it yet) from one the answer speaks for.
quint64& shadowChanges() {
  // Counts changes across all shadows, so numbers given to different ids can be compared with one
  // moment in time.
  static quint64 count = 0;
  return count;
}
QHash<QString, quint64>& changedAt() {
  static QHash<QString, quint64> at;
  return at;
}
void noteChange(const QString& id) { changedAt().insert(id, ++shadowChanges()); }

// Only the text is trimmed and lowercased, so the values must be given in lower case: " Open "
// matches "open".
bool isOneOf(const QString& text, std::initializer_list<const char*> values) {
  const QString lower = text.trimmed().toLower();
  return std::any_of(values.begin(), values.end(), [&](const char* v) { return lower == QLatin1String(v); });
}

}  // namespace

void TableOrderDB::saveOrder(const TableOrder& shadow) {
  noteChange(shadow.id);
  // The edit is made on a copy and handed over whole through set(), the one step that changes the
  // held list.
  QList<TableOrder> next = orders().value();
  auto it = std::find_if(next.begin(), next.end(), [&](const TableOrder& o) { return o.id == shadow.id; });
  if (it != next.end()) {
    *it = shadow;
  } else {
    next.append(shadow);
  }
  orders().set(std::move(next));
}

void TableOrderDB::closeOrder(const QString& id) {
  const auto held = getOrder(id);
  if (!held) return;
  TableOrderChanges changes;
  changes.status = TableOrderStatus::completed;
  // Saving through saveOrder() also numbers the change, so a refresh already under way sees this
  // shadow as newer than its question.
  saveOrder(held->copyWith(changes));
}

void TableOrderDB::deleteOrder(const QString& id) {
  noteChange(id);
  QList<TableOrder> next;
  for (const auto& shadow : orders().value()) {
    if (shadow.id != id) next.append(shadow);
  }
  orders().set(std::move(next));
}

std::optional<TableOrder> TableOrderDB::getOrder(const QString& id) {
  for (const auto& shadow : orders().value()) {
    if (shadow.id == id) return shadow;
  }
  return std::nullopt;
}

QList<TableOrder> TableOrderDB::getAllOrders() { return orders().value(); }

QCoro::Task<void> TableOrderDB::refresh() {
  // Must be read before the co_await. With asked = 7, a stored shadow last changed as number 5 and
  // absent from the answer is dropped, while one changed as number 8 during the wait stays.
  const quint64 asked = shadowChanges();
  const auto open = co_await PosOrders::readActiveOrders();
  QList<TableOrder> next;
  QSet<QString> fromServer;
  if (open) {
    for (const auto& order : *open) {
      next.append(_fromOrderModel(order));
      fromServer.insert(order.id);
    }
  }
  // The list is read after the wait, so shadows saved in the meantime take part in the merge.
  for (const auto& shadow : orders().value()) {
    // Where both sides have the order, the server's shadow is already in the list and the held one
    // is skipped to avoid a duplicate.
    if (fromServer.contains(shadow.id) || shadow.status != TableOrderStatus::active) continue;
    // A stored order the server read out of its open ones is settled or voided: its shadow
    // would offer to take its money again.
    const bool settledElsewhere = open && shadow.stored && changedAt().value(shadow.id) <= asked;
    if (!settledElsewhere) next.append(shadow);
  }
  orders().set(std::move(next));
}

bool TableOrderDB::holdsOpen(const OrderModel& order) {
  // Both texts must agree: an order still "in_progress" but already "paid" is not open.
  return isOneOf(order.status, {"open", "in_progress"}) && !isOneOf(order.paymentStatus, {"paid"});
}

void TableOrderDB::followStored(const OrderModel& order) {
  if (order.id.isEmpty()) return;
  // Only shadows already held are followed; without this check an answer about any order would add
  // one here.
  const auto held = getOrder(order.id);
  if (!held) return;
  if (!holdsOpen(order)) {
    if (order.isVoided() || isOneOf(order.status, {"cancelled"})) {
      deleteOrder(order.id);
    } else {
      closeOrder(order.id);
    }
    return;
  }
  // Starts from the held shadow and overwrites chosen fields, so whatever is not assigned below
  // survives.
  TableOrder shadow = *held;
  const TableOrder server = _fromOrderModel(order);
  shadow.items = server.items;
  shadow.total = order.netTotal();
  shadow.discount = server.discount;
  shadow.orderLabel = server.orderLabel;
  // An answer that names no delivery person leaves the one chosen here in place.
  if (order.deliveryPersonId) shadow.deliveryPersonId = order.deliveryPersonId;
  shadow.status = TableOrderStatus::active;
  shadow.stored = true;
  saveOrder(shadow);
}

TableOrder TableOrderDB::_fromOrderModel(const OrderModel& order) {
  TableOrder shadow;
  shadow.id = order.id;
  // An order without a table gets an empty table id, as the shadow's field is not optional here.
  shadow.tableId = order.tableId.value_or(QString());
  shadow.customerId = order.customerId;
  shadow.customerName = order.customerName;
  shadow.items = order.items;
  shadow.deliveryPersonId = order.deliveryPersonId;
  shadow.notes = order.notes;
  shadow.createdAt = order.createdAt.toMSecsSinceEpoch();
  shadow.status = TableOrderStatus::active;
  shadow.isSettled = false;
  shadow.customerPhone = std::nullopt;
  shadow.orderType = orderTypeOf(order.deliveryType);
  shadow.total = order.grandTotal();
  shadow.discount = order.discountOverall;
  // A label equal to the id adds nothing of its own, so orderLabel stays unset in that case.
  if (const QString label = order.orderLabel(); label != order.id) shadow.orderLabel = label;
  shadow.stored = true;
  return shadow;
}

}  // namespace norvale
