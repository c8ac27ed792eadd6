#pragma once
// The dining tables and sections of the server. Writes raise PosTablesException with the
// server's message; reads answer none or an empty list; deletes hand back the answer.

#include <qcoro/qcorotask.h>

#include <QJsonObject>
#include <QList>
#include <QString>
#include <expected>
#include <optional>

#include "core/api/errors.h"
#include "core/net/pos_server_service.h"
#include "core/records/table_records.h"

namespace norvale {

template <class T>
using TableResult = std::expected<T, PosTablesException>;

class PosTables {
 public:
  static QCoro::Task<QList<RestaurantTable>> getAllTables();
  static QCoro::Task<std::optional<RestaurantTable>> getTable(QString id);
  static QCoro::Task<TableResult<RestaurantTable>> addTable(QJsonObject body);
  static QCoro::Task<TableResult<RestaurantTable>> updateTable(QString id, QJsonObject body);
  static QCoro::Task<PosAnswer> deleteTable(QString id);

  static QCoro::Task<QList<Section>> getAllSections();
  static QCoro::Task<TableResult<Section>> addSection(QJsonObject body);
  static QCoro::Task<TableResult<Section>> updateSection(QString id, QJsonObject body);
  static QCoro::Task<PosAnswer> deleteSection(QString id);
};

}  // namespace norvale
