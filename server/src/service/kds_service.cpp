/*
 * Keeps kitchen stations and routing rules, and derives kitchen tickets from an order's lines. The
 * service methods edit stations, rules and ticket statuses for the account in the configuration
 * store, while the free functions take the account and the transaction from their caller. A sync
 * works out for each line the units left after refunds and the station its product routes to, then
 * creates, refreshes or cancels that line's ticket. Station lookups go through a kept result that
 * depends on the products and routing rules tables.
 */
#include "service/kds_service.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "config/config_store.h"
#include "core/text.h"
#include "db/kept.h"
#include "db/orm.h"
#include "model/orders.h"
#include "repository/queries/sums.h"
#include "service/stock_ledger.h"

namespace norvale::service {
namespace {

using model::KitchenRoutingRule;
using model::KitchenStation;
using model::KitchenTicket;

using text::trimView;

// Text made only of whitespace counts as absent, so such a filter, actor or rule target is treated
// like a missing one.
bool blank(const std::optional<std::string>& s) { return !s || trimView(*s).empty(); }

// The account every operation works on: the configuration store's (0 while none is set).
int64_t account() { return config::GetLicenseID().value_or(0); }

// Inserts the record with every field as it holds it: unlike a plain insert, a false or
// 0 is stored as such instead of the column's default. Only the id and the stamps are filled.
template <class R>
Status insertAsGiven(db::Db db, R& r) {
  const auto& t = db::tableOf<R>();
  // The hook runs before the values are read for the insert, so whatever it sets on the record is
  // stored too.
  if (t.hooks.beforeCreate) NV_TRY(t.hooks.beforeCreate(db, r));
  const Time now = Time::now();
  for (const auto& c : t.cols()) {
    const bool stamp = c.role == db::ColumnRole::CreatedAt || c.role == db::ColumnRole::UpdatedAt;
    // A stamp the caller already set is kept; both empty stamps get the same instant.
    if (stamp && c.isZero(r)) c.setTime(r, now);
  }
  NV_TRY(db.exec(t.insertSql(), t.values(r)));
  return ok();
}

// Writes every column of the record but its creation stamp over the account's live row
// with the record's id; "record not found" when there is none.
template <class R>
Status overwriteOfAccount(db::Db db, R& r, int64_t licenseId) {
  // The account is part of the condition, so an id that belongs to another account updates no row
  // and ends as not found.
  NV_ASSIGN_OR_RETURN(int64_t n, db::update(db, r, db::Columns::except({"created_at"}),
                                            db::where("id = ? AND license_id = ?", r.id, licenseId)));
  if (n == 0) return fail(Error::notFound());
  return ok();
}

// Changes the ticket in memory only; the caller has to save it.
void cancelTicket(KitchenTicket& t) {
  t.status = TicketStatus::Cancelled;
  t.cancelledAt = Time::now();
}

class kdsService final : public KDSService {
 public:
  explicit kdsService(db::Db db) : db_(db) {}

  Status CreateRoutingRule(KitchenRoutingRule& rule) override {
    NV_TRY(validateRoutingRule(rule));
    // Overwrites whatever account the caller put in the record, so a rule can't be written under
    // another one.
    rule.licenseId = account();
    return insertAsGiven(db_, rule);
  }

  Status CreateStation(KitchenStation& station) override {
    if (trimView(station.name).empty()) return fail("station name is required");
    station.licenseId = account();
    return insertAsGiven(db_, station);
  }

  Status DeleteRoutingRule(const std::string& id) override {
    // The count of removed rows is dropped, which is what makes an unknown id succeed.
    NV_TRY(db::remove<KitchenRoutingRule>(db_, db::where("license_id = ? AND id = ?", account(), id)));
    return ok();
  }

  Status DeleteStation(const std::string& id) override {
    const int64_t licenseId = account();
    return db_.Transaction([&](db::Db tx) -> Status {
      // Rules go before the station they point to. If the station then proves missing, the error
      // returned below rolls this deletion back.
      NV_TRY(db::remove<KitchenRoutingRule>(tx, db::where("license_id = ? AND station_id = ?", licenseId, id)));
      NV_ASSIGN_OR_RETURN(const int64_t removed,
                          db::remove<KitchenStation>(tx, db::where("license_id = ? AND id = ?", licenseId, id)));
      // Nothing deleted: the station's rules stay as they were.
      if (removed == 0) return fail(Error::missing("Kitchen station"));
      return ok();
    });
  }

  Result<std::vector<KitchenRoutingRule>> ListRoutingRules() override {
    NV_ASSIGN_OR_RETURN(auto rules, db::find<KitchenRoutingRule>(db_, db::where("license_id = ?", account()),
                                                                 "priority ASC, created_at ASC"));
    NV_TRY(db::preload(db_, rules, {"Station"}));
    return rules;
  }

  Result<std::vector<KitchenStation>> ListStations() override {
    return db::find<KitchenStation>(db_, db::where("license_id = ?", account()), "display_order ASC, name ASC");
  }

  Result<std::vector<KitchenTicket>> ListTickets(const std::optional<std::string>& stationId,
                                                 const std::optional<std::string>& status) override {
    // Filtered by station or status, the account is checked on the rows those find.
    db::Where w = db::where(blank(stationId) && blank(status) ? "license_id = ?" : "+license_id = ?", account());
    if (!blank(stationId)) w.and_(db::where("station_id = ?", std::string(trimView(*stationId))));
    if (!blank(status)) w.and_(db::where("status = ?", *status));  // the status exactly as given
    NV_ASSIGN_OR_RETURN(auto tickets, db::find<KitchenTicket>(db_, w, "status ASC, fired_at ASC"));
    NV_TRY(db::preload(db_, tickets, {"Station"}));
    return tickets;
  }

  Status UpdateRoutingRule(KitchenRoutingRule& rule) override {
    if (trimView(rule.id).empty()) return fail("routing rule ID is required");
    NV_TRY(validateRoutingRule(rule));
    rule.licenseId = account();
    return overwriteOfAccount(db_, rule, rule.licenseId);
  }

  Status UpdateStation(KitchenStation& station) override {
    if (trimView(station.id).empty()) return fail("station ID is required");
    if (trimView(station.name).empty()) return fail("station name is required");
    station.licenseId = account();
    return overwriteOfAccount(db_, station, station.licenseId);
  }

  Result<KitchenTicket> UpdateTicketStatus(const std::string& id, const std::string& status,
                                           const std::optional<std::string>& actorId) override {
    // Text that names no known status is refused before the ticket is read.
    const auto next = db::enumOf<TicketStatus>(status);
    if (!next) return fail("invalid ticket status");
    NV_ASSIGN_OR_RETURN(KitchenTicket t,
                        db::first<KitchenTicket>(db_, db::where("license_id = ? AND id = ?", account(), id)));

    const Time now = Time::now();
    t.status = *next;
    // Each case leaves the stamps consistent with the new status: stamps of later stages are
    // cleared and skipped earlier ones filled. A new ticket set straight to Served gets the same
    // instant as startedAt, readyAt and servedAt. Moving it back to Ready keeps startedAt, renews
    // readyAt and clears servedAt.
    switch (*next) {
      case TicketStatus::New:
        t.startedAt.reset();
        t.readyAt.reset();
        t.servedAt.reset();
        t.cancelledAt.reset();
        break;
      case TicketStatus::Preparing:
        t.startedAt = now;
        t.readyAt.reset();
        t.servedAt.reset();
        t.cancelledAt.reset();
        break;
      case TicketStatus::Ready:
        if (!t.startedAt) t.startedAt = now;
        t.readyAt = now;
        t.servedAt.reset();
        t.cancelledAt.reset();
        break;
      case TicketStatus::Served:
        if (!t.startedAt) t.startedAt = now;
        if (!t.readyAt) t.readyAt = now;
        t.servedAt = now;
        t.cancelledAt.reset();
        break;
      case TicketStatus::Cancelled:  // the earlier stamps stay
        t.cancelledAt = now;
        break;
    }

    if (!blank(actorId)) {
      // With notes "no salt" and actor "a1", the result is "no salt", a line break, then "[KDS:a1]
      // " and the status as given. Empty notes get no leading line break.
      std::string notes(t.orderNotes ? trimView(*t.orderNotes) : std::string_view());
      if (!notes.empty()) notes += "\n";
      notes += fmt::format("[KDS:{}] {}", *actorId, status);
      t.orderNotes = std::move(notes);
    }
    NV_TRY(db::save(db_, t));
    return t;
  }

 private:
  db::Db db_;
};

}  // namespace

std::unique_ptr<KDSService> NewKDSService(db::Db db) { return std::make_unique<kdsService>(db); }

Status validateRoutingRule(const KitchenRoutingRule& rule) {
  if (trimView(rule.stationId).empty()) return fail("station ID is required");
  // One target is enough, and both may be given; the lookup then matches the rule by its product
  // alone.
  if (blank(rule.productId) && blank(rule.categoryId)) return fail("either productId or categoryId is required");
  return ok();
}

namespace {

Result<std::string> findKitchenStationForProduct(db::Db tx, int64_t licenseId, const std::string& productId) {
  NV_ASSIGN_OR_RETURN(const auto product, repository::queries::productCategory(tx, licenseId, productId));
  // A missing product gives an empty station, not an error, so the sync treats its line as one the
  // kitchen doesn't prepare.
  if (!product) return std::string();
  const std::optional<std::string>& categoryId = *product;

  // The CASE sorts ahead of priority: a product rule with priority 9 wins over a category rule
  // with priority 1. The category branch demands a null product_id, so a rule made for one product
  // never catches others of its category.
  auto rule = db::take<KitchenRoutingRule>(
      tx, db::Query{db::where("license_id = ? AND is_active = ? AND "
                              "((product_id = ?) OR (product_id IS NULL AND category_id = ?))",
                              licenseId, true, productId, categoryId),
                    "CASE WHEN product_id IS NOT NULL THEN 0 ELSE 1 END, priority ASC, created_at ASC, id ASC"});
  if (!rule) {
    // Finding no rule is a normal outcome and becomes an empty station; any other error is passed
    // on.
    if (rule.error().isNotFound()) return std::string();
    return fail(rule.error());
  }
  return rule->stationId;
}

}  // namespace

// The key joins account and product, so the same product id under two accounts gets separate
// answers.
Result<std::string> resolveKitchenStationForProductTx(db::Db tx, int64_t licenseId, const std::string& productId) {
  // Every line of every sale is routed; the answer is kept until a product or a rule changes.
  return db::keptIn<std::string>(tx, "kitchen station", {"products", "kitchen_routing_rules"}, 4096)
      .get(tx, db::keptKey(licenseId, productId),
           [&] { return findKitchenStationForProduct(tx, licenseId, productId); });
}

Status syncKitchenTicketsForOrderTx(db::Db tx, int64_t licenseId, const std::string& orderId) {
  NV_ASSIGN_OR_RETURN(model::Order order,
                      db::first<model::Order>(tx, db::where("license_id = ? AND id = ?", licenseId, orderId)));
  // The overload called next refuses an order whose lines aren't loaded.
  NV_TRY(db::preload(tx, order, {"Items"}));
  return syncKitchenTicketsForOrderTx(tx, licenseId, order);
}

Status syncKitchenTicketsForOrderTx(db::Db tx, int64_t licenseId, const model::Order& order, bool fresh) {
  // Unloaded lines must not pass for an order without lines, for which the closing loop would
  // cancel its unserved tickets.
  if (!order.items) return fail(Error::internal("the order's lines are not loaded"));
  std::vector<KitchenTicket> tickets;
  if (!fresh) {
    NV_ASSIGN_OR_RETURN(tickets,
                        db::find<KitchenTicket>(tx, db::where("+license_id = ? AND order_id = ?", licenseId, order.id)));
  }
  // Points into the tickets vector, which must not grow or be reassigned while this map is in use.
  std::unordered_map<std::string, KitchenTicket*> byLine;
  for (auto& t : tickets) byLine[t.orderItemId] = &t;

  const bool orderClosed = order.status == model::OrderStatus::Cancelled || order.status == model::OrderStatus::Voided;
  RefundedQuantityCache refunded;
  noteLinesWithoutRefunds(order, refunded);
  std::unordered_map<std::string, std::string> stationOfProduct;  // the rules cannot change within one sync
  std::unordered_set<std::string> liveLines;

  for (const auto& item : *order.items) {
    // Has to come before the cache is read below, since indexing a missing entry would yield 0
    // refunded units.
    NV_TRY(loadRefundedQuantity(tx, licenseId, item.id, refunded));
    // Of 3 units with 1 refunded, 2 remain. Refunds above the quantity give 0, never a negative
    // count.
    const int64_t remaining = std::max<int64_t>(0, item.quantity - refunded[item.id]);

    // Lines that share a product resolve its station once per sync; an empty station is remembered
    // as well.
    auto known = stationOfProduct.find(item.productId);
    if (known == stationOfProduct.end()) {
      NV_ASSIGN_OR_RETURN(std::string station, resolveKitchenStationForProductTx(tx, licenseId, item.productId));
      known = stationOfProduct.emplace(item.productId, std::move(station)).first;
    }
    const std::string& station = known->second;

    auto it = byLine.find(item.id);
    KitchenTicket* ticket = it == byLine.end() ? nullptr : it->second;

    if (orderClosed || remaining == 0 || station.empty()) {
      // A served ticket stays as it is even if its line is refunded in full or the order is
      // voided, because the work was already done.
      if (ticket && ticket->status != TicketStatus::Served) {
        cancelTicket(*ticket);
        NV_TRY(db::save(tx, *ticket));
      }
      continue;
    }

    // Marks the line as handled, which keeps the closing loop from cancelling its ticket.
    liveLines.insert(item.id);
    // The ticket takes over the line's current data but keeps its progress: one in preparation
    // stays so when its quantity drops from 3 to 2. Only a cancelled ticket changes status,
    // returning to New because its line is live again.
    if (ticket) {
      ticket->stationId = station;
      ticket->quantity = remaining;
      ticket->productName = item.productName;
      ticket->variantName = item.variantName;
      ticket->orderType = order.orderType;
      ticket->tableId = order.tableId;
      ticket->orderNotes = order.orderNotes;
      if (ticket->status == TicketStatus::Cancelled) {
        ticket->status = TicketStatus::New;
        ticket->cancelledAt.reset();
      }
      NV_TRY(db::save(tx, *ticket));
      continue;
    }

    // A line gets a ticket only when none was found for it, so repeated syncs in turn refresh the
    // existing ticket and don't add a second.
    KitchenTicket fresh;
    fresh.licenseId = licenseId;
    fresh.stationId = station;
    fresh.orderId = order.id;
    fresh.orderItemId = item.id;
    fresh.status = TicketStatus::New;
    fresh.quantity = remaining;
    fresh.productId = item.productId;
    fresh.productName = item.productName;
    fresh.variantName = item.variantName;
    fresh.orderType = order.orderType;
    fresh.tableId = order.tableId;
    fresh.orderNotes = order.orderNotes;
    fresh.firedAt = Time::now();
    NV_TRY(db::insert(tx, fresh));
  }

  // Catches tickets whose line is no longer in the order, which the loop over the lines can't
  // reach. Tickets cancelled in that loop are skipped by their status and not saved twice.
  for (auto& t : tickets) {
    if (liveLines.contains(t.orderItemId)) continue;
    if (t.status == TicketStatus::Served || t.status == TicketStatus::Cancelled) continue;
    cancelTicket(t);
    NV_TRY(db::save(tx, t));
  }
  return ok();
}

}  // namespace norvale::service
