#pragma once
// The VAT one sale collected. This is the only place the figure is computed: the order's
// JSON form carries it as `taxCollectedAmount`, and every report that sums VAT sums it
// row by row through this function (the money layer offers it as money::taxCollected),
// so that a receipt, the order and the VAT report show one number for one sale. It lives
// with the order records because their JSON form is written here, below the services.
//
// An order stores the tax of its lines (`taxAmount`, before any order discount) and the
// order discount apart from it. The discount is taken off the whole sale, tax included,
// so it takes its share off the tax as well: the tax collected is the lines' tax scaled
// by what the sale kept of its total before the discount, rounded half up. With prices
// that include the tax, the total before the discount is the subtotal; with tax added on
// top it is subtotal + tax; in both cases it is grand total + discount.
//
// Example: lines of 125.00 with 6.25 VAT and a discount of 13.13 give a grand total of
// 118.12 and a tax collected of 6.25 × 118.12 / 131.25 = 5.62.

#include <cstdint>

namespace norvale::model {

// The tax collected on a sale (or on a refund record shaped like one) from its stored
// figures, in minor units: the lines' tax, the grand total (after the discount) and the
// discount. Without a discount it is the stored tax as it is. Never below 0, never above
// the stored tax.
constexpr int64_t taxCollected(int64_t lineTax, int64_t grandTotal, int64_t discount) {
  if (lineTax <= 0) return 0;
  if (discount <= 0) return lineTax;
  if (grandTotal <= 0) return 0;
  __extension__ typedef __int128 Wide;  // products of two amounts do not fit 64 bits
  const Wide before = static_cast<Wide>(grandTotal) + discount;
  const Wide scaled = (static_cast<Wide>(lineTax) * grandTotal * 2 + before) / (before * 2);
  return scaled >= lineTax ? lineTax : static_cast<int64_t>(scaled);
}

}  // namespace norvale::model
