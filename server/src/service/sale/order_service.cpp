// Orders: creation, edits and status moves, each in one transaction, settled and followed through.

#include "service/sale/order_service.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "config/config_store.h"
#include "core/text.h"
#include "db/orm.h"
#include "service/kds_service.h"
#include "service/money/amount.h"
#include "service/sale/drawer.h"
#include "service/sale/order_table.h"
#include "service/sale/payment_service.h"
#include "service/sale/pricing.h"
#include "service/sale/settlement.h"
#include "service/shift_service.h"
#include "service/stock_ledger.h"

namespace norvale::service {
namespace {

using model::Order;
using model::OrderItem;
using model::Payment;

template <size_t N>
bool oneOf(const std::array<std::string_view, N>& values, std::string_view v) {
  return std::find(values.begin(), values.end(), v) != values.end();
}

// A reference to another record: empty text means none (an empty id would break the
// record's foreign key).
std::optional<std::string> idOrNone(const std::string& id) {
  if (id.empty()) return std::nullopt;
  return id;
}

bool isClosedStatus(model::OrderStatus s) {
  return s == model::OrderStatus::Completed || s == model::OrderStatus::Cancelled || s == model::OrderStatus::Voided;
}

Error forbidden() { return Error::forbidden("Forbidden"); }

// The account of the operations that take no account id: the configuration store's.
int64_t configLicenseID() { return config::GetLicenseID().value_or(0); }

Status checkNewOrder(const Order& order) {
  if (order.orderType.empty()) return fail("order type is required");
  if (!oneOf(model::kOrderTypes, order.orderType)) return fail("invalid order type");
  if (order.orderChannel.empty()) return fail("order channel is required");
  if (!oneOf(model::kOrderChannels, order.orderChannel)) return fail("invalid order channel");
  if (order.orderContext.empty()) return fail("order context is required");
  if (!oneOf(model::kOrderContexts, order.orderContext)) return fail("invalid order context");
  if (order.openedByUserId.empty()) return fail("opened by user ID is required");
  if (text::isBlank(order.shiftId)) return fail("shift ID is required");
  if (order.licenseId.value == 0) return fail("license ID is required");
  if (!order.items || order.items->empty()) return fail("at least one item is required");
  return ok();
}

// An order-level discount of `requested` where the order now has `current`: never
// negative, and a change needs the right to give discounts.
Status checkDiscount(int64_t requested, int64_t current, const OrderRights& rights) {
  if (requested < 0) return fail("discount amount cannot be negative");
  if (requested != current && !rights.applyDiscount) return fail(forbidden());
  return ok();
}

// Orders read at a time for a list answer: small enough that a page holds a reader only
// briefly, that a long list gives way to the sales often (after every page) and that many
// lists read at once hold little memory between them (each request holds its page's
// orders, lines and payments while it writes them out), large enough that a day's list
// takes few reads.
constexpr int64_t kOrderListPage = 32;

// The size of the orders' idempotency key column.
constexpr size_t kIdempotencyKeyMaxLength = 100;

// The idempotency key of a creation: trimmed (by the caller), none when empty, at most
// as long as its column.
Status checkIdempotencyKey(Order& order) {
  if (order.idempotencyKey && order.idempotencyKey->empty()) {
    order.idempotencyKey.reset();
    order.idempotencyFingerprint.reset();
  }
  if (order.idempotencyKey && order.idempotencyKey->size() > kIdempotencyKeyMaxLength)
    return fail(fmt::format("idempotency key must be at most {} characters", kIdempotencyKeyMaxLength));
  return ok();
}

// A creation whose key is already stored: the stored order when the request is the same,
// a refusal when the key came with a different request. Nothing when the key is new.
std::optional<Result<Order>> replayedCreation(repository::OrderRepository& orders, const Order& order) {
  if (!order.idempotencyKey) return std::nullopt;
  auto prior = orders.FindByIdempotencyKey(order.licenseId, *order.idempotencyKey);
  if (!prior) {
    if (prior.error().isNotFound()) return std::nullopt;
    return Result<Order>(fail(prior.error()));
  }
  if (prior->idempotencyFingerprint != order.idempotencyFingerprint)
    return Result<Order>(fail("idempotency key already used for a different order request"));
  return Result<Order>(std::move(*prior));
}

// An order discount takes at most what it discounts: the order's total before it (the
// lines with their tax, or without it when prices include tax).
Status checkDiscountWithinTotal(const Order& order, bool inclusive) {
  const money::Wide before =
      inclusive ? money::Wide(order.subtotalAmount) : money::Wide(order.subtotalAmount) + order.taxAmount;
  if (order.discountAmount > before)
    return fail(fmt::format("discount amount {} cannot exceed the order total before discount ({})",
                            order.discountAmount, static_cast<int64_t>(before)));
  return ok();
}

// Payments that come with a creation or an edit pass the same amount check as a
// payment of their own.
Status checkPaymentAmounts(const std::vector<Payment>& payments) {
  for (const auto& p : payments)
    if (p.amount <= 0) return fail("payment amount must be greater than 0");
  return ok();
}

// Prices the lines (the store's manual-price switch included) and, when the member may
// not override prices, refuses any line sold at a price of its own: such a line sent a
// price other than 0 that differs from what the catalogue asks.
Status priceLines(db::Db tx, int64_t licenseId, const std::string& orderId, std::vector<OrderItem>& items,
                  const OrderRights& rights) {
  std::vector<int64_t> sent;
  sent.reserve(items.size());
  for (const auto& item : items) sent.push_back(item.price);
  NV_TRY(prepareItems(tx, licenseId, orderId, items));
  if (rights.overridePrice) return ok();

  std::vector<OrderItem> catalogue;
  std::vector<int64_t> asked;
  for (size_t i = 0; i < items.size(); ++i) {
    if (sent[i] == 0) continue;
    OrderItem probe;
    probe.productId = items[i].productId;
    probe.variantId = items[i].variantId;
    probe.quantity = items[i].quantity;
    catalogue.push_back(std::move(probe));
    asked.push_back(sent[i]);
  }
  if (catalogue.empty()) return ok();
  NV_TRY(prepareItems(tx, licenseId, orderId, catalogue));
  for (size_t i = 0; i < catalogue.size(); ++i)
    if (catalogue[i].price != asked[i]) return fail(forbidden());
  return ok();
}

// Applies the header fields of an edit to the order in memory.
Status applyHeader(Order& order, const UpdateOrderInput& in, const OrderRights& rights) {
  if (in.customerId) order.customerId = idOrNone(*in.customerId);
  if (in.tableId) order.tableId = idOrNone(*in.tableId);
  if (!in.orderType.empty()) {
    if (!oneOf(model::kOrderTypes, in.orderType)) return fail("invalid order type");
    order.orderType = in.orderType;
  }
  if (!in.orderChannel.empty()) {
    if (!oneOf(model::kOrderChannels, in.orderChannel)) return fail("invalid order channel");
    order.orderChannel = in.orderChannel;
  }
  if (!in.orderContext.empty()) {
    if (!oneOf(model::kOrderContexts, in.orderContext)) return fail("invalid order context");
    order.orderContext = in.orderContext;
  }
  if (in.orderNotes) order.orderNotes = in.orderNotes;
  if (in.deliveryPersonId) order.deliveryPersonId = idOrNone(*in.deliveryPersonId);
  if (in.guestCount) order.guestCount = in.guestCount->value;
  if (in.discountAmount) {
    NV_TRY(checkDiscount(*in.discountAmount, order.discountAmount, rights));
    order.discountAmount = *in.discountAmount;
  }
  return ok();
}

void addShift(std::vector<std::string>& shifts, const std::string& id) {
  if (!id.empty() && std::find(shifts.begin(), shifts.end(), id) == shifts.end()) shifts.push_back(id);
}

class orderService final : public OrderService {
 public:
  orderService(repository::OrderRepository& repo, repository::ProductRepository& productRepo,
               repository::PaymentRepository& paymentRepo, repository::OrderRefundRepository& refundRepo,
               repository::ShiftRepository& shiftRepo, repository::TableRepository& tableRepo, db::Db db)
      : repo_(repo),
        productRepo_(productRepo),
        paymentRepo_(paymentRepo),
        refundRepo_(refundRepo),
        shiftRepo_(shiftRepo),
        tableRepo_(tableRepo),
        db_(db) {}

  Status AddItems(const std::string& orderId, std::vector<OrderItem> items, const OrderRights& rights) override {
    if (orderId.empty()) return fail("order ID is required");
    if (items.empty()) return fail("at least one item is required");
    const int64_t licenseId = configLicenseID();
    return db_.Transaction([&](db::Db tx) -> Status {
      auto orders = repo_.WithTx(tx);
      NV_ASSIGN_OR_RETURN(Order order, naming(orders->GetByID(licenseId, orderId), "Order"));
      NV_TRY(ensureOrderEditable(order));
      NV_TRY(priceLines(tx, order.licenseId, order.id, items, rights));
      NV_TRY(orders->AddItems(order.licenseId, order.id, items));
      NV_TRY(recalculateOrderState(tx, *orders, licenseId, order.id));
      return syncKitchenTicketsForOrderTx(tx, licenseId, order.id);
    });
  }

  Status Create(Order& order) override {
    NV_ASSIGN_OR_RETURN(order, createWithPayments(order, {}, OrderRights{}));
    return ok();
  }

  Result<Order> CreateWithPayments(Order order, std::vector<Payment> payments, const OrderRights& rights) override {
    return createWithPayments(std::move(order), std::move(payments), rights);
  }

  Result<std::vector<Order>> GetAll(int64_t licenseId, const std::optional<std::string>& status) override {
    return repo_.GetAll(licenseId, status);
  }

  Result<Order> GetByID(const std::string& orderId) override {
    if (orderId.empty()) return fail("order ID is required");
    return naming(repo_.GetByID(configLicenseID(), orderId), "Order");
  }

  Result<std::vector<Order>> GetFilteredOrders(int64_t licenseId, const repository::OrderFilter& filter) override {
    return repo_.GetFilteredOrders(licenseId, filter);
  }

  Result<std::optional<std::string>> ForEachOrderPage(int64_t licenseId, const repository::OrderFilter& filter,
                                                      const repository::OrderPageFn& page) override {
    return repo_.ForEachPage(licenseId, filter, kOrderListPage, page);
  }

  Result<std::vector<repository::MostOrderedItem>> GetMostOrderedItems(int64_t licenseId, int64_t limit) override {
    return repo_.GetMostOrderedItems(licenseId, limit <= 0 ? 10 : limit);
  }

  Status Update(Order& order) override {
    if (order.id.empty()) return fail("order ID is required");
    const int64_t licenseId = configLicenseID();
    NV_ASSIGN_OR_RETURN(Order stored, repo_.GetByID(licenseId, order.id));
    NV_TRY(ensureOrderEditable(stored));
    return repo_.Update(licenseId, order);
  }

  Result<Order> UpdateOrder(const std::string& orderId, UpdateOrderInput in, const OrderRights& rights) override {
    NV_TRY(checkPaymentAmounts(in.payments.rows));
    const int64_t licenseId = configLicenseID();
    Order result;
    NV_TRY(db_.Transaction([&](db::Db tx) -> Status {
      auto orders = repo_.WithTx(tx);
      auto payments = paymentRepo_.WithTx(tx);
      auto refunds = refundRepo_.WithTx(tx);
      auto shifts = shiftRepo_.WithTx(tx);
      auto tables = tableRepo_.WithTx(tx);

      NV_ASSIGN_OR_RETURN(Order order, naming(orders->GetByID(licenseId, orderId), "Order"));
      NV_TRY(ensureOrderEditable(order));
      const std::optional<std::string> previousTable = order.tableId;
      NV_TRY(applyHeader(order, in, rights));
      NV_TRY(orders->Update(licenseId, order));

      if (in.items) {
        std::vector<OrderItem> lines = toOrderItems(*in.items);
        NV_TRY(priceLines(tx, licenseId, order.id, lines, rights));
        NV_TRY(orders->ReplaceItems(licenseId, order.id, lines));
        // Payments of the same edit are checked against the new lines' total.
        if (!in.payments.rows.empty()) NV_TRY(recalculateOrderState(tx, *orders, licenseId, order.id));
      }

      for (auto& payment : in.payments.rows) {
        if (text::isBlank(payment.shiftId)) payment.shiftId = order.shiftId;
        MoneyTx m{tx, *orders, *payments, *refunds, *shifts, *tables};
        NV_TRY(addPaymentTx(m, licenseId, order.id, payment));
      }

      NV_ASSIGN_OR_RETURN(Order settled, recalculateOrderState(tx, *orders, licenseId, order.id));
      NV_TRY(checkDiscountWithinTotal(settled, getTaxMethodStatic(tx) == kTaxMethodInclusive));
      NV_TRY(syncKitchenTicketsForOrderTx(tx, licenseId, settled.id));

      std::vector<std::string> touchedShifts;
      addShift(touchedShifts, settled.shiftId);
      NV_ASSIGN_OR_RETURN(NonCashReconciliation reconciled,
                          reconcileOrderNonCashRefundsTx(shiftDrawer(), tx, *orders, *payments, licenseId, settled));
      for (const auto& id : reconciled.shiftIds) addShift(touchedShifts, id);
      NV_ASSIGN_OR_RETURN(const std::vector<std::string> changeShifts,
                          reconcileOrderCashAdjustmentTx(shiftDrawer(), tx, licenseId, reconciled.order));
      for (const auto& id : changeShifts) addShift(touchedShifts, id);
      // A lower total can complete an order that its payments now cover; its stock
      // follows at once, since a completed order takes no further status change.
      NV_TRY(syncOrderInventoryTx(tx, licenseId, reconciled.order.id));
      for (const auto& id : touchedShifts) NV_TRY(syncShiftAggregates(tx, licenseId, id));

      NV_TRY(syncOrderTable(tx, *tables, licenseId, reconciled.order, previousTable));
      result = std::move(reconciled.order);
      return ok();
    }));
    return result;
  }

  Status UpdateStatus(const std::string& orderId, const std::string& statusText) override {
    if (orderId.empty()) return fail("order ID is required");
    if (statusText.empty()) return fail("status is required");
    const auto status = db::enumOf<model::OrderStatus>(statusText);
    if (!status) return fail("invalid order status");
    const int64_t licenseId = configLicenseID();
    return db_.Transaction([&](db::Db tx) -> Status {
      auto orders = repo_.WithTx(tx);
      auto tables = tableRepo_.WithTx(tx);
      NV_ASSIGN_OR_RETURN(Order order, naming(orders->GetByID(licenseId, orderId), "Order"));
      if (isClosedStatus(order.status))
        return fail(fmt::format("cannot change status of a {} order", order.status.text()));

      if (*status == model::OrderStatus::Voided)
        return fail("use the void order endpoint for voiding so payments and movements stay consistent");
      if (*status == model::OrderStatus::Cancelled) {
        if (order.paidAmount > 0) return fail("cannot cancel an order with payments; use the void order endpoint");
        if (!order.endTime) order.endTime = Time::now();
      } else if (*status == model::OrderStatus::Completed) {
        if (order.paymentStatus != model::OrderPaymentStatus::Paid)
          return fail("cannot complete an order that is not fully paid");
        if (!order.endTime) order.endTime = Time::now();
      } else {
        order.endTime.reset();
      }

      order.status = *status;
      NV_TRY(orders->Update(licenseId, order));
      NV_TRY(syncOrderInventoryTx(tx, licenseId, order.id));
      NV_TRY(syncKitchenTicketsForOrderTx(tx, licenseId, order.id));
      return syncOrderTable(tx, *tables, licenseId, order, order.tableId);
    });
  }

 private:
  Result<Order> createWithPayments(Order order, std::vector<Payment> payments, const OrderRights& rights) {
    NV_TRY(checkNewOrder(order));
    NV_TRY(checkDiscount(order.discountAmount, 0, rights));
    NV_TRY(checkPaymentAmounts(payments));
    NV_TRY(checkIdempotencyKey(order));
    if (order.id.empty()) order.id = db::newUuid();
    const int64_t licenseId = order.licenseId;
    if (order.customerId) order.customerId = idOrNone(*order.customerId);
    if (order.tableId) order.tableId = idOrNone(*order.tableId);
    if (order.deliveryPersonId) order.deliveryPersonId = idOrNone(*order.deliveryPersonId);

    Order stored;
    NV_TRY(db_.Transaction([&](db::Db tx) -> Status {
      auto orders = repo_.WithTx(tx);
      auto paymentRows = paymentRepo_.WithTx(tx);
      auto shifts = shiftRepo_.WithTx(tx);
      auto tables = tableRepo_.WithTx(tx);
      auto refunds = refundRepo_.WithTx(tx);
      MoneyTx m{tx, *orders, *paymentRows, *refunds, *shifts, *tables};

      // A retried sale is answered before anything else: its shift may have closed since.
      // Transactions are serialised, so two retries cannot both find the key new.
      if (auto replay = replayedCreation(*orders, order)) {
        NV_ASSIGN_OR_RETURN(stored, std::move(*replay));
        return ok();
      }

      // The shift comes first, so that a creation on a missing or closed shift takes no number.
      NV_TRY(ensureShiftOpen(m, licenseId, order.shiftId));

      order.businessDate = Time::now().inLocal().dateText();
      NV_ASSIGN_OR_RETURN(order.orderNumber, orders->GetNextOrderNumber(licenseId));
      NV_ASSIGN_OR_RETURN(order.tokenNumber, orders->GetNextTokenNumber(licenseId, order.businessDate));
      order.tokenId = fmt::format("{}-{}", licenseId, order.tokenNumber);
      order.status = model::OrderStatus::Open;
      order.paymentStatus = model::OrderPaymentStatus::Unpaid;
      if (order.startTime.isZero()) order.startTime = Time::now();

      NV_TRY(priceLines(tx, licenseId, order.id, *order.items, rights));
      const bool inclusive = getTaxMethodStatic(tx) == kTaxMethodInclusive;
      // The one computation of the order's totals in its creation: its settlements take
      // them as they stand, its lines staying as they are.
      NV_TRY(computeOrderTotals(order, inclusive));
      NV_TRY(checkDiscountWithinTotal(order, inclusive));
      // The order is opened owing its grand total, with no payment or refund of its own yet.
      order.payments.reset();
      order.refunds.reset();
      order.refundStatus = model::OrderRefundStatus::None;
      order.refundedAmount = 0;
      order.netTotalAmount = order.grandTotal;
      order.paidAmount = 0;
      order.balanceAmount = order.grandTotal;
      order.changeAmount = 0;

      // The row is written once, with the figures the order is settled to: without payments
      // as it stands (an order of total 0 owes nothing and completes at once; a payment on it
      // is refused, as nothing is due), with payments settled by them, each checked against
      // the order as the ones before left it.
      std::optional<Order> opened;  // the order as opened, when its row is written settled
      Status paymentsSettled = ok();
      if (payments.empty()) {
        settleFigures(order);
      } else {
        Order settled = order;
        paymentsSettled = settleOpeningPayments(m, licenseId, settled, payments);
        if (paymentsSettled) {
          opened = std::move(order);
          order = std::move(settled);
        }
      }
      NV_TRY(orders->Create(order));
      if (order.grandTotal == 0 && payments.empty()) NV_TRY(syncOrderInventoryTx(tx, licenseId, order.id));

      // With payments, settling the first one fires the kitchen tickets.
      if (payments.empty()) NV_TRY(syncKitchenTicketsForOrderTx(tx, licenseId, order.id));
      // The table is taken by the order as opened; the settlement that follows frees it
      // when the order completes.
      NV_TRY(syncOrderTable(tx, *tables, licenseId, opened ? *opened : order, std::nullopt));
      NV_TRY(paymentsSettled);

      // The order is held whole from its creation on, and nothing of it is read back. Until
      // its first payment is recorded, nothing names the order (no stock movement, kitchen
      // ticket or drawer movement: with payments, none is made above).
      std::optional<Order> settled;
      if (opened) {
        NV_ASSIGN_OR_RETURN(settled, recordOpeningPaymentsTx(m, licenseId, repository::asCreated(order), payments));
      }

      // What the settlements did after their figures (stock, kitchen, drawer, shift
      // totals, table) changes none of the order's rows; what it points at is read last,
      // the table as its sync left it.
      if (settled) {
        NV_TRY(orders->LoadReferences(*settled));
        stored = std::move(*settled);
        return ok();
      }
      NV_ASSIGN_OR_RETURN(stored, orders->GetByID(licenseId, order.id));
      return ok();
    }));
    return stored;
  }

  repository::OrderRepository& repo_;
  [[maybe_unused]] repository::ProductRepository& productRepo_;  // pricing reads the catalogue on the transaction
  repository::PaymentRepository& paymentRepo_;
  repository::OrderRefundRepository& refundRepo_;
  repository::ShiftRepository& shiftRepo_;
  repository::TableRepository& tableRepo_;
  db::Db db_;
};

}  // namespace

const db::Shape<CreateOrderAddon>& describe(db::Tag<CreateOrderAddon>) {
  using R = CreateOrderAddon;
  static const db::Shape<R> s{
      "",
      "CreateOrderAddon",
      {db::field("id", &R::id), db::field("addonId", &R::addonId), db::field("quantity", &R::quantity)}};
  return s;
}

const db::Shape<CreateOrderItem>& describe(db::Tag<CreateOrderItem>) {
  using R = CreateOrderItem;
  static const db::Shape<R> s{
      "",
      "CreateOrderItem",
      {db::field("productId", &R::productId), db::field("variantId", &R::variantId),
       db::field("quantity", &R::quantity), db::field("price", &R::price), db::field("addons", &R::addons)}};
  return s;
}

const db::View<Payment>& paymentRequest() {
  static const db::View<Payment> v{
      "CreateOrderPayment",
      {"amount", "tender_amount", "payment_method", "transaction_ref", "taken_by_user_id", "shift_id", "note"}};
  return v;
}

// The decoder's errors name the body "UpdateOrderRequest".
const db::Shape<UpdateOrderInput>& describe(db::Tag<UpdateOrderInput>) {
  using R = UpdateOrderInput;
  static const db::Shape<R> s{
      "",
      "UpdateOrderRequest",
      {db::field("customerId", &R::customerId), db::field("orderType", &R::orderType),
       db::field("orderChannel", &R::orderChannel), db::field("orderContext", &R::orderContext),
       db::field("tableId", &R::tableId), db::field("guestCount", &R::guestCount),
       db::field("orderNotes", &R::orderNotes), db::field("deliveryPersonId", &R::deliveryPersonId),
       db::field("discountAmount", &R::discountAmount), db::field("items", &R::items),
       db::field("payments", &R::payments)}};
  return s;
}

std::vector<OrderItem> toOrderItems(const std::vector<CreateOrderItem>& lines) {
  std::vector<OrderItem> items;
  items.reserve(lines.size());
  for (const auto& line : lines) {
    OrderItem item;
    item.productId = line.productId;
    item.variantId = line.variantId;
    item.quantity = line.quantity;
    item.price = line.price;
    if (!line.addons.empty()) {
      item.addons.emplace();
      for (const auto& a : line.addons) {
        model::OrderItemAddon addon;
        addon.addonId = a.addonId.empty() ? a.id : a.addonId;
        addon.quantity = a.quantity;
        item.addons->push_back(std::move(addon));
      }
    }
    items.push_back(std::move(item));
  }
  return items;
}

Status ensureOrderEditable(const Order& order) {
  if (isClosedStatus(order.status)) return fail(fmt::format("cannot modify order in '{}' status", order.status.text()));
  if (order.refundStatus != model::OrderRefundStatus::None) return fail("cannot modify a refunded order");
  return ok();
}

std::unique_ptr<OrderService> NewOrderService(repository::OrderRepository& repo,
                                              repository::ProductRepository& productRepo,
                                              repository::PaymentRepository& paymentRepo,
                                              repository::OrderRefundRepository& refundRepo,
                                              repository::ShiftRepository& shiftRepo,
                                              repository::TableRepository& tableRepo, db::Db db) {
  return std::make_unique<orderService>(repo, productRepo, paymentRepo, refundRepo, shiftRepo, tableRepo, db);
}

}  // namespace norvale::service
