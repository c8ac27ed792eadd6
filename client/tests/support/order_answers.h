#pragma once
// Hand-made order answers for tests of what the client does with an order (corrections, slips,
// receipts): the server sends every money figure of an order, a line, a payment and a refund,
// and the client refuses an answer without one, so a test that writes only the figures it is
// about gets the others as the server would send them for nothing: 0.

#include <QJsonArray>
#include <QJsonObject>
#include <initializer_list>

namespace norvale::test {

inline QJsonObject withZeroFigures(QJsonObject map, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    if (!map.contains(QLatin1String(key))) map.insert(QLatin1String(key), 0);
  }
  return map;
}

inline QJsonObject withOrderFigures(QJsonObject order) {
  const auto each = [&order](const char* list, std::initializer_list<const char*> keys) {
    if (!order.value(QLatin1String(list)).isArray()) return;
    QJsonArray rows = order.value(QLatin1String(list)).toArray();
    for (auto&& row : rows) {
      if (row.isObject()) row = withZeroFigures(row.toObject(), keys);
    }
    order.insert(QLatin1String(list), rows);
  };
  each("items", {"price", "total", "taxAmount", "discountAmount"});
  each("payments", {"amount", "changeAmount"});
  each("refunds", {"totalAmount"});
  return withZeroFigures(order, {"subtotalAmount", "discountAmount", "taxAmount", "taxCollectedAmount",
                                 "grandTotal", "refundedAmount", "netTotalAmount", "paidAmount", "balanceAmount",
                                 "changeAmount"});
}

}  // namespace norvale::test
