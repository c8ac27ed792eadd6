#include "repository/order_repository.h"

#include <algorithm>

#include "repository/queries/lookups.h"

namespace norvale::repository {

const db::Shape<MostOrderedItem>& describe(db::Tag<MostOrderedItem>) {
  static const db::Shape<MostOrderedItem> s{
      "",
      "MostOrderedItem",
      {db::field("productId", &MostOrderedItem::productId), db::field("productName", &MostOrderedItem::productName),
       db::field("totalQuantity", &MostOrderedItem::quantity)}};
  return s;
}

namespace {

using model::Order;
using model::OrderCounter;
using model::OrderItem;
using model::OrderItemAddon;

// Every relation an order read loads, built once.
const db::PreloadNode& orderTree() {
  static const db::PreloadNode tree = db::buildPreloadTree(model::orderPreloads());
  return tree;
}

// What an order held whole points at beyond its lines and its opener: its relations
// less the lists it holds (lines, payments, refunds) and what LoadReferences takes from
// the kept reads.
const db::PreloadNode& referencesBeyondLines() {
  static const db::PreloadNode tree = [] {
    std::vector<db::Preload> rest;
    for (const auto& p : model::orderPreloads()) {
      const std::string_view top = std::string_view(p.path).substr(0, p.path.find('.'));
      if (top != "Items" && top != "Payments" && top != "Refunds" && top != "OpenedByUser") rest.push_back(p);
    }
    return db::buildPreloadTree(rest);
  }();
  return tree;
}

// Fills `box` with the row `read` gives, empty when there is none, as a read of the
// relation leaves it.
template <class T, class Read>
Status fillFrom(Box<T>& box, Read&& read) {
  auto row = read();
  if (row) {
    box.emplace(std::move(*row));
  } else if (row.error().isNotFound()) {
    box.reset();
  } else {
    return fail(row.error());
  }
  return ok();
}

// Times are compared as the store's local text, so bounds are bound in the local offset.
db::Value timeBound(const Time& t) { return db::toValue(t.inLocal()); }

// `column` equal to one of the texts, bound one by one: SQLite then searches an index led
// by the column once per text. Matched through json_each, the list is a table SQLite
// builds at every run, and the planner walked the account's time index instead, reading
// every order of the account to find the few open ones.
db::Where oneOf(const std::string& column, const std::vector<std::string>& texts) {
  db::Where w;
  w.sql = column + (texts.size() == 1 ? " = ?" : " IN (");
  for (size_t i = 0; i < texts.size(); ++i) {
    if (texts.size() > 1) w.sql += i ? ", ?" : "?";
    w.params.push_back(texts[i]);
  }
  if (texts.size() > 1) w.sql += ")";
  return w;
}

// Whether a page that starts after the sort key `after` (its time first, as stored) starts
// at or before the period's end `end`: stored times and bounds are texts of one form, which
// compare as their times do.
bool startsWithinPeriod(const std::optional<std::vector<db::Value>>& after, const db::Value& end) {
  if (!after || after->empty()) return false;
  const auto* stamp = std::get_if<std::string>(&after->front());
  const auto* bound = std::get_if<std::string>(&end);
  return stamp && bound && *stamp <= *bound;
}

// The conditions of a filtered list. Each fixed list is searched through its own index:
// the active ones (few, however long the history) through the account's status index, the
// lists of one order type through the account's type index, both in time order within
// each value; sales (most orders) along the account's time index, the payment status only
// checked on each row (the unary "+" keeps the planner off that column's index, which
// would read every sale of the account to sort them).
//
// `after`, the sort key a page starts after: when it lies within the period, the period's
// end is left out. The cursor's condition bounds the time from above too, and of two upper
// bounds on the time SQLite bounds its search of the time index by one only, the period's
// end: each page then walked the index again from the end of the period down to where the
// page before had stopped, reading each of those orders' rows to test the cursor's bound,
// so a list of n orders read about n * n / 2 / page size rows (the whole range of 200,000
// orders read twenty thousand times as many rows as it answered). The cursor's bound alone
// starts the search where the last page ended.
db::Where filterWhere(int64_t licenseId, const OrderFilter& f,
                      const std::optional<std::vector<db::Value>>& after = std::nullopt) {
  db::Where w = db::where("license_id = ?", licenseId);
  if (!f.status.empty()) w.and_(oneOf("status", f.status));
  if (!f.paymentStatus.empty()) w.and_(oneOf("+payment_status", f.paymentStatus));
  if (!f.notPaymentStatus.empty()) w.and_(db::where("+payment_status != ?", f.notPaymentStatus));
  if (!f.orderType.empty()) w.and_(oneOf("order_type", f.orderType));
  if (f.startDate) w.and_(db::where("created_at >= ?", timeBound(*f.startDate)));
  if (f.endDate && !startsWithinPeriod(after, timeBound(*f.endDate)))
    w.and_(db::where("created_at <= ?", timeBound(*f.endDate)));
  return w;
}

// The ORDER BY of a list. With several statuses (the active orders), the planner would
// rather walk the account's time index, which gives the list's order without sorting,
// than search the status index once per status and sort what it finds; it walked every
// order of the account to find the few open ones. Written as an expression ("+", a no-op
// on its value), the time no longer matches that index, and the status index is searched.
std::string listOrderBy(const OrderFilter& f) {
  if (f.status.size() > 1) return "+created_at DESC, id DESC";
  return orderListOrder().orderBy();
}

// The read of one page: at most what is left of the limit, from `offset`, after `after`.
db::Query pageQuery(const db::Where& base, const OrderFilter& f, int64_t left, int64_t offset,
                    const std::optional<std::vector<db::Value>>& after, int64_t pageSize) {
  db::Query q{base, listOrderBy(f), db::pageLimit(left, pageSize), offset};
  if (after) q.where.and_(orderListOrder().after(*after));
  return q;
}

// Inserts one line of the order and then its add-ons, each add-on naming the line.
Status insertLine(db::Db tx, int64_t licenseId, const std::string& orderId, OrderItem& item) {
  item.orderId = orderId;
  if (item.licenseId.value == 0) item.licenseId = licenseId;
  NV_TRY(db::insert(tx, item));
  if (!item.addons) return ok();
  for (auto& addon : *item.addons) {
    addon.orderItemId = item.id;
    if (addon.licenseId.value == 0) addon.licenseId = item.licenseId;
    NV_TRY(db::insert(tx, addon));
  }
  return ok();
}

class orderRepository final : public OrderRepository {
 public:
  explicit orderRepository(db::Db db) : db_(db) {}

  Status AddItems(int64_t licenseId, const std::string& orderId, std::vector<OrderItem>& items) override {
    return db_.Transaction([&](db::Db tx) -> Status {
      for (auto& item : items) NV_TRY(insertLine(tx, licenseId, orderId, item));
      return ok();
    });
  }

  Status Create(Order& order) override { return db::insertWith(db_, order, {"Items.Addons"}); }

  // The catalogue rows of the lines and the opener are the ones the sale was priced and
  // signed in with a moment ago: they come from the reads kept in memory, which the
  // store gives back only while their tables are unchanged. The rest is read.
  Status LoadReferences(Order& order) override {
    if (!order.items) return fail(Error::internal("the order's lines are not held"));
    for (auto& item : *order.items) {
      NV_TRY(fillFrom(item.product, [&] { return queries::productByID(db_, item.productId); }));
      if (item.variantId) {
        NV_TRY(fillFrom(item.variant, [&] { return queries::variantByID(db_, *item.variantId); }));
      } else {
        item.variant.reset();
      }
      if (!item.addons) return fail(Error::internal("the line's add-ons are not held"));
      for (auto& addon : *item.addons)
        NV_TRY(fillFrom(addon.addon, [&] { return queries::addonByID(db_, addon.addonId); }));
    }
    NV_TRY(fillFrom(order.openedByUser, [&] { return queries::memberByID(db_, order.openedByUserId); }));
    return db::preload(db_, order, referencesBeyondLines());
  }

  Result<std::vector<Order>> GetAll(int64_t licenseId, const std::optional<std::string>& status) override {
    db::Where w = db::where("license_id = ?", licenseId);
    if (status) w.and_(db::where("status = ?", *status));
    return list(w);
  }

  Result<Order> GetByID(int64_t licenseId, const std::string& orderId) override {
    NV_ASSIGN_OR_RETURN(Order order, db::first<Order>(db_, db::where("id = ? AND license_id = ?", orderId, licenseId)));
    NV_TRY(db::preload(db_, order, orderTree()));
    return order;
  }

  Result<Order> FindByIdempotencyKey(int64_t licenseId, const std::string& key) override {
    NV_ASSIGN_OR_RETURN(Order order,
                        db::first<Order>(db_, db::where("license_id = ? AND idempotency_key = ?", licenseId, key)));
    NV_TRY(db::preload(db_, order, orderTree()));
    return order;
  }

  Result<std::vector<Order>> GetFilteredOrders(int64_t licenseId, const OrderFilter& f) override {
    return list(filterWhere(licenseId, f));
  }

  Result<std::optional<std::string>> ForEachPage(int64_t licenseId, const OrderFilter& f, int64_t pageSize,
                                                 const OrderPageFn& page) override {
    const db::KeysetOrder& order = orderListOrder();
    int64_t left = f.limit, offset = f.offset;
    // Where the last page ended: the sort key of its last order, as stored. The next page
    // starts after it, in the list's order: the stamp is bound as a plain upper bound, so
    // the search starts there in the index instead of walking every newer order again; the
    // id only separates the orders that share that very stamp.
    std::optional<std::vector<db::Value>> after = f.after;
    while (left != 0) {
      const auto started = std::chrono::steady_clock::now();
      const db::Query q = pageQuery(filterWhere(licenseId, f, after), f, left, offset, after, pageSize);
      NV_ASSIGN_OR_RETURN(auto orders, db::find<Order>(db_, q));
      if (orders.empty()) break;
      if (f.relations) NV_TRY(db::preload(db_, orders, orderTree()));
      const bool last = static_cast<int64_t>(orders.size()) < q.limit;
      if (left > 0) left -= static_cast<int64_t>(orders.size());
      if (!last) {
        NV_ASSIGN_OR_RETURN(auto key, order.keyOf(db_, "id", orders.back().id));
        // A row gone meanwhile: its key as the store writes one.
        after = key ? std::move(*key) : std::vector<db::Value>{db::toValue(orders.back().createdAt), orders.back().id};
      }
      offset = 0;
      {
        // The page's orders share a few products, variants and members, loaded once by
        // the preload above: each is written out once.
        db::RepeatedRecordsJson repeated;
        NV_TRY(page(orders));
      }
      if (last) break;
      // The caller's limit reached with a full page: there may be more after it.
      if (left == 0) return db::cursorText(order, *after);
      // A long list takes turns with the sales: after each page it waits, for twice as long
      // as the page took at most, while a change holds the writer.
      db_.giveWayToChanges(2 * (std::chrono::steady_clock::now() - started));
    }
    return std::optional<std::string>();
  }

  Result<std::vector<MostOrderedItem>> GetMostOrderedItems(int64_t licenseId, int64_t limit) override {
    std::vector<MostOrderedItem> out;
    NV_TRY(
        // The running totals the order lines' triggers keep (model/product_totals.h): the sum
        // of every line's quantity per product and line name, read in a few rows.
        db_.query("SELECT product_id, product_name, quantity FROM `product_order_totals` WHERE license_id = ? "
                  "AND lines > 0 ORDER BY quantity DESC, product_id, product_name LIMIT ?",
                  db::params(licenseId, limit), [&](db::Row& row) -> Status {
                    out.push_back(MostOrderedItem{row.getText(0), row.getText(1), row.getInt(2)});
                    return ok();
                  }));
    return out;
  }

  Result<int64_t> GetNextOrderNumber(int64_t licenseId) override { return nextNumber(licenseId, kGlobalCounterDate); }

  Result<int64_t> GetNextTokenNumber(int64_t licenseId, const std::string& businessDate) override {
    return nextNumber(licenseId, businessDate);
  }

  Status ReplaceItems(int64_t licenseId, const std::string& orderId, std::vector<OrderItem>& items) override {
    return db_.Transaction([&](db::Db tx) -> Status {
      // Lines belong to their order alone: the account is not part of these conditions.
      std::vector<std::string> lineIds;
      auto read =
          tx.query("SELECT id FROM `order_items` WHERE order_id = ?", db::params(orderId), [&](db::Row& row) -> Status {
            lineIds.push_back(row.getText(0));
            return ok();
          });
      if (!read) lineIds.clear();  // an unreadable line list counts as none
      if (!lineIds.empty())
        NV_TRY(db::purge<OrderItemAddon>(
            tx, db::where("order_item_id IN (SELECT value FROM json_each(?))", db::jsonList(lineIds))));
      NV_TRY(db::purge<OrderItem>(tx, db::where("order_id = ?", orderId)));
      for (auto& item : items) NV_TRY(insertLine(tx, licenseId, orderId, item));
      return ok();
    });
  }

  Status Transaction(const std::function<Status(db::Db)>& fn) override { return db_.Transaction(fn); }

  Status Update(int64_t licenseId, Order& order) override {
    NV_ASSIGN_OR_RETURN(int64_t n, db::update(db_, order, db::Columns::all(),
                                              db::where("id = ? AND license_id = ?", order.id, licenseId)));
    if (n == 0) return fail(Error::notFound());
    return ok();
  }

  Status UpdateFigures(int64_t licenseId, Order& order) override {
    static const db::Columns kFigures = db::Columns::only(
        {"subtotal_amount", "tax_amount", "discount_amount", "grand_total", "refunded_amount", "refund_status",
         "net_total_amount", "paid_amount", "balance_amount", "change_amount", "payment_status", "status", "end_time"});
    NV_ASSIGN_OR_RETURN(int64_t n,
                        db::update(db_, order, kFigures, db::where("id = ? AND license_id = ?", order.id, licenseId)));
    if (n == 0) return fail(Error::notFound());
    return ok();
  }

  Status UpdateStatus(int64_t licenseId, const std::string& orderId, const std::string& status) override {
    NV_TRY(db::updateFields<Order>(db_, {db::set("status", status)},
                                   db::where("id = ? AND license_id = ?", orderId, licenseId)));
    return ok();
  }

  std::unique_ptr<OrderRepository> WithTx(db::Db tx) const override { return std::make_unique<orderRepository>(tx); }

 private:
  Result<std::vector<Order>> list(const db::Where& w) {
    NV_ASSIGN_OR_RETURN(auto orders, db::find<Order>(db_, w, orderListOrder().orderBy()));
    NV_TRY(db::preload(db_, orders, orderTree()));
    return orders;
  }

  // One step of a numbering sequence, in the caller's transaction, so that a creation
  // that fails later gives its number back. The counter's row is read, then moved on by
  // one through its rowid (a day's first order makes the day's counter). No savepoint is
  // needed around the read and the write: the store's single connection serialises
  // transactions, and the caller's transaction holds the write lock between the two.
  // (One UPDATE ... RETURNING does the same in one statement, but SQLite runs its
  // RETURNING through a table of results of its own, which costs more than the read.)
  Result<int64_t> nextNumber(int64_t licenseId, const std::string& businessDate) {
    std::optional<std::pair<int64_t, int64_t>> found;  // rowid, next number
    NV_TRY(db_.query("SELECT rowid, `next_number` FROM `order_counters` WHERE license_id = ? AND business_date = ? "
                     "LIMIT 1",
                     db::params(licenseId, businessDate), [&](db::Row& row) -> Status {
                       found.emplace(row.getInt(0), row.getInt(1));
                       return ok();
                     }));
    if (found) {
      NV_TRY(db_.exec("UPDATE `order_counters` SET `next_number` = ?, `updated_at` = ? WHERE rowid = ?",
                      db::params(found->second + 1, Time::now(), found->first)));
      return found->second;
    }
    OrderCounter fresh{.id = db::newUuid(), .licenseId = licenseId, .businessDate = businessDate, .nextNumber = 2};
    NV_TRY(db::insert(db_, fresh));
    return 1;
  }

  db::Db db_;
};

}  // namespace

std::unique_ptr<OrderRepository> NewOrderRepository(db::Db db) { return std::make_unique<orderRepository>(db); }

OrderFilter activeOrders() {
  return {.status = {model::StatusOpen, model::StatusInProgress}, .notPaymentStatus = model::PaymentPaid};
}

OrderFilter ordersOfType(const model::OrderType& type) { return {.orderType = {type}}; }

OrderFilter sales() {
  return {.paymentStatus = {model::PaymentPaid, model::OrderPaymentRefunded, model::OrderPaymentVoided}};
}

db::Query orderListQuery(int64_t licenseId, const OrderFilter& filter, int64_t pageSize) {
  return pageQuery(filterWhere(licenseId, filter, filter.after), filter, filter.limit, filter.offset, filter.after,
                   pageSize);
}

const db::KeysetOrder& orderListOrder() {
  static const db::KeysetOrder o{.list = "orders", .table = "orders", .columns = {"created_at", "id"}};
  return o;
}

// The lists follow their declared read orders: lines by product, add-ons by add-on, each
// then in the order of insertion (the order in which Create wrote them). What the order
// and its lines point at is left as it is: LoadReferences reads every one of them again.
Order asCreated(const Order& created) {
  Order held = created;
  if (!held.items) held.items.emplace();
  std::stable_sort(held.items->begin(), held.items->end(),
                   [](const OrderItem& a, const OrderItem& b) { return a.productId < b.productId; });
  for (auto& item : *held.items) {
    if (!item.addons) item.addons.emplace();
    std::stable_sort(item.addons->begin(), item.addons->end(),
                     [](const auto& a, const auto& b) { return a.addonId < b.addonId; });
  }
  held.payments.emplace();
  held.refunds.emplace();
  return held;
}

}  // namespace norvale::repository
