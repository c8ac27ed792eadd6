/*
 * Serves the order routes by settling who asks and what they may do before a service is called. A
 * changing handler reads its path values and body first; where the body can name an actor, that is
 * tied to the signed-in member, and where it carries prices or a discount, the matching right is
 * looked up and handed to the service as a flag. Lists share one path: a filter is built, the
 * paging window added and the orders streamed page by page. Helpers that return false, null or an
 * empty optional have already answered, so their callers must return without writing anything.
 */
#include "api/handlers/order_handler.h"

#include <charconv>
#include <string>

#include "api/dto/order_dto.h"
#include "api/handlers/handler_util.h"
#include "api/http/auth_middleware.h"
#include "api/http/request_body.h"
#include "api/http/response.h"
#include "core/log.h"
#include "core/text.h"

namespace norvale::api::handlers {
namespace {

// The keys that holds() asks the permission service about when a body carries a line price or a
// discount.
constexpr char kPriceOverrideKey[] = "orders.price.override";
constexpr char kDiscountKey[] = "orders.discount.apply";

// Keeps the parser's own text, so the caller learns what could not be read; the money routes use
// the shorter form below.
std::string invalidBody(const Error& e) { return "Invalid request body: " + e.message(); }

// The money routes answer an unreadable body with the bare text, and an amount beyond
// the accepted ceiling with the refusal that names it.
std::string invalidMoneyBody(const Error& e) { return isOutOfRange(e) ? e.message() : "Invalid request body"; }

// Errors of the order and payment services: a refused right is 403; the order the path
// names (or its payment) missing is 404 with the entity's name ("Order not found");
// anything else 400 with the error's own text, a missing shift named in the body too.
void answerServiceError(Ctx& ctx, const Error& e) {
  // The entity is tested before the kind, so an error about an order or a payment is 404 whatever
  // its kind. A missing record of another entity falls through to 400.
  if (e.entity() == "Order" || e.entity() == "Payment") return response::Error(ctx, 404, e.message());
  response::Error(ctx, e.kind() == ErrorKind::Forbidden ? 403 : 400, e.message());
}

// The optional window of a list: `limit`, `offset` and `cursor` (see readWindow).
bool readPaging(Ctx& ctx, repository::OrderFilter& filter) {
  db::Window window;
  // Callers only return on false, so the refusal of a bad window has to be written by readWindow.
  if (!readWindow(ctx, repository::orderListOrder(), window)) return false;
  filter.limit = window.limit;
  filter.offset = window.offset;
  filter.after = std::move(window.after);
  return true;
}

// A list of orders, read a page at a time and written out order by order as the caller
// takes it, so that neither the records nor the JSON of the whole list are ever held at
// once, and no page is read until the caller is ready for it. The answer ends with the
// cursor of the orders after it.
void answerOrders(Ctx& ctx, service::OrderService& service, int64_t licenseId, const repository::OrderFilter& filter) {
  // The callback may run after this function has returned, so the licence id and the filter are
  // captured by value. The service is captured by reference and must live until the answer has
  // been written.
  response::StreamPage(ctx, [&service, licenseId, filter](const response::ElementSink& add) {
    std::string text;
    return service.ForEachOrderPage(licenseId, filter, [&](std::vector<model::Order>& page) -> Status {
      for (const auto& order : page) {
        // appendJson adds to the end of the text: without the clear, the second element would
        // start with the first order again. Reusing one string also saves an allocation for each
        // order.
        text.clear();
        db::appendJson(text, order);
        // A refused element ends the page at once and hands the failure to the page walk, so no
        // more orders are written for a caller that has gone.
        if (!add(text)) return fail("the caller went away");
      }
      return ok();
    });
  });
}

// The acting member a body names must be the signed-in member; an absent or empty
// value becomes the signed-in member. Answers 403 "Forbidden" otherwise.
bool actAsSignedIn(Ctx& ctx, const model::Staff& me, std::string& named) {
  // With member "7" signed in, "" becomes "7" and passes, "7" passes as it is, and "9" is answered
  // with 403.
  if (named.empty()) named = me.id;
  if (named == me.id) return true;
  response::Error(ctx, 403, "Forbidden");
  return false;
}

bool actAsSignedIn(Ctx& ctx, const model::Staff& me, std::optional<std::string>& named) {
  // Works on a copy, so a refused name leaves the request's value untouched; absent and empty both
  // end up as the signed-in member's id.
  std::string id = named.value_or(std::string());
  if (!actAsSignedIn(ctx, me, id)) return false;
  named = std::move(id);
  return true;
}

bool actAsSignedIn(Ctx& ctx, const model::Staff& me, service::PaymentRequests& payments) {
  // Stops at the first refused row, so that a single 403 is written. An empty list passes, and
  // rows accepted earlier already have their member filled in.
  for (auto& p : payments.rows)
    if (!actAsSignedIn(ctx, me, p.takenByUserId)) return false;
  return true;
}

bool anyPriceSent(const std::vector<service::CreateOrderItem>& items) {
  // A price of 0 counts as not sent: lines priced 0, 0 and 450 give true, lines that are all 0
  // give false.
  for (const auto& i : items)
    if (i.price != 0) return true;
  return false;
}

// A null result means that the 401 has been written; callers just return.
const model::Staff* signedIn(Ctx& ctx) {
  const model::Staff* me = GetAuthenticatedStaff(ctx);
  if (me == nullptr) response::Error(ctx, 401, "Missing authenticated staff");
  return me;
}

// "YYYY-MM-DD" alone.
bool isDateOnly(std::string_view s) {
  // Checks the shape alone: "2026-12-17" has ten characters with dashes at indexes 4 and 7.
  // "2026-99-99" passes too and is left to the date parser.
  if (s.size() != 10) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    const bool dash = i == 4 || i == 7;
    if (dash ? s[i] != '-' : (s[i] < '0' || s[i] > '9')) return false;
  }
  return true;
}

// Whether the text after the date carries a zone: "Z" or an offset sign.
bool hasZone(std::string_view s) {
  // The first ten characters are skipped because the date's own dashes would look like an offset
  // sign. "2026-12-17T10:00:00-04:00" is searched from the "T" on and has a zone; without "-04:00"
  // it has none.
  if (s.size() <= 10) return false;
  const std::string_view rest = s.substr(10);
  return rest.find_first_of("Zz+-") != std::string_view::npos;
}

}  // namespace

// The forms are tried from the strictest to the loosest, and the first that fits wins. Text with a
// zone must be handled before the last step, which looks at the clock fields alone.
std::optional<Time> parseOrderListTime(std::string_view text, bool endBound) {
  if (auto t = Time::parseRFC3339(text)) return t;
  if (text.size() > 10 && text.substr(10).find(' ') != std::string_view::npos) {
    // "+04:00" sent without encoding arrives as " 04:00".
    std::string restored(text);
    // Starts at 11 because index 10 separates date and time, where a blank may stand for "T".
    // "2026-12-17T10:00:00 04:00" becomes "2026-12-17T10:00:00+04:00".
    for (size_t i = 11; i < restored.size(); ++i)
      if (restored[i] == ' ') restored[i] = '+';
    if (auto t = Time::parseRFC3339(restored)) return t;
  }
  if (isDateOnly(text)) {
    auto day = Time::parseLocalDate(text);
    if (!day || !endBound) return day;
    // The end bound is the last nanosecond of the same local date. It is set through the civil
    // fields and not by adding 24 hours, which would miss the date's end on a day when the clocks
    // change.
    CivilTime c = day->civil();
    c.hour = 23;
    c.minute = 59;
    c.second = 59;
    c.nanos = 999999999;
    return Time::fromLocalCivil(c);
  }
  // A zone that could not be parsed above is refused here: the step below would drop the offset
  // and silently give another moment.
  if (hasZone(text)) return std::nullopt;
  auto written = Time::parseStore(text);  // a time without zone reads as UTC: take its civil fields
  if (!written) return std::nullopt;
  // The same clock reading is placed in the server's zone: 10:00 without a zone means 10:00 local
  // time, not 10:00 UTC.
  return Time::fromLocalCivil(written->civil());
}

// An empty result means 403 has been answered. A plain false is not answered here: callers pass it
// on in the rights, and the service judges it against the order. Without a member or a licence the
// question is still asked, with an empty id or 0.
std::optional<bool> OrderHandler::holds(Ctx& ctx, std::string_view key) {
  const model::Staff* me = GetAuthenticatedStaff(ctx);
  const int64_t licenseId = GetLicenseID(ctx).value_or(0);
  auto allowed = permissionService_.HasPermission(licenseId, me ? me->id : std::string(), std::string(key));
  if (!allowed) {
    response::Error(ctx, 403, allowed.error().message());
    return std::nullopt;
  }
  return *allowed;
}

void OrderHandler::ListOrders(Ctx& ctx) {
  auto licenseId = requireLicenseID(ctx);
  if (!licenseId) return;
  const std::string status = ctx.query("status");
  repository::OrderFilter filter;
  // One loop reads both bounds, and comparing the pointer tells which one is the end. With both
  // set to 2026-12-17 the range runs from the start of that day to 23:59:59.999999999.
  for (const auto& [key, bound] : {std::pair{"startDate", &filter.startDate}, std::pair{"endDate", &filter.endDate}}) {
    const std::string text = ctx.query(key);
    if (text.empty()) continue;
    *bound = parseOrderListTime(text, bound == &filter.endDate);
    if (!*bound)
      return response::Error(ctx, 400,
                             std::string("Invalid ") + key +
                                 ": expected an RFC 3339 date-time or a local date-time such as 2026-12-17T00:00:00");
  }
  if (!readPaging(ctx, filter)) return;
  const std::string view = ctx.query("view");
  if (!view.empty()) {
    // An unknown view is refused, so that a misspelt "summary" does not quietly return the full
    // records.
    if (view != "summary") return response::Error(ctx, 400, "Invalid view: expected summary");
    filter.relations = false;
  }
  if (!status.empty()) filter.status = {status};
  answerOrders(ctx, service_, *licenseId, filter);
}

// Takes the filter by value and adds the paging to its own copy; the fixed conditions set by the
// calling route stay as they are.
void OrderHandler::listFiltered(Ctx& ctx, repository::OrderFilter filter) {
  auto licenseId = requireLicenseID(ctx);
  if (!licenseId) return;
  if (!readPaging(ctx, filter)) return;
  answerOrders(ctx, service_, *licenseId, filter);
}

void OrderHandler::ListActiveOrders(Ctx& ctx) { listFiltered(ctx, repository::activeOrders()); }

void OrderHandler::ListDeliveryOrders(Ctx& ctx) {
  listFiltered(ctx, repository::ordersOfType(model::OrderTypeDelivery));
}

void OrderHandler::ListTakeawayOrders(Ctx& ctx) { listFiltered(ctx, repository::ordersOfType(model::OrderTypePickup)); }

void OrderHandler::ListTableOrders(Ctx& ctx) { listFiltered(ctx, repository::ordersOfType(model::OrderTypeInShop)); }

void OrderHandler::ListSales(Ctx& ctx) { listFiltered(ctx, repository::sales()); }

void OrderHandler::GetMostOrderedItems(Ctx& ctx) {
  auto licenseId = requireLicenseID(ctx);
  if (!licenseId) return;
  // Without a readable number the limit is 10: "abc" gives 10, "25" gives 25.
  const int64_t limit = text::parseInt(ctx.query("limit")).value_or(10);
  auto items = service_.GetMostOrderedItems(*licenseId, limit);
  if (!items) return response::Error(ctx, 500, "Internal server error");
  db::Json out = db::Json::array();
  for (const auto& item : *items) out.push_back(db::toJson(item));
  response::JSON(ctx, 200, out);
}

void OrderHandler::GetOrder(Ctx& ctx) {
  auto id = requireParam(ctx, "id", "Order");
  if (!id) return;
  auto order = service_.GetByID(*id);
  if (!order) {
    // Only a missing order is named to the caller; other failures answer 500 with a general text
    // that hides the cause.
    if (order.error().isNotFound()) return response::Error(ctx, 404, "Order not found");
    return response::Error(ctx, 500, "Internal server error");
  }
  response::JSON(ctx, 200, db::toJson(*order));
}

void OrderHandler::UpdateOrder(Ctx& ctx) {
  auto id = requireParam(ctx, "id", "Order");
  if (!id) return;
  auto in = readJsonBody<service::UpdateOrderInput>(ctx);
  if (!in) return response::Error(ctx, 400, invalidBody(in.error()));
  const model::Staff* me = signedIn(ctx);
  // The actors of the payments are settled before the rights are looked up, so a body naming
  // another member is refused without asking the permission service.
  if (!me || !actAsSignedIn(ctx, *me, in->payments)) return;

  service::OrderRights rights;
  // The right is looked up only when a price is sent, so an edit without prices does not depend on
  // the permission service.
  if (in->items && anyPriceSent(*in->items)) {
    auto may = holds(ctx, kPriceOverrideKey);
    if (!may) return;
    rights.overridePrice = *may;
  }
  // Asked for whenever the field is present, even as 0, since 0 can take away a discount the order
  // already has. CreateOrder treats 0 as no discount.
  if (in->discountAmount) {
    auto may = holds(ctx, kDiscountKey);
    if (!may) return;
    rights.applyDiscount = *may;
  }
  // The input is moved away here, so checks that read it have to stay above this call.
  auto order = service_.UpdateOrder(*id, std::move(*in), rights);
  if (!order) return answerServiceError(ctx, order.error());
  response::RecordAfterCommit(ctx, 200, std::move(*order));
}

void OrderHandler::CreateOrder(Ctx& ctx) {
  auto licenseId = requireLicenseID(ctx);
  if (!licenseId) return;
  auto req = readJsonBody<dto::CreateOrderRequest>(ctx);
  if (!req) {
    log::info("CreateOrder BodyParser error: {}", req.error().message());
    return response::Error(ctx, 400, invalidBody(req.error()));
  }
  const model::Staff* me = signedIn(ctx);
  // The conditions stop at the first refusal, which keeps the answer to one: the opener is checked
  // first, then the member of each payment.
  if (!me || !actAsSignedIn(ctx, *me, req->openedByUserId) || !actAsSignedIn(ctx, *me, req->payments)) return;

  service::OrderRights rights;
  if (anyPriceSent(req->items)) {
    auto may = holds(ctx, kPriceOverrideKey);
    if (!may) return;
    rights.overridePrice = *may;
  }
  // A new order has no earlier discount to change, so absent and 0 both skip the look-up.
  if (req->discountAmount.value_or(0) != 0) {
    auto may = holds(ctx, kDiscountKey);
    if (!may) return;
    rights.applyDiscount = *may;
  }
  auto order = service_.CreateWithPayments(dto::toOrder(*req, *licenseId), dto::toPayments(*req), rights);
  if (!order) return answerServiceError(ctx, order.error());
  response::RecordAfterCommit(ctx, 201, std::move(*order));
}

void OrderHandler::UpdateOrderStatus(Ctx& ctx) {
  auto id = requireParam(ctx, "id", "Order");
  if (!id) return;
  auto req = readJsonBody<dto::UpdateOrderStatusRequest>(ctx);
  if (!req) {
    log::info("UpdateOrderStatus BodyParser error: {}", req.error().message());
    return response::Error(ctx, 400, invalidBody(req.error()));
  }
  // The status is handed on as sent, without trimming or lower-casing.
  if (auto st = service_.UpdateStatus(*id, req->status); !st) return answerServiceError(ctx, st.error());
  response::JSON(ctx, 200, db::Json{{"message", "Order status updated successfully"}});
}

void OrderHandler::AddOrderItems(Ctx& ctx) {
  auto id = requireParam(ctx, "id", "Order");
  if (!id) return;
  auto items = readJsonBody<std::vector<service::CreateOrderItem>>(ctx, "items");
  if (!items) {
    log::info("AddOrderItems BodyParser error: {}", items.error().message());
    return response::Error(ctx, 400, invalidBody(items.error()));
  }
  // Added lines can carry prices but no order discount, so the discount flag keeps its default.
  service::OrderRights rights;
  if (anyPriceSent(*items)) {
    auto may = holds(ctx, kPriceOverrideKey);
    if (!may) return;
    rights.overridePrice = *may;
  }
  if (auto st = service_.AddItems(*id, service::toOrderItems(*items), rights); !st)
    return answerServiceError(ctx, st.error());
  response::JSON(ctx, 200, db::Json{{"message", "Items added successfully"}});
}

void OrderHandler::AddPayment(Ctx& ctx) {
  auto licenseId = requireLicenseID(ctx);
  if (!licenseId) return;
  auto id = requireParam(ctx, "id", "Order");
  if (!id) return;
  model::Payment payment;
  if (auto st = readJsonBody(ctx, service::paymentRequest(), payment); !st)
    return response::Error(ctx, 400, invalidMoneyBody(st.error()));
  const model::Staff* me = signedIn(ctx);
  // Must come before the payment is moved into the service, so that the record arrives with its
  // member filled in.
  if (!me || !actAsSignedIn(ctx, *me, payment.takenByUserId)) return;
  auto order = paymentService_.AddPayment(*licenseId, *id, std::move(payment));
  if (!order) return answerServiceError(ctx, order.error());
  response::RecordAfterCommit(ctx, 200, std::move(*order));
}

// The money reversals name their actor in the body; the service refuses another member
// than the signed-in one ("Forbidden") and fills an absent one from it.
void OrderHandler::VoidPayment(Ctx& ctx) {
  auto licenseId = requireLicenseID(ctx);
  if (!licenseId) return;
  // Both path values are read directly, because one message covers either of them missing.
  const std::string id = ctx.param("id"), paymentId = ctx.param("paymentId");
  if (id.empty() || paymentId.empty()) return response::Error(ctx, 400, "Order ID and payment ID are required");
  auto in = readJsonBody<service::VoidPaymentInput>(ctx);
  if (!in) return response::Error(ctx, 400, invalidMoneyBody(in.error()));
  const model::Staff* me = signedIn(ctx);
  if (!me) return;
  auto order = paymentService_.VoidPayment(*licenseId, id, paymentId, std::move(*in), me->id);
  if (!order) return answerServiceError(ctx, order.error());
  response::RecordAfterCommit(ctx, 200, std::move(*order));
}

void OrderHandler::RefundOrder(Ctx& ctx) {
  auto licenseId = requireLicenseID(ctx);
  if (!licenseId) return;
  auto id = requireParam(ctx, "id", "Order");
  if (!id) return;
  auto in = readJsonBody<service::RefundOrderInput>(ctx);
  // The body is checked before the signed-in member, so an unreadable body answers 400 even when
  // no member is present.
  if (!in) return response::Error(ctx, 400, invalidMoneyBody(in.error()));
  const model::Staff* me = signedIn(ctx);
  if (!me) return;
  auto order = paymentService_.RefundOrder(*licenseId, *id, std::move(*in), me->id);
  if (!order) return answerServiceError(ctx, order.error());
  response::RecordAfterCommit(ctx, 200, std::move(*order));
}

void OrderHandler::VoidOrder(Ctx& ctx) {
  auto licenseId = requireLicenseID(ctx);
  if (!licenseId) return;
  auto id = requireParam(ctx, "id", "Order");
  if (!id) return;
  auto in = readJsonBody<service::VoidOrderInput>(ctx);
  if (!in) return response::Error(ctx, 400, invalidMoneyBody(in.error()));
  const model::Staff* me = signedIn(ctx);
  if (!me) return;
  // The signed-in id travels beside the input and is not written into it, so the service can still
  // see whom the body named.
  auto order = paymentService_.VoidOrder(*licenseId, *id, std::move(*in), me->id);
  if (!order) return answerServiceError(ctx, order.error());
  response::RecordAfterCommit(ctx, 200, std::move(*order));
}

// The handler stores references to the three services, so they must outlive it.
std::unique_ptr<OrderHandler> NewOrderHandler(service::OrderService& service, service::PaymentService& paymentService,
                                              service::PermissionService& permissionService) {
  return std::make_unique<OrderHandler>(service, paymentService, permissionService);
}

}  // namespace norvale::api::handlers
