#include "core/records/order_records.h"

#include <QJsonArray>
#include <QSet>
#include <QtDebug>
#include <cmath>
#include <limits>

#include "core/money/business_terms.h"
#include "core/money/tax_configs.h"
#include "core/util/helpers.h"

namespace norvale {

using namespace records;

namespace {

// The first present value among the given ones (a nested key counts when its object is one).
QJsonValue first(std::initializer_list<QJsonValue> values) {
  for (const auto& v : values) {
    if (isPresent(v)) return v;
  }
  return QJsonValue(QJsonValue::Undefined);
}

QJsonValue nested(const std::optional<QJsonObject>& object, const char* key) {
  return object ? object->value(QLatin1String(key)) : QJsonValue(QJsonValue::Undefined);
}

QJsonValue at(const QJsonObject& o, const char* key) { return o.value(QLatin1String(key)); }

// The entries of a list that are objects; absent gives none; a present value that is not a list
// fails the whole read.
QList<QJsonObject> objectList(const QJsonObject& o, const char* key) {
  const QJsonValue v = at(o, key);
  QList<QJsonObject> out;
  if (!isPresent(v)) return out;
  if (!v.isArray()) failType(QLatin1String(key), "a list", v);
  for (const auto& entry : v.toArray()) {
    if (entry.isObject()) out.append(entry.toObject());
  }
  return out;
}

// A whole quantity; a fractional one is rounded, halves away from zero, and logged.
qint64 wholeQuantity(double q) {
  if (!std::isfinite(q)) return 1;
  constexpr double kLimit = 9.0e15;
  q = std::clamp(q, -kLimit, kLimit);
  const auto whole = static_cast<qint64>(std::llround(q));
  if (static_cast<double>(whole) != q) {
    qWarning().noquote() << "Order line quantity" << q << "is not a whole number; read as" << whole;
  }
  return whole;
}

std::optional<qint64> orderNumberOf(const QJsonValue& v) {
  if (!isPresent(v)) return std::nullopt;
  if (v.isDouble()) {
    const double d = v.toDouble();
    if (!std::isfinite(d) || std::fabs(d) > 9.0e18) return std::nullopt;
    return static_cast<qint64>(std::trunc(d));
  }
  bool ok = false;
  const qint64 n = textOf(v).trimmed().toLongLong(&ok);
  if (!ok) return std::nullopt;
  return n;
}

}  // namespace

DeliveryType deliveryTypeFromServer(const QString& text) {
  if (text == QStringLiteral("delivery")) return DeliveryType::delivery;
  if (text == QStringLiteral("pickup") || text == QStringLiteral("takeaway")) return DeliveryType::pickup;
  return DeliveryType::inShop;
}

PaymentMethod paymentMethodFromServer(const QString& text) {
  if (text == QStringLiteral("card")) return PaymentMethod::card;
  if (text == QStringLiteral("bank") || text == QStringLiteral("wallet")) return PaymentMethod::online;
  if (text == QStringLiteral("gift_card") || text == QStringLiteral("third_party")) return PaymentMethod::other;
  return PaymentMethod::cash;
}

QString deliveryTypeToString(DeliveryType type) {
  switch (type) {
    case DeliveryType::delivery:
      return QStringLiteral("Delivery");
    case DeliveryType::pickup:
      return BusinessTerms::pickupFor();
    case DeliveryType::inShop:
      break;
  }
  return BusinessTerms::inShopFor();
}

QString deliveryTypeName(DeliveryType type) {
  switch (type) {
    case DeliveryType::delivery:
      return QStringLiteral("delivery");
    case DeliveryType::pickup:
      return QStringLiteral("pickup");
    case DeliveryType::inShop:
      break;
  }
  return QStringLiteral("inShop");
}

QString paymentMethodName(PaymentMethod method) {
  switch (method) {
    case PaymentMethod::card:
      return QStringLiteral("card");
    case PaymentMethod::online:
      return QStringLiteral("online");
    case PaymentMethod::other:
      return QStringLiteral("other");
    case PaymentMethod::cash:
      break;
  }
  return QStringLiteral("cash");
}

QString orderTypeName(OrderType type) {
  switch (type) {
    case OrderType::takeaway:
      return QStringLiteral("takeaway");
    case OrderType::delivery:
      return QStringLiteral("delivery");
    case OrderType::dineIn:
      break;
  }
  return QStringLiteral("dineIn");
}

QString orderTypeWireText(OrderType type) {
  switch (type) {
    case OrderType::takeaway:
      return QStringLiteral("pickup");
    case OrderType::delivery:
      return QStringLiteral("delivery");
    case OrderType::dineIn:
      break;
  }
  return QStringLiteral("in_shop");
}

OrderType orderTypeOf(DeliveryType type) {
  switch (type) {
    case DeliveryType::delivery:
      return OrderType::delivery;
    case DeliveryType::pickup:
      return OrderType::takeaway;
    case DeliveryType::inShop:
      break;
  }
  return OrderType::dineIn;
}

// ---- embedded records ----

OrderPaymentInfo OrderPaymentInfo::fromMap(const QJsonObject& map) {
  OrderPaymentInfo p;
  p.id = textOr(at(map, "id"));
  p.amount = lenientNumber(at(map, "amount"));
  p.tenderAmount = lenientNumber(at(map, "tenderAmount"));
  p.changeAmount = lenientNumber(at(map, "changeAmount"));
  p.paymentMethod = paymentMethodFromServer(textOr(at(map, "paymentMethod")));
  p.kind = textOr(at(map, "kind"), QStringLiteral("payment"));
  p.status = textOr(at(map, "status"));
  p.reversedPaymentId = optionalText(at(map, "reversedPaymentId"));
  p.reason = textOr(firstPresent(map, {"reason", "refundReason"}));
  p.note = textOr(at(map, "note"));
  p.paidAt = localDateOrNow(firstPresent(map, {"paidAt", "createdAt"}));
  p.shiftId = textOr(at(map, "shiftId"));
  return p;
}

ReadResult<OrderRefundInfo> OrderRefundInfo::fromMap(const QJsonObject& map) {
  return readOrError([&] {
    OrderRefundInfo r;
    r.mode = textOr(at(map, "mode"));
    r.reason = textOr(at(map, "reason"));
    r.totalAmount = lenientNumber(at(map, "totalAmount"));
    r.createdAt = localDateOrNow(at(map, "createdAt"));
    for (const auto& line : objectList(map, "lines")) {
      OrderRefundLineInfo l;
      l.orderItemId = optionalText(at(line, "orderItemId"));
      const QJsonValue q = at(line, "quantity");
      if (isPresent(q)) {
        if (!q.isDouble()) failType(QStringLiteral("quantity"), "a number", q);
        const double d = q.toDouble();
        l.quantity = std::isfinite(d) && std::fabs(d) < 9.0e18 ? static_cast<qint64>(std::trunc(d)) : 0;
      }
      r.lines.append(l);
    }
    return r;
  });
}

OrderTableInfo OrderTableInfo::fromMap(const QJsonObject& map) {
  return {textOr(firstPresent(map, {"tableNumber", "name", "tableNo"})), textOr(at(map, "name"))};
}

OrderActor OrderActor::fromMap(const QJsonObject& map) {
  return {textOr(at(map, "id")), textOr(firstPresent(map, {"name", "username", "fullName"}))};
}

// ---- OrderItemModel ----

OrderItemModel OrderItemModel::fromMap(const QJsonObject& map) {
  const bool inclusive = TaxConfigs::isInclusive();
  const auto product = objectAt(map, "product");
  const auto variant = objectAt(map, "variant");

  OrderItemModel item;
  item.quantity = wholeQuantity(lenientNumber(firstPresent(map, {"quantity", "qty"}), 1.0));

  const QJsonValue unitTax = firstPresent(map, {"unitTax", "tax"});
  const QJsonValue taxAmount = at(map, "taxAmount");
  if (isPresent(unitTax)) {
    item.unitTax = lenientNumber(unitTax);
  } else if (isPresent(taxAmount) && item.quantity > 0) {
    item.unitTax = lenientNumber(taxAmount) / static_cast<double>(item.quantity);
  }

  double price = lenientNumber(first({at(map, "price"), at(map, "salePrice"), nested(variant, "sellingPrice")}));
  const bool serverLine = isPresent(at(map, "orderId")) || product || variant || isPresent(taxAmount);
  if (inclusive && serverLine && item.unitTax > 0) price -= item.unitTax;
  item.price = price < 0 ? 0 : price;

  item.id = textOr(at(map, "id"));
  item.name = textOr(first({at(map, "name"), at(map, "productName"), nested(product, "name")}));
  item.productId = textOr(first({at(map, "productId"), nested(product, "id")}));
  item.variantId = optionalText(first({at(map, "variantId"), nested(variant, "id")}));
  item.variantName = optionalText(first({at(map, "variantName"), nested(variant, "name")}));
  item.barcode = textOr(at(map, "barcode"));
  item.lineTotal = lenientNumber(firstPresent(map, {"lineTotal", "total"}));
  item.unit = textOr(first({at(map, "unit"), nested(variant, "unit")}), QStringLiteral("pc"));
  item.discount = lenientNumber(firstPresent(map, {"discount", "discountAmount"}));
  const QJsonValue manual = at(map, "manualPriceOverride");
  if (isPresent(manual)) item.manualPriceOverride = lenientNumber(manual);

  const QJsonValue addons = at(map, "addons");
  const auto addonKey = [](const QJsonObject& addon) { return textOr(firstPresent(addon, {"addonId", "id"})); };
  if (const auto options = objectAt(map, "kotOptions")) {
    for (auto it = options->begin(); it != options->end(); ++it) item.kotOptions.insert(it.key(), lenientNumber(*it));
  } else if (addons.isArray()) {
    for (const auto& entry : addons.toArray()) {
      if (entry.isObject())
        item.kotOptions.insert(addonKey(entry.toObject()), lenientNumber(entry.toObject().value("price")));
    }
  }
  if (const auto names = objectAt(map, "kotOptionNames")) {
    for (auto it = names->begin(); it != names->end(); ++it) item.kotOptionNames.insert(it.key(), textOr(*it));
  } else if (addons.isArray()) {
    for (const auto& entry : addons.toArray()) {
      if (!entry.isObject()) continue;
      const QJsonObject addon = entry.toObject();
      item.kotOptionNames.insert(addonKey(addon), textOr(firstPresent(addon, {"addonName", "name"})));
    }
  }
  return item;
}

OrderItemModel OrderItemModel::fromProduct(const QString& barcode, const QString& name, const QString& productId,
                                           const QString& unit, const std::optional<QString>& variantId, double price,
                                           double unitTax, const std::optional<QString>& variantName) {
  OrderItemModel item;
  item.id = uuid();
  item.name = name;
  item.productId = productId;
  item.variantId = variantId;
  item.variantName = variantName;
  item.barcode = barcode;
  item.price = price;
  item.lineTotal = 0;
  item.unitTax = unitTax;
  item.quantity = 1;
  item.unit = unit;
  item.discount = 0;
  return item;
}

QJsonObject OrderItemModel::toMap() const {
  QJsonArray addons;
  for (const auto& [key, price] : kotOptions) {
    addons.append(QJsonObject{{"addonId", key}, {"price", price}, {"addonName", kotOptionNames.value(key)}});
  }
  return QJsonObject{
      {"id", id},
      {"name", name},
      {"productId", productId},
      {"variantId", variantId ? QJsonValue(*variantId) : QJsonValue()},
      {"variantName", variantName ? QJsonValue(*variantName) : QJsonValue()},
      {"barcode", barcode},
      {"price", price},
      {"lineTotal", lineTotal},
      {"unitTax", unitTax},
      {"quantity", static_cast<double>(quantity)},
      {"unit", unit},
      {"discount", discount},
      {"manualPriceOverride", manualPriceOverride ? QJsonValue(*manualPriceOverride) : QJsonValue()},
      {"addons", addons},
  };
}

OrderItemModel OrderItemModel::copyWith(const OrderItemChanges& c) const {
  OrderItemModel out = *this;
  if (c.id) out.id = *c.id;
  if (c.name) out.name = *c.name;
  if (c.variantId) out.variantId = c.variantId;
  if (c.variantName) out.variantName = c.variantName;
  if (c.barcode) out.barcode = *c.barcode;
  if (c.price) out.price = *c.price;
  if (c.lineTotal) out.lineTotal = *c.lineTotal;
  if (c.unitTax) out.unitTax = *c.unitTax;
  if (c.quantity) out.quantity = *c.quantity;
  if (c.unit) out.unit = *c.unit;
  if (c.manualPriceOverride) out.manualPriceOverride = c.manualPriceOverride;
  if (c.kotOptions) out.kotOptions = *c.kotOptions;
  if (c.kotOptionNames) out.kotOptionNames = *c.kotOptionNames;
  return out;
}

bool OrderItemModel::hasSameAddons(const OrderedMap<double>& addons) const {
  if (kotOptions.size() != addons.size()) return false;
  for (const auto& [key, price] : kotOptions) {
    const double* other = addons.find(key);
    if (!other || *other != price) return false;
  }
  return true;
}

double OrderItemModel::kotOptionsTotal() const {
  double sum = 0;
  for (const auto& entry : kotOptions) sum += entry.second;
  return sum;
}

double OrderItemModel::subtotal() const { return (price + kotOptionsTotal()) * static_cast<double>(quantity); }

double OrderItemModel::totalAfterDiscount() const { return subtotal() - discount; }

double OrderItemModel::total() const {
  if (lineTotal > 0) return lineTotal;
  return totalAfterDiscount() + unitTax * static_cast<double>(quantity);
}

// ---- OrderModel ----

ReadResult<OrderModel> OrderModel::fromMap(const QJsonObject& map) {
  return readOrError([&] {
    const auto customer = objectAt(map, "customer");
    const auto table = objectAt(map, "table");
    const auto openedBy = objectAt(map, "openedByUser");
    const auto driver = objectAt(map, "deliveryPerson");

    OrderModel o;
    o.id = textOr(at(map, "id"));
    o.billNo = textOr(firstPresent(map, {"billNo", "billNumber", "invoiceNo"}));
    o.orderNumber = orderNumberOf(at(map, "orderNumber"));
    o.tableId = optionalText(first({at(map, "tableId"), nested(table, "id")}));
    o.customerId = optionalText(first({at(map, "customerId"), nested(customer, "id")}));
    o.customerName = optionalText(first({at(map, "customerName"), nested(customer, "name"),
                                         nested(customer, "fullName"), nested(customer, "username")}));
    for (const auto& line : objectList(map, "items")) o.items.append(OrderItemModel::fromMap(line));
    o.createdAt = localDateOrNow(firstPresent(map, {"createdAt", "startTime"}));
    o.status = textOr(firstPresent(map, {"status", "orderStatus"}));
    o.paymentStatus = textOr(at(map, "paymentStatus"));
    o.refundStatus = textOr(at(map, "refundStatus"), QStringLiteral("none"));
    for (const auto& p : objectList(map, "payments")) o.payments.append(OrderPaymentInfo::fromMap(p));
    for (const auto& r : objectList(map, "refunds")) {
      auto refund = OrderRefundInfo::fromMap(r);
      if (!refund) throw ReadError(refund.error());
      o.refunds.append(*refund);
    }
    o.paymentMethod = o.payments.isEmpty() ? paymentMethodFromServer(textOr(at(map, "paymentMethod")))
                                           : o.payments.first().paymentMethod;
    o.deliveryType = deliveryTypeFromServer(textOr(firstPresent(map, {"deliveryType", "orderType"})));
    o.paidAmount = lenientNumber(firstPresent(map, {"paidAmount", "paid"}));
    o.discountOverall = lenientNumber(firstPresent(map, {"discountOverall", "discountAmount"}));
    o.subtotalAmount = lenientNumber(firstPresent(map, {"subtotalAmount", "subtotal"}));
    o.taxAmount = lenientNumber(firstPresent(map, {"taxAmount", "totalTax", "tax"}));
    o.grandTotalAmount = lenientNumber(firstPresent(map, {"grandTotal", "grandTotalAmount", "total"}));
    o.refundedAmount = lenientNumber(at(map, "refundedAmount"));
    o.netTotalAmount = lenientNumber(at(map, "netTotalAmount"));
    o.balanceAmount = lenientNumber(firstPresent(map, {"balanceAmount", "balanceDue", "balance"}));
    o.changeAmount = lenientNumber(firstPresent(map, {"changeAmount", "change"}));
    if (const QJsonValue collected = at(map, "taxCollectedAmount"); isPresent(collected))
      o.taxCollectedAmount = lenientNumber(collected);
    o.notes = textOr(firstPresent(map, {"notes", "orderNotes"}));
    o.shiftId = optionalText(at(map, "shiftId"));
    o.cashierId = optionalText(first({at(map, "cashierId"), at(map, "openedByUserId"), nested(openedBy, "id")}));
    o.deliveryPersonId = optionalText(first({at(map, "deliveryPersonId"), nested(driver, "id")}));
    if (openedBy) o.openedByUser = OrderActor::fromMap(*openedBy);
    if (driver) o.deliveryPerson = OrderActor::fromMap(*driver);
    if (table) o.table = OrderTableInfo::fromMap(*table);

    const QString status = o.status.toLower();
    o.isFinalized = at(map, "isFinalized") == QJsonValue(true) || o.refundStatus.toLower() != QStringLiteral("none") ||
                    status == QStringLiteral("closed") || status == QStringLiteral("voided") ||
                    status == QStringLiteral("cancelled") || status == QStringLiteral("paid");
    return o;
  });
}

double OrderModel::subtotal() const {
  if (subtotalAmount > 0) return subtotalAmount;
  double sum = 0;
  for (const auto& item : items) sum += item.subtotal();
  return sum;
}

double OrderModel::totalDiscount() const {
  double sum = discountOverall;
  for (const auto& item : items) sum += item.discount;
  return sum;
}

double OrderModel::grandTotal() const {
  if (grandTotalAmount > 0) return grandTotalAmount;
  return subtotal() + taxAmount - totalDiscount();
}

double OrderModel::netTotal() const {
  if (netTotalAmount > 0) return netTotalAmount;
  if (!(refundedAmount > 0)) return grandTotal();
  return netTotalAmount;  // fully refunded
}

double OrderModel::balanceDue() const {
  if (balanceAmount > 0) return balanceAmount;
  return netTotal() - paidAmount;
}

QString OrderModel::orderLabel() const {
  if (!billNo.isEmpty()) return billNo;
  if (orderNumber) return QString::number(*orderNumber);
  return id;
}

std::optional<QString> OrderModel::tableLabel() const {
  if (table) {
    const QString number = table->tableNumber.trimmed();
    if (!number.isEmpty()) return number;
  }
  if (tableId && !tableId->isEmpty()) return *tableId;
  return std::nullopt;
}

namespace {
std::optional<QString> actorName(const std::optional<OrderActor>& actor) {
  if (!actor) return std::nullopt;
  const QString name = actor->name.trimmed();
  if (name.isEmpty()) return std::nullopt;
  return name;
}
}  // namespace

std::optional<QString> OrderModel::cashierName() const { return actorName(openedByUser); }
std::optional<QString> OrderModel::deliveryPersonName() const { return actorName(deliveryPerson); }

bool OrderModel::isVoided() const { return status.toLower() == QStringLiteral("voided"); }

bool OrderModel::hasRefunds() const {
  return refundStatus.toLower() != QStringLiteral("none") || refundedAmount > 0 || !refunds.isEmpty();
}

QList<OrderPaymentInfo> OrderModel::standingPayments() const {
  const auto completed = [](const OrderPaymentInfo& p) {
    return p.status.isEmpty() || p.status.toLower() == QStringLiteral("completed");
  };
  QSet<QString> reversed;
  for (const auto& p : payments) {
    if (p.kind == QStringLiteral("void") && completed(p) && p.reversedPaymentId) reversed.insert(*p.reversedPaymentId);
  }
  QList<OrderPaymentInfo> out;
  for (const auto& p : payments) {
    if (p.kind != QStringLiteral("payment") || !completed(p)) continue;
    if (!p.id.isEmpty() && reversed.contains(p.id)) continue;
    out.append(p);
  }
  return out;
}

QStringList OrderModel::standingPaymentMethods() const {
  QStringList methods;
  for (const auto& p : standingPayments()) {
    const QString name = paymentMethodName(p.paymentMethod);
    if (!methods.contains(name)) methods.append(name);
  }
  return methods;
}

double OrderModel::refundableAmount() const {
  double amount = 0;
  for (const auto& p : payments) {
    if (p.status.toLower() != QStringLiteral("completed")) continue;
    if (p.kind == QStringLiteral("payment")) {
      amount += p.amount;
    } else if (p.kind == QStringLiteral("refund") || p.kind == QStringLiteral("void")) {
      amount -= p.amount;
    }
  }
  return amount < 0 ? 0 : amount;
}

}  // namespace norvale
