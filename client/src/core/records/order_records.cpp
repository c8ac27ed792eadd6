/*
 * Builds orders, their lines, payments and refunds from the server's JSON and answers questions
 * about them, such as labels, totals and which payments still stand. OrderModel::fromMap drives
 * the read: it calls the readers of the embedded records and unwraps their results, so one
 * unreadable line or payment fails the whole order. Order lines have two JSON forms, the server's
 * (fromServer, strict about figures) and the client's own (toMap and fromMap, lenient). The
 * order's figures are kept as the server sent them, and the methods after the read work on those
 * stored fields without changing them.
 */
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

// A missing object gives an undefined value, which isPresent rejects, so callers get their usual
// fallback without testing the object first.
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
  // A value that is not finite becomes 1, the same quantity the callers use when none is sent. The
  // clamp comes before llround because rounding a value outside the range of qint64 has no defined
  // result; below the limit a double still holds whole numbers exactly, so the comparison that
  // triggers the log is reliable. 2.5 becomes 3 and is logged.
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
    // The range is checked before the cast, which is undefined for larger values. The fraction is
    // cut: 12.9 gives 12.
    if (!std::isfinite(d) || std::fabs(d) > 9.0e18) return std::nullopt;
    return static_cast<qint64>(std::trunc(d));
  }
  bool ok = false;
  // A text must be a whole number from end to end: " 42 " gives 42, while "A-42" gives none and
  // does not fail the order. orderLabel then falls back to the id if there is no bill number.
  const qint64 n = textOf(v).trimmed().toLongLong(&ok);
  if (!ok) return std::nullopt;
  return n;
}

}  // namespace

// Matches the exact lower case words. Anything else, an empty text included, becomes inShop, so a
// new server word needs its own line here.
DeliveryType deliveryTypeFromServer(const QString& text) {
  if (text == QStringLiteral("delivery")) return DeliveryType::delivery;
  if (text == QStringLiteral("pickup") || text == QStringLiteral("takeaway")) return DeliveryType::pickup;
  return DeliveryType::inShop;
}

// Several server words share one method, so the original word cannot be recovered from the result.
// Unknown or empty text becomes cash, and so does "Card", as the match is case-sensitive.
PaymentMethod paymentMethodFromServer(const QString& text) {
  if (text == QStringLiteral("card")) return PaymentMethod::card;
  if (text == QStringLiteral("bank") || text == QStringLiteral("wallet")) return PaymentMethod::online;
  if (text == QStringLiteral("gift_card") || text == QStringLiteral("third_party")) return PaymentMethod::other;
  return PaymentMethod::cash;
}

// Gives the label to show, with the words for pickup and in-shop taken from BusinessTerms; use
// deliveryTypeName for a fixed text. The switches over enums here have no default, so that a
// compiler can warn when a new enumerator is not handled.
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

// These names are not the server's words: "online" or "other" passed to paymentMethodFromServer
// would come back as cash.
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

// The text for the server, which differs from orderTypeName: takeaway goes out as "pickup" and
// dineIn as "in_shop". Read back through deliveryTypeFromServer and orderTypeOf, each of the three
// gives the type it started from.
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

ReadResult<OrderPaymentInfo> OrderPaymentInfo::fromMap(const QJsonObject& map) {
  return readOrError([&] {
    OrderPaymentInfo p;
    p.id = textOr(at(map, "id"));
    p.amount = requiredNumber(map, "amount");
    p.tenderAmount = lenientNumber(at(map, "tenderAmount"));  // left out when nothing was tendered
    p.changeAmount = requiredNumber(map, "changeAmount");
    p.paymentMethod = paymentMethodFromServer(textOr(at(map, "paymentMethod")));
    // An entry without a kind counts as a plain payment, which standingPayments and
    // refundableAmount depend on.
    p.kind = textOr(at(map, "kind"), QStringLiteral("payment"));
    p.status = textOr(at(map, "status"));
    p.reversedPaymentId = optionalText(at(map, "reversedPaymentId"));
    p.reason = textOr(at(map, "reason"));
    p.note = textOr(at(map, "note"));
    p.paidAt = localDateOrNow(at(map, "paidAt"));
    p.shiftId = textOr(at(map, "shiftId"));
    p.takenByUserId = optionalText(at(map, "takenByUserId"));
    return p;
  });
}

ReadResult<OrderRefundInfo> OrderRefundInfo::fromMap(const QJsonObject& map) {
  return readOrError([&] {
    OrderRefundInfo r;
    r.mode = textOr(at(map, "mode"));
    r.reason = textOr(at(map, "reason"));
    r.totalAmount = requiredNumber(map, "totalAmount");
    r.createdAt = localDateOrNow(at(map, "createdAt"));
    for (const auto& line : objectList(map, "lines")) {
      OrderRefundLineInfo l;
      l.orderItemId = optionalText(at(line, "orderItemId"));
      const QJsonValue q = at(line, "quantity");
      if (isPresent(q)) {
        // Stricter than the quantity of an order line: a text such as "2" fails the read here,
        // while an absent quantity leaves the field at its default.
        if (!q.isDouble()) failType(QStringLiteral("quantity"), "a number", q);
        const double d = q.toDouble();
        // Cuts the fraction where wholeQuantity would round: 2.9 gives 2. The range test guards
        // the cast, and a value outside it gives 0.
        l.quantity = std::isfinite(d) && std::fabs(d) < 9.0e18 ? static_cast<qint64>(std::trunc(d)) : 0;
      }
      r.lines.append(l);
    }
    return r;
  });
}

OrderTableInfo OrderTableInfo::fromMap(const QJsonObject& map) {
  return {textOr(at(map, "tableNumber")), textOr(at(map, "name"))};
}

OrderActor OrderActor::fromMap(const QJsonObject& map) {
  return {textOr(at(map, "id")), textOr(at(map, "name"))};
}

// ---- OrderItemModel ----

ReadResult<OrderItemModel> OrderItemModel::fromServer(const QJsonObject& map) {
  // Reads a line in the server's form, whose keys differ from those of fromMap: "productName" for
  // the name, "total" for lineTotal, "discountAmount" for the discount. A missing money figure
  // fails the read instead of becoming 0.
  return readOrError([&] {
    const auto variant = objectAt(map, "variant");

    OrderItemModel item;
    item.id = textOr(at(map, "id"));
    item.name = textOr(at(map, "productName"));
    item.productId = textOr(at(map, "productId"));
    item.variantId = optionalText(at(map, "variantId"));
    item.variantName = optionalText(at(map, "variantName"));
    item.unit = textOr(nested(variant, "unit"), QStringLiteral("pc"));
    item.quantity = wholeQuantity(lenientNumber(at(map, "quantity"), 1.0));

    // The server books the tax of the whole line; the client works with the tax of one unit.
    const double lineTax = requiredNumber(map, "taxAmount");
    // A line tax of 30 on a quantity of 3 gives a unitTax of 10. A quantity of 0 or less skips the
    // division and leaves unitTax at its default. This has to run before the price is worked out,
    // which needs unitTax.
    if (item.quantity > 0) item.unitTax = lineTax / static_cast<double>(item.quantity);
    double price = requiredNumber(map, "price");
    // With inclusive prices the sent price already holds the tax. It is taken out here because
    // total() adds unitTax again: a price of 110 with a unitTax of 10 is kept as 100.
    if (TaxConfigs::isInclusive() && item.unitTax > 0) price -= item.unitTax;
    item.price = price < 0 ? 0 : price;
    item.lineTotal = requiredNumber(map, "total");
    item.discount = requiredNumber(map, "discountAmount");
    item.createdAt = textOr(at(map, "createdAt"));

    for (const auto& addon : objectList(map, "addons")) {
      const QString key = textOr(at(addon, "addonId"));
      // Price and name go into two maps under the same add-on id, which is how toMap pairs them
      // again.
      item.kotOptions.insert(key, requiredNumber(addon, "price"));
      item.kotOptionNames.insert(key, textOr(at(addon, "addonName")));
    }
    return item;
  });
}

// Reads the client's own form, as toMap writes it. It uses lenient readers only, so nothing throws
// and the item is returned directly, not as a ReadResult. A strict reader added here would let
// ReadError escape.
OrderItemModel OrderItemModel::fromMap(const QJsonObject& map) {
  OrderItemModel item;
  item.id = textOr(at(map, "id"));
  item.name = textOr(at(map, "name"));
  item.productId = textOr(at(map, "productId"));
  item.variantId = optionalText(at(map, "variantId"));
  item.variantName = optionalText(at(map, "variantName"));
  item.barcode = textOr(at(map, "barcode"));
  item.price = lenientNumber(at(map, "price"));
  item.lineTotal = lenientNumber(at(map, "lineTotal"));
  item.unitTax = lenientNumber(at(map, "unitTax"));
  item.quantity = wholeQuantity(lenientNumber(at(map, "quantity"), 1.0));
  item.unit = textOr(at(map, "unit"), QStringLiteral("pc"));
  item.discount = lenientNumber(at(map, "discount"));
  item.createdAt = textOr(at(map, "createdAt"));
  const QJsonValue manual = at(map, "manualPriceOverride");
  // The test for presence keeps null apart from a price of 0: toMap writes null when there is no
  // override, and that must read back as none.
  if (isPresent(manual)) item.manualPriceOverride = lenientNumber(manual);
  const QJsonValue addons = at(map, "addons");
  // objectList is not used here because it throws when the value is no list; such a value just
  // leaves the item without add-ons.
  if (addons.isArray()) {
    for (const auto& entry : addons.toArray()) {
      if (!entry.isObject()) continue;
      const QJsonObject addon = entry.toObject();
      const QString key = textOr(at(addon, "addonId"));
      item.kotOptions.insert(key, lenientNumber(at(addon, "price")));
      item.kotOptionNames.insert(key, textOr(at(addon, "addonName")));
    }
  }
  return item;
}

OrderItemModel OrderItemModel::fromProduct(const QString& barcode, const QString& name, const QString& productId,
                                           const QString& unit, const std::optional<QString>& variantId, double price,
                                           double unitTax, const std::optional<QString>& variantName) {
  OrderItemModel item;
  // Each call makes a new id, so adding the same product twice gives two distinct lines unless the
  // caller merges them.
  item.id = uuid();
  item.name = name;
  item.productId = productId;
  item.variantId = variantId;
  item.variantName = variantName;
  item.barcode = barcode;
  item.price = price;
  // Zero means there is no booked total yet, which makes total() work the amount out from price,
  // add-ons, discount and tax.
  item.lineTotal = 0;
  item.unitTax = unitTax;
  item.quantity = 1;
  item.unit = unit;
  item.discount = 0;
  return item;
}

QJsonObject OrderItemModel::toMap() const {
  QJsonArray addons;
  // The loop follows kotOptions, so a name stored without a price under the same id is not
  // written.
  for (const auto& [key, price] : kotOptions) {
    addons.append(QJsonObject{{"addonId", key}, {"price", price}, {"addonName", kotOptionNames.value(key)}});
  }
  // The keys must match those fromMap reads, or a stored line loses the field without an error.
  // Empty optionals are written as null, which reads back as none.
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
      {"createdAt", createdAt},
  };
}

// A change left as none keeps the old value, so this cannot clear variantId, variantName or
// manualPriceOverride. lineTotal is not worked out again either: after a new price or quantity, a
// positive lineTotal still decides total() unless the caller passes a new one or 0.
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
  // With equal sizes, finding each key of one map in the other is enough to prove the same set,
  // whatever the order. Prices must be exactly equal; names are not compared.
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

// Add-on prices count per unit, so they are multiplied too: a price of 100 with add-ons of 20 and
// a quantity of 3 gives 360, before discount and tax.
double OrderItemModel::subtotal() const { return (price + kotOptionsTotal()) * static_cast<double>(quantity); }

double OrderItemModel::totalAfterDiscount() const { return subtotal() - discount; }

double OrderItemModel::total() const {
  // A positive lineTotal wins over the calculation. Without one, a subtotal of 360, a discount of
  // 10 and a unitTax of 12 on 3 units give 360 - 10 + 36 = 386. The discount is per line, the tax
  // per unit.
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
    o.billNo = textOr(at(map, "billNo"));
    o.orderNumber = orderNumberOf(at(map, "orderNumber"));
    o.tableId = optionalText(at(map, "tableId"));
    o.customerId = optionalText(at(map, "customerId"));
    o.customerName = optionalText(nested(customer, "name"));
    // unwrap throws the line's message on to the surrounding readOrError, so an order is never
    // returned with a line silently left out for a missing figure.
    for (const auto& line : objectList(map, "items")) o.items.append(unwrap(OrderItemModel::fromServer(line)));
    o.createdAt = localDateOrNow(at(map, "createdAt"));
    o.status = textOr(at(map, "status"));
    o.paymentStatus = textOr(at(map, "paymentStatus"));
    // The default matters: both isFinalized below and hasRefunds take any status other than "none"
    // as a sign of a refund.
    o.refundStatus = textOr(at(map, "refundStatus"), QStringLiteral("none"));
    for (const auto& p : objectList(map, "payments")) o.payments.append(unwrap(OrderPaymentInfo::fromMap(p)));
    for (const auto& r : objectList(map, "refunds")) o.refunds.append(unwrap(OrderRefundInfo::fromMap(r)));
    // Needs the payments read above: the first one decides the method, and the order's own
    // "paymentMethod" is used only when there are none. Later payments by other methods show up in
    // standingPaymentMethods.
    o.paymentMethod = o.payments.isEmpty() ? paymentMethodFromServer(textOr(at(map, "paymentMethod")))
                                           : o.payments.first().paymentMethod;
    o.deliveryType = deliveryTypeFromServer(textOr(at(map, "orderType")));
    // Every figure of the sale is the server's: an answer without one is refused rather than
    // shown with a sum the client made up.
    o.subtotalAmount = requiredNumber(map, "subtotalAmount");
    o.discountOverall = requiredNumber(map, "discountAmount");
    o.taxAmount = requiredNumber(map, "taxAmount");
    o.taxCollectedAmount = requiredNumber(map, "taxCollectedAmount");
    o.grandTotalAmount = requiredNumber(map, "grandTotal");
    o.refundedAmount = requiredNumber(map, "refundedAmount");
    o.netTotalAmount = requiredNumber(map, "netTotalAmount");
    o.paidAmount = requiredNumber(map, "paidAmount");
    o.balanceAmount = requiredNumber(map, "balanceAmount");
    o.changeAmount = requiredNumber(map, "changeAmount");
    o.notes = textOr(at(map, "orderNotes"));
    o.shiftId = optionalText(at(map, "shiftId"));
    o.cashierId = optionalText(at(map, "openedByUserId"));
    o.deliveryPersonId = optionalText(at(map, "deliveryPersonId"));
    if (openedBy) o.openedByUser = OrderActor::fromMap(*openedBy);
    if (driver) o.deliveryPerson = OrderActor::fromMap(*driver);
    if (table) o.table = OrderTableInfo::fromMap(*table);

    const QString status = o.status.toLower();
    // Any one sign is enough: the flag, a refund status or one of the four closing states. The
    // flag must be a JSON true; the text "true" or the number 1 does not count.
    o.isFinalized = at(map, "isFinalized") == QJsonValue(true) || o.refundStatus.toLower() != QStringLiteral("none") ||
                    status == QStringLiteral("closed") || status == QStringLiteral("voided") ||
                    status == QStringLiteral("cancelled") || status == QStringLiteral("paid");
    return o;
  });
}

// Like grandTotal, netTotal and balanceDue, this hands back a stored figure. Nothing is summed
// from the items, so changing them leaves these amounts as they were.
double OrderModel::subtotal() const { return subtotalAmount; }

double OrderModel::totalDiscount() const {
  // Adds the line discounts to the order's own: 50 overall with lines of 10 and 5 gives 65.
  double sum = discountOverall;
  for (const auto& item : items) sum += item.discount;
  return sum;
}

double OrderModel::grandTotal() const { return grandTotalAmount; }

double OrderModel::netTotal() const { return netTotalAmount; }

double OrderModel::balanceDue() const { return balanceAmount; }

bool OrderModel::countsAsSale() const {
  const QString state = status.trimmed().toLower();
  return state != QStringLiteral("voided") && state != QStringLiteral("cancelled");
}

double OrderModel::countedNetSales() const {
  if (!countsAsSale()) return 0;
  // A net total of 0 or less is replaced by the grand total less the refunds: 500 with 200
  // refunded counts as 300, and a fully refunded order of 500 as 0. Voided and cancelled orders
  // have already left with 0.
  return netTotalAmount > 0 ? netTotalAmount : grandTotalAmount - refundedAmount;
}

QString OrderModel::orderLabel() const {
  // The bill number comes first, then the order number, and the id last.
  if (!billNo.isEmpty()) return billNo;
  if (orderNumber) return QString::number(*orderNumber);
  return id;
}

std::optional<QString> OrderModel::tableLabel() const {
  if (table) {
    // A table number of blanks only is treated as missing, so the label falls back to the table's
    // id.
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
  // A blank name becomes none, so callers need to test for just one kind of missing name.
  if (name.isEmpty()) return std::nullopt;
  return name;
}
}  // namespace

std::optional<QString> OrderModel::cashierName() const { return actorName(openedByUser); }
std::optional<QString> OrderModel::deliveryPersonName() const { return actorName(deliveryPerson); }

// True for voided orders only; a cancelled one is not included, unlike in countsAsSale, which
// leaves out both.
bool OrderModel::isVoided() const { return status.toLower() == QStringLiteral("voided"); }

bool OrderModel::hasRefunds() const {
  // The three signs are read from separate fields and may not arrive together, so any one of them
  // counts.
  return refundStatus.toLower() != QStringLiteral("none") || refundedAmount > 0 || !refunds.isEmpty();
}

QList<OrderPaymentInfo> OrderModel::standingPayments() const {
  const auto completed = [](const OrderPaymentInfo& p) {
    // An empty status counts as completed here, whereas refundableAmount insists on the word
    // itself.
    return p.status.isEmpty() || p.status.toLower() == QStringLiteral("completed");
  };
  QSet<QString> reversed;
  // The reversed ids are gathered in a pass of their own because a void may stand before or after
  // its payment in the list. With payment A, a void reversing A and payment B, only B stands. A
  // void that is not completed reverses nothing.
  for (const auto& p : payments) {
    if (p.kind == QStringLiteral("void") && completed(p) && p.reversedPaymentId) reversed.insert(*p.reversedPaymentId);
  }
  QList<OrderPaymentInfo> out;
  for (const auto& p : payments) {
    if (p.kind != QStringLiteral("payment") || !completed(p)) continue;
    // A payment without an id cannot be named by a void, so it stays. Refund entries do not remove
    // a payment either; they count only in refundableAmount.
    if (!p.id.isEmpty() && reversed.contains(p.id)) continue;
    out.append(p);
  }
  return out;
}

QStringList OrderModel::standingPaymentMethods() const {
  QStringList methods;
  for (const auto& p : standingPayments()) {
    const QString name = paymentMethodName(p.paymentMethod);
    // Keeps each name once, in the order of first use: two card payments and one in cash give
    // card, cash.
    if (!methods.contains(name)) methods.append(name);
  }
  return methods;
}

double OrderModel::refundableAmount() const {
  double amount = 0;
  for (const auto& p : payments) {
    if (p.status.toLower() != QStringLiteral("completed")) continue;
    // Voids are subtracted by their own amount, not matched to the payment they reverse: payments
    // of 500, a refund of 200 and a void of 100 leave 200. Amounts of refunds and voids are thus
    // expected to be positive, and other kinds are ignored.
    if (p.kind == QStringLiteral("payment")) {
      amount += p.amount;
    } else if (p.kind == QStringLiteral("refund") || p.kind == QStringLiteral("void")) {
      amount -= p.amount;
    }
  }
  // More taken back than paid gives 0, so callers never get a negative amount.
  return amount < 0 ? 0 : amount;
}

}  // namespace norvale
