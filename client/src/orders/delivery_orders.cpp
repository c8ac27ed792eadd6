// What the delivery screens say of a delivery order: its label, its payment methods, its discount.
#include "orders/delivery_orders.h"

#include <algorithm>

#include "core/money/money.h"

namespace norvale {

QString shortOrderLabel(const QString& id) { return QStringLiteral("#") + (id.size() <= 4 ? id : id.right(4)); }

QString shadowOrderLabel(const TableOrder& shadow) {
  // The trim is only for the test: a label of nothing but spaces counts as none and falls back to
  // the id, while a usable label is shown as stored.
  if (shadow.orderLabel && !shadow.orderLabel->trimmed().isEmpty()) return QStringLiteral("#") + *shadow.orderLabel;
  return shortOrderLabel(shadow.id);
}

QList<QPair<QString, PaymentMethod>> deliveryPaymentMethods() {
  return {{QStringLiteral("Cash"), PaymentMethod::cash},
          {QStringLiteral("Card"), PaymentMethod::card},
          {QStringLiteral("Online"), PaymentMethod::online}};
}

double cappedDiscount(const TableOrder& shadow) {
  double subtotal = 0;
  double tax = 0;
  for (const auto& item : shadow.items) {
    subtotal += (item.price + item.kotOptionsTotal()) * static_cast<double>(item.quantity);
    tax += item.unitTax * static_cast<double>(item.quantity);
  }
  // Tax is rounded by itself before it joins the subtotal. Two units at 10.00 with 0.333 tax each
  // give 20.00 + 0.67 = 20.67, so a discount of 25 becomes 20.67 and one of 5 stays 5.
  const double ceiling = roundToHundredths(subtotal + roundToHundredths(tax));
  return std::min(shadow.discount, ceiling);
}

}  // namespace norvale
