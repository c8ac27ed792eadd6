#pragma once
// The VAT one sale collects, in minor units, the one way both programs work it out: the
// server for every order it stores, every receipt and the VAT report; the till for the
// checkout's tax line before the order exists, so that the line shows what the invoice will.
//
// An order keeps the tax of its lines (before any order discount) and the order discount
// apart from it. The discount is taken off the whole sale, tax included, so it takes its
// share off the tax as well: the tax collected is the lines' tax scaled by what the sale
// kept of its total before the discount, rounded half up. With prices that include the tax
// the total before the discount is the subtotal; with tax added on top it is subtotal + tax;
// in both cases it is grand total + discount.
//
// Example: lines of 125.00 with 6.25 VAT and a discount of 13.13 give a grand total of
// 118.12 and a tax collected of 6.25 × 118.12 / 131.25 = 5.62.

#include <cstdint>

namespace norvale::shared {

// The lines' tax, the grand total (after the discount) and the discount give the tax
// collected. Without a discount it is the lines' tax as it is. Never below 0, never above
// the lines' tax.
constexpr int64_t taxCollected(int64_t lineTax, int64_t grandTotal, int64_t discount) {
  if (lineTax <= 0) return 0;
  if (discount <= 0) return lineTax;
  if (grandTotal <= 0) return 0;
  __extension__ typedef __int128 Wide;  // products of two amounts do not fit 64 bits
  const Wide before = static_cast<Wide>(grandTotal) + discount;
  const Wide scaled = (static_cast<Wide>(lineTax) * grandTotal * 2 + before) / (before * 2);
  return scaled >= lineTax ? lineTax : static_cast<int64_t>(scaled);
}

static_assert(taxCollected(625, 11812, 1313) == 562);
static_assert(taxCollected(300, 5670, 630) == 270);

}  // namespace norvale::shared
