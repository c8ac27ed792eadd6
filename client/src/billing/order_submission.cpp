/*
 * Turns cart lines into an order on the server and then brings the device's open-order shadows and
 * tables into line with it. Re-pricing comes before submitOrder, which sends the lines as it gets
 * them and touches no shadow itself; the caller keeps that order. Afterwards syncActiveShadow
 * takes the stored order of an unpaid save, while finalizeLocalShadow clears up after a checkout.
 * The methods are static and hold no state: user and shift come from MainDB, shadows live in
 * TableOrderDB and table links in TableDB.
 */
#include "billing/order_submission.h"

#include <qcoro/qcorotask.h>

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QtDebug>
#include <cmath>
#include <vector>

#include "core/api/pos_catalogue.h"
#include "core/api/pos_orders.h"
#include "core/cache/app_user_db.h"
#include "core/cache/table_db.h"
#include "core/cart/cart_pricing.h"
#include "core/money/tax_configs.h"
#include "core/storage/main_db.h"
#include "shell/controls/snack.h"
#include "shell/controls/theme.h"

namespace norvale {
namespace {


// Two words differ from the enumerator's name: online travels as "bank" and other as
// "third_party". The switch has no default, so a compiler can warn when a new method is added
// without a case; the last return only serves a value outside the enum.
QString paymentWireText(PaymentMethod method) {
  switch (method) {
    case PaymentMethod::cash:
      return QStringLiteral("cash");
    case PaymentMethod::card:
      return QStringLiteral("card");
    case PaymentMethod::online:
      return QStringLiteral("bank");
    case PaymentMethod::other:
      return QStringLiteral("third_party");
  }
  return QStringLiteral("cash");
}

// An empty string counts as absent here, and a true result also means the optional may be
// dereferenced.
bool hasText(const std::optional<QString>& value) { return value && !value->isEmpty(); }

}  // namespace

qint64 OrderSubmissionService::normalizeAmount(double amount) { return wholeMinorUnits(amount); }

// The order type plays no part: a table with an id gives "table" whatever the type. buildOrderBody
// applies the same test to tableId, so "table" goes out together with a table id and "counter"
// with a null one.
QString OrderSubmissionService::mapOrderContext(OrderType, const std::optional<RestaurantTable>& table) {
  return table && !table->id.isEmpty() ? QStringLiteral("table") : QStringLiteral("counter");
}

// The stored shift id wins and is returned without a look at its status. Only when it is missing
// or empty is the shift record asked, and that one counts if its status is "open" or empty; a
// record with another status gives no shift.
std::optional<QString> OrderSubmissionService::currentShiftId() {
  if (auto id = MainDB::currentShiftId(); id && !id->isEmpty()) return id;
  if (auto data = MainDB::currentShiftData()) {
    const QString id = data->value(QStringLiteral("id")).toString();
    const QString status = data->value(QStringLiteral("status")).toString();
    if (!id.isEmpty() && (status.isEmpty() || status == QStringLiteral("open"))) return id;
  }
  return std::nullopt;
}

QJsonArray OrderSubmissionService::buildOrderItemsPayload(const QList<OrderItemModel>& items) {
  // Read once, so that the lines of one body are priced under the same tax setting.
  const bool inclusive = TaxConfigs::isInclusive();
  QJsonArray lines;
  for (const OrderItemModel& item : items) {
    // Lines of quantity 0 or less are dropped without an error, so the array can come out shorter
    // than the cart, or empty.
    if (item.quantity <= 0) continue;
    // An add-on goes with every unit of its line: the server charges it per the quantity sent.
    QJsonArray addons;
    for (const auto& [id, price] : item.kotOptions) {
      // The price stays that of one unit: a line of 3 with an add-on of 50 sends quantity 3 and
      // price 50, not 150.
      addons.append(QJsonObject{{QStringLiteral("addonId"), id},
                                {QStringLiteral("quantity"), item.quantity},
                                {QStringLiteral("price"), normalizeAmount(price)}});
    }
    QJsonObject line;
    line.insert(QStringLiteral("productId"), item.productId);
    line.insert(QStringLiteral("variantId"), item.variantId ? QJsonValue(*item.variantId) : QJsonValue());
    line.insert(QStringLiteral("quantity"), item.quantity);
    line.insert(QStringLiteral("addons"), addons);
    line.insert(QStringLiteral("price"), wirePrice(item, inclusive));
    lines.append(line);
  }
  return lines;
}

// The user is checked before the shift, so with both missing the user message is the one returned.
// Both checks also guard the dereferences of userId and shiftId further down.
std::expected<QJsonObject, PosApiException> OrderSubmissionService::buildOrderBody(const SubmitOrderRequest& r) {
  const auto userId = MainDB::currentUserId();
  if (!hasText(userId)) return std::unexpected(PosApiException{QStringLiteral("Current user not found")});
  const auto shiftId = currentShiftId();
  if (!hasText(shiftId)) return std::unexpected(PosApiException{QStringLiteral("No active shift found")});

  const QString notes = r.notes.value_or(QString());
  QJsonObject body;
  // Customer and table are sent as an explicit null when there is none, while delivery person,
  // discount and payments are left out of the body altogether.
  body.insert(QStringLiteral("customerId"),
              r.customer && hasText(r.customer->id) ? QJsonValue(*r.customer->id) : QJsonValue());
  body.insert(QStringLiteral("orderType"), orderTypeWireText(r.orderType));
  body.insert(QStringLiteral("orderChannel"), QStringLiteral("pos"));
  body.insert(QStringLiteral("orderContext"), mapOrderContext(r.orderType, r.selectedTable));
  body.insert(QStringLiteral("tableId"),
              r.selectedTable && !r.selectedTable->id.isEmpty() ? QJsonValue(r.selectedTable->id) : QJsonValue());
  body.insert(QStringLiteral("openedByUserId"), *userId);
  body.insert(QStringLiteral("shiftId"), *shiftId);
  body.insert(QStringLiteral("orderNotes"), notes);
  body.insert(QStringLiteral("items"), buildOrderItemsPayload(r.items));
  if (hasText(r.deliveryPersonId)) body.insert(QStringLiteral("deliveryPersonId"), *r.deliveryPersonId);
  // The discount shown at checkout is the one stored: sent with a create and with an update.
  if (normalizeAmount(r.discount) > 0) body.insert(QStringLiteral("discountAmount"), normalizeAmount(r.discount));
  // The rounded amount is tested, not the raw one, so a paid amount that rounds to 0 adds no
  // payment entry. Without a payment method the order goes out unpaid, whatever paidAmount says.
  if (r.paymentMethod && normalizeAmount(r.paidAmount) > 0) {
    QJsonObject payment;
    payment.insert(QStringLiteral("amount"), normalizeAmount(r.paidAmount));
    payment.insert(QStringLiteral("paymentMethod"), paymentWireText(*r.paymentMethod));
    payment.insert(QStringLiteral("takenByUserId"), *userId);
    payment.insert(QStringLiteral("shiftId"), *shiftId);
    payment.insert(QStringLiteral("note"), notes);
    if (normalizeAmount(r.tenderAmount) > 0)
      payment.insert(QStringLiteral("tenderAmount"), normalizeAmount(r.tenderAmount));
    body.insert(QStringLiteral("payments"), QJsonArray{payment});
  }
  return body;
}

// The request is taken by value because the coroutine still reads it after it has been suspended,
// when a caller's temporary could be gone. A body that cannot be built ends the call before
// anything is sent.
QCoro::Task<SubmitResult> OrderSubmissionService::submitOrder(SubmitOrderRequest request) {
  auto body = buildOrderBody(request);
  if (!body) co_return std::unexpected(body.error());
  if (hasText(request.apiOrderId)) {
    const QString id = *request.apiOrderId;
    const QJsonObject updateBody = *body;
    auto updated = co_await PosOrders::updateOrderChecked(id, updateBody);
    if (updated) co_return *updated;
    // Only an order the server does not know is created again; a refusal or a time-out is
    // reported, since the update may have been stored.
    if (!(request.allowCreateFallback && updated.error().notFound)) {
      // Reached with notFound only when the fallback is not allowed, and then with a fixed text;
      // other failures pass on their own message.
      co_return std::unexpected(
          PosApiException{updated.error().notFound ? QStringLiteral("Order update failed") : updated.error().message});
    }
  }
  // A copy takes the key, so the body used for an update never carries it.
  QJsonObject createBody = *body;
  if (!request.idempotencyKey.isEmpty()) createBody.insert(QStringLiteral("idempotencyKey"), request.idempotencyKey);
  co_return co_await PosOrders::createOrder(createBody);
}

OrderItemModel OrderSubmissionService::repriceLine(const OrderItemModel& line, const POSProduct& product) {
  PricingOptions options;
  options.variantId = line.variantId;
  const ResolvedOrderItemPricing pricing = resolveOrderItemPricing(product, options);
  OrderItemChanges changes;
  changes.name = product.name;
  // The line keeps its own variant id when the pricing names none; unit and barcode fall back to
  // the line's values in the same way.
  changes.variantId = pricing.variant.id ? pricing.variant.id : line.variantId;
  changes.variantName = pricing.variant.name;
  changes.unit = pricing.variant.unit && !pricing.variant.unit->isEmpty() ? *pricing.variant.unit : line.unit;
  const QString barcode = product.metadata.value(QStringLiteral("barcode")).toVariant().toString();
  changes.barcode = barcode.isEmpty() ? line.barcode : barcode;
  changes.price = pricing.unitPrice;
  changes.unitTax = pricing.unitTax;
  const double q = static_cast<double>(line.quantity);
  // Add-ons and tax count per unit, the discount once per line. With a price of 500, add-ons of
  // 50, tax of 25, quantity 2 and a discount of 100 the total is 550 * 2 - 100 + 2 * 25 = 1050.
  changes.lineTotal = (line.kotOptionsTotal() + pricing.unitPrice) * q - line.discount + q * pricing.unitTax;
  return line.copyWith(changes);
}

QCoro::Task<QList<OrderItemModel>> OrderSubmissionService::resolveLatestPricedItems(QList<OrderItemModel> items) {
  QStringList ids;
  for (const OrderItemModel& item : items) {
    if (item.quantity <= 0 || item.manualPriceOverride || item.productId.isEmpty()) continue;
    // Two lines of the same product, say in different variants, share one read.
    if (!ids.contains(item.productId)) ids.append(item.productId);
  }
  if (ids.isEmpty()) co_return items;
  // Every read is started before the first is awaited, so they are all in flight together.
  std::vector<QCoro::Task<std::optional<POSProduct>>> reads;
  reads.reserve(static_cast<size_t>(ids.size()));
  for (const QString& id : ids) reads.push_back(PosProducts::getProduct(id));
  QHash<QString, POSProduct> products;
  for (auto& read : reads) {
    // Awaiting in list order costs no extra time, as the reads are already running. The move is
    // needed because a task cannot be copied.
    auto product = co_await std::move(read);
    // A read without a product leaves no entry, which the loop below takes as "keep the line as it
    // is".
    if (product && product->id) products.insert(*product->id, *product);
  }
  QList<OrderItemModel> out;
  out.reserve(items.size());
  for (const OrderItemModel& item : items) {
    const auto it = products.constFind(item.productId);
    // Quantity and hand-set price are tested again because the product may have been read for
    // another line: a hand-priced line next to a normal one of the same product finds it in the
    // hash and must still keep its price.
    if (item.quantity <= 0 || item.manualPriceOverride || it == products.constEnd()) {
      out.append(item);
    } else {
      out.append(repriceLine(item, *it));
    }
  }
  co_return out;
}

// Builds the record without storing it. Table, customer, delivery person and notes given by the
// caller go before those of the stored order, which fill the gaps.
TableOrder OrderSubmissionService::buildShadowOrder(const std::optional<QString>& deliveryPersonId,
                                                    const std::optional<QString>& notes, const OrderModel& order,
                                                    OrderType orderType, const std::optional<POSCustomer>& customer,
                                                    const std::optional<RestaurantTable>& table, double total) {
  TableOrder shadow;
  shadow.id = order.id;
  shadow.tableId = table && !table->id.isEmpty() ? table->id : order.tableId.value_or(QString());
  // An order without a valid creation time is dated now, in milliseconds since the epoch.
  shadow.createdAt =
      order.createdAt.isValid() ? order.createdAt.toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch();
  shadow.status = TableOrderStatus::active;
  shadow.items = order.items;
  shadow.customerId = customer && customer->id ? customer->id : order.customerId;
  shadow.customerName = customer ? customer->fullName : order.customerName.value_or(QString());
  shadow.customerPhone = customer ? customer->phone : QString();
  shadow.orderType = orderType;
  shadow.deliveryPersonId = hasText(deliveryPersonId) ? deliveryPersonId : order.deliveryPersonId;
  shadow.total = total;
  shadow.discount = order.discountOverall;
  shadow.notes = hasText(notes) ? notes : std::optional<QString>(order.notes);
  shadow.isSettled = false;
  // The label is set only when it says more than the id.
  if (const QString label = order.orderLabel(); label != order.id) shadow.orderLabel = label;
  shadow.stored = true;
  return shadow;
}

QCoro::Task<void> OrderSubmissionService::syncActiveShadow(std::optional<QString> deliveryPersonId, OrderModel order,
                                                           OrderType orderType, std::optional<POSCustomer> customer,
                                                           double total, std::optional<QString> notes,
                                                           std::optional<QString> previousLocalOrderId,
                                                           std::optional<RestaurantTable> selectedTable) {
  // An order saved again under its own id skips this block; its shadow is then written by
  // saveOrder below.
  if (hasText(previousLocalOrderId) && *previousLocalOrderId != order.id) {
    const QString previousId = *previousLocalOrderId;
    // The shadow has to be read before it is deleted, since it is what tells which table to free.
    if (auto previous = TableOrderDB::getOrder(previousId); previous && !previous->tableId.isEmpty()) {
      const QString tableId = previous->tableId;
      co_await TableDB::removeOrderFromTable(tableId, previousId);
    }
    TableOrderDB::deleteOrder(previousId);
  }
  // A save that left nothing to pay (an edit that lowered a part-paid order below what was
  // paid) keeps no open shadow: the lists would offer to collect the order again.
  if (!TableOrderDB::holdsOpen(order)) {
    TableOrderDB::followStored(order);
    co_return;
  }
  const TableOrder shadow = buildShadowOrder(deliveryPersonId, notes, order, orderType, customer, selectedTable, total);
  TableOrderDB::saveOrder(shadow);
  // The table on the returned order is compared, not the one that was asked for: if the server
  // stored another table or none, the branch below links the chosen one explicitly.
  if (selectedTable && !selectedTable->id.isEmpty() && order.tableId == selectedTable->id) {
    // The server links an order it stores to its table and occupies the table itself; asking
    // it again would need the right to manage tables, which a cashier does not hold. The
    // device reads the tables back instead.
    co_await TableDB::refresh();
  } else if (selectedTable && !selectedTable->id.isEmpty()) {
    const QString tableId = selectedTable->id;
    const QString orderId = shadow.id;
    // The shadow is already saved at this point, so a failed link costs only the table's display
    // and the cashier gets a warning.
    const auto linked = co_await TableDB::addOrderToTable(tableId, orderId);
    if (!linked) {
      // The order is stored; the cashier learns that its table does not show it.
      qDebug().noquote() << QStringLiteral("Linking the table failed: ") + linked.error().message;
      snack(QStringLiteral("The order was saved, but its table was not updated: ") + linked.error().message,
            {theme::warningDeep, Icon::Warning});
    }
  }
}

// A local order id takes precedence: with one given, selectedTable is not looked at, even if no
// shadow is found. The table is freed before closeOrder, through the table id read from the
// shadow.
QCoro::Task<void> OrderSubmissionService::finalizeLocalShadow(std::optional<QString> localOrderId,
                                                              std::optional<RestaurantTable> selectedTable) {
  if (hasText(localOrderId)) {
    const QString id = *localOrderId;
    if (auto shadow = TableOrderDB::getOrder(id); shadow && !shadow->tableId.isEmpty()) {
      const QString tableId = shadow->tableId;
      co_await TableDB::removeOrderFromTable(tableId, id);
    }
    TableOrderDB::closeOrder(id);
    co_return;
  }
  // Without a local order the table's own current order is taken off it; a table with no current
  // order is left alone.
  if (selectedTable && hasText(selectedTable->currentOrderId)) {
    const QString tableId = selectedTable->id;
    const QString orderId = *selectedTable->currentOrderId;
    co_await TableDB::removeOrderFromTable(tableId, orderId);
  }
}

CheckoutTotals OrderSubmissionService::calculateTotals(const QList<OrderItemModel>& items, double discount) {
  const CartTotals totals = cartTotals(items, discount);
  // Filled by position in the order subtotal, netTotal, tax. All three are doubles, so a swap
  // would compile without complaint.
  return {totals.subtotal, totals.netTotal, totals.tax};
}

}  // namespace norvale
