#pragma once
// Money on the server: an amount is an `int64_t` of minor units (fils, cents), never a
// double. Sums and products are taken in a 128-bit intermediate, so that no input can
// make them wrap, and brought back to 64 bits by one of the named conversions below.
// Nothing here knows the store or HTTP.

#include <cstdint>
#include <limits>
#include <optional>

namespace norvale::money {

// An amount in minor units.
using Minor = int64_t;

// The largest amount, and the largest quantity, that the API accepts anywhere: 10^13
// (100,000,000,000.00 in a currency of two decimals). A sum of 900,000 such values
// still fits an amount, so no accepted input can make a shift, order or report total
// overflow. Request bodies are held to it when they are read.
inline constexpr Minor kLargestAccepted = 10'000'000'000'000;

// The wide intermediate of sums and products of amounts.
__extension__ typedef __int128 Wide;

inline constexpr Wide kMinorMax = std::numeric_limits<Minor>::max();
inline constexpr Wide kMinorMin = std::numeric_limits<Minor>::min();

// True when the value fits an amount.
constexpr bool fits(Wide v) { return v >= kMinorMin && v <= kMinorMax; }

// The value, or nothing when it does not fit an amount.
constexpr std::optional<Minor> narrow(Wide v) {
  if (!fits(v)) return std::nullopt;
  return static_cast<Minor>(v);
}

// The value held to the range of an amount (saturation at both ends).
constexpr Minor saturate(Wide v) {
  if (v > kMinorMax) return std::numeric_limits<Minor>::max();
  if (v < kMinorMin) return std::numeric_limits<Minor>::min();
  return static_cast<Minor>(v);
}

// The value held to [0, largest amount]: a figure that cannot be negative.
constexpr Minor atLeastZero(Wide v) { return v < 0 ? 0 : saturate(v); }

// How a quotient drops its remainder.
enum class Rounding {
  TowardZero,  // the remainder is dropped (integer division)
  HalfUp,      // half the divisor is added before the remainder is dropped: .5 goes up
               // for non-negative values (the form of the inclusive tax's net)
};

// a × b ÷ c in the wide intermediate with the named rounding; c must not be 0.
constexpr Wide mulDiv(Wide a, Wide b, Wide c, Rounding r) {
  const Wide product = a * b;
  return r == Rounding::HalfUp ? (product + c / 2) / c : product / c;
}

}  // namespace norvale::money
