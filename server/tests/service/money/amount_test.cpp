// The money unit's conversions at the ends of the amount range and its named roundings.

#include "service/money/amount.h"

#include <gtest/gtest.h>

#include <limits>

namespace norvale::money {
namespace {

constexpr Minor kMax = std::numeric_limits<Minor>::max();
constexpr Minor kMin = std::numeric_limits<Minor>::min();

TEST(MoneyAmount, NarrowingAtTheEndsOfTheRange) {
  struct Case {
    const char* name;
    Wide value;
    std::optional<Minor> narrowed;
    Minor saturated;
    Minor floored;
  };
  const Case cases[] = {
      {"zero", 0, 0, 0, 0},
      {"ordinary", 1250, 1250, 1250, 1250},
      {"negative", -1250, -1250, -1250, 0},
      {"largest amount", kMax, kMax, kMax, kMax},
      {"one past the largest", Wide(kMax) + 1, std::nullopt, kMax, kMax},
      {"sum of two largest", Wide(kMax) + kMax, std::nullopt, kMax, kMax},
      {"smallest amount", kMin, kMin, kMin, 0},
      {"one below the smallest", Wide(kMin) - 1, std::nullopt, kMin, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(narrow(c.value), c.narrowed) << c.name;
    EXPECT_EQ(fits(c.value), c.narrowed.has_value()) << c.name;
    EXPECT_EQ(saturate(c.value), c.saturated) << c.name;
    EXPECT_EQ(atLeastZero(c.value), c.floored) << c.name;
  }
}

TEST(MoneyAmount, MultiplyDivideRoundsAsNamed) {
  struct Case {
    const char* name;
    Wide a, b, c;
    Wide towardZero, halfUp;
  };
  const Case cases[] = {
      {"exact", 6, 10, 3, 20, 20},
      {"below half", 1, 4, 3, 1, 1},    // 1.33
      {"exactly half", 1, 5, 2, 2, 3},  // 2.5
      {"above half", 1, 5, 3, 1, 2},    // 1.67
      {"negative drops toward zero", -5, 1, 2, -2, -2},
      // 5 % VAT inside 1050: the net is 1000, the tax 50.
      {"inclusive tax net", 1050, 10000, 10500, 1000, 1000},
      // 1 minor unit at 5 % inclusive: the net rounds half up to 1, so no tax.
      {"inclusive tax of one unit", 1, 10000, 10500, 0, 1},
      // The product of two largest amounts does not wrap in the intermediate.
      {"largest amounts", kMax, kMax, kMax, kMax, kMax},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(mulDiv(c.a, c.b, c.c, Rounding::TowardZero) == c.towardZero) << c.name;
    EXPECT_TRUE(mulDiv(c.a, c.b, c.c, Rounding::HalfUp) == c.halfUp) << c.name;
  }
}

}  // namespace
}  // namespace norvale::money
