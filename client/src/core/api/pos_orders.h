#pragma once
// The orders of the server. Reads answer none or an empty list on failure, except the page
// reads of the lists, which say why they failed; writes that create
// or reverse an order raise PosApiException with the server's message; every write drops the
// most-ordered list.

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <expected>
#include <optional>

#include "core/api/errors.h"
#include "core/api/paging.h"
#include "core/records/order_records.h"

namespace norvale {

// One entry of the most-ordered list: only the product id is kept.
struct MostOrderedItemSummary {
  QString productId;
  static MostOrderedItemSummary fromMap(const QJsonObject& map);
};

// Why an update stored nothing: `notFound` only when the server answered 404 for that order.
struct OrderUpdateFailure {
  QString message;
  bool notFound = false;
};

// The lists of the orders screen. `sales` holds the orders paid, refunded or both; the voided
// ones have a list of their own.
enum class OrderList { active, table, delivery, takeaway, sales, voided };

template <class T>
using OrderResult = std::expected<T, PosApiException>;

class PosOrders {
 public:
  static QCoro::Task<std::optional<OrderModel>> getOrder(QString id);
  static QCoro::Task<QList<OrderModel>> getActiveOrders();
  // The same list, or why it could not be read (no answer, a refusal, an unreadable order), so
  // that "none open" is told apart from "not known".
  static QCoro::Task<OrderResult<QList<OrderModel>>> readActiveOrders();
  // The order, or why it could not be read (the server's message; a fixed text without an answer).
  static QCoro::Task<OrderResult<OrderModel>> readOrder(QString id);
  static QCoro::Task<QList<OrderModel>> getTableOrders();
  static QCoro::Task<QList<OrderModel>> getDeliveryOrders();
  static QCoro::Task<QList<OrderModel>> getTakeawayOrders();
  static QCoro::Task<QList<OrderModel>> getSalesOrders();
  static QCoro::Task<QList<OrderModel>> getAllOrders();
  // One page of a list, newest first; an error (never an empty page) when it could not be read.
  static QCoro::Task<PageResult<OrderModel>> getOrderPage(OrderList list, PageQuery query);
  // The orders between the two moments, sent as RFC 3339 times with the local offset.
  static QCoro::Task<QList<OrderModel>> getOrdersByDateRange(QDateTime start, QDateTime end);
  // The same orders with their own fields only: no lines, payments, refunds, customer, table or
  // staff records, for lists that show one line per order.
  static QCoro::Task<QList<OrderModel>> getOrderSummariesByDateRange(QDateTime start, QDateTime end);
  // One page of those summaries, newest first: the day lists that load more as they scroll.
  static QCoro::Task<PageResult<OrderModel>> getOrderSummaryPage(QDateTime start, QDateTime end, PageQuery query);
  // The 24 most-ordered products, most ordered first.
  static QCoro::Task<QList<MostOrderedItemSummary>> getMostOrderedItems();

  static QCoro::Task<OrderResult<OrderModel>> createOrder(QJsonObject body);
  // None (and a log line) on any failure, so that the caller can fall back to creating the order.
  static QCoro::Task<std::optional<OrderModel>> updateOrder(QString id, QJsonObject body);
  // The update with its failure told apart: not found (404), or a refusal, time-out or
  // transport failure with its message.
  static QCoro::Task<std::expected<OrderModel, OrderUpdateFailure>> updateOrderChecked(QString id, QJsonObject body);
  static QCoro::Task<OrderResult<OrderModel>> voidOrder(QString id, QJsonObject body);
  static QCoro::Task<OrderResult<OrderModel>> voidPayment(QString id, QString paymentId, QJsonObject body);
  static QCoro::Task<OrderResult<OrderModel>> refundOrder(QString id, QJsonObject body);
};

// A moment as RFC 3339 text with the local offset ("2024-05-01T09:30:00+04:00"), for queries.
QString rfc3339Local(const QDateTime& t);

}  // namespace norvale
