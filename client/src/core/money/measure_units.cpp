/*
 * Hands out one fixed list of label and code pairs, built on the first call and shared by
 * reference afterwards, so its order is the same for every caller.
 */
#include "core/money/measure_units.h"

namespace norvale {

const QList<MeasureUnit>& measureUnits() {
  static const QList<MeasureUnit> units{
      {QStringLiteral("Gram"), QStringLiteral("g")},        {QStringLiteral("Kilogram"), QStringLiteral("kg")},
      {QStringLiteral("Milliliter"), QStringLiteral("ml")}, {QStringLiteral("Liter"), QStringLiteral("l")},
      {QStringLiteral("Piece"), QStringLiteral("pc")},      {QStringLiteral("Pack"), QStringLiteral("pack")},
      {QStringLiteral("Bottle"), QStringLiteral("bottle")},
  };
  return units;
}

}  // namespace norvale
