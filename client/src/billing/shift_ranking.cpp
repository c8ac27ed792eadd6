#include "billing/shift_ranking.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <algorithm>

#include "core/cache/app_cache_service.h"
#include "core/storage/box.h"
#include "core/storage/main_db.h"
#include "shell/shift/shift_service.h"

namespace norvale {
namespace {

// The ranking as the main box holds it.
struct Held {
  std::optional<QString> shift;  // none: taken while no shift was open
  QStringList ids;               // the products of the places, in place order
  // The newest creation time in the catalogue when the ranking was taken: a product created
  // after it is new and takes a place at the end.
  std::optional<QDateTime> newestAt;
};

std::optional<QString> openShiftId() {
  const std::optional<QString> id = MainDB::currentShiftId();
  if (!id || id->trimmed().isEmpty()) return std::nullopt;
  return id;
}

std::optional<Held> readHeld() {
  const QJsonValue value = DB::main().get(QString::fromLatin1(ShiftRanking::kBoxKey));
  if (!value.isObject()) return std::nullopt;
  const QJsonObject o = value.toObject();
  Held held;
  if (o.value("shiftId").isString() && !o.value("shiftId").toString().isEmpty())
    held.shift = o.value("shiftId").toString();
  for (const QJsonValue& id : o.value("ids").toArray()) {
    if (id.isString() && !id.toString().isEmpty()) held.ids.append(id.toString());
  }
  const QDateTime newest = QDateTime::fromString(o.value("newestAt").toString(), Qt::ISODateWithMs);
  if (newest.isValid()) held.newestAt = newest;
  if (held.ids.isEmpty()) return std::nullopt;
  return held;
}

void writeHeld(const Held& held) {
  QJsonArray ids;
  for (const QString& id : held.ids) ids.append(id);
  DB::main().put(QString::fromLatin1(ShiftRanking::kBoxKey),
                 QJsonObject{{"shiftId", held.shift ? QJsonValue(*held.shift) : QJsonValue()},
                             {"ids", ids},
                             {"newestAt", held.newestAt ? QJsonValue(held.newestAt->toUTC().toString(Qt::ISODateWithMs))
                                                        : QJsonValue()}});
}

std::optional<QDateTime> newestOf(const QList<POSProduct>& catalogue) {
  std::optional<QDateTime> newest;
  for (const POSProduct& p : catalogue) {
    if (p.createdAt.isValid() && (!newest || p.createdAt > *newest)) newest = p.createdAt;
  }
  return newest;
}

// The held places laid over the catalogue as it is now. Products created since the ranking are
// given the next places at the end (oldest first) and kept in `held`; `grown` tells whether any was.
RankedPlaces lay(Held& held, const QList<POSProduct>& catalogue, bool* grown) {
  QHash<QString, qsizetype> at;
  at.reserve(catalogue.size());
  for (qsizetype i = 0; i < catalogue.size(); ++i) {
    if (catalogue[i].id) at.insert(*catalogue[i].id, i);
  }
  if (held.newestAt) {
    QSet<QString> placed(held.ids.cbegin(), held.ids.cend());
    QList<qsizetype> added;
    for (qsizetype i = 0; i < catalogue.size(); ++i) {
      const POSProduct& p = catalogue[i];
      if (p.id && p.createdAt.isValid() && p.createdAt > *held.newestAt && !placed.contains(*p.id)) added.append(i);
    }
    std::sort(added.begin(), added.end(), [&catalogue](qsizetype a, qsizetype b) {
      if (catalogue[a].createdAt != catalogue[b].createdAt) return catalogue[a].createdAt < catalogue[b].createdAt;
      return *catalogue[a].id < *catalogue[b].id;
    });
    for (const qsizetype i : added) {
      if (placed.contains(*catalogue[i].id)) continue;  // a second record of the same product
      held.ids.append(*catalogue[i].id);
      placed.insert(*catalogue[i].id);
      *grown = true;
    }
  }
  RankedPlaces out;
  out.places.reserve(held.ids.size());
  for (const QString& id : std::as_const(held.ids)) {
    if (auto it = at.constFind(id); it != at.cend()) {
      out.places.append(out.products.size());
      out.products.append(catalogue[*it]);
    } else {
      out.places.append(-1);
    }
  }
  while (!out.places.isEmpty() && out.places.last() < 0) out.places.removeLast();
  return out;
}

QCoro::Task<RankedPlaces> placesOf(Held held) {
  const QList<POSProduct> catalogue = co_await AppCacheService::getProducts();
  // A ranking taken while the catalogue was read is the one that holds.
  const std::optional<Held> now = readHeld();
  if (now) held = *now;
  bool grown = false;
  RankedPlaces places = lay(held, catalogue, &grown);
  if (grown && now) writeHeld(held);
  co_return places;
}

}  // namespace

QCoro::Task<RankedPlaces> ShiftRanking::mostOrdered() {
  const std::optional<QString> shift = openShiftId();
  std::optional<Held> held = readHeld();
  // A ranking of another shift is replaced; one taken without a shift is this shift's.
  if (!held || (shift && held->shift && *held->shift != *shift)) co_return co_await rerank();
  if (shift && !held->shift) {
    held->shift = shift;
    writeHeld(*held);
  }
  co_return co_await placesOf(*held);
}

QCoro::Task<RankedPlaces> ShiftRanking::rerank() {
  const std::optional<QString> shift = openShiftId();
  // The server's ranking as of now, not a cached one from before the shift's sales.
  AppCacheService::invalidateOrderStats();
  const QList<POSProduct> ranked = co_await AppCacheService::getMostOrderedProducts();
  if (ranked.isEmpty()) {
    // Nothing came (the server failed, or the catalogue is empty): the places held stay, and
    // with none held the next look asks again.
    if (const std::optional<Held> kept = readHeld()) co_return co_await placesOf(*kept);
    co_return RankedPlaces{};
  }
  Held held;
  held.shift = shift;
  for (const POSProduct& p : ranked) {
    if (p.id && !held.ids.contains(*p.id)) held.ids.append(*p.id);
  }
  held.newestAt = newestOf(co_await AppCacheService::getProducts());
  writeHeld(held);
  co_return co_await placesOf(held);
}

std::optional<QString> ShiftRanking::rankedShift() {
  const std::optional<Held> held = readHeld();
  return held ? held->shift : std::nullopt;
}

QStringList ShiftRanking::rankedIds() {
  const std::optional<Held> held = readHeld();
  return held ? held->ids : QStringList();
}

void ShiftRanking::onShiftChange(QObject* context, std::function<void()> reload) {
  QPointer<QObject> guard(context);
  QObject::connect(&ShiftService::currentShiftNotifier(), &ChangeNotifier::changed, context, [guard, reload] {
    // The holder changes before the box takes the shift's id: look once both agree.
    QTimer::singleShot(0, guard, [guard, reload] {
      const std::optional<QString> shift = openShiftId();
      if (guard && shift && shift != rankedShift()) reload();
    });
  });
}

}  // namespace norvale
