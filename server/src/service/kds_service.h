#pragma once
// The kitchen display: stations, the routing rules that send products to stations, and
// one kitchen ticket per order line that a station has to prepare. The ticket sync
// runs inside the order, payment, refund and void transactions and keeps an order's
// tickets a mirror of its live lines.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "db/store.h"
#include "model/kitchen.h"
#include "model/orders.h"

namespace norvale::service {

// Ticket statuses (model/kitchen.h).
using model::TicketStatus;
using model::TicketStatusCancelled;
using model::TicketStatusNew;
using model::TicketStatusPreparing;
using model::TicketStatusReady;
using model::TicketStatusServed;

// Every operation works on the account of the configuration store.
class KDSService {
 public:
  virtual ~KDSService() = default;

  // Inserts the rule as it comes (priority 0 and inactive included) under the account.
  virtual Status CreateRoutingRule(model::KitchenRoutingRule& rule) = 0;
  // Inserts the station as it comes (inactive included) under the account.
  virtual Status CreateStation(model::KitchenStation& station) = 0;
  // Deleting an id that names nothing is no error.
  virtual Status DeleteRoutingRule(const std::string& id) = 0;
  // Deletes the station and its routing rules in one transaction; its tickets stay.
  virtual Status DeleteStation(const std::string& id) = 0;
  // By priority, then creation; each with its live station.
  virtual Result<std::vector<model::KitchenRoutingRule>> ListRoutingRules() = 0;
  // By display order, then name.
  virtual Result<std::vector<model::KitchenStation>> ListStations() = 0;
  // By status text, then firing time; each with its live station. Blank filters are ignored.
  virtual Result<std::vector<model::KitchenTicket>> ListTickets(const std::optional<std::string>& stationId,
                                                                const std::optional<std::string>& status) = 0;
  // Writes the whole rule over the account's rule with its id.
  virtual Status UpdateRoutingRule(model::KitchenRoutingRule& rule) = 0;
  // Writes the whole station over the account's station with its id.
  virtual Status UpdateStation(model::KitchenStation& station) = 0;
  // Sets the status and its time stamps; a non-blank actor appends "[KDS:<actor>] <status>"
  // to the ticket's notes. Any status may follow any other.
  virtual Result<model::KitchenTicket> UpdateTicketStatus(const std::string& id, const std::string& status,
                                                          const std::optional<std::string>& actorId) = 0;
};

std::unique_ptr<KDSService> NewKDSService(db::Db db);

// Creates, updates and cancels the tickets of the account's order so that each live
// line (order neither cancelled nor voided, units left after refunds, a station for its
// product) has one ticket at its station. Runs on the caller's transaction.
Status syncKitchenTicketsForOrderTx(db::Db tx, int64_t licenseId, const std::string& orderId);
// The same for an order the transaction has just read or written, with its lines. An
// order created in this transaction and synced for the first time (`fresh`) has no
// tickets yet: none are looked for.
Status syncKitchenTicketsForOrderTx(db::Db tx, int64_t licenseId, const model::Order& order, bool fresh = false);

// The station of the account's product by the routing rules: product rules before
// category rules, then the lower priority, the earlier rule, the smaller id. Empty when
// no active rule matches or the product is missing.
Result<std::string> resolveKitchenStationForProductTx(db::Db tx, int64_t licenseId, const std::string& productId);

// A rule needs a station id and a product id or a category id (none of them blank).
Status validateRoutingRule(const model::KitchenRoutingRule& rule);

}  // namespace norvale::service
