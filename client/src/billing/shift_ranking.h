#pragma once
// The order of the "Most Ordered" products while a shift lasts. The cashier learns where each
// product's tile sits; if the tiles moved after every sale (as the shop's sales re-rank them),
// the next tap at a tile's old place would sell another product. So the ranking is taken once
// per shift, when billing first shows it in that shift, and kept for the rest of the shift,
// across sales, saved orders and visits to other screens; the cashier can ask for a new one.

#include <qcoro/qcorotask.h>

#include <QList>
#include <QStringList>
#include <optional>

#include "core/records/catalogue_records.h"

namespace norvale {

class ShiftRanking {
 public:
  // The most-ordered products in the order ranked for the current shift (ranked now when the
  // shift has none yet), as fresh product records: a price changed since shows its new price.
  // A product deleted since is left out; one added since is not listed until the next ranking.
  static QCoro::Task<QList<POSProduct>> mostOrdered();
  // Ranks the products again for the current shift and gives them in the new order.
  static QCoro::Task<QList<POSProduct>> rerank();

  // The shift whose ranking is held (none while no ranking is held), and the product ids in it.
  static std::optional<QString> rankedShift();
  static QStringList rankedIds();
};

}  // namespace norvale
