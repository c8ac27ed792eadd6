// What the purchase editor reads from input and products: typed reals, costs, stockable variants.
#include "backoffice/purchase_entry.h"

#include <cmath>

#include "backoffice/purchase_records.h"

namespace norvale {

std::optional<double> readReal(const QString& text) {
  bool ok = false;
  const double value = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

// A missing cost price gives 0, the same as a missing variant, so callers cannot tell the two
// apart.
qint64 defaultVariantCost(const POSProduct& product) {
  const POSProductVariant* variant = product.defaultVariant();
  if (!variant || !variant->costPrice) return 0;
  return roundHalfAway(*variant->costPrice);
}

QList<POSProductVariant> stockableVariants(const POSProduct& product) {
  QList<POSProductVariant> out;
  for (const POSProductVariant& v : product.productVariants) {
    if (v.isActive && v.id && !v.id->isEmpty()) out.append(v);
  }
  return out;
}

}  // namespace norvale
