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
#include <optional>

#include "backoffice/purchase_records.h"
#include "core/api/paging.h"

namespace norvale {

template <class T>
using SaveResult = std::expected<T, QString>;

class PosVendors {
 public:
  static QCoro::Task<records::ReadResult<QList<Vendor>>> getAllVendors();
  static QCoro::Task<SaveResult<Vendor>> addVendor(QJsonObject body);
  static QCoro::Task<SaveResult<Vendor>> updateVendor(QString id, QJsonObject body);
};

// The figures over every purchase of the account, as the server sums them.
struct PurchaseStatistics {
  qint64 totalPurchases = 0;
  qint64 pendingCount = 0;
  qint64 receivedCount = 0;
  qint64 cancelledCount = 0;
  qint64 totalAmount = 0;  // pending and received: cancelled purchases spent nothing
  qint64 pendingAmount = 0;
  qint64 receivedAmount = 0;
};

class PosPurchases {
 public:
  static QCoro::Task<records::ReadResult<QList<Purchase>>> getAllPurchases();
  // One page of the purchases, newest first, of one status when given. A failed read says why.
  static QCoro::Task<PageResult<Purchase>> getPurchasePage(PageQuery query, std::optional<PurchaseStatus> status);
  // The server's figures over every purchase; a failed read says why.
  static QCoro::Task<std::expected<PurchaseStatistics, QString>> getSummary();
  static QCoro::Task<SaveResult<Purchase>> addPurchase(QJsonObject body);
  static QCoro::Task<SaveResult<Purchase>> updatePurchase(QString id, QJsonObject body);
};

}  // namespace norvale
