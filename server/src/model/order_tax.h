#pragma once
// The VAT one sale collected. The order's JSON form carries it as `taxCollectedAmount`, and
// every report that sums VAT sums it row by row through this function (the money layer
// offers it as money::taxCollected), so that a receipt, the order and the VAT report show
// one number for one sale. The rule itself lives in the code both programs share, so that
// the till's checkout shows the same figure before the order exists.

#include <cstdint>

#include "money/tax_collected.h"

namespace norvale::model {

// The tax collected on a sale (or on a refund record shaped like one) from its stored
// figures, in minor units: the lines' tax, the grand total (after the discount) and the
// discount.
constexpr int64_t taxCollected(int64_t lineTax, int64_t grandTotal, int64_t discount) {
  return shared::taxCollected(lineTax, grandTotal, discount);
}

}  // namespace norvale::model
