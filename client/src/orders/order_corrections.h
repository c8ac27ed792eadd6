#pragma once
// The arithmetic and request bodies of corrections to a recorded sale (voiding the order or
// one payment, refunding lines or an amount): what may still be refunded, what a refund comes
// to, which payments it is drawn from, and the key that makes a repeated request harmless.
// Nothing here talks to the server or shows anything.

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

#include "core/records/order_records.h"

namespace norvale {

// Staff permission as these screens read it: yes when nobody is signed in, else the signed-in
// member's answer for the key.
bool staffAllows(const QString& permissionKey);

// --- the gates of the order details ---

struct CorrectionContext {
  bool canVoidOrders = false;    // "orders.void"
  bool canRefundOrders = false;  // "orders.refund" (also governs voiding a payment)
  bool refreshing = false;       // a reload of the order is in flight
  bool hasOpenShift = false;
};

bool canVoidOrderAction(const OrderModel& order, const CorrectionContext& context);
bool canRefundAction(const OrderModel& order, const CorrectionContext& context);
bool canVoidPayment(const OrderModel& order, const OrderPaymentInfo& payment, const CorrectionContext& context);

// The units of a line returned by every refund of the order.
qint64 refundedQuantityForItem(const OrderModel& order, const QString& orderItemId);
// The units of a line that may still be returned: its quantity less what was returned, never
// below 0.
qint64 remainingQuantity(const OrderModel& order, const OrderItemModel& item);

// "Paid", "Partial" or "Unpaid" of the paid amount against the net total.
QString detailsPaymentLabel(const OrderModel& order);

// --- refunds ---

// What returning `selected` units (line id → units) of the order's lines gives back, in minor
// units, worked out as the server books it: each line's amount with its tax, less its own
// discount and its share of the order's discount, spread over its units so that returning a
// line unit by unit gives back what returning it at once does.
qint64 itemReturnAmount(const OrderModel& order, const QMap<QString, qint64>& selected, bool taxInclusive);

struct PaymentAllocationPreview {
  double amount = 0;
  QString methodName;
};

// The payments a refund of `amount` is drawn from: completed payments newest first, each up to
// what its completed reversals left of it.
QList<PaymentAllocationPreview> previewAllocations(const OrderModel& order, double amount);

enum class RefundMode { itemReturn, amountOnly };

struct RefundRequest {
  RefundMode mode = RefundMode::itemReturn;
  QString shiftId;
  QString createdByUserId;
  QString reason;  // trimmed, not empty
  QString note;    // trimmed; sent as null when empty
  QString idempotencyKey;
  QList<std::pair<QString, qint64>> items;  // item returns: line id and units, in the order's line order
  qint64 amount = 0;                        // amount only
};
QJsonObject refundRequestBody(const RefundRequest& request);

struct VoidRequest {
  QString shiftId;
  QString voidedByUserId;
  QString reason;
  QString note;
  QString idempotencyKey;
};
QJsonObject voidRequestBody(const VoidRequest& request);

// One idempotency key per intent: the same key for every attempt at the same request, a new one
// only when what is asked for changes (the amount, the lines, the mode).
class IntentKey {
 public:
  // The key for a request described by `signature`.
  QString keyFor(const QString& signature);
  const QString& current() const { return key_; }

 private:
  QString key_;
  std::optional<QString> signature_;
};

}  // namespace norvale
