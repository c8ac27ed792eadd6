/*
 * Converts between minor-unit amounts and major-unit text or numbers by way of exact decimals. The
 * display overloads turn their input into an optional decimal and end in displayText(), where an
 * empty one shows as zero. The unchecked readers end in minorUnitsOrZero(), which never fails,
 * while the checked reader returns an error text instead. Overloads without a multiplier look up
 * the store's at each call. The last functions round and print plain doubles and do not involve a
 * multiplier.
 */
#include "core/money/money.h"

#include <QJsonValue>
#include <QRegularExpression>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "core/money/decimal.h"
#include "core/storage/main_db.h"

namespace norvale {
namespace {

using money::Decimal;

int storeMultiplier() { return effectiveMultiplier(MainDB::priceMultiplier()); }

// Surrounding white space and every comma removed, then read exactly.
std::optional<Decimal> readCleaned(const QString& text) {
  QString cleaned = text.trimmed();
  cleaned.remove(QLatin1Char(','));
  return Decimal::parse(cleaned.toStdString());
}

// At multiplier 100, 1250 becomes "12.50" and then "12.5"; 1200 becomes "12.00", then "12." and
// finally "12".
QString displayText(const std::optional<Decimal>& value, int multiplier) {
  const int m = effectiveMultiplier(multiplier);
  const int d = displayDecimals(m);
  std::optional<Decimal> rounded;
  if (value) rounded = value->roundedScaled(d, 1, static_cast<uint64_t>(m));
  // Unreadable text, or a magnitude far beyond any amount, shows as zero.
  std::string text = rounded ? rounded->fixedText(d) : Decimal{}.fixedText(d);
  // Only zeros after a point may go: at multiplier 1 the text "100" has none, and stripping it
  // would show 1.
  if (d > 0 && text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return QString::fromStdString(text);
}

int64_t saturated(bool negative) {
  return negative ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
}

// Whole minor units of an exact major-unit value, or empty when beyond 64 bits.
std::optional<int64_t> minorUnits(const Decimal& value, int multiplier) {
  // The product is formed before rounding, so 12.345 at 100 is 1234.5 and gives 1235; rounding
  // first could lose the half.
  const auto product = value.roundedScaled(0, static_cast<uint64_t>(effectiveMultiplier(multiplier)), 1);
  if (!product) return std::nullopt;
  return product->toInt64();
}

// Two failures end differently: unreadable input gives 0, while a readable amount beyond 64 bits
// sticks to the limit on its own side of zero.
int64_t minorUnitsOrZero(const std::optional<Decimal>& value, int multiplier) {
  if (!value) return 0;
  const auto units = minorUnits(*value, multiplier);
  return units ? *units : saturated(value->isNegative());
}

}  // namespace

int effectiveMultiplier(int multiplier) { return multiplier <= 0 ? 100 : multiplier; }

int displayDecimals(int multiplier) {
  const int m = effectiveMultiplier(multiplier);
  if (m == 1) return 0;
  int tens = 0;
  int rest = m;
  // 1000 is divided down to 1 in three steps and gives 3; 250 stops at 25, which is no power of
  // ten, and falls back to 2.
  while (rest > 1 && rest % 10 == 0) {
    rest /= 10;
    ++tens;
  }
  return rest == 1 ? tens : 2;
}

QString toDisplayPrice(const QString& minorUnitsText, int multiplier) {
  return displayText(readCleaned(minorUnitsText), multiplier);
}
QString toDisplayPrice(const QString& minorUnitsText) { return toDisplayPrice(minorUnitsText, storeMultiplier()); }

QString toDisplayPrice(double minorUnits, int multiplier) {
  return displayText(Decimal::fromShortestDouble(minorUnits), multiplier);
}
QString toDisplayPrice(double minorUnits) { return toDisplayPrice(minorUnits, storeMultiplier()); }

QString toDisplayPrice(int64_t minorUnits, int multiplier) {
  return displayText(Decimal::fromInteger(minorUnits), multiplier);
}
QString toDisplayPrice(int64_t minorUnits) { return toDisplayPrice(minorUnits, storeMultiplier()); }

QString toDisplayPrice(const QJsonValue& minorUnits) {
  if (minorUnits.isDouble()) return toDisplayPrice(minorUnits.toDouble());
  if (minorUnits.isString()) return toDisplayPrice(minorUnits.toString());
  return toDisplayPrice(int64_t{0});
}

// Commas vanish wherever they stand, so "12,50" counts as 1250 major units here, whereas
// parseDisplayAmountChecked() refuses it.
int64_t parseDisplayAmountToMinorUnits(const QString& text, int multiplier) {
  return minorUnitsOrZero(readCleaned(text), multiplier);
}
int64_t parseDisplayAmountToMinorUnits(const QString& text) {
  return parseDisplayAmountToMinorUnits(text, storeMultiplier());
}
int64_t parseDisplayAmountToMinorUnits(double majorUnits, int multiplier) {
  return minorUnitsOrZero(Decimal::fromShortestDouble(majorUnits), multiplier);
}
int64_t parseDisplayAmountToMinorUnits(double majorUnits) {
  return parseDisplayAmountToMinorUnits(majorUnits, storeMultiplier());
}

std::expected<int64_t, QString> parseDisplayAmountChecked(const QString& text, int multiplier) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::unexpected(QStringLiteral("Enter an amount."));
  // A comma is taken only as a thousands separator; "12,50" could mean 12.50 or 1250, so it is
  // refused rather than guessed.
  static const QRegularExpression plain(QStringLiteral("^[+-]?(?:[0-9]+|[0-9]{1,3}(?:,[0-9]{3})+)?(?:\\.[0-9]*)?$"));
  if (!plain.match(trimmed).hasMatch()) {
    return std::unexpected(QStringLiteral("\"%1\" is not an amount. Enter a plain number such as 12.50.").arg(trimmed));
  }
  QString cleaned = trimmed;
  cleaned.remove(QLatin1Char(','));
  const auto value = Decimal::parse(cleaned.toStdString());
  // The pattern also matches text without digits, such as "-" or ".", so the result of the parse
  // still has to be tested.
  if (!value) {
    return std::unexpected(QStringLiteral("\"%1\" is not an amount. Enter a plain number such as 12.50.").arg(trimmed));
  }
  const auto units = minorUnits(*value, multiplier);
  // The lowest 64-bit value is refused as well, because its negation does not fit; a caller can
  // negate any amount returned here without overflow.
  if (!units || *units == std::numeric_limits<int64_t>::min()) {
    return std::unexpected(QStringLiteral("The amount %1 is too large.").arg(trimmed));
  }
  return *units;
}
std::expected<int64_t, QString> parseDisplayAmountChecked(const QString& text) {
  return parseDisplayAmountChecked(text, storeMultiplier());
}

// The double 1.005 is really slightly below that value, so it gives 1.0 and not 1.01. A value that
// cannot be held or scaled as a decimal comes back unchanged.
double roundToHundredths(double x) {
  const auto exact = Decimal::fromExactDouble(x);
  if (!exact) return x;
  const auto rounded = exact->roundedScaled(2, 1, 1);
  if (!rounded) return x;
  const std::string text = rounded->fixedText(2);
  double out = 0.0;
  std::from_chars(text.data(), text.data() + text.size(), out);
  return out;
}

double formatNumberToFixed(double x) {
  if (!std::isfinite(x)) return x;
  if (x == std::round(x)) return x;
  return roundToHundredths(x);
}

QString formatNumberToFixedText(double x) { return shortestNumberText(formatNumberToFixed(x)); }

QString shortestNumberText(double x) {
  // Whole values take the integer route because to_chars picks the shorter form and would print
  // 100000 as "1e+05". Below 1e15 the cast is exact and cannot overflow.
  if (std::isfinite(x) && x == std::round(x) && std::fabs(x) < 1e15) {
    return QString::number(static_cast<qint64>(x));
  }
  std::array<char, 64> buf{};
  const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), x);
  return QString::fromLatin1(buf.data(), static_cast<qsizetype>(res.ptr - buf.data()));
}

}  // namespace norvale
