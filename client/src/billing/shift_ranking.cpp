#include "billing/shift_ranking.h"

#include <QHash>

#include "core/cache/app_cache_service.h"
#include "core/storage/main_db.h"

namespace norvale {
namespace {

struct Held {
  bool ranked = false;
  std::optional<QString> shift;  // the shift it was ranked in (none: no shift open)
  QStringList ids;
};

Held& held() {
  static Held h;
  return h;
}

// The held order laid over the catalogue as it is now.
QList<POSProduct> inHeldOrder(const QList<POSProduct>& catalogue) {
  QHash<QString, qsizetype> at;
  at.reserve(catalogue.size());
  for (qsizetype i = 0; i < catalogue.size(); ++i) {
    if (catalogue[i].id) at.insert(*catalogue[i].id, i);
  }
  QList<POSProduct> out;
  out.reserve(held().ids.size());
  for (const QString& id : std::as_const(held().ids)) {
    if (auto it = at.constFind(id); it != at.cend()) out.append(catalogue[*it]);
  }
  return out;
}

}  // namespace

QCoro::Task<QList<POSProduct>> ShiftRanking::mostOrdered() {
  const std::optional<QString> shift = MainDB::currentShiftId();
  if (!held().ranked || held().shift != shift) co_return co_await rerank();
  const QList<POSProduct> catalogue = co_await AppCacheService::getProducts();
  co_return inHeldOrder(catalogue);
}

QCoro::Task<QList<POSProduct>> ShiftRanking::rerank() {
  const std::optional<QString> shift = MainDB::currentShiftId();
  // The server's ranking as of now, not a cached one from before the shift's sales.
  AppCacheService::invalidateOrderStats();
  const QList<POSProduct> ranked = co_await AppCacheService::getMostOrderedProducts();
  QStringList ids;
  ids.reserve(ranked.size());
  for (const POSProduct& p : ranked) {
    if (p.id) ids.append(*p.id);
  }
  // A failed read (nothing came) keeps no ranking, so the next look asks again.
  held() = Held{!ranked.isEmpty(), shift, ids};
  co_return ranked;
}

std::optional<QString> ShiftRanking::rankedShift() { return held().ranked ? held().shift : std::nullopt; }
QStringList ShiftRanking::rankedIds() { return held().ids; }

}  // namespace norvale
