#pragma once
// The one place of the client that creates or changes orders on the server: re-pricing cart
// lines from fresh product records, turning a cart into the order body, sending it (create, or
// update of a stored order), and keeping the local shadows of open orders and the tables'
// occupation in step. A sale of the till goes through SaleCompletion (billing/sale_completion.h),
// which calls these steps and what follows them in one order.

#include <qcoro/qcorotask.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <expected>
#include <optional>

#include "core/api/errors.h"
#include "core/records/catalogue_records.h"
#include "core/records/order_records.h"
#include "core/records/table_records.h"

namespace norvale {

// Everything of a submission besides the cart lines.
struct SubmitOrderRequest {
  std::optional<QString> deliveryPersonId;
  QList<OrderItemModel> items;
  OrderType orderType = OrderType::dineIn;
  std::optional<POSCustomer> customer;
  double discount = 0;
  // Create the order when the server answered 404 for `apiOrderId` (and only then).
  bool allowCreateFallback = false;
  std::optional<QString> apiOrderId;
  std::optional<QString> notes;
  double paidAmount = 0;
  std::optional<PaymentMethod> paymentMethod;
  std::optional<RestaurantTable> selectedTable;
  double tenderAmount = 0;
  // Sent with a creation; the same key for every retry of one sale.
  QString idempotencyKey;
};

using SubmitResult = std::expected<OrderModel, PosApiException>;

// What a checkout totals up: subtotal, net total and tax, minor units.
struct CheckoutTotals {
  double subtotal = 0;
  double netTotal = 0;
  double tax = 0;
};

class OrderSubmissionService {
 public:
  // The lines with the prices of freshly read products (one read per distinct product, all in
  // flight together); hand-priced lines, lines of quantity 0 and lines whose product could not
  // be read stay as they are.
  static QCoro::Task<QList<OrderItemModel>> resolveLatestPricedItems(QList<OrderItemModel> items);
  // The re-pricing of one line from its product (the step above, without the read).
  static OrderItemModel repriceLine(const OrderItemModel& line, const POSProduct& product);

  static QCoro::Task<SubmitResult> submitOrder(SubmitOrderRequest request);

  // The order body sent for a create and for an update (the key only travels with a create).
  // Fails with "Current user not found" or "No active shift found".
  static std::expected<QJsonObject, PosApiException> buildOrderBody(const SubmitOrderRequest& request);
  static QJsonArray buildOrderItemsPayload(const QList<OrderItemModel>& items);
  // Nearest integer, halves away from zero.
  static qint64 normalizeAmount(double amount);
  static QString mapOrderContext(OrderType type, const std::optional<RestaurantTable>& table);
  // The id of the current shift: the one the current-shift service keeps in the main box.
  static std::optional<QString> currentShiftId();

  // After an unpaid save: replaces the resumed shadow (when it was another) by a shadow of the
  // stored order, and links the chosen table to it; an order the server no longer holds open
  // gets no shadow (a held one is closed).
  static QCoro::Task<void> syncActiveShadow(std::optional<QString> deliveryPersonId, OrderModel order,
                                            OrderType orderType, std::optional<POSCustomer> customer, double total,
                                            std::optional<QString> notes, std::optional<QString> previousLocalOrderId,
                                            std::optional<RestaurantTable> selectedTable);
  static TableOrder buildShadowOrder(const std::optional<QString>& deliveryPersonId,
                                     const std::optional<QString>& notes, const OrderModel& order, OrderType orderType,
                                     const std::optional<POSCustomer>& customer,
                                     const std::optional<RestaurantTable>& table, double total);
  // After a checkout: closes the shadow the sale came from and frees its table (or frees the
  // chosen table of its current order).
  static QCoro::Task<void> finalizeLocalShadow(std::optional<QString> localOrderId,
                                               std::optional<RestaurantTable> selectedTable);

  // The checkout figures of lines as the server stores them (cartTotals), the discount capped at
  // subtotal + tax.
  static CheckoutTotals calculateTotals(const QList<OrderItemModel>& items, double discount);
};

}  // namespace norvale
