// What the purchase editor reads from input and products: typed reals, costs, stockable variants.
#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "core/records/catalogue_records.h"

namespace norvale {

// Text that reads as a real; none when it does not.
std::optional<double> readReal(const QString& text);
// The cost of a product's default variant (the first marked default, else the first); 0 when it
// has none.
qint64 defaultVariantCost(const POSProduct& product);
// The variants a purchase can stock: the product's active ones that have an id.
QList<POSProductVariant> stockableVariants(const POSProduct& product);

}  // namespace norvale
