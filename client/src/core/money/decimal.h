#pragma once
// Exact decimal numbers for amounts typed or shown: a sign, a run of digits and a power of ten.
// Amounts go from text to minor units and back through this type only, never through a binary
// floating-point value, so no binary rounding error can show in a displayed or booked figure.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace norvale::money {

class Decimal {
 public:
  Decimal() = default;  // zero

  // Reads an optional sign, digits with an optional decimal point ("12.", ".5" and "12.50" all
  // read) and an optional exponent ("e" or "E", an optional sign, digits). Nothing else may
  // surround it. Empty when the text has no digit before the exponent or does not follow that form.
  static std::optional<Decimal> parse(std::string_view text);
  static Decimal fromInteger(int64_t value);
  // The value of a double as its shortest decimal text reads (the text that reads back as the same
  // double); empty for NaN and infinities.
  static std::optional<Decimal> fromShortestDouble(double value);
  // The exact value of the binary double (every double is a finite decimal); empty for NaN and
  // infinities.
  static std::optional<Decimal> fromExactDouble(double value);

  bool isZero() const { return digits_.empty(); }
  bool isNegative() const { return negative_; }

  // round(this × multiplier × 10^shift / divisor) as a whole number, halves away from zero. Empty when the
  // result would have more digits than any amount can sensibly have (a text such as "1e999999").
  std::optional<Decimal> roundedScaled(int64_t shift, uint64_t multiplier, uint64_t divisor) const;

  // For a whole number: its value when it fits in 64 bits.
  std::optional<int64_t> toInt64() const;
  // For a whole number n: the text of n / 10^decimals with exactly `decimals` digits after the point
  // (no point when `decimals` is 0), "-" in front only when n is below 0.
  std::string fixedText(int decimals) const;
  // The value in plain decimal notation, without exponent ("0.05", "-12", "1250").
  std::string plainText() const;
  double toDouble() const;

 private:
  bool negative_ = false;
  std::string digits_;    // no leading zeros; empty for zero
  int64_t exponent_ = 0;  // value = digits × 10^exponent

  void normalise();
};

}  // namespace norvale::money
