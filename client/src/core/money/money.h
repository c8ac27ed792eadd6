#pragma once
// Stored amounts (minor units of the store currency) to display text in major units and back.
// Every screen shows and takes money through these functions.

#include <QString>
#include <concepts>
#include <cstdint>
#include <expected>

class QJsonValue;

namespace norvale {

// The currency multiplier these functions use: the store's multiplier, 100 when that is 0 or below.
int effectiveMultiplier(int multiplier);
// Digits shown after the point for a multiplier: 0 for 1, the power for a power of ten (1000
// gives 3), and 2 for any other multiplier (3, 50 and 250 all give 2).
int displayDecimals(int multiplier);

// The display text of a stored amount: divided by the multiplier exactly, rounded to the
// multiplier's decimals (halves away from zero), trailing zeros dropped ("12.5", "12", "-12.35").
// A text is read with surrounding white space and commas removed; an unreadable text counts as 0.
QString toDisplayPrice(const QString& minorUnitsText, int multiplier);
QString toDisplayPrice(const QString& minorUnitsText);  // at the store's multiplier
QString toDisplayPrice(double minorUnits, int multiplier);
QString toDisplayPrice(double minorUnits);
QString toDisplayPrice(int64_t minorUnits, int multiplier);
QString toDisplayPrice(int64_t minorUnits);
QString toDisplayPrice(const QJsonValue& minorUnits);  // a number or a text; anything else is 0
inline QString toDisplayPrice(const char* minorUnitsText) { return toDisplayPrice(QString::fromUtf8(minorUnitsText)); }
inline QString toDisplayPrice(const char* minorUnitsText, int multiplier) {
  return toDisplayPrice(QString::fromUtf8(minorUnitsText), multiplier);
}
template <std::integral T>
requires(!std::same_as<T, int64_t> && !std::same_as<T, bool>) QString toDisplayPrice(T minorUnits) {
  return toDisplayPrice(static_cast<int64_t>(minorUnits));
}
template <std::integral T>
requires(!std::same_as<T, int64_t> && !std::same_as<T, bool>) QString toDisplayPrice(T minorUnits, int multiplier) {
  return toDisplayPrice(static_cast<int64_t>(minorUnits), multiplier);
}

// What staff typed, in major units, as whole minor units (multiplied exactly, halves away from
// zero, held to the 64-bit range). Surrounding white space and commas are dropped; a text that
// still does not read as a number gives 0. For display paths only: a caller that books the amount
// uses parseDisplayAmountChecked, which refuses what it cannot read.
int64_t parseDisplayAmountToMinorUnits(const QString& text, int multiplier);
int64_t parseDisplayAmountToMinorUnits(const QString& text);
int64_t parseDisplayAmountToMinorUnits(double majorUnits, int multiplier);
int64_t parseDisplayAmountToMinorUnits(double majorUnits);

// The reader for amounts that get booked: a plain decimal number (a sign, digits, one point;
// commas only as thousands groups such as 1,250.50) in major units, as whole minor units. Blank,
// unreadable or out-of-range text is refused with a message to show to staff.
std::expected<int64_t, QString> parseDisplayAmountChecked(const QString& text, int multiplier);
std::expected<int64_t, QString> parseDisplayAmountChecked(const QString& text);

// A number to show: a whole number when x is whole, else x rounded to 2 decimals.
double formatNumberToFixed(double x);
// Its text: "3", "2.5", "2.46".
QString formatNumberToFixedText(double x);

// x rounded to 2 decimals on its exact binary value, an exact tie going away from zero, read back
// as a double (1000 at 5 % inclusive tax: 952.380952... gives 952.38).
double roundToHundredths(double x);

// The shortest decimal text of a double, without a trailing ".0" for whole values ("12.5", "1250").
QString shortestNumberText(double x);

}  // namespace norvale
