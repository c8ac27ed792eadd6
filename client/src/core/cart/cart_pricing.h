#pragma once
// Pricing a product variant for the cart and merging a product into the cart lines. Prices come
// from the variant's selling price and the store's tax settings; nothing here talks to the server
// or keeps state. Money counts minor units; unit prices and taxes keep hundredths of a minor unit.

#include <QList>
#include <QString>
#include <optional>

#include "core/records/catalogue_records.h"
#include "core/records/order_records.h"

namespace norvale {

struct ResolvedOrderItemPricing {
  double unitPrice = 0;  // net of tax under the inclusive method
  double unitTax = 0;
  POSProductVariant variant;
};

struct PricingOptions {
  std::optional<POSProductVariant> variant = {};
  std::optional<QString> variantId = {};
  double addonPrice = 0;  // added to the selling price before tax
};

// The variant to price: the given one; else the product's variant of that id; else the first marked
// default; else the first; else, for a product without variants, a "Default" variant of price 0.
POSProductVariant resolveProductVariant(const POSProduct& product, const std::optional<POSProductVariant>& variant,
                                        const std::optional<QString>& variantId);

// Unit price and unit tax of the variant's selling price plus the add-on price, each rounded to
// hundredths of a minor unit (1050 at 5 %: 1000 and 50 inclusive, 1050 and 52.5 exclusive).
ResolvedOrderItemPricing resolveOrderItemPricing(const POSProduct& product, const PricingOptions& options = {});

// The cart with the product added: one more of the line of the same product and variant without
// add-ons (re-priced unless its price was typed by hand), else a new line at the end. The given
// list is not changed.
QList<OrderItemModel> calculateOrder(const QList<OrderItemModel>& items, const POSProduct& product,
                                     const std::optional<POSProductVariant>& variant);

}  // namespace norvale
