#include "core/cart/cart_pricing.h"

#include "core/money/money.h"
#include "core/money/tax_configs.h"

namespace norvale {

POSProductVariant resolveProductVariant(const POSProduct& product, const std::optional<POSProductVariant>& variant,
                                        const std::optional<QString>& variantId) {
  if (variant) return *variant;
  if (variantId && !variantId->isEmpty()) {
    for (const auto& v : product.productVariants) {
      if (v.id == *variantId) return v;
    }
  }
  if (const POSProductVariant* v = product.defaultVariant()) return *v;
  return POSProductVariant::make(QStringLiteral("Default"));
}

ResolvedOrderItemPricing resolveOrderItemPricing(const POSProduct& product, const PricingOptions& options) {
  POSProductVariant variant = resolveProductVariant(product, options.variant, options.variantId);
  const double base = variant.sellingPrice.value_or(0.0) + options.addonPrice;
  const double tax = TaxConfigs::taxEnabled() ? TaxConfigs::calculateTax(base) : 0.0;
  const double unit = TaxConfigs::isInclusive() ? base - tax : base;
  return {roundToHundredths(unit), roundToHundredths(tax), std::move(variant)};
}

QList<OrderItemModel> calculateOrder(const QList<OrderItemModel>& items, const POSProduct& product,
                                     const std::optional<POSProductVariant>& variant) {
  const ResolvedOrderItemPricing pricing = resolveOrderItemPricing(product, {.variant = variant});
  const POSProductVariant& v = pricing.variant;
  const QString productId = product.id.value_or(QString());

  QList<OrderItemModel> out = items;
  for (auto& line : out) {
    if (line.productId != productId || line.variantId != v.id || !line.hasSameAddons({})) continue;
    OrderItemChanges changes{.quantity = line.quantity + 1};
    if (!line.manualPriceOverride) {
      changes.price = pricing.unitPrice;
      changes.unitTax = pricing.unitTax;
    }
    line = line.copyWith(changes);
    return out;
  }
  const QString barcode = records::textOr(product.metadata.value(QStringLiteral("barcode")));
  out.append(OrderItemModel::fromProduct(barcode, product.name, productId, v.unit.value_or(QStringLiteral("unit")),
                                         v.id, pricing.unitPrice, pricing.unitTax, v.name));
  return out;
}

}  // namespace norvale
