#pragma once
// Data access of orders: fully loaded reads, filtered lists, whole-row writes of the
// header, line writes, the most-ordered ranking and the two numbering sequences
// (order numbers per account, token numbers per account and business day).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/time.h"
#include "db/keyset.h"
#include "db/orm.h"
#include "db/store.h"
#include "model/orders.h"

namespace norvale::repository {

// Conditions of a filtered order list; an empty field adds no condition.
struct OrderFilter {
  std::vector<std::string> status;          // status is one of these texts
  std::vector<std::string> paymentStatus;   // payment status is one of these texts
  std::string notPaymentStatus;             // payment status differs from it ("": none)
  std::vector<model::OrderType> orderType;  // order type is one of them
  std::optional<Time> startDate;            // created at or after it
  std::optional<Time> endDate;              // created at or before it
  int64_t limit = -1;                       // at most this many orders (-1: all)
  int64_t offset = 0;                       // leaving out this many newest ones first
  std::optional<std::vector<db::Value>> after;  // only orders after the one of this sort key (a cursor's)
  bool relations = true;                    // with customer, table, lines, payments, refunds and staff (ForEachPage)
};

// The order of every order list: newest first, ties by id.
const db::KeysetOrder& orderListOrder();

// The fixed lists: the active orders (open or in progress, not paid), the orders of one
// type (delivery, pickup, in the shop) and the sales (paid, refunded or voided).
OrderFilter activeOrders();
OrderFilter ordersOfType(const model::OrderType& type);
OrderFilter sales();

// The query of the first page of a list (ForEachPage reads the next ones after it), for
// what the store makes of it.
db::Query orderListQuery(int64_t licenseId, const OrderFilter& filter, int64_t pageSize);

// One page of a long order list, handed to the caller to render and let go.
using OrderPageFn = std::function<Status(std::vector<model::Order>&)>;

// One row of the most-ordered ranking.
struct MostOrderedItem {
  std::string productId;
  std::string productName;
  int64_t quantity = 0;  // summed over the account's order lines
};
const db::Shape<MostOrderedItem>& describe(db::Tag<MostOrderedItem>);

// The business date that names the order-number sequence of an account.
inline constexpr char kGlobalCounterDate[] = "GLOBAL";

class OrderRepository {
 public:
  virtual ~OrderRepository() = default;

  // Inserts the lines (with their add-ons) into the order, all or none.
  virtual Status AddItems(int64_t licenseId, const std::string& orderId, std::vector<model::OrderItem>& items) = 0;
  // Inserts the order with its lines and their add-ons.
  virtual Status Create(model::Order& order) = 0;
  // Loads what an order held whole points at (its customer, table, staff, and the
  // products, variants and add-ons of its lines), as GetByID loads them. The order's
  // lines, payments and refunds are kept as it holds them: the transaction's own rows,
  // arranged as they are read (see asCreated).
  virtual Status LoadReferences(model::Order& order) = 0;
  // The account's orders (only those of the status when one is given), newest first.
  virtual Result<std::vector<model::Order>> GetAll(int64_t licenseId,
                                                   const std::optional<std::string>& status = {}) = 0;
  // One order of the account with every relation; "record not found" when none.
  virtual Result<model::Order> GetByID(int64_t licenseId, const std::string& orderId) = 0;
  // The account's order created under the idempotency key, with every relation;
  // "record not found" when none.
  virtual Result<model::Order> FindByIdempotencyKey(int64_t licenseId, const std::string& key) = 0;
  // The account's orders that meet every condition of the filter, newest first.
  virtual Result<std::vector<model::Order>> GetFilteredOrders(int64_t licenseId, const OrderFilter& filter) = 0;
  // The orders of GetFilteredOrders (every order of the account for an empty filter),
  // newest first, a page of at most `pageSize` orders with every relation at a time.
  // Each page is a read of its own, so the store is held for one page and not for the
  // whole list, and only one page is in memory; a page continues after the last order
  // of the one before, so orders created meanwhile (newer than all) never shift it.
  // Gives the cursor of the orders after the last one handed out when the filter's limit
  // was reached (there may be more), none otherwise.
  virtual Result<std::optional<std::string>> ForEachPage(int64_t licenseId, const OrderFilter& filter, int64_t pageSize,
                                                         const OrderPageFn& page) = 0;
  // Products by summed quantity sold, largest first, at most `limit` rows.
  virtual Result<std::vector<MostOrderedItem>> GetMostOrderedItems(int64_t licenseId, int64_t limit) = 0;
  // The next order number of the account (1, 2, 3 ... for the life of the store).
  virtual Result<int64_t> GetNextOrderNumber(int64_t licenseId) = 0;
  // The next token number of the account on that business day ("YYYY-MM-DD"); 1 first.
  virtual Result<int64_t> GetNextTokenNumber(int64_t licenseId, const std::string& businessDate) = 0;
  // Replaces every line of the order (and their add-ons) with the given ones.
  virtual Status ReplaceItems(int64_t licenseId, const std::string& orderId, std::vector<model::OrderItem>& items) = 0;
  // Runs `fn` in a transaction of this repository's handle.
  virtual Status Transaction(const std::function<Status(db::Db)>& fn) = 0;
  // Writes every column of the order row (zero values included); "record not found"
  // when the account has no such live order. Related rows are not written.
  virtual Status Update(int64_t licenseId, model::Order& order) = 0;
  // Writes only what the settlement derives from the stored rows: the money figures, the
  // refund and payment states, the status and the end time. The other columns (and the
  // indexes over them) are left alone.
  virtual Status UpdateFigures(int64_t licenseId, model::Order& order) = 0;
  // Sets the status column of the order; does not check that a row changed.
  virtual Status UpdateStatus(int64_t licenseId, const std::string& orderId, const std::string& status) = 0;
  // A repository bound to the given transaction.
  virtual std::unique_ptr<OrderRepository> WithTx(db::Db tx) const = 0;
};

std::unique_ptr<OrderRepository> NewOrderRepository(db::Db db);

// The order that Create has just written, as GetByID would read it before anything else
// is written to it, except for what it points at (LoadReferences loads that, replacing
// whatever the order held of it): its lines and their add-ons in the order they are read,
// no payments and no refunds.
model::Order asCreated(const model::Order& created);

}  // namespace norvale::repository
