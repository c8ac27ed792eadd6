#pragma once
// The kitchen routes: stations, routing rules, the live ticket list and the ticket
// status change. Every service failure, store errors included, answers 400 with its
// text; only the handlers' own look-ups answer 404.
//
// The member who bumps a ticket is the signed-in member: a body whose actorId names
// someone else is refused with 403 "Forbidden"; an absent or blank one is filled from
// the session.

#include <memory>

#include "api/http/context.h"
#include "service/kds_service.h"

namespace norvale::api::handlers {

class KDSHandler {
 public:
  explicit KDSHandler(service::KDSService& service) : service_(service) {}

  // GET /v1/kds/stations: 200 the stations by display order, then name.
  void ListStations(Ctx& ctx);
  // POST /v1/kds/stations: 201 the new station; 400 "invalid request body" or the service's text.
  void CreateStation(Ctx& ctx);
  // PUT /v1/kds/stations/:id: the body is read first (400 "invalid request body"), then
  // the station looked up (404 "Kitchen station not found"); 200 the saved station.
  void UpdateStation(Ctx& ctx);
  // DELETE /v1/kds/stations/:id: 200 {"message": "Kitchen station deleted"}, also for an unknown id.
  void DeleteStation(Ctx& ctx);
  // GET /v1/kds/routes: 200 the rules with their stations.
  void ListRoutingRules(Ctx& ctx);
  // POST /v1/kds/routes: 201 the new rule (without its station).
  void CreateRoutingRule(Ctx& ctx);
  // PUT /v1/kds/routes/:id: the rule is looked up first (404 "Kitchen routing rule not
  // found"), then the body read (400 "invalid request body"); 200 the saved rule with
  // the station it now names.
  void UpdateRoutingRule(Ctx& ctx);
  // DELETE /v1/kds/routes/:id: 200 {"message": "Kitchen routing rule deleted"}.
  void DeleteRoutingRule(Ctx& ctx);
  // GET /v1/kds/tickets?stationId=&status=: 200 the tickets with their stations; both
  // filters trimmed, an empty one ignored; the status compared as given.
  void ListTickets(Ctx& ctx);
  // PUT /v1/kds/tickets/:id/status: 200 the saved ticket (without its station); the
  // status trimmed and lower-cased; 403 "Forbidden" for another member as actor.
  void UpdateTicketStatus(Ctx& ctx);

 private:
  service::KDSService& service_;
};

std::unique_ptr<KDSHandler> NewKDSHandler(service::KDSService& service);

}  // namespace norvale::api::handlers
