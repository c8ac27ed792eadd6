#pragma once
// What the orders, tables and delivery screens need of services that live beside them: the
// current cash shift (kept by the shift service of the shell) and the order submission (the
// billing service, the only client code that creates or changes orders). Each is reached
// through a small seam here with a default that works on its own: the shift as the shift
// service mirrors it into the main box, and a submission straight through the orders client.
// The owners of those services install theirs at start-up.

#include <qcoro/qcorotask.h>

#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "core/api/pos_orders.h"
#include "core/records/order_records.h"
#include "core/records/shift_records.h"
#include "core/records/table_records.h"

namespace norvale {

// --- the current shift ---

struct OrdersShiftSource {
  // The current shift of this device, or none.
  std::function<std::optional<ShiftModel>()> currentShift;
  // Reads the shift from the server: open, it becomes the current shift; otherwise the current
  // shift is cleared. Failures are swallowed (the shift shown elsewhere may then be stale).
  std::function<QCoro::Task<void>(QString shiftId)> refreshShiftById;
};

// The installed source; by default the main box's "currentShiftData" (as the shift service
// writes it) and the shift service's own read, which updates its holder and the main box.
OrdersShiftSource& ordersShiftSource();
void resetOrdersShiftSource();

// The current shift when it is there and open.
std::optional<ShiftModel> currentOpenShift();

// --- order submission ---

struct OrderSubmitRequest {
  std::optional<QString> deliveryPersonId;
  QList<OrderItemModel> items;
  OrderType orderType = OrderType::dineIn;
  std::optional<QString> customerId;
  double discount = 0;
  // The id of the order to update; none creates one.
  std::optional<QString> apiOrderId;
  std::optional<PaymentMethod> paymentMethod;
  double paidAmount = 0;
  double tenderAmount = 0;
  // When the update finds no such order: create it instead. Never applies to an id the server
  // gave (a stored order is updated, never created a second time).
  bool allowCreateFallback = false;
  std::optional<QString> notes;
  std::optional<RestaurantTable> selectedTable;
};

class OrderSubmitter {
 public:
  virtual ~OrderSubmitter() = default;
  // The stored order as the server returned it, or the error with the message to show.
  virtual QCoro::Task<OrderResult<OrderModel>> submitOrder(OrderSubmitRequest request) = 0;
};

// The installed submitter (the direct one until billing installs its service).
OrderSubmitter& orderSubmitter();
void setOrderSubmitter(std::unique_ptr<OrderSubmitter> submitter);

// The direct submission: the order body the billing screens send, PUT for an order id and POST
// otherwise. Needs the signed-in staff member ("Current user not found") and the current shift
// ("No active shift found").
class DirectOrderSubmitter : public OrderSubmitter {
 public:
  QCoro::Task<OrderResult<OrderModel>> submitOrder(OrderSubmitRequest request) override;

  // The order body of a request, for the given staff member and shift.
  static QJsonObject buildOrderBody(const OrderSubmitRequest& request, const QString& staffId, const QString& shiftId);
  // Whether an id has the form of the server's record ids (a version-4 UUID in its canonical
  // text), as opposed to an id made on the device for a shadow order.
  static bool isServerOrderId(const QString& id);
};

// Rounds to the nearest integer, halves away from zero.
qint64 roundAmount(double amount);

}  // namespace norvale
