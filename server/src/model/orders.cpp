/*
 * Maps the order records to their database tables and JSON fields, and the order enumerations to
 * the words stored for them. The argument type db::Tag<T> picks the overload, so database code
 * asks for the description of a type by naming that type. Each table is a function-local static,
 * built on the first call and shared by later callers until the program ends. One column entry
 * sets the storage, the checks, the indexes and the JSON field together, so an edit there reaches
 * all of these. Items, payments and refunds hang off an order by order_id, add-ons off an item and
 * refund lines off a refund.
 */
#include "model/orders.h"

#include "model/order_tax.h"

namespace norvale::model {

// Reports and lists read a period of the account's rows: a range on the raw time column
// of these indexes, so their cost follows the period asked, not the store's size.
constexpr char kOrderAccountTime[] = "idx_order_license_created";
// The fixed order lists search the account's orders of a few statuses (the active ones) or
// of one order type, newest first: led by the account and the value, then the time, so an
// empty or short list costs a few index pages however many orders the store holds.
constexpr char kOrderAccountStatusTime[] = "idx_order_license_status_created";
// The number passed with this name in Order's table is the column's place in the key: account 1,
// order type 2, creation time 3. With the first two fixed, the entries of one type already lie in
// time order, so the newest can be read from the end without a sort. Swapping places 2 and 3 would
// make such a list walk through orders of the other types as well.
constexpr char kOrderAccountTypeTime[] = "idx_order_license_type_created";
// The day's token numbers are unique per account and day; the key leads with both, so
// that a sale's entry follows the day's last one. Led by the number, each sale's entry went
// beside that number's entries of every earlier day, a page of its own per sale.
constexpr char kOrderDayToken[] = "idx_license_date_token_number";
// The time in this key is paid_at, not created_at: an order opened on Monday and paid on Tuesday
// is found in Tuesday's range of payments.
constexpr char kPaymentAccountTime[] = "idx_payment_license_paid";
// Refund records have no separate time of refund, so here the period runs on created_at.
constexpr char kRefundAccountTime[] = "idx_order_refund_license_created";

using db::JsonMode;

// These words are what the status column holds and what SQL compares with, so they are part of the
// stored data. Changing one leaves existing rows with the old word, which then matches no pair; a
// new enumerator needs its pair here to have a stored text.
std::span<const db::EnumText<OrderStatus>> enumTexts(db::Tag<OrderStatus>) {
  static constexpr db::EnumText<OrderStatus> texts[] = {{OrderStatus::Open, StatusOpen},
                                                        {OrderStatus::InProgress, StatusInProgress},
                                                        {OrderStatus::Completed, StatusCompleted},
                                                        {OrderStatus::Cancelled, StatusCancelled},
                                                        {OrderStatus::Voided, StatusVoided}};
  // The span only points at the array and owns nothing. It stays valid after the return because
  // the array is static; an automatic array would be gone by the time the caller reads it. The
  // same holds for the other lists below.
  return texts;
}

// This list belongs to payment_status, a column apart from status, and no check in the table links
// the two: an order that is "completed" and "unpaid" can be stored. The word "voided" occurs in
// both lists, but each column is matched against its own enumeration, so the two never mix.
std::span<const db::EnumText<OrderPaymentStatus>> enumTexts(db::Tag<OrderPaymentStatus>) {
  static constexpr db::EnumText<OrderPaymentStatus> texts[] = {{OrderPaymentStatus::Unpaid, PaymentUnpaid},
                                                               {OrderPaymentStatus::PartiallyPaid, PaymentPartiallyPaid},
                                                               {OrderPaymentStatus::Paid, PaymentPaid},
                                                               {OrderPaymentStatus::Refunded, OrderPaymentRefunded},
                                                               {OrderPaymentStatus::Voided, OrderPaymentVoided}};
  return texts;
}

// With a single pair, any stored word except "completed" matches no enumerator. Payment::status is
// therefore a db::OpenNamed, while Order::status is a db::Named. Code that sums payments has to
// test for Completed rather than assume it.
std::span<const db::EnumText<PaymentStatus>> enumTexts(db::Tag<PaymentStatus>) {
  static constexpr db::EnumText<PaymentStatus> texts[] = {{PaymentStatus::Completed, PaymentStatusCompleted}};
  return texts;
}

// The kind carries the direction of the money, because amount is always above zero. A tender of
// 5000 with 2000 given back is a "payment" row of 5000 and a "refund" row of 2000: adding the
// amounts blindly gives 7000, and only a sum split by kind gives the 3000 that remain.
std::span<const db::EnumText<PaymentKind>> enumTexts(db::Tag<PaymentKind>) {
  static constexpr db::EnumText<PaymentKind> texts[] = {{PaymentKind::Payment, PaymentKindPayment},
                                                        {PaymentKind::Refund, PaymentKindRefund},
                                                        {PaymentKind::Void, PaymentKindVoid}};
  return texts;
}

// A request's mode is matched against these three words. One outside the list is still held as
// text in OrderRefundMode, so a value that was read without trouble is not yet a known mode, and
// the caller must check it before acting on it.
std::span<const db::EnumText<RefundMode>> enumTexts(db::Tag<RefundMode>) {
  static constexpr db::EnumText<RefundMode> texts[] = {{RefundMode::ItemReturn, RefundModeItemReturn},
                                                       {RefundMode::AmountOnly, RefundModeAmountOnly},
                                                       {RefundMode::OrderVoid, RefundModeOrderVoid}};
  return texts;
}

// "none" is also the default of Order's refund_status column, taken from the same constant, so a
// row that relies on the default reads back as None. This tells how much of an order is refunded;
// the state of a single refund record is a plain string with no list here.
std::span<const db::EnumText<OrderRefundStatus>> enumTexts(db::Tag<OrderRefundStatus>) {
  static constexpr db::EnumText<OrderRefundStatus> texts[] = {{OrderRefundStatus::None, RefundStatusNone},
                                                              {OrderRefundStatus::Partial, RefundStatusPartial},
                                                              {OrderRefundStatus::Full, RefundStatusFull}};
  return texts;
}

// The index idx_item_addon joins order_item_id and addon_id, in the order kItemAddonsReadOrder
// names them, so the add-ons of a line come out of the index already arranged. Change the index
// and that constant together. addon_name and price are stored beside addon_id, which lets an old
// order show what was sold even after the add-on itself was renamed or repriced.
const db::Table<OrderItemAddon>& describe(db::Tag<OrderItemAddon>) {
  static const db::Table<OrderItemAddon> t{
      "order_item_addons",
      "OrderItemAddon",
      {
          db::col("id", &OrderItemAddon::id).primaryKey().json(),
          db::col("order_item_id", &OrderItemAddon::orderItemId).notNull().index("idx_item_addon").json(),
          db::col("addon_id", &OrderItemAddon::addonId).notNull().index("idx_item_addon").json(),
          db::belongsTo("Addon", &OrderItemAddon::addon, "addon_id").json(JsonMode::OmitEmpty),
          db::col("quantity", &OrderItemAddon::quantity).notNull().defaultValue(1).check("quantity > 0").json(),
          db::col("price", &OrderItemAddon::price).notNull().check("price >= 0").json(),
          db::col("total", &OrderItemAddon::total).notNull().check("total >= 0").json(),
          db::col("addon_name", &OrderItemAddon::addonName).notNull().json(),
          db::col("license_id", &OrderItemAddon::licenseId).notNull().index().json(),
          db::createdAt(&OrderItemAddon::createdAt),
      },
      {.beforeCreate = db::assignUuidIfEmpty(&OrderItemAddon::id)}};
  return t;
}

// The index idx_order_product leads with order_id and then product_id, matching
// kOrderItemsReadOrder, so the lines of an order need no sort of their own. The addons relation
// finds its rows by order_item_id and arranges them by its own constant.
const db::Table<OrderItem>& describe(db::Tag<OrderItem>) {
  // The checks look at one column at a time. They refuse a quantity of 0 or a negative amount, but
  // not a total that disagrees with its parts: for price 500, quantity 2 and add-ons of 150, the
  // code that prices the line must itself store 1150.
  static const db::Table<OrderItem> t{
      "order_items",
      "OrderItem",
      {
          db::col("id", &OrderItem::id).primaryKey().json(),
          db::col("order_id", &OrderItem::orderId).notNull().index("idx_order_product").json(),
          db::col("product_id", &OrderItem::productId).notNull().index("idx_order_product").json(),
          db::col("variant_id", &OrderItem::variantId).json(JsonMode::OmitEmpty),
          db::belongsTo("Product", &OrderItem::product, "product_id").json(JsonMode::OmitEmpty),
          db::belongsTo("Variant", &OrderItem::variant, "variant_id").json(JsonMode::OmitEmpty),
          db::col("quantity", &OrderItem::quantity).notNull().defaultValue(1).check("quantity > 0").json(),
          db::col("price", &OrderItem::price).notNull().check("price >= 0").json(),
          db::col("sale_price", &OrderItem::salePrice).notNull().check("sale_price >= 0").json(),
          db::col("total", &OrderItem::total).notNull().check("total >= 0").json(),
          db::col("tax_amount", &OrderItem::taxAmount).defaultValue(0).check("tax_amount >= 0").json(),
          db::col("discount_amount", &OrderItem::discountAmount).defaultValue(0).check("discount_amount >= 0").json(),
          db::col("product_name", &OrderItem::productName).notNull().json(),
          db::col("variant_name", &OrderItem::variantName).json(JsonMode::OmitEmpty),
          db::col("license_id", &OrderItem::licenseId).notNull().index().json(),
          db::hasMany("Addons", &OrderItem::addons, "order_item_id")
              .orderBy(kItemAddonsReadOrder)
              .json(JsonMode::OmitEmpty),
          db::createdAt(&OrderItem::createdAt),
      },
      {.beforeCreate = db::assignUuidIfEmpty(&OrderItem::id)}};
  return t;
}

// A row is either a tender or the reversal of one, and reversed_payment_id lets a reversal name
// the tender it takes back. It is indexed so that the reversals of a tender can be looked up, and
// left null on ordinary tenders. The index over license_id and shift_id serves questions about one
// shift, and the one over license_id and paid_at serves questions about a period.
const db::Table<Payment>& describe(db::Tag<Payment>) {
  // Amount starts at 0 in memory, and the check amount > 0 refuses that, so a payment whose amount
  // was never set fails at the insert. The idempotency key stands alone in its unique index,
  // without the account: a key used once cannot be used by a payment of another account either.
  // Both it and transaction_ref are optional, and payments without them do not collide, since null
  // values do not count as equal in a unique index.
  static const db::Table<Payment> t{
      "payments",
      "Payment",
      {
          db::col("id", &Payment::id).primaryKey().json(),
          db::col("order_id", &Payment::orderId).notNull().index("idx_order_payment").json(),
          // The order's has-many relation carries the foreign key of order_id.
          db::belongsTo("Order", &Payment::order, "order_id").noConstraint().json(JsonMode::OmitEmpty),
          db::col("amount", &Payment::amount).notNull().check("amount > 0").json(),
          db::col("tender_amount", &Payment::tenderAmount).check("tender_amount >= 0").json(JsonMode::OmitEmpty),
          db::col("change_amount", &Payment::changeAmount).defaultValue(0).check("change_amount >= 0").json(),
          db::col("payment_method", &Payment::paymentMethod).notNull().json(),
          db::col("status", &Payment::status).notNull().json(),
          db::col("kind", &Payment::kind).notNull().json(),
          db::col("transaction_ref", &Payment::transactionRef).unique().indexedWhenSet().json(JsonMode::OmitEmpty),
          db::col("reversed_payment_id", &Payment::reversedPaymentId)
              .index()
              .indexedWhenSet()
              .json(JsonMode::OmitEmpty),
          db::col("idempotency_key", &Payment::idempotencyKey)
              .unique("idx_payment_idempotency")
              .indexedWhenSet()
              .json(JsonMode::OmitEmpty),
          db::col("paid_at", &Payment::paidAt).notNull().index(kPaymentAccountTime, 2).json(),
          db::col("refunded_amount", &Payment::refundedAmount).defaultValue(0).check("refunded_amount >= 0").json(),
          db::col("refunded_at", &Payment::refundedAt).json(JsonMode::OmitEmpty),
          db::col("refund_reason", &Payment::refundReason).json(JsonMode::OmitEmpty),
          db::col("reason", &Payment::reason).json(JsonMode::OmitEmpty),
          db::col("currency", &Payment::currency).defaultValue(std::string("AED")).json(),
          db::col("exchange_rate", &Payment::exchangeRate).json(JsonMode::OmitEmpty),
          db::col("gateway_response", &Payment::gatewayResponse).json(JsonMode::OmitEmpty),
          db::col("taken_by_user_id", &Payment::takenByUserId).json(JsonMode::OmitEmpty),
          db::col("license_id", &Payment::licenseId)
              .notNull()
              .index("idx_payment_license_shift")
              .index(kPaymentAccountTime, 1)
              .json(),
          db::col("shift_id", &Payment::shiftId).notNull().index("idx_payment_license_shift").json(),
          db::col("note", &Payment::note).json(JsonMode::OmitEmpty),
          db::createdAt(&Payment::createdAt),
          db::updatedAt(&Payment::updatedAt),
      },
      {.beforeCreate = db::assignUuidIfEmpty(&Payment::id)}};
  return t;
}

// Unlike a sold line, a returned line may have quantity 0, which is also the default. Here
// order_item_id is a plain indexed column with no relation declared on it, so reading a refund
// line does not bring the sold line along; product_name and variant_name are stored on the row to
// describe it without that line.
const db::Table<OrderRefundLine>& describe(db::Tag<OrderRefundLine>) {
  static const db::Table<OrderRefundLine> t{
      "order_refund_lines",
      "OrderRefundLine",
      {
          db::col("id", &OrderRefundLine::id).primaryKey().json(),
          db::col("refund_id", &OrderRefundLine::refundId).notNull().index("idx_refund_line_refund").json(),
          db::col("order_item_id", &OrderRefundLine::orderItemId).index().json(JsonMode::OmitEmpty),
          db::col("license_id", &OrderRefundLine::licenseId).notNull().index().json(),
          db::col("quantity", &OrderRefundLine::quantity).defaultValue(0).check("quantity >= 0").json(),
          db::col("subtotal_amount", &OrderRefundLine::subtotalAmount)
              .defaultValue(0)
              .check("subtotal_amount >= 0")
              .json(),
          db::col("tax_amount", &OrderRefundLine::taxAmount).defaultValue(0).check("tax_amount >= 0").json(),
          db::col("discount_amount", &OrderRefundLine::discountAmount)
              .defaultValue(0)
              .check("discount_amount >= 0")
              .json(),
          db::col("total_amount", &OrderRefundLine::totalAmount).notNull().check("total_amount >= 0").json(),
          db::col("product_name", &OrderRefundLine::productName).json(JsonMode::OmitEmpty),
          db::col("variant_name", &OrderRefundLine::variantName).json(JsonMode::OmitEmpty),
          db::createdAt(&OrderRefundLine::createdAt),
      },
      {.beforeCreate = db::assignUuidIfEmpty(&OrderRefundLine::id)}};
  return t;
}

// The unique index over license_id and idempotency_key makes a second refund with the same key
// fail within one account, while two accounts may use equal keys. The key is required here, though
// it is optional for orders and payments, so a caller must supply one for every refund record,
// including the one an order void leaves.
const db::Table<OrderRefund>& describe(db::Tag<OrderRefund>) {
  // The lines are read by created_at alone, so lines that carry the same time have no fixed order
  // among themselves. The license_id column stands in three indexes: one of its own, the unique
  // one with the key, and the one that finds an account's refunds of a period.
  static const db::Table<OrderRefund> t{
      "order_refunds",
      "OrderRefund",
      {
          db::col("id", &OrderRefund::id).primaryKey().json(),
          db::col("order_id", &OrderRefund::orderId).notNull().index("idx_order_refund_order").json(),
          // The order's has-many relation carries the foreign key of order_id.
          db::belongsTo("Order", &OrderRefund::order, "order_id").noConstraint().json(JsonMode::OmitEmpty),
          db::col("license_id", &OrderRefund::licenseId)
              .notNull()
              .index()
              .unique("idx_order_refund_idempotency")
              .index(kRefundAccountTime, 1)
              .json(),
          db::col("shift_id", &OrderRefund::shiftId).notNull().index().json(),
          db::col("created_by_user_id", &OrderRefund::createdByUserId).notNull().index().json(),
          db::col("mode", &OrderRefund::mode).notNull().index().json(),
          db::col("status", &OrderRefund::status)
              .notNull()
              .defaultValue(std::string(RefundRecordCompleted))
              .index()
              .json(),
          db::col("reason", &OrderRefund::reason).notNull().json(),
          db::col("note", &OrderRefund::note).json(JsonMode::OmitEmpty),
          db::col("idempotency_key", &OrderRefund::idempotencyKey)
              .notNull()
              .unique("idx_order_refund_idempotency")
              .json(),
          db::col("subtotal_amount", &OrderRefund::subtotalAmount).defaultValue(0).check("subtotal_amount >= 0").json(),
          db::col("tax_amount", &OrderRefund::taxAmount).defaultValue(0).check("tax_amount >= 0").json(),
          db::col("discount_amount", &OrderRefund::discountAmount).defaultValue(0).check("discount_amount >= 0").json(),
          db::col("total_amount", &OrderRefund::totalAmount).notNull().check("total_amount >= 0").json(),
          db::hasMany("Lines", &OrderRefund::lines, "refund_id").orderBy("created_at ASC").json(JsonMode::OmitEmpty),
          db::createdAt(&OrderRefund::createdAt).index(kRefundAccountTime, 2),
          db::updatedAt(&OrderRefund::updatedAt),
      },
      {.beforeCreate = db::assignUuidIfEmpty(&OrderRefund::id)}};
  return t;
}

namespace {
// Adapts taxCollected to the one-argument form that the derived field below calls with an order.
// All three arguments are int64_t, so the compiler accepts them in any order: keep tax, grand
// total, discount. It reads only fields of the order itself, so the result does not depend on
// whether the items or refunds were loaded.
int64_t taxCollectedOf(const Order& o) { return taxCollected(o.taxAmount, o.grandTotal, o.discountAmount); }
}  // namespace

// The stored tax_amount is the tax before the order discount takes its share, while the JSON field
// taxCollectedAmount is worked out from the loaded row and has no column of its own. A query that
// sums tax_amount therefore gives more than the VAT report whenever a discount took off part of
// the tax; such sums have to go row by row through taxCollected.
const db::Table<Order>& describe(db::Tag<Order>) {
  // Here license_id is declared far below the columns it is indexed with, so the places in the key
  // are given by number: kOrderDayToken is account 1, business date 2, token 3. Account 7 can thus
  // give out token 12 again on the next day, but not twice on one day. Order numbers are unique
  // per account over all days. Amounts are checked only against being negative; that paid and
  // balance agree with the grand total is up to the code that writes them. The fingerprint is
  // stored but kept out of the JSON by JsonMode::Never.
  static const db::Table<Order> t{
      "orders",
      "Order",
      {
          db::col("id", &Order::id).primaryKey().json(),
          db::col("order_number", &Order::orderNumber).notNull().unique("idx_license_order_number").json(),
          db::col("token_number", &Order::tokenNumber).unique(kOrderDayToken, 3).json(),
          db::col("token_id", &Order::tokenId).json(),
          db::col("business_date", &Order::businessDate).unique(kOrderDayToken, 2).json(),
          db::col("customer_id", &Order::customerId).index().indexedWhenSet().json(),
          db::belongsTo("Customer", &Order::customer, "customer_id").json(JsonMode::OmitEmpty),
          db::col("order_type", &Order::orderType).notNull().index(kOrderAccountTypeTime, 2).json(),
          db::col("order_channel", &Order::orderChannel).notNull().json(),
          db::col("order_context", &Order::orderContext).notNull().json(),
          db::col("table_id", &Order::tableId).index().indexedWhenSet().json(JsonMode::OmitEmpty),
          db::belongsTo("Table", &Order::table, "table_id").json(JsonMode::OmitEmpty),
          db::col("status", &Order::status).notNull().index(kOrderAccountStatusTime, 2).json(),
          db::col("payment_status", &Order::paymentStatus).notNull().index().json(),
          db::col("guest_count", &Order::guestCount).check("guest_count > 0").json(JsonMode::OmitEmpty),
          db::col("tax_amount", &Order::taxAmount).defaultValue(0).check("tax_amount >= 0").json(),
          db::derived<Order>("taxCollectedAmount", &taxCollectedOf,
                             "VAT collected on the sale, minor units: taxAmount less the share of it that the "
                             "order discount takes off; the figure receipts and the VAT report use"),
          db::col("discount_amount", &Order::discountAmount).defaultValue(0).check("discount_amount >= 0").json(),
          db::col("subtotal_amount", &Order::subtotalAmount).notNull().check("subtotal_amount >= 0").json(),
          db::col("grand_total", &Order::grandTotal).notNull().check("grand_total >= 0").json(),
          db::col("refund_status", &Order::refundStatus).notNull().defaultValue(std::string(RefundStatusNone)).json(),
          db::col("refunded_amount", &Order::refundedAmount).defaultValue(0).check("refunded_amount >= 0").json(),
          db::col("net_total_amount", &Order::netTotalAmount).defaultValue(0).check("net_total_amount >= 0").json(),
          db::col("paid_amount", &Order::paidAmount).defaultValue(0).check("paid_amount >= 0").json(),
          db::col("balance_amount", &Order::balanceAmount).defaultValue(0).check("balance_amount >= 0").json(),
          db::col("change_amount", &Order::changeAmount).defaultValue(0).check("change_amount >= 0").json(),
          db::col("start_time", &Order::startTime).notNull().json(),
          db::col("end_time", &Order::endTime).json(),
          db::hasMany("Items", &Order::items, "order_id").orderBy(kOrderItemsReadOrder).json(),
          db::hasMany("Payments", &Order::payments, "order_id").orderBy(kOrderPaymentsReadOrder).json(),
          db::hasMany("Refunds", &Order::refunds, "order_id").orderBy("created_at ASC").json(JsonMode::OmitEmpty),
          db::col("license_id", &Order::licenseId)
              .notNull()
              .index("idx_license_shift")
              .unique("idx_license_order_number")
              .unique(kOrderDayToken, 1)
              .unique("idx_order_idempotency")
              .index(kOrderAccountTime, 1)
              .index(kOrderAccountStatusTime, 1)
              .index(kOrderAccountTypeTime, 1)
              .json(),
          db::col("shift_id", &Order::shiftId).notNull().index("idx_license_shift").json(),
          db::col("device_id", &Order::deviceId).json(JsonMode::OmitEmpty),
          db::col("opened_by_user_id", &Order::openedByUserId).notNull().json(),
          db::belongsTo("OpenedByUser", &Order::openedByUser, "opened_by_user_id").json(JsonMode::OmitEmpty),
          db::col("closed_by_user_id", &Order::closedByUserId).json(),
          db::belongsTo("ClosedByUser", &Order::closedByUser, "closed_by_user_id").json(JsonMode::OmitEmpty),
          db::col("order_notes", &Order::orderNotes).json(JsonMode::OmitEmpty),
          db::col("delivery_person_id", &Order::deliveryPersonId).index().indexedWhenSet().json(JsonMode::OmitEmpty),
          db::belongsTo("DeliveryPerson", &Order::deliveryPerson, "delivery_person_id").json(JsonMode::OmitEmpty),
          db::col("voided_at", &Order::voidedAt).json(JsonMode::OmitEmpty),
          db::col("voided_by_user_id", &Order::voidedByUserId).json(JsonMode::OmitEmpty),
          db::col("void_reason", &Order::voidReason).json(JsonMode::OmitEmpty),
          db::col("idempotency_key", &Order::idempotencyKey)
              .unique("idx_order_idempotency")
              .indexedWhenSet()
              .json(JsonMode::OmitEmpty),
          db::col("idempotency_fingerprint", &Order::idempotencyFingerprint).json(JsonMode::Never),
          db::createdAt(&Order::createdAt)
              .index(kOrderAccountTime, 2)
              .index(kOrderAccountStatusTime, 3)
              .index(kOrderAccountTypeTime, 3),
          db::updatedAt(&Order::updatedAt),
          db::softDelete(&Order::deletedAt).unindexed(),
      },
      {.beforeCreate = db::assignUuidIfEmpty(&Order::id)}};
  // The reference points to the one shared table, so callers must not expect a copy of their own.
  // If several threads make the first call at once, the language lets one build the table while
  // the others wait.
  return t;
}

// The unique index over license_id and business_date allows one counter per sequence, so two sales
// cannot both create the counter of a new day: the second insert fails. Account 7 has one "GLOBAL"
// row and one row for each day that was counted. In memory next_number starts at 0, which the
// check refuses, so it must be set to at least 1 before the insert.
const db::Table<OrderCounter>& describe(db::Tag<OrderCounter>) {
  static const db::Table<OrderCounter> t{
      "order_counters",
      "OrderCounter",
      {
          db::col("id", &OrderCounter::id).primaryKey().json(),
          db::col("license_id", &OrderCounter::licenseId).notNull().index().unique("idx_license_date").json(),
          db::col("business_date", &OrderCounter::businessDate).notNull().unique("idx_license_date").json(),
          db::col("next_number", &OrderCounter::nextNumber).notNull().check("next_number > 0").json(),
          db::createdAt(&OrderCounter::createdAt),
          db::updatedAt(&OrderCounter::updatedAt),
      }};  // no hook: the numbering gives a counter its id
  return t;
}

// The index over order_id and purpose is not unique, so one order can hold several assignments for
// the same purpose, for example a cancelled one and its successor. Order and staff are plain id
// columns without a relation, so a read brings neither record along. The times after assigned_at
// are optional and no check ties them to status or to one another.
const db::Table<OrderAssignment>& describe(db::Tag<OrderAssignment>) {
  static const db::Table<OrderAssignment> t{
      "order_assignments",
      "OrderAssignment",
      {
          db::col("id", &OrderAssignment::id).primaryKey().json(),
          db::col("order_id", &OrderAssignment::orderId).notNull().index("idx_order_purpose").json(),
          db::col("staff_id", &OrderAssignment::staffId).notNull().index("idx_user_assignments").json(),
          db::col("purpose", &OrderAssignment::purpose).notNull().index("idx_order_purpose").json(),
          db::col("status", &OrderAssignment::status).notNull().index().json(),
          db::col("license_id", &OrderAssignment::licenseId).notNull().index().json(),
          db::col("shift_id", &OrderAssignment::shiftId).index().json(JsonMode::OmitEmpty),
          db::col("assigned_at", &OrderAssignment::assignedAt).notNull().json(),
          db::col("accepted_at", &OrderAssignment::acceptedAt).json(JsonMode::OmitEmpty),
          db::col("started_at", &OrderAssignment::startedAt).json(JsonMode::OmitEmpty),
          db::col("completed_at", &OrderAssignment::completedAt).json(JsonMode::OmitEmpty),
          db::col("cancelled_at", &OrderAssignment::cancelledAt).json(JsonMode::OmitEmpty),
          db::col("cancelled_by", &OrderAssignment::cancelledBy).json(JsonMode::OmitEmpty),
          db::col("cancel_reason", &OrderAssignment::cancelReason).json(JsonMode::OmitEmpty),
          db::createdAt(&OrderAssignment::createdAt),
          db::updatedAt(&OrderAssignment::updatedAt),
      },
      {.beforeCreate = db::assignUuidIfEmpty(&OrderAssignment::id)}};
  return t;
}

// The unique index over order_id and license_id leaves room for one delivery per order within an
// account, so a change of driver has to update the row instead of adding another.
const db::Table<OrderDelivery>& describe(db::Tag<OrderDelivery>) {
  // The cash due, the cash collected and the amount settled are three separate figures, each
  // checked only against being negative. A row with 5000 to collect and 4800 collected is
  // accepted, so a shortfall stays visible in the data and has to be worked out by whoever reads
  // it.
  static const db::Table<OrderDelivery> t{
      "order_deliveries",
      "OrderDelivery",
      {
          db::col("id", &OrderDelivery::id).primaryKey().json(),
          db::col("order_id", &OrderDelivery::orderId).unique("idx_license_order_delivery").json(),
          db::col("license_id", &OrderDelivery::licenseId)
              .notNull()
              .index("idx_delivery_license_shift")
              .unique("idx_license_order_delivery")
              .json(),
          db::col("shift_id", &OrderDelivery::shiftId).notNull().index("idx_delivery_license_shift").json(),
          db::col("driver_id", &OrderDelivery::driverId).index().json(JsonMode::OmitEmpty),
          db::col("address", &OrderDelivery::address).notNull().json(),
          db::col("phone", &OrderDelivery::phone).notNull().json(),
          db::col("latitude", &OrderDelivery::latitude).json(JsonMode::OmitEmpty),
          db::col("longitude", &OrderDelivery::longitude).json(JsonMode::OmitEmpty),
          db::col("status", &OrderDelivery::status).notNull().index().json(),
          db::col("cash_to_collect", &OrderDelivery::cashToCollect).check("cash_to_collect >= 0").json(),
          db::col("cash_collected", &OrderDelivery::cashCollected).check("cash_collected >= 0").json(),
          db::col("assigned_at", &OrderDelivery::assignedAt).json(JsonMode::OmitEmpty),
          db::col("picked_up_at", &OrderDelivery::pickedUpAt).json(JsonMode::OmitEmpty),
          db::col("delivered_at", &OrderDelivery::deliveredAt).json(JsonMode::OmitEmpty),
          db::col("settled_at", &OrderDelivery::settledAt).json(JsonMode::OmitEmpty),
          db::col("settled_by", &OrderDelivery::settledBy).json(JsonMode::OmitEmpty),
          db::col("settled_amount", &OrderDelivery::settledAmount).check("settled_amount >= 0").json(),
          db::col("delivery_notes", &OrderDelivery::deliveryNotes).json(JsonMode::OmitEmpty),
          db::createdAt(&OrderDelivery::createdAt),
          db::updatedAt(&OrderDelivery::updatedAt),
      },
      {.beforeCreate = db::assignUuidIfEmpty(&OrderDelivery::id)}};
  return t;
}

}  // namespace norvale::model
