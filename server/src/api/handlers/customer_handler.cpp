#include "api/handlers/customer_handler.h"

#include <string>

#include "api/dto/customer_dto.h"
#include "api/handlers/json_request.h"
#include "api/http/response.h"

namespace norvale::api::handlers {
namespace {

constexpr char kInvalidBody[] = "Invalid request body";
constexpr char kNotFound[] = "Customer not found";
constexpr char kInternal[] = "Internal server error";

bool isStoreNotFound(const Error& e) { return e.message() == "record not found"; }

// A read: found, 404 for the store's "record not found", 500 for anything else.
void answerRead(Ctx& ctx, const Result<model::Customer>& customer) {
  if (!customer)
    return response::Error(ctx, isStoreNotFound(customer.error()) ? 404 : 500,
                           isStoreNotFound(customer.error()) ? kNotFound : kInternal);
  response::JSON(ctx, 200, db::toJson(*customer));
}

}  // namespace

std::string searchPhone(std::string_view phone) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const auto first = phone.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  phone = phone.substr(first, phone.find_last_not_of(kSpace) - first + 1);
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
  auto customers = service_.GetAll(*licenseId);
  if (!customers) return response::Error(ctx, 500, kInternal);
  response::JSON(ctx, 200, db::toJson(*customers));
}

void CustomerHandler::SearchCustomer(Ctx& ctx) {
  const std::string phone = ctx.query("phone");
  const std::string email = ctx.query("email");
  if (phone.empty() && email.empty()) return response::Error(ctx, 400, "Either phone or email is required");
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
  auto req = parseJsonBody<dto::CreateCustomerRequest>(ctx);
  if (!req) return response::Error(ctx, 400, kInvalidBody);
  model::Customer customer = dto::toCustomer(*req, *licenseId);
  if (auto st = service_.Create(customer); !st) return response::Error(ctx, 400, st.error().message());
  response::JSON(ctx, 201, db::toJson(customer));
}

void CustomerHandler::UpdateCustomer(Ctx& ctx) {
  auto id = requireParam(ctx, "id", "Customer");
  if (!id) return;
  auto req = parseJsonBody<dto::UpdateCustomerRequest>(ctx);
  if (!req) return response::Error(ctx, 400, kInvalidBody);
  auto customer = service_.GetByID(*id);
  if (!customer) return response::Error(ctx, 404, kNotFound);
  dto::applyUpdate(*req, *customer);
  customer->id = *id;
  if (auto st = service_.Update(*customer); !st) return response::Error(ctx, 400, st.error().message());
  response::JSON(ctx, 200, db::toJson(*customer));
}

std::unique_ptr<CustomerHandler> NewCustomerHandler(service::CustomerService& service) {
  return std::make_unique<CustomerHandler>(service);
}

}  // namespace norvale::api::handlers
