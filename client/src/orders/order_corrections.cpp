/*
 * Decides which corrections a recorded sale allows, works out what a refund comes to and builds
 * the request bodies. The gates read the order together with a CorrectionContext, which the caller
 * fills with the permissions and the state of the shift. The refund sums work in whole minor units
 * and derive earlier returns from the order's own refund lines, so they are only as current as the
 * order passed in. The functions change nothing in the order; the one lasting state is in
 * IntentKey, which remembers the last request signature and its key.
 */
#include "orders/order_corrections.h"

#include <QJsonArray>
#include <algorithm>
#include <cmath>

#include "core/session/auth_repository.h"
#include "core/util/helpers.h"
#include "orders/order_chips.h"

namespace norvale {

namespace {

bool isCompleted(const QString& status) { return status.toLower() == QLatin1String("completed"); }

// Rounds to the nearest whole unit, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
qint64 whole(double amount) { return static_cast<qint64>(std::llround(amount)); }

// Products of units and amounts are taken in 128 bits.
__extension__ typedef __int128 Wide;

}  // namespace

bool staffAllows(const QString& permissionKey) {
  const auto staff = AuthRepository::instance().currentStaff();
  return !staff || staff->hasPermission(permissionKey);
}

bool canVoidOrderAction(const OrderModel& order, const CorrectionContext& context) {
  // Once an order has refunds it can no longer be voided as a whole; what is left of it goes
  // through further refunds.
  return context.canVoidOrders && !context.refreshing && context.hasOpenShift && !order.isVoided() &&
         order.status.toLower() != QLatin1String("cancelled") && !order.hasRefunds();
}

bool canRefundAction(const OrderModel& order, const CorrectionContext& context) {
  return context.canRefundOrders && !context.refreshing && context.hasOpenShift && !order.isVoided() &&
         order.status.toLower() != QLatin1String("cancelled") &&
         order.paymentStatus.toLower() != QLatin1String("unpaid") && order.refundableAmount() > 0;
}

bool canVoidPayment(const OrderModel& order, const OrderPaymentInfo& payment, const CorrectionContext& context) {
  if (!context.canRefundOrders || !context.hasOpenShift || order.isVoided()) return false;
  if (payment.kind != QLatin1String("payment") || !isCompleted(payment.status)) return false;
  // A payment can be reversed once. Only a completed reversal that names it blocks another, so an
  // attempt that did not complete leaves the payment voidable.
  return std::none_of(order.payments.begin(), order.payments.end(), [&](const OrderPaymentInfo& row) {
    return row.reversedPaymentId == payment.id && isCompleted(row.status);
  });
}

qint64 refundedQuantityForItem(const OrderModel& order, const QString& orderItemId) {
  qint64 units = 0;
  for (const auto& refund : order.refunds) {
    for (const auto& line : refund.lines) {
      if (line.orderItemId == orderItemId) units += line.quantity;
    }
  }
  return units;
}

qint64 remainingQuantity(const OrderModel& order, const OrderItemModel& item) {
  return std::max<qint64>(item.quantity - refundedQuantityForItem(order, item.id), 0);
}

QString detailsPaymentLabel(const OrderModel& order) { return paymentLabelAgainst(order.paidAmount, order.netTotal()); }

// Works in two passes: the first settles each line's total, tax and discount, including its part
// of the order's discount; the second takes the share of the selected units from those figures.
// The units are not capped here, so a selection has to stay within remainingQuantity.
qint64 itemReturnAmount(const OrderModel& order, const QMap<QString, qint64>& selected, bool taxInclusive) {
  // The figures of each line as the server keeps them.
  struct Line {
    qint64 total = 0;  // price × quantity + add-ons
    qint64 tax = 0;
    qint64 discount = 0;  // its own and its share of the order's discount
  };
  QList<Line> lines;
  qint64 grossSum = 0;
  for (const auto& item : order.items) {
    Line line;
    // A stored line total is preferred. Without one it is rebuilt, adding the tax for inclusive
    // prices because the total is then expected to contain it.
    line.total = item.lineTotal > 0 ? whole(item.lineTotal)
                                    : whole(item.subtotal() + (taxInclusive ? item.unitTax * item.quantity : 0));
    line.tax = whole(item.unitTax * item.quantity);
    line.discount = whole(item.discount);
    lines.append(line);
    grossSum += std::max<qint64>(taxInclusive ? line.total - line.discount : line.total + line.tax - line.discount, 0);
  }
  // The order's discount is held between 0 and the sum of the lines, so the lines never share out
  // more than they are worth.
  const qint64 orderDiscount = std::min(std::max<qint64>(whole(order.discountOverall), 0), grossSum);
  qint64 running = 0;
  qint64 given = 0;
  for (Line& line : lines) {
    // Must use the same formula as grossSum, and before the line's discount is changed below. Only
    // then does the running sum end exactly at grossSum and the whole discount get shared out.
    running += std::max<qint64>(taxInclusive ? line.total - line.discount : line.total + line.tax - line.discount, 0);
    // Each line gets the difference between two rounded-down running shares, so no unit is lost. A
    // discount of 100 over three lines of 300 runs 33, 66, 100 and gives 33, 33 and 34.
    const qint64 upTo = grossSum > 0 ? static_cast<qint64>(static_cast<Wide>(orderDiscount) * running / grossSum) : 0;
    line.discount += upTo - given;
    given = upTo;
  }

  qint64 amount = 0;
  for (int i = 0; i < order.items.size(); ++i) {
    const OrderItemModel& item = order.items[i];
    const qint64 units = selected.value(item.id, 0);
    // Also keeps a quantity of zero away from the division below.
    if (units <= 0 || item.quantity <= 0) continue;
    const qint64 before = refundedQuantityForItem(order, item.id);
    const qint64 after = before + units;
    const auto share = [&](qint64 value) -> qint64 {
      // The same running method over units, starting after those already returned. A value of 100
      // over 3 units runs 33, 66, 100: with one unit returned before, returning the other two
      // gives 100 - 33 = 67.
      const auto upTo = [&](qint64 n) { return static_cast<qint64>(static_cast<Wide>(n) * value / item.quantity); };
      return upTo(after) - upTo(before);
    };
    // Lines were added one per item in item order, so the index matches.
    const Line& line = lines[i];
    const qint64 subtotal = share(line.total);
    const qint64 tax = line.tax > 0 ? share(line.tax) : 0;
    const qint64 discount = line.discount > 0 ? share(line.discount) : 0;
    amount += std::max<qint64>(taxInclusive ? subtotal - discount : subtotal + tax - discount, 0);
  }
  return amount;
}

QList<PaymentAllocationPreview> previewAllocations(const OrderModel& order, double amount) {
  QList<OrderPaymentInfo> rows = order.payments;
  // Sorts a copy, leaving the order's own list alone; payments with equal times keep their order.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const OrderPaymentInfo& a, const OrderPaymentInfo& b) { return a.paidAt > b.paidAt; });
  QList<PaymentAllocationPreview> out;
  double left = amount;
  for (const auto& row : rows) {
    if (row.kind != QLatin1String("payment") || !isCompleted(row.status)) continue;
    double reversed = 0;
    for (const auto& other : order.payments) {
      if (other.reversedPaymentId == row.id && isCompleted(other.status)) reversed += other.amount;
    }
    const double capacity = std::max<double>(static_cast<double>(whole(row.amount - reversed)), 0.0);
    if (capacity <= 0 || left <= 0) continue;
    // For a refund of 700, a newest payment of 500 with 100 already reversed gives 400, and an
    // older one of 600 gives the remaining 300. If the payments cannot cover the amount, the
    // preview adds up to less than it.
    const double drawn = std::min(left, capacity);
    out.append({drawn, paymentMethodLabel(row.paymentMethod)});
    left -= drawn;
  }
  return out;
}

QJsonObject refundRequestBody(const RefundRequest& request) {
  QJsonObject body{
      {QStringLiteral("mode"),
       request.mode == RefundMode::itemReturn ? QStringLiteral("item_return") : QStringLiteral("amount_only")},
      {QStringLiteral("shiftId"), request.shiftId},
      {QStringLiteral("createdByUserId"), request.createdByUserId},
      {QStringLiteral("reason"), request.reason},
      {QStringLiteral("note"), request.note.isEmpty() ? QJsonValue() : QJsonValue(request.note)},
      {QStringLiteral("idempotencyKey"), request.idempotencyKey},
  };
  // The body carries either the lines or the amount, never both, depending on the mode.
  if (request.mode == RefundMode::itemReturn) {
    QJsonArray items;
    for (const auto& [id, units] : request.items) {
      items.append(QJsonObject{{QStringLiteral("orderItemId"), id}, {QStringLiteral("quantity"), units}});
    }
    body.insert(QStringLiteral("items"), items);
  } else {
    body.insert(QStringLiteral("amount"), request.amount);
  }
  return body;
}

QJsonObject voidRequestBody(const VoidRequest& request) {
  return {
      {QStringLiteral("shiftId"), request.shiftId},
      {QStringLiteral("voidedByUserId"), request.voidedByUserId},
      {QStringLiteral("reason"), request.reason},
      {QStringLiteral("note"), request.note.isEmpty() ? QJsonValue() : QJsonValue(request.note)},
      {QStringLiteral("idempotencyKey"), request.idempotencyKey},
  };
}

QString IntentKey::keyFor(const QString& signature) {
  // Only the latest signature is remembered. Asking for A twice gives one key, but A, then B, then
  // A again gives three, because B replaced the first.
  if (!signature_ || *signature_ != signature || key_.isEmpty()) {
    key_ = uuid();
    signature_ = signature;
  }
  return key_;
}

}  // namespace norvale
