#pragma once
// Orders: creating them with their first payments, editing them, adding lines,
// moving them between statuses, and the lists. Every change runs in one transaction
// in which the order is written, priced and settled and followed by everything that
// depends on it: its payments, the shift's drawer and totals, the stock, the kitchen
// tickets and the dining table. Nothing of a failed change stays, the numbers it took
// included.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "db/orm.h"
#include "db/store.h"
#include "model/orders.h"
#include "model/types.h"
#include "repository/order_refund_repository.h"
#include "repository/order_repository.h"
#include "repository/payment_repository.h"
#include "repository/product_repository.h"
#include "repository/shift_repository.h"
#include "repository/table_repository.h"

namespace norvale::service {

// The best sellers as the order store counts them.
using MostOrderedItem = repository::MostOrderedItem;

// What the acting staff member may do beyond changing orders. The handlers fill it
// from the member's permissions; a refusal is an error of kind Forbidden with the
// text "Forbidden".
struct OrderRights {
  bool applyDiscount = true;  // orders.discount.apply: set or change the order's discount
  bool overridePrice = true;  // orders.price.override: sell a line at a price other than the catalogue's
};

// One add-on of a request line: `addonId` names the product add-on; `id` stands in for it
// when `addonId` is empty (it never names the stored add-on row).
struct CreateOrderAddon {
  std::string id;
  std::string addonId;
  int64_t quantity = 0;
};
const db::Shape<CreateOrderAddon>& describe(db::Tag<CreateOrderAddon>);

// A line as a request sends it (a creation, an edit, added lines): a price of 0 means the
// catalogue's price.
struct CreateOrderItem {
  std::string productId;
  std::optional<std::string> variantId;
  int64_t quantity = 0;
  int64_t price = 0;
  std::vector<CreateOrderAddon> addons;
};
const db::Shape<CreateOrderItem>& describe(db::Tag<CreateOrderItem>);

// Request lines to order lines: product, variant (empty: none), quantity and price;
// each add-on with its quantity and `addonId`, else `id`. Ids stay empty.
std::vector<model::OrderItem> toOrderItems(const std::vector<CreateOrderItem>& lines);

// A payment taken with an order, with its edit, or on its own route (the body of
// POST /v1/orders/:id/payments): the keys picked from the payment table, read straight
// into a new payment; everything else is the payment step's.
const db::View<model::Payment>& paymentRequest();
using PaymentRequests = db::ViewedList<model::Payment, &paymentRequest>;

// The changes of an edit, read straight from the body of PUT and PATCH /v1/orders/:id.
// Absent or null fields leave the order as it is; for the order type, channel and context
// an empty text also changes nothing. An empty customer, table or delivery person id
// removes it from the order. `items`, when present (also empty), replaces every line of
// the order.
struct UpdateOrderInput {
  std::optional<std::string> customerId;
  std::string orderType;
  std::string orderChannel;
  std::string orderContext;
  std::optional<std::string> tableId;
  std::optional<model::FlexibleInt> guestCount;
  std::optional<std::string> orderNotes;
  std::optional<std::string> deliveryPersonId;
  std::optional<int64_t> discountAmount;
  std::optional<std::vector<CreateOrderItem>> items;
  PaymentRequests payments;  // a blank shift id takes the order's shift
};
const db::Shape<UpdateOrderInput>& describe(db::Tag<UpdateOrderInput>);

class OrderService {
 public:
  virtual ~OrderService() = default;

  // Prices the lines and adds them to an order that may still be edited, then settles
  // the order and syncs its kitchen tickets. Uses the configuration store's account.
  virtual Status AddItems(const std::string& orderId, std::vector<model::OrderItem> items,
                          const OrderRights& rights = {}) = 0;
  // Creates the order without payments; fills its id and figures.
  virtual Status Create(model::Order& order) = 0;
  // Creates the order under its own account id (numbers, priced lines, totals, kitchen
  // tickets, table) and then takes each payment in order; gives the stored order with
  // every relation. The order's `discountAmount` is its order-level discount.
  virtual Result<model::Order> CreateWithPayments(model::Order order, std::vector<model::Payment> payments,
                                                  const OrderRights& rights = {}) = 0;
  // The account's orders (of one status when given), newest first.
  virtual Result<std::vector<model::Order>> GetAll(int64_t licenseId, const std::optional<std::string>& status) = 0;
  // One order of the configuration store's account with every relation.
  virtual Result<model::Order> GetByID(const std::string& orderId) = 0;
  virtual Result<std::vector<model::Order>> GetFilteredOrders(int64_t licenseId,
                                                              const repository::OrderFilter& filter) = 0;
  // The orders of GetFilteredOrders a page at a time, and the cursor of the orders after
  // them when the filter's limit was reached (OrderRepository::ForEachPage).
  virtual Result<std::optional<std::string>> ForEachOrderPage(int64_t licenseId, const repository::OrderFilter& filter,
                                                              const repository::OrderPageFn& page) = 0;
  // At most `limit` products by quantity sold; 10 when the limit is 0 or less.
  virtual Result<std::vector<repository::MostOrderedItem>> GetMostOrderedItems(int64_t licenseId, int64_t limit) = 0;
  // Writes the order row as given when the stored order may still be edited (no
  // settlement, no transaction).
  virtual Status Update(model::Order& order) = 0;
  // Applies an edit and settles the order; gives the order as it stands afterwards.
  virtual Result<model::Order> UpdateOrder(const std::string& orderId, UpdateOrderInput input,
                                           const OrderRights& rights = {}) = 0;
  // Moves the order to another status (never to "voided": that is the order void's).
  virtual Status UpdateStatus(const std::string& orderId, const std::string& status) = 0;
};

std::unique_ptr<OrderService> NewOrderService(repository::OrderRepository& repo,
                                              repository::ProductRepository& productRepo,
                                              repository::PaymentRepository& paymentRepo,
                                              repository::OrderRefundRepository& refundRepo,
                                              repository::ShiftRepository& shiftRepo,
                                              repository::TableRepository& tableRepo, db::Db db);

// The edit lock: "cannot modify order in '<status>' status" for a completed, cancelled
// or voided order, "cannot modify a refunded order" for one with any refund.
Status ensureOrderEditable(const model::Order& order);

}  // namespace norvale::service
