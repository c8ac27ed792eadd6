// The product facts the sale screens look up: the price a tile shows, the barcode, the search filter.
#include "billing/product_lookup.h"

#include <QJsonValue>

namespace norvale {

bool productMatchesSearch(const POSProduct& product, const QString& search) {
  if (search.isEmpty()) return true;
  if (product.name.toLower().contains(search.toLower())) return true;
  return productBarcode(product).contains(search);
}

QString productBarcode(const POSProduct& product) {
  const QJsonValue barcode = product.metadata.value(QStringLiteral("barcode"));
  if (barcode.isUndefined() || barcode.isNull()) return {};
  return barcode.isString() ? barcode.toString() : barcode.toVariant().toString();
}

double displayPrice(const POSProduct& product) {
  const POSProductVariant* variant = product.markedDefaultVariant();
  if (!variant && !product.productVariants.isEmpty()) variant = &product.productVariants.first();
  return variant ? variant->sellingPrice.value_or(0) : 0;
}

}  // namespace norvale
