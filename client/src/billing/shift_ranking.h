#pragma once
// The places of the "Most Ordered" products while a shift lasts. The cashier learns where each
// product's tile sits; if the tiles moved after a sale (as the shop's sales re-rank them), the
// next tap at a tile's old place would sell another product. So the ranking is taken once per
// shift and kept on the device (the main box, with the shift it belongs to), across sales,
// visits to other screens, sign-out and sign-in, a resumed shift and a restart of the client.
// Only the cashier's "Re-rank" or a new shift replace it.
//
// Between rankings the places hold: a product added to the catalogue since takes the next place
// at the end; a product removed since leaves its place empty (nothing sells from it) rather than
// letting every later tile move up one under the cashier's finger.

#include <qcoro/qcorotask.h>

#include <QList>
#include <QObject>
#include <QStringList>
#include <functional>
#include <optional>

#include "core/records/catalogue_records.h"

namespace norvale {

// The most-ordered products at their places.
struct RankedPlaces {
  // The products still in the catalogue, in the order of their places, as fresh records (a price
  // changed since shows its new price).
  QList<POSProduct> products;
  // One entry per place: the index of its product in `products`, or -1 for the empty place of a
  // product removed since the ranking. The list never ends with an empty place.
  QList<qsizetype> places;
};

class ShiftRanking {
 public:
  // The key of the held ranking in the main box.
  static constexpr const char* kBoxKey = "mostOrderedPlaces";

  // The places held for the current shift, ranked now when none are held for it. A ranking
  // taken while no shift was open belongs to the next shift that opens; while none is open, the
  // places last held on the device are shown.
  static QCoro::Task<RankedPlaces> mostOrdered();
  // Ranks the products again by the sales as the server counts them now and holds the new
  // places for the current shift. When the server gives nothing, the places held stay.
  static QCoro::Task<RankedPlaces> rerank();

  // The shift whose ranking is held (none while no ranking is held or it was taken without a
  // shift), and the product ids of its places (those of removed products included).
  static std::optional<QString> rankedShift();
  static QStringList rankedIds();

  // Runs `reload` (within `context`'s life) when a shift opens on the device, or another shift
  // becomes current, that is not the one the held ranking belongs to: a view that shows the
  // places then takes those of the new shift at once, before its first sale.
  static void onShiftChange(QObject* context, std::function<void()> reload);
};

}  // namespace norvale
