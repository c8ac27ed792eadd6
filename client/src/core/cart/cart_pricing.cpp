/*
 * Carries a price through two stages that round differently. When a product is added,
 * calculateOrder resolves the variant, splits its price into unit price and unit tax in
 * hundredths, and stores both on a cart line. When totals are needed, cartTotals brings each line
 * to whole minor units through wirePrice, and serverLineTax works out the tax afresh on the line
 * total. Both stages read the tax method from TaxConfigs when called, so the totals fit the lines
 * only while that method stays the same.
 */
#include "core/cart/cart_pricing.h"

#include <algorithm>
#include <cmath>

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
  // An id that matches no variant also ends up here, so an outdated id prices the default variant
  // instead of failing.
  if (const POSProductVariant* v = product.defaultVariant()) return *v;
  return POSProductVariant::make(QStringLiteral("Default"));
}

ResolvedOrderItemPricing resolveOrderItemPricing(const POSProduct& product, const PricingOptions& options) {
  POSProductVariant variant = resolveProductVariant(product, options.variant, options.variantId);
  const double base = variant.sellingPrice.value_or(0.0) + options.addonPrice;
  const double tax = TaxConfigs::taxEnabled() ? TaxConfigs::calculateTax(base) : 0.0;
  // Uses the unrounded tax; price and tax are each rounded only once, on return. With tax switched
  // off the tax is 0 and both methods give the base price.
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
    // Only a line without add-ons may absorb the product, since a line with add-ons has a
    // different price per unit.
    if (line.productId != productId || line.variantId != v.id || !line.hasSameAddons({})) continue;
    OrderItemChanges changes{.quantity = line.quantity + 1};
    // A typed price survives the merge: the quantity still grows, but no new price or tax is put
    // into the changes.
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

qint64 wholeMinorUnits(double amount) {
  // llround has no defined result for NaN or an infinity.
  if (!std::isfinite(amount)) return 0;
  return static_cast<qint64>(std::llround(amount));
}

qint64 wirePrice(const OrderItemModel& line, bool inclusive) {
  // A typed price goes out as it stands, with no unit tax added under either method.
  if (line.manualPriceOverride) return wholeMinorUnits(*line.manualPriceOverride);
  return wholeMinorUnits(inclusive ? line.price + line.unitTax : line.price);
}

qint64 serverLineTax(qint64 lineTotal, qint64 rateBasisPoints, bool inclusive) {
  if (rateBasisPoints <= 0) return 0;
  // Wide enough for any amount times any rate.
  __extension__ typedef __int128 Wide;
  const Wide total = lineTotal, rate = rateBasisPoints;
  if (inclusive) {
    const Wide divisor = rate + 10000;
    // Adding half the divisor makes the integer division round the net part to nearest. A total of
    // 999 at 500 basis points gives 9995250 / 10500 = 951 net, so the tax is 48, and net plus tax
    // is exactly the total.
    return static_cast<qint64>(total - (total * 10000 + divisor / 2) / divisor);
  }
  return static_cast<qint64>(rate * total / 10000);  // division truncates toward zero
}

CartTotals cartTotals(const QList<OrderItemModel>& items, double discount) {
  const bool inclusive = TaxConfigs::isInclusive();
  const qint64 rate = TaxConfigs::taxRateBasisPoints();
  qint64 gross = 0, tax = 0;
  for (const OrderItemModel& line : items) {
    if (line.quantity <= 0) continue;
    qint64 addons = 0;
    for (const auto& entry : line.kotOptions) addons += wholeMinorUnits(entry.second);
    const qint64 total = (wirePrice(line, inclusive) + addons) * line.quantity;
    gross += total;
    // Taxed per line, not on the sum: two exclusive lines of 1050 at 5 % give 52 + 52 = 104, where
    // 2100 at once would give 105.
    tax += serverLineTax(total, rate, inclusive);
  }
  CartTotals totals;
  totals.subtotal = static_cast<double>(inclusive ? gross - tax : gross);
  totals.tax = static_cast<double>(tax);
  const qint64 before = inclusive ? gross : gross + tax;
  // A negative discount counts as 0. The discount lowers only the net total; subtotal and tax keep
  // their values from before it.
  totals.discount = static_cast<double>(std::clamp<qint64>(wholeMinorUnits(discount), 0, before));
  totals.netTotal = static_cast<double>(before) - totals.discount;
  return totals;
}

QString cartLineTitle(const OrderItemModel& line) {
  const QString variant = line.variantName.value_or(QString()).trimmed();
  if (variant.isEmpty() || variant.compare(QStringLiteral("Default"), Qt::CaseInsensitive) == 0 ||
      variant.compare(line.name.trimmed(), Qt::CaseInsensitive) == 0) {
    return line.name;
  }
  return line.name + QStringLiteral(" (") + variant + QStringLiteral(")");
}

}  // namespace norvale
