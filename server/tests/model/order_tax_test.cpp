// The tax one sale collected: the lines' tax less the share an order discount takes off.

#include "model/order_tax.h"

#include <gtest/gtest.h>

namespace norvale::model {
namespace {

TEST(OrderTax, TaxCollectedOfASale) {
  struct Case {
    const char* name;
    int64_t tax, grandTotal, discount, collected;
  };
  constexpr int64_t kLargest = 10'000'000'000'000;  // the largest amount a request may carry
  const Case cases[] = {
      {"no discount keeps the stored tax", 625, 13125, 0, 625},
      {"a discount takes its share off the tax", 625, 11812, 1313, 562},
      {"half a unit rounds up", 5, 100, 100, 3},
      {"prices with the tax in: the total before the discount is the subtotal", 48, 900, 100, 43},
      {"a sale given away collects nothing", 625, 0, 13125, 0},
      {"a discount above the sale collects nothing", 625, 0, 20000, 0},
      {"no tax stays no tax", 0, 900, 100, 0},
      {"the largest figures do not wrap", kLargest, kLargest, kLargest,
       kLargest / 2},
  };
  for (const auto& c : cases) EXPECT_EQ(taxCollected(c.tax, c.grandTotal, c.discount), c.collected) << c.name;
}

}  // namespace
}  // namespace norvale::model
