// What the delivery screens say of a delivery order: its label, its payment methods, its discount.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include "core/records/table_records.h"

namespace norvale {

// "#" and the last four characters of an order id (the whole id when shorter).
QString shortOrderLabel(const QString& id);
// "#" and the order's number as every other screen shows it; for a shadow the server has not
// numbered, the short label of its id.
QString shadowOrderLabel(const TableOrder& shadow);
// The methods a finished delivery can be paid with, as the checkout offers them.
QList<QPair<QString, PaymentMethod>> deliveryPaymentMethods();
// The discount a finished order is sent with: the shadow's, at most its items' subtotal plus tax.
double cappedDiscount(const TableOrder& shadow);

}  // namespace norvale
