/*
 * Reads and writes vendors and purchases through the POS server service and turns its JSON answers
 * into records. Each public method builds a path, awaits the answer and passes it to a reader that
 * decides what counts as failure. The full lists treat a refusal as empty, while writes and the
 * summary report it as an error. No state is kept between calls.
 */
#include "backoffice/pos_purchases.h"

#include <qcoro/qcorotimer.h>

#include <QDebug>
#include <QJsonArray>
#include <chrono>

#include "core/api/reading.h"
#include "core/net/answer.h"
#include "core/net/pos_server_service.h"
#include "core/util/json_text.h"

namespace norvale {

namespace {

// Whether the answer holds a list in `data`; a refusal or a missing `data` is logged.
bool holdsList(const PosAnswer& answer, const QString& logPrefix) {
  // The order matters: the answer is dereferenced only once hasData() has passed. A data value
  // that is not an array counts as no list.
  if (reading::hasData(answer) && !isRefusal(*answer) && answer->toObject().value(QStringLiteral("data")).isArray()) {
    return true;
  }
  qDebug().noquote() << logPrefix + logText(answer);
  return false;
}

// The answer's list read record by record; a refusal or a missing `data` gives an empty list and
// a log line.
template <class T>
records::ReadResult<QList<T>> readList(const PosAnswer& answer, const QString& logPrefix) {
  // An empty list is a success here, so a caller cannot tell a refusal from a shop without
  // records; only the log shows the difference.
  if (!holdsList(answer, logPrefix)) return QList<T>{};
  auto list = reading::list<T>(
      answer, [](const QJsonObject& map) { return T::fromMap(map); }, true);
  if (!list) qDebug().noquote() << logPrefix + list.error();
  return list;
}

// The stored record of a write, or the refusal's message.
template <class T>
SaveResult<T> readSaved(const PosAnswer& answer, const QString& logPrefix, const QString& fallback) {
  // There are three outcomes. A readable object is returned as the record. An unreadable one gives
  // the reader's error, although the server did not refuse the write. Anything else, including
  // data that is not an object, gives the message drawn from the answer, with the fallback at
  // hand.
  if (reading::hasData(answer) && !isRefusal(*answer)) {
    const QJsonValue data = answer->toObject().value(QStringLiteral("data"));
    if (data.isObject()) {
      auto record = T::fromMap(data.toObject());
      if (record) return *record;
      qDebug().noquote() << logPrefix + record.error();
      return std::unexpected(record.error());
    }
  }
  qDebug().noquote() << logPrefix + logText(answer);
  return std::unexpected(reading::messageOf(answer, fallback));
}

// The purchases a list answer holds, read as readList reads them but a slice at a time with a
// turn of the event loop between two slices: a shop's purchases run to thousands, each with its
// lines, too many to read in one turn without the screen waiting for them stalling.
QCoro::Task<records::ReadResult<QList<Purchase>>> readPurchasesInSlices(PosAnswer answer, QString logPrefix) {
  // With 250 purchases the loop pauses before items 100 and 200, giving slices of 100, 100 and 50.
  // A list of 100 or fewer is read without a pause.
  constexpr qsizetype kPerSlice = 100;
  if (!holdsList(answer, logPrefix)) co_return QList<Purchase>{};
  const QJsonArray items = answer->toObject().value(QStringLiteral("data")).toArray();
  auto reader = [](const QJsonObject& map) { return Purchase::fromMap(map); };
  QList<Purchase> out;
  out.reserve(items.size());
  for (qsizetype i = 0; i < items.size(); ++i) {
    // A sleep of zero still returns to the event loop, so waiting input and painting get their
    // turn. The answer and the log prefix are taken by value so that the coroutine owns them
    // across these pauses.
    if (i > 0 && i % kPerSlice == 0) co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    records::ReadResult<Purchase> one = reading::element<Purchase>(items.at(i), reader);
    if (!one) {
      qDebug().noquote() << logPrefix + one.error();
      // One unreadable purchase fails the whole read; those already read are dropped, so a caller
      // never gets a partial list.
      co_return std::unexpected(one.error());
    }
    out.append(std::move(*one));
  }
  co_return out;
}

}  // namespace

QCoro::Task<records::ReadResult<QList<Vendor>>> PosVendors::getAllVendors() {
  const QString path = QStringLiteral("vendors");
  const PosAnswer answer = co_await POSServerService::get(path);
  co_return readList<Vendor>(answer, QStringLiteral("Vendors get failed: "));
}

// The arguments are taken by value because the coroutine can outlive the caller's own copies while
// it waits for the server.
QCoro::Task<SaveResult<Vendor>> PosVendors::addVendor(QJsonObject body) {
  const QString path = QStringLiteral("vendors");
  const PosAnswer answer = co_await POSServerService::post(path, body);
  co_return readSaved<Vendor>(answer, QStringLiteral("Vendor add failed: "),
                              QStringLiteral("Adding the vendor failed"));
}

QCoro::Task<SaveResult<Vendor>> PosVendors::updateVendor(QString id, QJsonObject body) {
  const QString path = QStringLiteral("vendors/") + reading::pathId(id);
  const PosAnswer answer = co_await POSServerService::put(path, body);
  co_return readSaved<Vendor>(answer, QStringLiteral("Vendor update failed: "),
                              QStringLiteral("Updating the vendor failed"));
}

QCoro::Task<records::ReadResult<QList<Purchase>>> PosPurchases::getAllPurchases() {
  const QString path = QStringLiteral("purchases");
  const PosAnswer answer = co_await POSServerService::get(path);
  // The reading is awaited as well as the request, since it can suspend between slices.
  co_return co_await readPurchasesInSlices(answer, QStringLiteral("Purchases get failed: "));
}

QCoro::Task<PageResult<Purchase>> PosPurchases::getPurchasePage(PageQuery query,
                                                                 std::optional<PurchaseStatus> status) {
  QString path = QStringLiteral("purchases?") + query.queryText();
  // Without a status the parameter is left out, and the request does not narrow the page by
  // status. The query text goes first, so the status joins it with an ampersand.
  if (status) path += QStringLiteral("&status=") + purchaseStatusName(*status);
  const PosAnswer answer = co_await POSServerService::get(path);
  co_return readPage<Purchase>(
      answer, [](const QJsonObject& map) { return Purchase::fromMap(map); }, query,
      QStringLiteral("Reading the purchases failed"));
}

// All or nothing: the figures are returned only when every one of them was in the answer as a
// number. Unlike the full lists, a refusal or a missing answer is an error here, so it cannot pass
// for a row of zeros.
QCoro::Task<std::expected<PurchaseStatistics, QString>> PosPurchases::getSummary() {
  const QString failed = QStringLiteral("Reading the purchase figures failed");
  const PosAnswer answer = co_await POSServerService::get(QStringLiteral("purchases/summary"));
  // This must come before the next test, which dereferences the answer.
  if (!answer) co_return std::unexpected(noAnswerText(failed));
  if (isRefusal(*answer) || !reading::hasData(answer)) co_return std::unexpected(reading::messageOf(answer, failed));
  // If data is not an object, this yields an empty one, and the loop then fails at its first key.
  const QJsonObject data = answer->toObject().value(QStringLiteral("data")).toObject();
  PurchaseStatistics s;
  // Pairs each JSON key with the field it fills. The pairs must share one type for the braced list
  // to compile, so a further figure needs a qint64 field as well.
  for (const auto& [key, into] : {std::pair{"totalPurchases", &s.totalPurchases}, std::pair{"pendingCount", &s.pendingCount},
                                  std::pair{"receivedCount", &s.receivedCount}, std::pair{"cancelledCount", &s.cancelledCount},
                                  std::pair{"totalAmount", &s.totalAmount}, std::pair{"pendingAmount", &s.pendingAmount},
                                  std::pair{"receivedAmount", &s.receivedAmount}}) {
    const QJsonValue v = data.value(QLatin1String(key));
    // The message names the missing key, for example "Reading the purchase figures failed: no
    // pendingCount". A missing key and a value that is not a number are treated alike.
    if (!v.isDouble()) co_return std::unexpected(failed + QStringLiteral(": no ") + QLatin1String(key));
    *into = v.toInteger();
  }
  co_return s;
}

QCoro::Task<SaveResult<Purchase>> PosPurchases::addPurchase(QJsonObject body) {
  const QString path = QStringLiteral("purchases");
  const PosAnswer answer = co_await POSServerService::post(path, body);
  co_return readSaved<Purchase>(answer, QStringLiteral("Purchase add failed: "),
                                QStringLiteral("Saving the purchase failed"));
}

// Differs from addPurchase() in putting to the path of one purchase instead of posting to the
// collection; the answer is read the same way, so success yields the record as the server returned
// it, not the body that was sent.
QCoro::Task<SaveResult<Purchase>> PosPurchases::updatePurchase(QString id, QJsonObject body) {
  const QString path = QStringLiteral("purchases/") + reading::pathId(id);
  const PosAnswer answer = co_await POSServerService::put(path, body);
  co_return readSaved<Purchase>(answer, QStringLiteral("Purchase update failed: "),
                                QStringLiteral("Updating the purchase failed"));
}

}  // namespace norvale
