/*
 * Lists, finds, creates and edits customers through the customer service. The lookups by id, phone
 * and email share answerRead, so they fail alike. An edit checks the whole body before it reads
 * the stored customer, then lays the body over that record and saves it. The list is streamed by a
 * callback that runs after the handler has returned, which is why it holds its own copies of the
 * account id and the search text.
 */
#include "api/handlers/customer_handler.h"

#include <string>

#include "api/dto/customer_dto.h"
#include "api/handlers/handler_util.h"
#include "api/http/answer.h"
#include "api/http/request_body.h"
#include "api/http/response.h"
#include "core/text.h"

namespace norvale::api::handlers {
namespace {

constexpr char kNotFound[] = "Customer not found";

// A read: found, 404 for the store's "record not found", 500 for anything else.
void answerRead(Ctx& ctx, const Result<model::Customer>& customer) {
  answer(ctx, customer, 200, {{ErrorKind::NotFound, 404, kNotFound}, anyError(500, kInternal)});
}

}  // namespace

// For example " 49 170 1234 " is trimmed, loses its inner blanks and comes out as "+491701234".
// Only blanks are removed: "+49-170" keeps its dash.
std::string searchPhone(std::string_view phone) {
  phone = text::trimView(phone);
  if (phone.empty()) return {};
  std::string out;
  out.reserve(phone.size() + 1);
  for (char c : phone)
    if (c != ' ') out.push_back(c);
  if (!out.empty() && out.front() != '+') out.insert(out.begin(), '+');
  return out;
}

void CustomerHandler::ListCustomers(Ctx& ctx) {
  auto licenseId = requireLicenseID(ctx);
  if (!licenseId) return;
  db::Window window;
  // The 400 for a bad limit, offset or cursor is already written when this gives false.
  if (!readWindow(ctx, repository::customerListOrder(), window)) return;
  // The name or phone searched for, as typed; blanks around it are not part of it.
  const std::string search(text::trimView(ctx.query("search")));
  // Written out a window at a time: thousands of customers are never held whole.
  answerPageInWindows(
      ctx, repository::customerListOrder(), window,
      [&service = service_, licenseId = *licenseId, search](const db::Window& w) {
        return service.ListPage(licenseId, search, w);
      },
      [](const model::Customer& c) { return db::toJson(c); }, 500, kInternal);
}

void CustomerHandler::SearchCustomer(Ctx& ctx) {
  const std::string phone = ctx.query("phone");
  const std::string email = ctx.query("email");
  if (phone.empty() && email.empty()) return response::Error(ctx, 400, "Either phone or email is required");
  // The phone wins when both are given. One made of blanks alone prepares to the empty text, and
  // then the email is used.
  const std::string prepared = searchPhone(phone);
  answerRead(ctx, prepared.empty() ? service_.SearchByEmail(email) : service_.SearchByPhone(prepared));
}

void CustomerHandler::GetCustomer(Ctx& ctx) {
  auto id = requireParam(ctx, "id", "Customer");
  if (!id) return;
  answerRead(ctx, service_.GetByID(*id));
}

void CustomerHandler::CreateCustomer(Ctx& ctx) {
  auto licenseId = requireLicenseID(ctx);
  if (!licenseId) return;
  model::Customer customer;
  customer.licenseId = *licenseId;
  if (!readJsonBody(ctx, dto::customerRequests().create, customer)) return response::Error(ctx, 400, kInvalidBody);
  if (auto st = service_.Create(customer); !st) return response::Error(ctx, 400, st.error().message());
  response::JSON(ctx, 201, db::toJson(customer));
}

void CustomerHandler::UpdateCustomer(Ctx& ctx) {
  auto id = requireParam(ctx, "id", "Customer");
  if (!id) return;
  // One parsed body serves three steps: it is tried on a scratch record here, read for
  // creditAdjustment, and laid over the stored customer below. Because the trial has passed by
  // then, the result of that last step is dropped.
  const auto body = readEditBody(ctx, dto::customerRequests().update);
  if (!body) return response::Error(ctx, 400, kInvalidBody);
  // `creditAdjustment`: minor units added to the stored balance (negative for a payment).
  int64_t creditAdjustment = 0;
  // A missing value and null both mean no change. Only whole numbers are taken: -500 takes 500
  // minor units off the balance, while 5.0 or "500" is refused as an invalid body.
  if (const auto it = body->find("creditAdjustment"); it != body->end() && !it->is_null()) {
    if (!it->is_number_integer()) return response::Error(ctx, 400, kInvalidBody);
    creditAdjustment = it->get<int64_t>();
  }
  auto customer = service_.GetByID(*id);
  if (!customer) return response::Error(ctx, 404, kNotFound);
  (void)dto::customerRequests().update.fromJson(*body, *customer);
  // Put back after the body was laid over the record, so the edit cannot be turned to another
  // customer by an id in the body.
  customer->id = *id;
  // The adjustment travels beside the record as a difference; the new balance is not worked out
  // here.
  if (auto st = service_.Update(*customer, creditAdjustment); !st)
    return response::Error(ctx, 400, st.error().message());
  response::JSON(ctx, 200, db::toJson(*customer));
}

std::unique_ptr<CustomerHandler> NewCustomerHandler(service::CustomerService& service) {
  return std::make_unique<CustomerHandler>(service);
}

}  // namespace norvale::api::handlers
