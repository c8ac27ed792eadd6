#pragma once
// The measure units a product variant can be sold in: the label shown and the code stored in the
// variant's unit.

#include <QList>
#include <QString>

namespace norvale {

struct MeasureUnit {
  QString name;
  QString code;
};

// Gram, Kilogram, Milliliter, Liter, Piece, Pack, Bottle, in that order.
const QList<MeasureUnit>& measureUnits();

}  // namespace norvale
