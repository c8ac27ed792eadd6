#pragma once
// Orders: the header, its lines and their add-ons, the numbering counters, the
// delivery and assignment records of the schema, and the money rows of an order
// (payments and refunds), with the vocabulary of each.

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/box.h"
#include "core/time.h"
#include "db/orm.h"
#include "model/customer.h"
#include "model/product.h"
#include "model/restaurant.h"
#include "model/staff.h"
#include "model/types.h"

namespace norvale::model {

// ---- Order vocabulary (text types; values in lower snake case)

using OrderType = std::string;
inline constexpr char OrderTypeInShop[] = "in_shop";  // the only type that occupies a dining table
inline constexpr char OrderTypePickup[] = "pickup";
inline constexpr char OrderTypeDelivery[] = "delivery";
inline constexpr std::array<std::string_view, 3> kOrderTypes{OrderTypeInShop, OrderTypePickup, OrderTypeDelivery};

using OrderChannel = std::string;
inline constexpr char ChannelPOS[] = "pos";
inline constexpr char ChannelWaiter[] = "waiter";
inline constexpr char ChannelOnline[] = "online";
inline constexpr char ChannelQR[] = "qr";
inline constexpr char ChannelKiosk[] = "kiosk";
inline constexpr char ChannelThirdParty[] = "third_party";
inline constexpr std::array<std::string_view, 6> kOrderChannels{ChannelPOS, ChannelWaiter, ChannelOnline,
                                                                ChannelQR,  ChannelKiosk,  ChannelThirdParty};

using OrderContext = std::string;
inline constexpr char ContextTable[] = "table";
inline constexpr char ContextCounter[] = "counter";
inline constexpr char ContextCurbside[] = "curbside";
inline constexpr std::array<std::string_view, 3> kOrderContexts{ContextTable, ContextCounter, ContextCurbside};

// The order's state, stored as its text (the texts below, also used in SQL).
enum class OrderStatus { Open, InProgress, Completed, Cancelled, Voided };
std::span<const db::EnumText<OrderStatus>> enumTexts(db::Tag<OrderStatus>);
inline constexpr char StatusOpen[] = "open";
inline constexpr char StatusInProgress[] = "in_progress";
inline constexpr char StatusCompleted[] = "completed";
inline constexpr char StatusCancelled[] = "cancelled";
inline constexpr char StatusVoided[] = "voided";

// How far the order is paid, stored as its text.
enum class OrderPaymentStatus { Unpaid, PartiallyPaid, Paid, Refunded, Voided };
std::span<const db::EnumText<OrderPaymentStatus>> enumTexts(db::Tag<OrderPaymentStatus>);
inline constexpr char PaymentUnpaid[] = "unpaid";
inline constexpr char PaymentPartiallyPaid[] = "partially_paid";
inline constexpr char PaymentPaid[] = "paid";
inline constexpr char OrderPaymentRefunded[] = "refunded";
inline constexpr char OrderPaymentVoided[] = "voided";

// How much of the order is refunded, stored as its text.
enum class OrderRefundStatus { None, Partial, Full };
std::span<const db::EnumText<OrderRefundStatus>> enumTexts(db::Tag<OrderRefundStatus>);
inline constexpr char RefundStatusNone[] = "none";
inline constexpr char RefundStatusPartial[] = "partial";
inline constexpr char RefundStatusFull[] = "full";

// ---- Payment vocabulary

using PaymentMethod = std::string;
inline constexpr char PaymentMethodCash[] = "cash";  // the only method that moves drawer cash
inline constexpr char PaymentMethodCard[] = "card";
inline constexpr char PaymentMethodBank[] = "bank";
inline constexpr char PaymentMethodWallet[] = "wallet";
inline constexpr char PaymentMethodGiftCard[] = "gift_card";
inline constexpr char PaymentMethodThirdParty[] = "third_party";
inline constexpr std::array<std::string_view, 6> kPaymentMethods{PaymentMethodCash,     PaymentMethodCard,
                                                                 PaymentMethodBank,     PaymentMethodWallet,
                                                                 PaymentMethodGiftCard, PaymentMethodThirdParty};

// A payment row's state. Every row is written completed, and only completed rows count;
// the text is kept as stored (an open enumeration) so that a row of another state, however
// it got into a store, is still read (and left out of every figure).
enum class PaymentStatus { Completed };
std::span<const db::EnumText<PaymentStatus>> enumTexts(db::Tag<PaymentStatus>);
inline constexpr char PaymentStatusCompleted[] = "completed";

// What a payment row records; open for the same reason as the status: a row of another
// kind is read and counted nowhere.
enum class PaymentKind { Payment, Refund, Void };
std::span<const db::EnumText<PaymentKind>> enumTexts(db::Tag<PaymentKind>);
inline constexpr char PaymentKindPayment[] = "payment";  // money taken
inline constexpr char PaymentKindRefund[] = "refund";    // money given back
inline constexpr char PaymentKindVoid[] = "void";        // a payment cancelled as if never taken

// How a refund record came about; a request's mode is kept as sent until the refund
// checks it.
enum class RefundMode { ItemReturn, AmountOnly, OrderVoid };
std::span<const db::EnumText<RefundMode>> enumTexts(db::Tag<RefundMode>);
using OrderRefundMode = db::OpenNamed<RefundMode>;
inline constexpr char RefundModeItemReturn[] = "item_return";
inline constexpr char RefundModeAmountOnly[] = "amount_only";
inline constexpr char RefundModeOrderVoid[] = "order_void";

using RefundRecordStatus = std::string;
inline constexpr char RefundRecordCompleted[] = "completed";

struct Order;

// ---- Records

// One product add-on sold with a line; name and price are copies made at pricing time.
struct OrderItemAddon {
  std::string id;
  std::string orderItemId;
  std::string addonId;
  Box<ProductAddon> addon;
  int64_t quantity = 0;
  int64_t price = 0;
  int64_t total = 0;
  std::string addonName;
  FlexibleInt licenseId;
  Time createdAt;
};
const db::Table<OrderItemAddon>& describe(db::Tag<OrderItemAddon>);

// One line of an order; names and prices are copies made at pricing time.
struct OrderItem {
  std::string id;
  std::string orderId;
  std::string productId;
  std::optional<std::string> variantId;
  Box<Product> product;
  Box<ProductVariant> variant;
  int64_t quantity = 0;
  int64_t price = 0;
  int64_t salePrice = 0;
  int64_t total = 0;  // price × quantity + the add-ons' totals
  int64_t taxAmount = 0;
  int64_t discountAmount = 0;
  std::string productName;
  std::optional<std::string> variantName;
  FlexibleInt licenseId;
  std::optional<std::vector<OrderItemAddon>> addons;
  Time createdAt;
};
const db::Table<OrderItem>& describe(db::Tag<OrderItem>);

// One tender taken for an order, or one reversal (kind "refund" or "void") of such a
// tender; the amount is always positive. Rows are never changed.
struct Payment {
  std::string id;
  std::string orderId;
  Box<Order> order;
  int64_t amount = 0;
  std::optional<int64_t> tenderAmount;
  int64_t changeAmount = 0;
  PaymentMethod paymentMethod;
  db::OpenNamed<PaymentStatus> status;
  db::OpenNamed<PaymentKind> kind;
  std::optional<std::string> transactionRef;
  std::optional<std::string> reversedPaymentId;
  std::optional<std::string> idempotencyKey;
  Time paidAt;
  int64_t refundedAmount = 0;
  std::optional<Time> refundedAt;
  std::optional<std::string> refundReason;
  std::optional<std::string> reason;
  std::string currency;
  std::optional<double> exchangeRate;
  std::optional<std::string> gatewayResponse;
  std::optional<std::string> takenByUserId;
  int64_t licenseId = 0;
  std::string shiftId;
  std::optional<std::string> note;
  Time createdAt;
  Time updatedAt;
};
const db::Table<Payment>& describe(db::Tag<Payment>);

// One returned order line of an "item_return" refund.
struct OrderRefundLine {
  std::string id;
  std::string refundId;
  std::optional<std::string> orderItemId;  // no foreign key: lines may be replaced
  int64_t licenseId = 0;
  int64_t quantity = 0;
  int64_t subtotalAmount = 0;
  int64_t taxAmount = 0;
  int64_t discountAmount = 0;
  int64_t totalAmount = 0;
  std::optional<std::string> productName;
  std::optional<std::string> variantName;
  Time createdAt;
};
const db::Table<OrderRefundLine>& describe(db::Tag<OrderRefundLine>);

// One refund of an order, or the record an order void leaves.
struct OrderRefund {
  std::string id;
  std::string orderId;
  Box<Order> order;
  int64_t licenseId = 0;
  std::string shiftId;
  std::string createdByUserId;
  OrderRefundMode mode;
  RefundRecordStatus status;
  std::string reason;
  std::optional<std::string> note;
  std::string idempotencyKey;
  int64_t subtotalAmount = 0;
  int64_t taxAmount = 0;
  int64_t discountAmount = 0;
  int64_t totalAmount = 0;
  std::optional<std::vector<OrderRefundLine>> lines;
  Time createdAt;
  Time updatedAt;
};
const db::Table<OrderRefund>& describe(db::Tag<OrderRefund>);

// Sums of the same-named amounts over a set of refund records.
struct RefundTotals {
  int64_t subtotalAmount = 0;
  int64_t taxAmount = 0;
  int64_t discountAmount = 0;
  int64_t totalAmount = 0;
};

// One sale of the store.
struct Order {
  std::string id;
  int64_t orderNumber = 0;
  int64_t tokenNumber = 0;
  std::string tokenId;       // "<account>-<token number>"
  std::string businessDate;  // local "YYYY-MM-DD" of creation
  std::optional<std::string> customerId;
  Box<Customer> customer;
  OrderType orderType;
  OrderChannel orderChannel;
  OrderContext orderContext;
  std::optional<std::string> tableId;
  Box<Table> table;
  db::Named<OrderStatus> status;
  db::Named<OrderPaymentStatus> paymentStatus;
  std::optional<int64_t> guestCount;
  int64_t taxAmount = 0;
  int64_t discountAmount = 0;
  int64_t subtotalAmount = 0;
  int64_t grandTotal = 0;
  db::Named<OrderRefundStatus> refundStatus;
  int64_t refundedAmount = 0;
  int64_t netTotalAmount = 0;
  int64_t paidAmount = 0;
  int64_t balanceAmount = 0;
  int64_t changeAmount = 0;
  Time startTime;
  std::optional<Time> endTime;
  std::optional<std::vector<OrderItem>> items;
  std::optional<std::vector<Payment>> payments;
  std::optional<std::vector<OrderRefund>> refunds;
  FlexibleInt licenseId;
  std::string shiftId;
  std::optional<std::string> deviceId;
  std::string openedByUserId;
  Box<Staff> openedByUser;
  std::optional<std::string> closedByUserId;
  Box<Staff> closedByUser;
  std::optional<std::string> orderNotes;
  std::optional<std::string> deliveryPersonId;
  Box<Staff> deliveryPerson;
  std::optional<Time> voidedAt;
  std::optional<std::string> voidedByUserId;
  std::optional<std::string> voidReason;
  // The key a till sends with a creation so that a retried sale is answered with the
  // order it already made; the fingerprint of that request tells a retry from a
  // different sale under the same key. Neither changes after the insert.
  std::optional<std::string> idempotencyKey;
  std::optional<std::string> idempotencyFingerprint;
  Time createdAt;
  Time updatedAt;
  std::optional<Time> deletedAt;
};
const db::Table<Order>& describe(db::Tag<Order>);

// The order in which an order's lists are read: the order of the index that finds them,
// then that of their insertion. An order's lines come by product, its payments as they
// were taken. Named, so that an order held in memory after its creation is arranged as a
// read of it would give it.
inline constexpr const char* kOrderItemsReadOrder = "order_id, product_id, rowid";
inline constexpr const char* kItemAddonsReadOrder = "order_item_id, addon_id, rowid";
inline constexpr const char* kOrderPaymentsReadOrder = "order_id, rowid";

// The relations every order read loads.
inline const std::vector<db::Preload>& orderPreloads() {
  static const std::vector<db::Preload> paths{"Customer",           "Table",       "Items.Product", "Items.Variant",
                                              "Items.Addons.Addon", "Payments",    "Refunds.Lines", "DeliveryPerson",
                                              "OpenedByUser",       "ClosedByUser"};
  return paths;
}

// One numbering sequence of an account: "GLOBAL" for order numbers, a "YYYY-MM-DD"
// day for the tokens of that day.
struct OrderCounter {
  std::string id;
  int64_t licenseId = 0;
  std::string businessDate;
  int64_t nextNumber = 0;
  Time createdAt;
  Time updatedAt;
};
const db::Table<OrderCounter>& describe(db::Tag<OrderCounter>);

// Kept in the schema for assignment work; no operation uses it yet.
struct OrderAssignment {
  std::string id;
  std::string orderId;
  std::string staffId;
  std::string purpose;
  std::string status;
  int64_t licenseId = 0;
  std::optional<std::string> shiftId;
  Time assignedAt;
  std::optional<Time> acceptedAt;
  std::optional<Time> startedAt;
  std::optional<Time> completedAt;
  std::optional<Time> cancelledAt;
  std::optional<std::string> cancelledBy;
  std::optional<std::string> cancelReason;
  Time createdAt;
  Time updatedAt;
};
const db::Table<OrderAssignment>& describe(db::Tag<OrderAssignment>);

// Kept in the schema for delivery work; no operation uses it yet.
struct OrderDelivery {
  std::string id;
  std::string orderId;
  int64_t licenseId = 0;
  std::string shiftId;
  std::optional<std::string> driverId;
  std::string address;
  std::string phone;
  std::optional<double> latitude;
  std::optional<double> longitude;
  std::string status;
  int64_t cashToCollect = 0;
  int64_t cashCollected = 0;
  std::optional<Time> assignedAt;
  std::optional<Time> pickedUpAt;
  std::optional<Time> deliveredAt;
  std::optional<Time> settledAt;
  std::optional<std::string> settledBy;
  int64_t settledAmount = 0;
  std::optional<std::string> deliveryNotes;
  Time createdAt;
  Time updatedAt;
};
const db::Table<OrderDelivery>& describe(db::Tag<OrderDelivery>);

}  // namespace norvale::model
