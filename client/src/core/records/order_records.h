#pragma once
// The client's records of an order: OrderModel, its copy of a server order with payments, refunds
// and small summaries, and OrderItemModel, one order line, which is also the cart line of the
// billing screens. Immutable values: a change makes a new record. Money counts minor units of the
// store currency (12.50 at multiplier 100 is 1250.0); unit prices and taxes computed on the
// client keep hundredths of a minor unit.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

#include "core/records/json_read.h"
#include "core/records/ordered_map.h"

namespace norvale {

// The kind of a stored order. The server's "delivery" is delivery; "pickup" or "takeaway" is
// pickup; anything else (also "in_shop") is in-shop.
enum class DeliveryType { delivery, pickup, inShop };
// The method of a payment. "cash", "card"; "bank" or "wallet" are online; "gift_card" or
// "third_party" are other; anything else is cash.
enum class PaymentMethod { cash, card, online, other };
// The kind of order chosen at billing; sent as "in_shop", "pickup" and "delivery".
enum class OrderType { dineIn, takeaway, delivery };

DeliveryType deliveryTypeFromServer(const QString& text);
PaymentMethod paymentMethodFromServer(const QString& text);
// "Delivery", or the shop's words for pickup and in-shop ("Takeaway" / "Pickup", "Dine In" / "In-Shop").
QString deliveryTypeToString(DeliveryType type);
QString deliveryTypeName(DeliveryType type);      // "delivery", "pickup", "inShop"
QString paymentMethodName(PaymentMethod method);  // "cash", "card", "online", "other"
QString orderTypeName(OrderType type);            // "dineIn", "takeaway", "delivery"
QString orderTypeWireText(OrderType type);        // "in_shop", "pickup", "delivery"
// The billing kind of a stored order: in-shop is dine-in, pickup is takeaway.
OrderType orderTypeOf(DeliveryType type);

struct OrderPaymentInfo {
  QString id;
  double amount = 0;
  double tenderAmount = 0;
  double changeAmount = 0;
  PaymentMethod paymentMethod = PaymentMethod::cash;
  QString kind = QStringLiteral("payment");  // "payment", "refund" or "void"
  QString status;
  std::optional<QString> reversedPaymentId = {};
  QString reason;
  QString note;
  QDateTime paidAt;
  QString shiftId;  // the shift whose books the row is on
  std::optional<QString> takenByUserId = {};  // the staff member who took it

  // A payment row as the server lists it; fails when "amount" or "changeAmount" is missing.
  static records::ReadResult<OrderPaymentInfo> fromMap(const QJsonObject& map);
};

struct OrderRefundLineInfo {
  std::optional<QString> orderItemId = {};
  qint64 quantity = 0;
};

struct OrderRefundInfo {
  QString mode;
  QString reason;
  double totalAmount = 0;
  QDateTime createdAt;
  QList<OrderRefundLineInfo> lines;

  // Fails when "totalAmount" is missing, "lines" is not a list or a line's quantity is not a number.
  static records::ReadResult<OrderRefundInfo> fromMap(const QJsonObject& map);
};

struct OrderTableInfo {
  QString tableNumber;
  QString name;
  static OrderTableInfo fromMap(const QJsonObject& map);
};

struct OrderActor {
  QString id;
  QString name;
  static OrderActor fromMap(const QJsonObject& map);
};

class OrderItemModel;

// The changes of OrderItemModel::copyWith: every value given replaces its field, none keeps it.
struct OrderItemChanges {
  std::optional<QString> id = {};
  std::optional<QString> name = {};
  std::optional<QString> variantId = {};
  std::optional<QString> variantName = {};
  std::optional<QString> barcode = {};
  std::optional<double> price = {};
  std::optional<double> lineTotal = {};
  std::optional<double> unitTax = {};
  std::optional<qint64> quantity = {};
  std::optional<QString> unit = {};
  std::optional<double> manualPriceOverride = {};
  std::optional<records::OrderedMap<double>> kotOptions = {};
  std::optional<records::OrderedMap<QString>> kotOptionNames = {};
};

class OrderItemModel {
 public:
  QString id;  // the server's line id, or a tag made on the client for a cart line
  QString name;
  QString productId;
  std::optional<QString> variantId = {};
  std::optional<QString> variantName = {};
  QString barcode;
  // Unit price without add-ons; for a server line under the inclusive tax method, net of the unit tax.
  double price = 0;
  double lineTotal = 0;  // the server's line total; 0 for cart lines
  double unitTax = 0;
  // Whole units, as the server stores them (a fractional quantity read from a map is rounded, halves
  // away from zero).
  qint64 quantity = 1;
  QString unit = QStringLiteral("pc");
  double discount = 0;  // of the whole line
  // The unit price typed at the till; none for a catalogue price. Re-pricing keeps price and unit
  // tax of such a line, and the order sends this value as its price.
  std::optional<double> manualPriceOverride = {};
  records::OrderedMap<double> kotOptions;       // add-on id → unit price
  records::OrderedMap<QString> kotOptionNames;  // add-on id → name
  // When the server stored the line, as it wrote it (ISO 8601, to the nanosecond); empty for a
  // cart line. Lines rung up together are stored in the order they were rung up.
  QString createdAt;

  // A line of an order as the server sends it, under the server's names ("productName", "total",
  // "taxAmount" of the whole line, "discountAmount", "addons"). Fails, naming the key, when a
  // money figure the server always sends is missing. Under the inclusive tax method the price is
  // taken net of the unit tax.
  static records::ReadResult<OrderItemModel> fromServer(const QJsonObject& map);
  // A line as toMap wrote it (the cart kept in the boxes); a key left out keeps its default.
  static OrderItemModel fromMap(const QJsonObject& map);
  // A new cart line of quantity 1 for a product variant, with a fresh client-made id.
  static OrderItemModel fromProduct(const QString& barcode, const QString& name, const QString& productId,
                                    const QString& unit, const std::optional<QString>& variantId, double price,
                                    double unitTax, const std::optional<QString>& variantName);
  // The keys fromMap reads back into the same line; the add-ons as an "addons" list, which keeps
  // their order.
  QJsonObject toMap() const;

  // productId and discount are always copied; none keeps a field, so nothing can be cleared here.
  OrderItemModel copyWith(const OrderItemChanges& changes) const;
  // Whether the line has exactly these add-ons at equal prices.
  bool hasSameAddons(const records::OrderedMap<double>& addons) const;

  double kotOptionsTotal() const;
  double subtotal() const;            // (price + add-ons) × quantity
  double totalAfterDiscount() const;  // subtotal - discount
  double total() const;               // lineTotal when above 0, else after discount plus tax

  friend bool operator==(const OrderItemModel&, const OrderItemModel&) = default;
};

class OrderModel {
 public:
  QString id;
  QString billNo;
  std::optional<qint64> orderNumber = {};
  std::optional<QString> tableId = {};
  std::optional<QString> customerId = {};
  std::optional<QString> customerName = {};
  QList<OrderItemModel> items;
  QDateTime createdAt;
  bool isFinalized = false;
  QString status;
  QString paymentStatus;
  QString refundStatus = QStringLiteral("none");
  PaymentMethod paymentMethod = PaymentMethod::cash;
  DeliveryType deliveryType = DeliveryType::inShop;
  double paidAmount = 0;
  double discountOverall = 0;
  double subtotalAmount = 0;
  double taxAmount = 0;
  double grandTotalAmount = 0;
  double refundedAmount = 0;
  double netTotalAmount = 0;
  double balanceAmount = 0;
  double changeAmount = 0;
  // The tax collected on the sale after the order discount, as the server invoices it and counts
  // it for its VAT report. Only the server works it out.
  double taxCollectedAmount = 0;
  QString notes;
  std::optional<QString> cashierId = {};
  std::optional<QString> deliveryPersonId = {};
  std::optional<QString> shiftId = {};  // the shift the order was taken in
  QList<OrderPaymentInfo> payments;
  QList<OrderRefundInfo> refunds;
  std::optional<OrderActor> openedByUser = {};
  std::optional<OrderActor> deliveryPerson = {};
  std::optional<OrderTableInfo> table = {};

  // An order as the server sends it. Fails, naming the key, when a money figure the server always
  // sends is missing or not a number (on the order, a line, a payment or a refund), when "items",
  // "payments" or "refunds" is present and not a list, or a refund line's quantity is present and
  // not a number.
  static records::ReadResult<OrderModel> fromMap(const QJsonObject& map);

  double subtotal() const;  // the server's subtotalAmount
  double totalDiscount() const;
  double grandTotal() const;  // the server's grandTotal
  // The server's netTotalAmount: the total less what was refunded, 0 for an order refunded or
  // voided in full.
  double netTotal() const;
  // The server's balanceAmount: what is still owed, 0 once paid, voided or refunded in full.
  double balanceDue() const;
  // Whether the server's sales reports count the order: neither voided nor cancelled (an open,
  // unpaid order counts).
  bool countsAsSale() const;
  // What the order adds to those reports' net sales: its net total, or its total less what was
  // refunded where no net total is kept; 0 when it does not count.
  double countedNetSales() const;
  QString orderLabel() const;
  std::optional<QString> tableLabel() const;
  std::optional<QString> cashierName() const;
  std::optional<QString> deliveryPersonName() const;
  bool isVoided() const;
  bool hasRefunds() const;
  // Completed payments less completed refunds and voids, never below 0.
  double refundableAmount() const;
  // The payments that stand: completed payments (a row without a status counts as completed)
  // that no completed void row reverses, in the order the server lists them.
  QList<OrderPaymentInfo> standingPayments() const;
  // The methods of the standing payments, each once, in the order first used: "cash", "card".
  QStringList standingPaymentMethods() const;
};

}  // namespace norvale
