/*
 * Turns the kitchen requests into calls of one service and its results into JSON. A handler
 * answers and returns at the first step that fails, so one request gets one answer. The two update
 * handlers load the full list, pick the record by id, lay the body's fields over it and save the
 * merged record, so fields that were not sent keep their stored values. No state is held between
 * requests besides the reference to the service.
 */
#include "api/handlers/kds_handler.h"

#include <algorithm>
#include <cctype>

#include "api/dto/kds_dto.h"
#include "api/handlers/handler_util.h"
#include "api/handlers/shift_handler.h"
#include "api/http/request_body.h"
#include "api/http/response.h"
#include "core/text.h"

namespace norvale::api::handlers {
namespace {

// Returns void so that a handler can answer and leave in one statement, "return
// answerFailure(...)".
void answerFailure(Ctx& ctx, const Error& e) { response::Error(ctx, 400, e.message()); }

}  // namespace

void KDSHandler::ListStations(Ctx& ctx) {
  auto stations = service_.ListStations();
  if (!stations) return answerFailure(ctx, stations.error());
  response::JSON(ctx, 200, db::toJson(*stations));
}

void KDSHandler::CreateStation(Ctx& ctx) {
  model::KitchenStation station;
  // Set before the body is read, so that a value in the body wins; set afterwards, it would
  // overwrite what the caller sent.
  station.isActive = true;
  if (!readJsonBody(ctx, dto::stationRequests().create, station))
    return response::Error(ctx, 400, kInvalidBodyLowercase);
  station.name = text::trim(station.name);
  if (auto st = service_.CreateStation(station); !st) return answerFailure(ctx, st.error());
  response::JSON(ctx, 201, db::toJson(station));
}

void KDSHandler::UpdateStation(Ctx& ctx) {
  auto id = requireParam(ctx, "id", "Kitchen station");
  if (!id) return;
  const auto& view = dto::stationRequests().update;
  const auto body = readEditBody(ctx, view);
  if (!body) return response::Error(ctx, 400, kInvalidBodyLowercase);
  auto stations = service_.ListStations();
  if (!stations) return answerFailure(ctx, stations.error());
  auto it = std::find_if(stations->begin(), stations->end(), [&](const auto& s) { return s.id == *id; });
  if (it == stations->end()) return response::Error(ctx, 404, "Kitchen station not found");
  // Takes the record out of the local list, which is not used again; from here the stored values
  // are the base that the body is laid over.
  model::KitchenStation station = std::move(*it);
  (void)view.fromJson(*body, station);
  // Trimmed only when the body sends it, so that an edit of another field leaves the stored name
  // exactly as it was.
  if (view.sends(*body, "name")) station.name = text::trim(station.name);
  if (auto st = service_.UpdateStation(station); !st) return answerFailure(ctx, st.error());
  response::JSON(ctx, 200, db::toJson(station));
}

void KDSHandler::DeleteStation(Ctx& ctx) {
  auto id = requireParam(ctx, "id", "Kitchen station");
  if (!id) return;
  // Safe to repeat, as a rule's delete is: a station that is already gone is answered as
  // deleted (and the routing rules stay as they were).
  if (auto st = service_.DeleteStation(*id); !st && !st.error().isNotFound()) return answerFailure(ctx, st.error());
  response::JSON(ctx, 200, db::Json{{"message", "Kitchen station deleted"}});
}

void KDSHandler::ListRoutingRules(Ctx& ctx) {
  auto rules = service_.ListRoutingRules();
  if (!rules) return answerFailure(ctx, rules.error());
  response::JSON(ctx, 200, db::toJson(*rules));
}

void KDSHandler::CreateRoutingRule(Ctx& ctx) {
  model::KitchenRoutingRule rule;
  // Starting values for a new rule, replaced by the body read below: a body with priority 5 gives
  // 5.
  rule.priority = 100;
  rule.isActive = true;
  if (!readJsonBody(ctx, dto::routingRuleRequests().create, rule))
    return response::Error(ctx, 400, kInvalidBodyLowercase);
  rule.stationId = text::trim(rule.stationId);
  if (auto st = service_.CreateRoutingRule(rule); !st) return answerFailure(ctx, st.error());
  response::JSON(ctx, 201, db::toJson(rule));
}

void KDSHandler::UpdateRoutingRule(Ctx& ctx) {
  auto id = requireParam(ctx, "id", "Kitchen routing rule");
  if (!id) return;
  auto rules = service_.ListRoutingRules();
  if (!rules) return answerFailure(ctx, rules.error());
  // The look-up comes before the body is read, the reverse of UpdateStation: an unknown id with an
  // unreadable body answers 404 here and 400 there.
  auto it = std::find_if(rules->begin(), rules->end(), [&](const auto& r) { return r.id == *id; });
  if (it == rules->end()) return response::Error(ctx, 404, "Kitchen routing rule not found");
  const auto& view = dto::routingRuleRequests().update;
  const auto body = readEditBody(ctx, view);
  if (!body) return response::Error(ctx, 400, kInvalidBodyLowercase);
  model::KitchenRoutingRule rule = std::move(*it);
  (void)view.fromJson(*body, rule);
  if (view.sends(*body, "station_id")) rule.stationId = text::trim(rule.stationId);
  if (auto st = service_.UpdateRoutingRule(rule); !st) return answerFailure(ctx, st.error());
  // The station loaded with the list is the rule's former one; a rule moved to another
  // station answers with the station it now names.
  if (!rule.station || rule.station->id != rule.stationId) {
    // Cleared first, so that a failed station list or an id without a station leaves the answer
    // with no station instead of the former one. The rule is already saved by then, so a failed
    // list does not turn the answer into an error.
    rule.station.reset();
    if (auto stations = service_.ListStations()) {
      for (auto& s : *stations)
        if (s.id == rule.stationId) rule.station = std::move(s);
    }
  }
  response::JSON(ctx, 200, db::toJson(rule));
}

void KDSHandler::DeleteRoutingRule(Ctx& ctx) {
  auto id = requireParam(ctx, "id", "Kitchen routing rule");
  if (!id) return;
  // No kind of error is passed over here, unlike in DeleteStation: a repeated delete answers 200
  // only if the service reports success for a rule that is gone.
  if (auto st = service_.DeleteRoutingRule(*id); !st) return answerFailure(ctx, st.error());
  response::JSON(ctx, 200, db::Json{{"message", "Kitchen routing rule deleted"}});
}

void KDSHandler::ListTickets(Ctx& ctx) {
  std::optional<std::string> stationId, status;
  // A blank filter stays unset instead of becoming an empty string, which the service would
  // receive as a value to compare with.
  if (std::string s = text::trim(ctx.query("stationId")); !s.empty()) stationId = std::move(s);
  if (std::string s = text::trim(ctx.query("status")); !s.empty()) status = std::move(s);
  auto tickets = service_.ListTickets(stationId, status);
  if (!tickets) return answerFailure(ctx, tickets.error());
  response::JSON(ctx, 200, db::toJson(*tickets));
}

void KDSHandler::UpdateTicketStatus(Ctx& ctx) {
  auto id = requireParam(ctx, "id", "Kitchen ticket");
  if (!id) return;
  auto req = readJsonBody<dto::UpdateKitchenTicketStatusRequest>(ctx);
  if (!req) return response::Error(ctx, 400, kInvalidBodyLowercase);
  // A blank actor counts as none.
  std::string named;
  if (req->actorId && !text::trim(*req->actorId).empty()) named = *req->actorId;
  // The helper gets an empty string for an absent or blank actor. When it gives no id the handler
  // just returns, as the helper has answered by then.
  auto actorId = actingStaffID(ctx, named, "actorId is required");
  if (!actorId) return;
  // The status is normalised before the service sees it: " READY " is passed as "ready".
  auto ticket = service_.UpdateTicketStatus(*id, text::lower(text::trim(req->status)), *actorId);
  if (!ticket) return answerFailure(ctx, ticket.error());
  response::JSON(ctx, 200, db::toJson(*ticket));
}

// The handler keeps a reference to the service, so the service must outlive it.
std::unique_ptr<KDSHandler> NewKDSHandler(service::KDSService& service) {
  return std::make_unique<KDSHandler>(service);
}

}  // namespace norvale::api::handlers
