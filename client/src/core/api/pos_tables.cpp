/*
 * Manages the restaurant's tables and the sections they belong to, with the same set of operations
 * and the same handling for both. List reads end in an empty list and a log line on failure,
 * creations and updates return the record or a PosTablesException value, and deletions pass the
 * server's answer on. Two templates hold the decoding, and a small reader per record type tells
 * them how to build it. No state is kept between calls.
 */
#include "core/api/pos_tables.h"

#include <QtDebug>

#include "core/api/reading.h"
#include "core/util/json_text.h"

namespace norvale {
namespace {

using reading::pathId;

// The two readers differ just in the type they build; the templates below take either, so a
// further record type needs no more than its own reader.
auto tableReader() {
  return [](const QJsonObject& map) { return RestaurantTable::fromMap(map); };
}
auto sectionReader() {
  return [](const QJsonObject& map) { return Section::fromMap(map); };
}

// T appears in the result alone and cannot be deduced, so callers name it, as in
// listOrLog<Section>; the reader's type is deduced and must build that same T.
template <class T, class Reader>
QList<T> listOrLog(const PosAnswer& answer, Reader reader, const QString& logPrefix) {
  auto items = reading::list<T>(answer, reader, false);
  // A store with no tables yet also falls through to the log line: an empty list and a failed read
  // look alike to the caller, and the logged text is what separates them.
  if (items && !items->isEmpty()) return *items;
  qDebug().noquote() << logPrefix + (items ? logText(answer) : items.error());
  return {};
}

// The counterpart of listOrLog for a single record: the reason is handed to the caller and not
// logged. `fallback` names the action, such as "Table update failed".
template <class T, class Reader>
TableResult<T> recordOrError(const PosAnswer& answer, const QString& fallback, Reader reader) {
  auto record = reading::record<T>(answer, fallback, reader);
  if (!record) return std::unexpected(PosTablesException{record.error()});
  return *record;
}

}  // namespace

QCoro::Task<QList<RestaurantTable>> PosTables::getAllTables() {
  const QString path = QStringLiteral("tables");
  const PosAnswer answer = co_await POSServerService::get(path);
  co_return listOrLog<RestaurantTable>(answer, tableReader(), QStringLiteral("Tables get failed: "));
}

QCoro::Task<std::optional<RestaurantTable>> PosTables::getTable(QString id) {
  const QString path = QStringLiteral("tables/") + pathId(id);
  const PosAnswer answer = co_await POSServerService::get(path);
  auto table = reading::record<RestaurantTable>(answer, QStringLiteral("Fetching table failed"), tableReader());
  // The error text is dropped, so none covers a missing table as well as a failed request.
  if (!table) co_return std::nullopt;
  co_return *table;
}

QCoro::Task<TableResult<RestaurantTable>> PosTables::addTable(QJsonObject body) {
  const QString path = QStringLiteral("tables");
  const PosAnswer answer = co_await POSServerService::post(path, body);
  co_return recordOrError<RestaurantTable>(answer, QStringLiteral("Table creation failed"), tableReader());
}

QCoro::Task<TableResult<RestaurantTable>> PosTables::updateTable(QString id, QJsonObject body) {
  const QString path = QStringLiteral("tables/") + pathId(id);
  const PosAnswer answer = co_await POSServerService::put(path, body);
  co_return recordOrError<RestaurantTable>(answer, QStringLiteral("Table update failed"), tableReader());
}

QCoro::Task<PosAnswer> PosTables::deleteTable(QString id) {
  const QString path = QStringLiteral("tables/") + pathId(id);
  // The answer goes back undecoded, with a refusal or a missing answer included, so the caller has
  // to inspect it before treating the table as gone.
  const PosAnswer answer = co_await POSServerService::del(path);
  qDebug().noquote() << QStringLiteral("Table Deleted: ") + logText(answer);
  co_return answer;
}

QCoro::Task<QList<Section>> PosTables::getAllSections() {
  const QString path = QStringLiteral("tables/sections");
  const PosAnswer answer = co_await POSServerService::get(path);
  co_return listOrLog<Section>(answer, sectionReader(), QStringLiteral("Sections get failed: "));
}

QCoro::Task<TableResult<Section>> PosTables::addSection(QJsonObject body) {
  const QString path = QStringLiteral("tables/sections");
  // Creation posts to the path that also lists the sections; updates and deletions add the
  // section's id to it.
  const PosAnswer answer = co_await POSServerService::post(path, body);
  co_return recordOrError<Section>(answer, QStringLiteral("Section creation failed"), sectionReader());
}

QCoro::Task<TableResult<Section>> PosTables::updateSection(QString id, QJsonObject body) {
  const QString path = QStringLiteral("tables/sections/") + pathId(id);
  const PosAnswer answer = co_await POSServerService::put(path, body);
  co_return recordOrError<Section>(answer, QStringLiteral("Section update failed"), sectionReader());
}

QCoro::Task<PosAnswer> PosTables::deleteSection(QString id) {
  const QString path = QStringLiteral("tables/sections/") + pathId(id);
  // Handled as in deleteTable: the caller judges the answer, and no exception value is made from a
  // refusal.
  const PosAnswer answer = co_await POSServerService::del(path);
  qDebug().noquote() << QStringLiteral("Section Deleted: ") + logText(answer);
  co_return answer;
}

}  // namespace norvale
