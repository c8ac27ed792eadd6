/*
 * Calculates on strings of decimal digits, so precision depends on their length and not on a
 * machine word. Parsing and rounding both end in normalise, which gives each value a single form,
 * with the empty run standing for zero. An amount is parsed, brought to a whole number by
 * roundedScaled, then read out by toInt64 or fixedText: "12.345" with shift 2 becomes 1235, which
 * fixedText(2) shows as "12.35". Values that cannot be read or held come back as an empty
 * optional.
 */
#include "core/money/decimal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace norvale::money {
namespace {

__extension__ typedef unsigned __int128 Wide;

// No amount has more digits than this; anything longer is a typing accident or hostile text.
constexpr int64_t kMaxDigits = 4000;
// Far beyond any usable exponent, yet small enough that adding two clamped exponents or a digit
// count stays well inside int64_t.
constexpr int64_t kExponentLimit = int64_t{1} << 40;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int64_t clampedAdd(int64_t a, int64_t b) {
  const int64_t sum = a + b;  // both operands stay far below the range: they are clamped on entry
  if (sum > kExponentLimit) return kExponentLimit;
  if (sum < -kExponentLimit) return -kExponentLimit;
  return sum;
}

void stripLeadingZeros(std::string& s) {
  const auto first = s.find_first_not_of('0');
  if (first == std::string::npos) {
    s.clear();
  } else if (first > 0) {
    s.erase(0, first);
  }
}

// s + 1 for a run of digits (the empty run is zero).
std::string increment(std::string s) {
  for (auto i = s.size(); i-- > 0;) {
    if (s[i] != '9') {
      ++s[i];
      return s;
    }
    s[i] = '0';
  }
  // Reached when every digit was 9 ("99" becomes "100") or the run was empty, which gives "1";
  // roundedScaled relies on the latter to round 0.5 up to 1.
  return "1" + s;
}

std::string multiplySmall(const std::string& digits, uint64_t factor) {
  if (factor == 1 || digits.empty()) return digits;
  // A 64-bit factor has at most 20 digits, so the product needs at most 20 places more than the
  // input.
  std::string out(digits.size() + 20, '0');
  Wide carry = 0;
  auto pos = out.size();
  for (auto i = digits.size(); i-- > 0;) {
    const Wide v = static_cast<Wide>(digits[i] - '0') * factor + carry;
    out[--pos] = static_cast<char>('0' + static_cast<int>(v % 10));
    carry = v / 10;
  }
  while (carry > 0) {
    out[--pos] = static_cast<char>('0' + static_cast<int>(carry % 10));
    carry /= 10;
  }
  stripLeadingZeros(out);
  return out;
}

// Long division of a run of digits by a small divisor: the quotient's digits and the remainder.
std::pair<std::string, uint64_t> divideSmall(const std::string& digits, uint64_t divisor) {
  if (divisor == 1) return {digits, 0};
  std::string quotient;
  quotient.reserve(digits.size());
  Wide rest = 0;
  for (char c : digits) {
    // The remainder is below the divisor before each step, so the quotient of a step is a single
    // digit. The wide type is needed because ten times a 64-bit remainder can exceed 64 bits.
    rest = rest * 10 + static_cast<unsigned>(c - '0');
    quotient.push_back(static_cast<char>('0' + static_cast<int>(rest / divisor)));
    rest %= divisor;
  }
  stripLeadingZeros(quotient);
  return {quotient, static_cast<uint64_t>(rest)};
}

}  // namespace

// Moves trailing zeros into the exponent (1200 becomes 12 × 10^2) and strips the sign from zero.
// toInt64 depends on this: a negative exponent then means a real fraction, so "2.00" still counts
// as whole.
void Decimal::normalise() {
  stripLeadingZeros(digits_);
  if (digits_.empty()) {
    negative_ = false;
    exponent_ = 0;
    return;
  }
  const auto last = digits_.find_last_not_of('0');
  const auto zeros = digits_.size() - 1 - last;
  if (zeros > 0) {
    digits_.resize(last + 1);
    exponent_ = clampedAdd(exponent_, static_cast<int64_t>(zeros));
  }
}

std::optional<Decimal> Decimal::parse(std::string_view text) {
  Decimal d;
  std::size_t i = 0;
  const std::size_t n = text.size();
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    d.negative_ = text[i] == '-';
    ++i;
  }
  bool point = false;
  bool anyDigit = false;
  int64_t fractionDigits = 0;
  for (; i < n; ++i) {
    const char c = text[i];
    if (isDigit(c)) {
      anyDigit = true;
      if (point) ++fractionDigits;
      // Leading zeros are not stored but still count as fraction digits, so "0.05" becomes 5 ×
      // 10^-2. anyDigit is kept apart because "0" stores no digit and is still a number.
      if (!(c == '0' && d.digits_.empty())) d.digits_.push_back(c);
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!anyDigit || fractionDigits > kExponentLimit) return std::nullopt;
  int64_t exponent = 0;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
      negativeExponent = text[i] == '-';
      ++i;
    }
    bool exponentDigit = false;
    for (; i < n && isDigit(text[i]); ++i) {
      exponentDigit = true;
      // Stops growing past the limit but goes on consuming digits, so a huge exponent is clamped
      // and not taken for trailing text.
      if (exponent < kExponentLimit) exponent = exponent * 10 + (text[i] - '0');
    }
    if (!exponentDigit) return std::nullopt;
    if (exponent > kExponentLimit) exponent = kExponentLimit;
    if (negativeExponent) exponent = -exponent;
  }
  // Anything left over, such as a space or a second point, rejects the whole text.
  if (i != n) return std::nullopt;
  d.exponent_ = clampedAdd(exponent, -fractionDigits);
  d.normalise();
  return d;
}

Decimal Decimal::fromInteger(int64_t value) {
  Decimal d;
  d.negative_ = value < 0;
  // The magnitude of the smallest value does not fit in int64_t.
  uint64_t magnitude = value < 0 ? uint64_t{0} - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  while (magnitude > 0) {
    d.digits_.insert(d.digits_.begin(), static_cast<char>('0' + magnitude % 10));
    magnitude /= 10;
  }
  d.normalise();
  return d;
}

std::optional<Decimal> Decimal::fromShortestDouble(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  std::array<char, 64> buf{};
  // to_chars without a precision writes the shortest text that reads back as the same double,
  // possibly with an exponent, which parse accepts.
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value);
  return parse(std::string_view(buf.data(), static_cast<std::size_t>(res.ptr - buf.data())));
}

std::optional<Decimal> Decimal::fromExactDouble(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  int binaryExponent = 0;
  std::frexp(value, &binaryExponent);
  // A double carries 53 significant bits, so it has at most 53 - e binary (and as many decimal)
  // fraction digits; subnormals have at most 1074.
  const int precision = std::clamp(53 - binaryExponent, 0, 1074);
  // Room for the longest case, a sign, "0." and 1074 fraction digits; values with hundreds of
  // digits before the point have no fraction.
  std::array<char, 1500> buf{};
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, precision);
  return parse(std::string_view(buf.data(), static_cast<std::size_t>(res.ptr - buf.data())));
}

std::optional<Decimal> Decimal::roundedScaled(int64_t shift, uint64_t multiplier, uint64_t divisor) const {
  if (divisor == 0) return std::nullopt;
  if (isZero() || multiplier == 0) return Decimal{};
  // Multiplying before dividing keeps the product exact, so the result is rounded only once.
  const std::string scaled = multiplySmall(digits_, multiplier);
  const int64_t e = clampedAdd(exponent_, std::clamp<int64_t>(shift, -kExponentLimit, kExponentLimit));
  const auto length = static_cast<int64_t>(scaled.size());
  // Below 10^-2 the value rounds to zero whatever the divisor.
  if (e < -length - 2) return Decimal{};
  // Must come before the zeros are appended below, or a short text with a huge exponent would
  // build an enormous string.
  if (length + e > kMaxDigits) return std::nullopt;
  Decimal out;
  out.negative_ = negative_;
  if (e >= 0) {
    auto [quotient, rest] = divideSmall(scaled + std::string(static_cast<std::size_t>(e), '0'), divisor);
    // Twice the remainder reaching the divisor means a half or more: 10 / 4 leaves 2 with
    // remainder 2, so the result is 3.
    if (static_cast<Wide>(rest) * 2 >= divisor) quotient = increment(std::move(quotient));
    out.digits_ = std::move(quotient);
  } else {
    // (q + r/divisor) / 10^j rounds up exactly when the first of the j dropped digits of q is 5 or
    // more: r/divisor is below 1 and cannot lift the dropped part to one half on its own.
    auto quotient = divideSmall(scaled, divisor).first;
    const auto j = static_cast<std::size_t>(-e);
    char dropped = '0';
    std::string head;
    // For 12.345 with shift 2, q is 12345 and j is 1: the head 1234 is followed by a 5 and becomes
    // 1235. If q has fewer than j digits the value is below 0.1, and the empty head stays zero.
    if (quotient.size() > j) {
      head = quotient.substr(0, quotient.size() - j);
      dropped = quotient[quotient.size() - j];
    } else if (quotient.size() == j) {
      dropped = quotient[0];
    }
    if (dropped >= '5') head = increment(std::move(head));
    out.digits_ = std::move(head);
  }
  // Also clears the sign when a negative value rounds to zero, so -0.4 gives plain 0.
  out.normalise();
  return out;
}

std::optional<int64_t> Decimal::toInt64() const {
  if (isZero()) return 0;
  if (exponent_ < 0) return std::nullopt;
  // Bounds the loops below and keeps the value under 10^19, which fits the wide type easily.
  if (static_cast<int64_t>(digits_.size()) + exponent_ > 19) return std::nullopt;
  Wide v = 0;
  for (char c : digits_) v = v * 10 + static_cast<unsigned>(c - '0');
  for (int64_t k = 0; k < exponent_; ++k) v *= 10;
  constexpr auto kMax = static_cast<Wide>(std::numeric_limits<int64_t>::max());
  if (!negative_) {
    if (v > kMax) return std::nullopt;
    return static_cast<int64_t>(v);
  }
  if (v > kMax + 1) return std::nullopt;
  // The smallest int64_t has a magnitude one above the largest, so it cannot be made by negating a
  // positive int64_t.
  if (v == kMax + 1) return std::numeric_limits<int64_t>::min();
  return -static_cast<int64_t>(v);
}

std::string Decimal::fixedText(int decimals) const {
  std::string whole = digits_;
  if (!whole.empty() && exponent_ > 0) whole.append(static_cast<std::size_t>(exponent_), '0');
  const auto width = static_cast<std::size_t>(decimals) + 1;
  // Pads so that at least one digit stands before the point: 5 with two decimals becomes "005",
  // then "0.05".
  if (whole.size() < width) whole.insert(0, width - whole.size(), '0');
  if (decimals > 0) whole.insert(whole.size() - static_cast<std::size_t>(decimals), 1, '.');
  if (negative_ && !isZero()) whole.insert(0, 1, '-');
  return whole;
}

std::string Decimal::plainText() const {
  if (isZero()) return "0";
  std::string out;
  if (exponent_ >= 0) {
    out = digits_ + std::string(static_cast<std::size_t>(exponent_), '0');
  } else {
    const auto fraction = static_cast<std::size_t>(-exponent_);
    std::string d = digits_;
    // Leaves one zero before the point when the value is below 1: 5 × 10^-2 becomes "005", then
    // "0.05".
    if (d.size() <= fraction) d.insert(0, fraction - d.size() + 1, '0');
    d.insert(d.size() - fraction, 1, '.');
    out = std::move(d);
  }
  return negative_ ? "-" + out : out;
}

double Decimal::toDouble() const {
  if (isZero()) return 0.0;
  // Going through text leaves the rounding to from_chars, which picks the nearest double for any
  // number of digits.
  const std::string text = (negative_ ? "-" : "") + digits_ + "e" + std::to_string(exponent_);
  double v = 0.0;
  const auto res = std::from_chars(text.data(), text.data() + text.size(), v);
  if (res.ec == std::errc::result_out_of_range) {
    // Too large reads as infinity, too small as zero; the exponent tells which.
    if (static_cast<int64_t>(digits_.size()) + exponent_ > 0) {
      return negative_ ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    return negative_ ? -0.0 : 0.0;
  }
  return v;
}

}  // namespace norvale::money
