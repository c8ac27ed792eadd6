/*
 * Sends the order requests through POSServerService and turns the answers into OrderModel values,
 * with small local helpers shared by the public methods. Plain list reads flatten a failure to an
 * empty list, while page reads and the checked reads keep its reason. The writes await the answer,
 * drop the cached order statistics whatever it says, and then decode it. Creating, voiding and
 * refunding share one helper, which also decides whether a request may be sent again. Errors
 * travel as std::expected values and are not thrown here.
 */
#include "core/api/pos_orders.h"

#include <QUrl>
#include <QtDebug>

#include "core/api/cache_invalidation.h"
#include "core/api/reading.h"
#include "core/util/json_text.h"

namespace norvale {
namespace {

using reading::pathId;

// The one decoder handed to reading::list, reading::record and readPage, so that orders are built
// alike whichever route they come from.
auto orderReader() {
  return [](const QJsonObject& map) { return OrderModel::fromMap(map); };
}

// An order list; empty (and, with a prefix, a log line) when nothing could be read.
QList<OrderModel> orderList(const PosAnswer& answer, const QString& logPrefix = {}) {
  auto orders = reading::list<OrderModel>(answer, orderReader(), false);
  // A list that was read but is empty is logged like a failure when there is a prefix: the caller
  // gets an empty list in both cases, and just the log tells them apart.
  if (orders && !orders->isEmpty()) return *orders;
  if (!logPrefix.isEmpty()) qDebug().noquote() << logPrefix + (orders ? logText(answer) : orders.error());
  return {};
}

// Path and prefix are taken by value because the coroutine outlives the call: the getters below
// return its task without awaiting it, and references to their temporaries would dangle after the
// first suspension.
QCoro::Task<QList<OrderModel>> listAt(QString path, QString logPrefix) {
  const PosAnswer answer = co_await POSServerService::get(path);
  co_return orderList(answer, logPrefix);
}

// Both values go into one arg() call on purpose. An encoded time such as
// "2024-05-01T09%3A30%3A00%2B04%3A00" holds "%2" itself, and a second, chained arg() would replace
// that as well as the real marker. The path already has its "?", so callers add further parameters
// with "&".
QString dateRangePath(const QDateTime& start, const QDateTime& end) {
  return QStringLiteral("orders?startDate=%1&endDate=%2")
      .arg(QString::fromLatin1(QUrl::toPercentEncoding(rfc3339Local(start))),
           QString::fromLatin1(QUrl::toPercentEncoding(rfc3339Local(end))));
}

void dropOrderStats() {
  // cacheInvalidation() may give null; then there is nothing to drop and the write goes on as
  // usual.
  if (auto* caches = cacheInvalidation()) caches->invalidateOrderStats();
}

// Wraps the error text of the decoding in PosApiException, the error type shared by readOrder and
// the writes that go through postOrderWrite.
OrderResult<OrderModel> orderOrError(const PosAnswer& answer, const QString& fallback) {
  auto order = reading::record<OrderModel>(answer, fallback, orderReader());
  if (!order) return std::unexpected(PosApiException{order.error()});
  return *order;
}

// A sale's creation, an order void, a payment void and a refund: each of these routes answers a
// request whose idempotency key it has seen with the order as it stands, writing nothing, so a
// keyed one may go out again when its connection closed before any answer.
QCoro::Task<OrderResult<OrderModel>> postOrderWrite(QString path, QJsonObject body, QString fallback) {
  // A key that is missing, not a string or just blanks counts as no key, because toString() gives
  // an empty text for other JSON types. Such a request must not be marked replayable, or a repeat
  // could record a second sale or refund.
  const bool keyed = !body.value(QStringLiteral("idempotencyKey")).toString().trimmed().isEmpty();
  const Resend resend = keyed ? Resend::Replayable : Resend::AsTheManagerDoes;
  const bool requiresAuth = true;
  const PosAnswer answer = co_await POSServerService::post(path, body, requiresAuth, resend);
  // Dropped before the answer is judged: a write whose answer was lost may still have been stored,
  // and a needless drop costs no more than a fresh read.
  dropOrderStats();
  co_return orderOrError(answer, fallback);
}

}  // namespace

MostOrderedItemSummary MostOrderedItemSummary::fromMap(const QJsonObject& map) {
  // When jsonText finds no text for the id, the entry keeps an empty product id and stays in the
  // list.
  return {jsonText(map.value(QStringLiteral("productId"))).value_or(QString())};
}

// Qt writes no offset for a plain local time in ISODate format, so the moment is first tied to its
// own offset. With a local zone four hours ahead, 05:30 UTC becomes 09:30 with an offset of 14400
// seconds, written as "+04:00". The offset is that of the given date, so daylight saving is
// followed.
QString rfc3339Local(const QDateTime& t) {
  const QDateTime local = t.toLocalTime();
  return local.toOffsetFromUtc(local.offsetFromUtc()).toString(Qt::ISODate);
}

QCoro::Task<std::optional<OrderModel>> PosOrders::getOrder(QString id) {
  const QString path = QStringLiteral("orders/") + pathId(id);
  const PosAnswer answer = co_await POSServerService::get(path);
  auto order = reading::record<OrderModel>(answer, QStringLiteral("Fetching order failed"), orderReader());
  // The reason of the failure is dropped here; readOrder is the variant that keeps it.
  if (!order) co_return std::nullopt;
  co_return *order;
}

QCoro::Task<QList<OrderModel>> PosOrders::getActiveOrders() { return listAt(QStringLiteral("orders/active"), {}); }
QCoro::Task<OrderResult<QList<OrderModel>>> PosOrders::readActiveOrders() {
  const QString failed = QStringLiteral("Reading the open orders failed");
  const PosAnswer answer = co_await POSServerService::get(QStringLiteral("orders/active"));
  // The failures are told apart in this order: no answer, a refusal, then orders that cannot be
  // decoded. The decoder's own text gets the prefix, as it does not say which read failed. An
  // empty list passes all three checks and is returned as a success.
  if (!answer) co_return std::unexpected(PosApiException{noAnswerText(failed)});
  if (isRefusal(*answer)) co_return std::unexpected(PosApiException{reading::messageOf(answer, failed)});
  auto orders = reading::list<OrderModel>(answer, orderReader(), true);
  if (!orders) co_return std::unexpected(PosApiException{failed + QStringLiteral(": ") + orders.error()});
  co_return *orders;
}

QCoro::Task<OrderResult<OrderModel>> PosOrders::readOrder(QString id) {
  const PosAnswer answer = co_await POSServerService::get(QStringLiteral("orders/") + pathId(id));
  co_return orderOrError(answer, QStringLiteral("Reading the order failed"));
}

QCoro::Task<QList<OrderModel>> PosOrders::getTableOrders() { return listAt(QStringLiteral("orders/table"), {}); }
QCoro::Task<QList<OrderModel>> PosOrders::getDeliveryOrders() { return listAt(QStringLiteral("orders/delivery"), {}); }
QCoro::Task<QList<OrderModel>> PosOrders::getTakeawayOrders() { return listAt(QStringLiteral("orders/takeaway"), {}); }
QCoro::Task<QList<OrderModel>> PosOrders::getSalesOrders() { return listAt(QStringLiteral("orders/sales"), {}); }

QCoro::Task<PageResult<OrderModel>> PosOrders::getOrderPage(OrderList list, PageQuery query) {
  QString path;
  // Each path ends in "?" or "&" so that the paging text can be appended directly; a new list must
  // keep to that. There is no default branch, which lets the compiler warn about an unhandled list
  // instead of sending an empty path.
  switch (list) {
    case OrderList::active: path = QStringLiteral("orders/active?"); break;
    case OrderList::table: path = QStringLiteral("orders/table?"); break;
    case OrderList::delivery: path = QStringLiteral("orders/delivery?"); break;
    case OrderList::takeaway: path = QStringLiteral("orders/takeaway?"); break;
    case OrderList::sales: path = QStringLiteral("orders/sales?"); break;
    case OrderList::voided: path = QStringLiteral("orders?status=voided&"); break;
  }
  const PosAnswer answer = co_await POSServerService::get(path + query.queryText());
  auto page = readPage<OrderModel>(answer, orderReader(), query, QStringLiteral("Reading the orders failed"));
  if (page && list == OrderList::sales) {
    // The server's sales hold the voided orders too; they are shown under their own list, and a
    // page short of them still counts as full for what follows it.
    page->rows.removeIf([](const OrderModel& o) {
      // Either sign is enough: the order's own void state, or a payment status that reads "voided"
      // once trimmed and compared without case, such as " Voided ". If 3 of 50 rows match, 47
      // remain, and the other fields of the page stay as readPage set them.
      return o.isVoided() || o.paymentStatus.trimmed().compare(QStringLiteral("voided"), Qt::CaseInsensitive) == 0;
    });
  }
  co_return page;
}

QCoro::Task<QList<OrderModel>> PosOrders::getAllOrders() {
  const QString path = QStringLiteral("orders");
  const PosAnswer answer = co_await POSServerService::get(path);
  // Logs the whole answer before decoding, so a successful read leaves a line too.
  qDebug().noquote() << QStringLiteral("Orders: ") + logText(answer);
  co_return orderList(answer, QStringLiteral("Orders get failed: "));
}

QCoro::Task<QList<OrderModel>> PosOrders::getOrdersByDateRange(QDateTime start, QDateTime end) {
  const PosAnswer answer = co_await POSServerService::get(dateRangePath(start, end));
  co_return orderList(answer, QStringLiteral("Orders date range get failed: "));
}

QCoro::Task<QList<OrderModel>> PosOrders::getOrderSummariesByDateRange(QDateTime start, QDateTime end) {
  const PosAnswer answer = co_await POSServerService::get(dateRangePath(start, end) + QStringLiteral("&view=summary"));
  co_return orderList(answer, QStringLiteral("Order summaries date range get failed: "));
}

QCoro::Task<PageResult<OrderModel>> PosOrders::getOrderSummaryPage(QDateTime start, QDateTime end, PageQuery query) {
  // The paging text follows the "&" that ends the summary parameter; without it the two would run
  // together.
  const PosAnswer answer =
      co_await POSServerService::get(dateRangePath(start, end) + QStringLiteral("&view=summary&") + query.queryText());
  co_return readPage<OrderModel>(answer, orderReader(), query, QStringLiteral("Reading the day's orders failed"));
}

QCoro::Task<QList<MostOrderedItemSummary>> PosOrders::getMostOrderedItems() {
  const QString path = QStringLiteral("orders/most-ordered?limit=24");
  const PosAnswer answer = co_await POSServerService::get(path);
  QList<MostOrderedItemSummary> items;
  // No answer, an answer that is not an object and a `data` that is not an array all end in an
  // empty list without a log line.
  if (!answer || !answer->isObject()) co_return items;
  const QJsonValue data = answer->toObject().value(QStringLiteral("data"));
  if (!data.isArray()) co_return items;
  for (const QJsonValue& entry : data.toArray()) {
    // One element of the wrong type discards the entries already gathered, so the caller gets the
    // whole ranking or none of it.
    if (!entry.isObject()) {
      qDebug().noquote() << QStringLiteral("Most ordered get failed: a list element is not an object");
      co_return QList<MostOrderedItemSummary>{};
    }
    items.append(MostOrderedItemSummary::fromMap(entry.toObject()));
  }
  co_return items;
}

QCoro::Task<OrderResult<OrderModel>> PosOrders::createOrder(QJsonObject body) {
  // Not a coroutine itself: it passes on the task of postOrderWrite, whose frame owns the moved
  // body. The void and refund calls below work the same way.
  return postOrderWrite(QStringLiteral("orders"), std::move(body), QStringLiteral("Order creation failed"));
}

QCoro::Task<std::optional<OrderModel>> PosOrders::updateOrder(QString id, QJsonObject body) {
  const QString path = QStringLiteral("orders/") + pathId(id);
  const PosAnswer answer = co_await POSServerService::put(path, body);
  // As in postOrderWrite, this comes before decoding, so that an update with an unreadable answer
  // still drops the statistics.
  dropOrderStats();
  auto order = reading::record<OrderModel>(answer, QStringLiteral("Order update failed"), orderReader());
  if (order) co_return *order;
  qDebug().noquote() << QStringLiteral("Order update failed: ") + logText(answer);
  co_return std::nullopt;
}

QCoro::Task<std::expected<OrderModel, OrderUpdateFailure>> PosOrders::updateOrderChecked(QString id, QJsonObject body) {
  const QString path = QStringLiteral("orders/") + pathId(id);
  // putWithStatus is used because a PosAnswer alone carries no HTTP status, and the caller needs
  // to know a 404 from other failures.
  const auto answer = co_await POSServerService::putWithStatus(path, body);
  dropOrderStats();
  if (!answer)
    co_return std::unexpected(OrderUpdateFailure{QStringLiteral("Order update failed: no answer from the server")});
  const PosAnswer decoded = answer->body;
  auto order = reading::record<OrderModel>(decoded, QStringLiteral("Order update failed"), orderReader());
  // Success needs both a readable order and a 2xx status. A 409 that carries a readable order is
  // still a failure, with its text taken from the answer; a 200 with an unreadable order fails
  // with the decoder's text and `notFound` false; a 404 sets `notFound` true.
  if (order && answer->status >= 200 && answer->status <= 299) co_return *order;
  co_return std::unexpected(
      OrderUpdateFailure{order ? reading::messageOf(decoded, QStringLiteral("Order update failed")) : order.error(),
                         answer->status == 404});
}

QCoro::Task<OrderResult<OrderModel>> PosOrders::voidOrder(QString id, QJsonObject body) {
  return postOrderWrite(QStringLiteral("orders/") + pathId(id) + QStringLiteral("/void"), std::move(body),
                        QStringLiteral("Voiding order failed"));
}

QCoro::Task<OrderResult<OrderModel>> PosOrders::voidPayment(QString id, QString paymentId, QJsonObject body) {
  // Each id goes through pathId on its own, so the slashes between the fixed parts are the only
  // ones added here.
  return postOrderWrite(QStringLiteral("orders/") + pathId(id) + QStringLiteral("/payments/") + pathId(paymentId) +
                            QStringLiteral("/void"),
                        std::move(body), QStringLiteral("Voiding payment failed"));
}

QCoro::Task<OrderResult<OrderModel>> PosOrders::refundOrder(QString id, QJsonObject body) {
  return postOrderWrite(QStringLiteral("orders/") + pathId(id) + QStringLiteral("/refunds"), std::move(body),
                        QStringLiteral("Refund failed"));
}

}  // namespace norvale
