#pragma once
// The figures of one sale as every screen and slip shows them: the cart (both layouts), the
// checkout, the order details and the receipt lay out the same rows, and the rows as shown add
// up to the total as shown, to the minor unit:
//
//   Items Total   what the lines add up to, their tax included      } only with an order
//   Discount      - the order discount                               } discount
//   Subtotal      the total less its tax
//   VAT           the tax collected: the lines' tax less the share the discount took off it
//   Total         what the customer pays
//
// Items Total - Discount = Total, and Subtotal + VAT = Total. Without a discount the first two
// rows are left out (they would repeat the total).
//
// A stored order's figures are the server's (grand total, order discount, tax collected); a cart's
// come from cartTotals, with the tax collected by the server's own rule, so that the cart shows
// what the stored order will. A line's amount has one basis wherever it is shown: what the
// customer pays for it, its add-ons and the tax of both included, less its own discount. Its unit
// price is that amount before the line's discount over its quantity, shown through toDisplayPrice
// like every amount (7.875 shows as 7.88 everywhere).

#include <QList>
#include <QString>
#include <utility>

#include "core/cart/cart_pricing.h"
#include "core/records/order_records.h"

namespace norvale {

// Whole minor units.
struct SaleFigures {
  double itemsTotal = 0;
  double discount = 0;
  double subtotal = 0;
  double tax = 0;
  double total = 0;

  // Whether the Items Total and Discount rows are shown.
  bool hasDiscount() const { return discount > 0; }
};

// The figures of a cart before it is saved.
SaleFigures saleFigures(const CartTotals& totals);
// The figures of an order as the server stored it.
SaleFigures saleFigures(const OrderModel& order);

// One line's figures, minor units. The unit price leaves the add-ons out when they are listed
// under the line (`addons`, each with its price for one unit, tax included); `unitWithAddons` is
// the unit's whole price. gross is the line before its own discount; tax is the tax in it.
struct LineFigures {
  double unitPrice = 0;
  double unitWithAddons = 0;
  QList<std::pair<QString, double>> addons;  // name (the id when unnamed), price
  double gross = 0;
  double tax = 0;
  double discount = 0;
  double amount = 0;  // gross less the line's discount
};

// A cart line as the server will book it (its tax per line in whole minor units).
LineFigures cartLineFigures(const OrderItemModel& line);
// A line of a stored order, from the server's line total and tax.
LineFigures storedLineFigures(const OrderItemModel& line);

// A stored order's lines in the order they were rung up (the server stores them in that order and
// lists them by product). Lines without a stored time (cart lines) are given back as they are.
QList<OrderItemModel> inRungUpOrder(QList<OrderItemModel> lines);

}  // namespace norvale
