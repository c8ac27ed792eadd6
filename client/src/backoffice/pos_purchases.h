#pragma once
// The purchase orders and vendors of the server. List reads yield an empty list when the server
// refuses or cannot be reached (after a log line) and an error only when an answer holds a
// record that cannot be read. Writes yield the stored record, or the server's message of a
// refusal (a fixed text when no answer came).

#include <qcoro/qcorotask.h>

#include <QJsonObject>
#include <QList>
#include <QString>
#include <expected>

#include "backoffice/purchase_records.h"

namespace norvale {

template <class T>
using SaveResult = std::expected<T, QString>;

class PosVendors {
 public:
  static QCoro::Task<records::ReadResult<QList<Vendor>>> getAllVendors();
  static QCoro::Task<SaveResult<Vendor>> addVendor(QJsonObject body);
  static QCoro::Task<SaveResult<Vendor>> updateVendor(QString id, QJsonObject body);
};

class PosPurchases {
 public:
  static QCoro::Task<records::ReadResult<QList<Purchase>>> getAllPurchases();
  static QCoro::Task<SaveResult<Purchase>> addPurchase(QJsonObject body);
  static QCoro::Task<SaveResult<Purchase>> updatePurchase(QString id, QJsonObject body);
};

}  // namespace norvale
