#include "orders/orders_services.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <cmath>

#include "core/money/tax_configs.h"
#include "core/storage/main_db.h"
#include "shell/shift/shift_service.h"

namespace norvale {

// --- the current shift ---

namespace {

std::optional<ShiftModel> shiftFromMainBox() {
  const auto data = MainDB::currentShiftData();
  if (!data) return std::nullopt;
  auto shift = ShiftModel::fromMap(*data);
  if (!shift) return std::nullopt;
  return *shift;
}

// Through the shift service, so that its holder (and the banner and screens that follow it)
// takes the shift's new figures, not only the main box.
QCoro::Task<void> refreshThroughShiftService(QString shiftId) { co_await ShiftService::refreshShiftById(shiftId); }

OrdersShiftSource defaultShiftSource() { return {shiftFromMainBox, refreshThroughShiftService}; }

}  // namespace

OrdersShiftSource& ordersShiftSource() {
  static OrdersShiftSource source = defaultShiftSource();
  return source;
}

void resetOrdersShiftSource() { ordersShiftSource() = defaultShiftSource(); }

std::optional<ShiftModel> currentOpenShift() {
  const auto& source = ordersShiftSource();
  if (!source.currentShift) return std::nullopt;
  auto shift = source.currentShift();
  if (!shift || shift->status != ShiftStatus::open) return std::nullopt;
  return shift;
}

// --- order submission ---

qint64 roundAmount(double amount) { return static_cast<qint64>(std::round(amount)); }

namespace {

std::unique_ptr<OrderSubmitter>& installedSubmitter() {
  static std::unique_ptr<OrderSubmitter> submitter = std::make_unique<DirectOrderSubmitter>();
  return submitter;
}

QString paymentMethodWireText(PaymentMethod method) {
  switch (method) {
    case PaymentMethod::cash:
      return QStringLiteral("cash");
    case PaymentMethod::card:
      return QStringLiteral("card");
    case PaymentMethod::online:
      return QStringLiteral("bank");
    case PaymentMethod::other:
      break;
  }
  return QStringLiteral("third_party");
}

QJsonArray itemsPayload(const QList<OrderItemModel>& items) {
  const bool inclusive = TaxConfigs::isInclusive();
  QJsonArray lines;
  for (const auto& item : items) {
    if (item.quantity <= 0) continue;
    QJsonArray addons;
    for (const auto& [addonId, price] : item.kotOptions) {
      addons.append(QJsonObject{{QStringLiteral("addonId"), addonId},
                                {QStringLiteral("quantity"), 1},
                                {QStringLiteral("price"), roundAmount(price)}});
    }
    double price = item.price;
    if (item.manualPriceOverride) {
      price = *item.manualPriceOverride;
    } else if (inclusive) {
      price += item.unitTax;
    }
    lines.append(QJsonObject{{QStringLiteral("productId"), item.productId},
                             {QStringLiteral("variantId"), item.variantId ? QJsonValue(*item.variantId) : QJsonValue()},
                             {QStringLiteral("quantity"), item.quantity},
                             {QStringLiteral("addons"), addons},
                             {QStringLiteral("price"), roundAmount(price)}});
  }
  return lines;
}

}  // namespace

OrderSubmitter& orderSubmitter() { return *installedSubmitter(); }

void setOrderSubmitter(std::unique_ptr<OrderSubmitter> submitter) {
  installedSubmitter() = submitter ? std::move(submitter) : std::make_unique<DirectOrderSubmitter>();
}

bool DirectOrderSubmitter::isServerOrderId(const QString& id) {
  static const QRegularExpression form(
      QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
  return form.match(id).hasMatch();
}

QJsonObject DirectOrderSubmitter::buildOrderBody(const OrderSubmitRequest& request, const QString& staffId,
                                                 const QString& shiftId) {
  const bool hasTable = request.selectedTable && !request.selectedTable->id.isEmpty();
  QJsonObject body{
      {QStringLiteral("customerId"), request.customerId ? QJsonValue(*request.customerId) : QJsonValue()},
      {QStringLiteral("orderType"), orderTypeWireText(request.orderType)},
      {QStringLiteral("orderChannel"), QStringLiteral("pos")},
      {QStringLiteral("orderContext"), hasTable ? QStringLiteral("table") : QStringLiteral("counter")},
      {QStringLiteral("tableId"), hasTable ? QJsonValue(request.selectedTable->id) : QJsonValue()},
      {QStringLiteral("openedByUserId"), staffId},
      {QStringLiteral("shiftId"), shiftId},
      {QStringLiteral("orderNotes"), request.notes.value_or(QString())},
      {QStringLiteral("items"), itemsPayload(request.items)},
  };
  if (request.deliveryPersonId && !request.deliveryPersonId->isEmpty()) {
    body.insert(QStringLiteral("deliveryPersonId"), *request.deliveryPersonId);
  }
  if (request.discount > 0) body.insert(QStringLiteral("discountAmount"), roundAmount(request.discount));
  if (request.paymentMethod && request.paidAmount > 0) {
    QJsonObject payment{{QStringLiteral("amount"), roundAmount(request.paidAmount)},
                        {QStringLiteral("paymentMethod"), paymentMethodWireText(*request.paymentMethod)},
                        {QStringLiteral("takenByUserId"), staffId},
                        {QStringLiteral("shiftId"), shiftId},
                        {QStringLiteral("note"), request.notes.value_or(QString())}};
    if (request.tenderAmount > 0) payment.insert(QStringLiteral("tenderAmount"), roundAmount(request.tenderAmount));
    body.insert(QStringLiteral("payments"), QJsonArray{payment});
  }
  return body;
}

QCoro::Task<OrderResult<OrderModel>> DirectOrderSubmitter::submitOrder(OrderSubmitRequest request) {
  const QString staffId = MainDB::currentUserId().value_or(QString());
  if (staffId.isEmpty()) co_return std::unexpected(PosApiException{QStringLiteral("Current user not found")});
  const auto shift = ordersShiftSource().currentShift ? ordersShiftSource().currentShift() : std::nullopt;
  if (!shift || shift->id.isEmpty())
    co_return std::unexpected(PosApiException{QStringLiteral("No active shift found")});

  QJsonObject body = buildOrderBody(request, staffId, shift->id);
  const QString orderId = request.apiOrderId.value_or(QString());
  if (orderId.isEmpty()) co_return co_await PosOrders::createOrder(body);

  auto updated = co_await PosOrders::updateOrder(orderId, body);
  if (updated) co_return *updated;
  // An order the server gave its id is never created again: a second sale would follow.
  if (!request.allowCreateFallback || isServerOrderId(orderId)) {
    co_return std::unexpected(PosApiException{QStringLiteral("Order update failed")});
  }
  co_return co_await PosOrders::createOrder(body);
}

}  // namespace norvale
