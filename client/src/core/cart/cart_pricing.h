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

// An amount as a whole number of minor units, as it travels to the server: the nearest integer,
// halves away from zero; 0 for what is not a finite number.
qint64 wholeMinorUnits(double amount);

// The price a line travels to the server with: the hand-typed price when it has one, else its
// unit price, with the unit tax added under the inclusive method; whole minor units.
qint64 wirePrice(const OrderItemModel& line, bool inclusive);

// The tax the server books on a line total at a rate in basis points: under the inclusive method
// the total less its net part (total / (1 + rate), to the nearest minor unit, halves up); else
// rate x total, truncated to a whole minor unit (1050 at 5 %: 50 inclusive, 52 exclusive).
qint64 serverLineTax(qint64 lineTotal, qint64 rateBasisPoints, bool inclusive);

// The figures of a sale as the server stores them, in whole minor units. Subtotal and tax add up
// to the lines' gross (the subtotal is net of tax under the inclusive method), so that
// subtotal + tax - discount is the net total.
struct CartTotals {
  double subtotal = 0;
  double tax = 0;
  double discount = 0;  // the discount as sent, capped at subtotal + tax
  double netTotal = 0;
};

// The totals of the lines and order discount as the server will store them: each line priced as
// it is sent (wire price x quantity plus its add-ons, each add-on once per unit), its tax worked out
// per line in whole minor units at the store's basis-point rate, lines of quantity 0 left out.
// Every screen that shows, charges or prints a sale's totals takes them from here.
CartTotals cartTotals(const QList<OrderItemModel>& items, double discount);

// The line's name with its variant in brackets ("Iced Latte (Large)"); the name alone for a line
// without a variant name, or whose variant is the stand-in "Default" or repeats the name.
QString cartLineTitle(const OrderItemModel& line);

}  // namespace norvale
