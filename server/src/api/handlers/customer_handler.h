#pragma once
// The customer routes: the list, one customer, the lookup by phone or e-mail, creating
// and updating customers. There is no deletion of customers.

#include <memory>
#include <string>
#include <string_view>

#include "api/http/context.h"
#include "service/customer_service.h"

namespace norvale::api::handlers {

class CustomerHandler {
 public:
  explicit CustomerHandler(service::CustomerService& service) : service_(service) {}

  // GET /v1/customers: 200 the account's customers, newest first; 400 "License ID not
  // found in context"; 500 "Internal server error".
  void ListCustomers(Ctx& ctx);
  // GET /v1/customers/search?phone=&email=: 200 one customer of any account; 400 "Either
  // phone or email is required"; 404 "Customer not found"; 500 "Internal server error".
  // The phone is trimmed, its blanks removed and a "+" put in front when it has none
  // (an unencoded "+" in a query arrives as a blank).
  void SearchCustomer(Ctx& ctx);
  // GET /v1/customers/:id: 200 the customer; 400 "Customer ID is required"; 404
  // "Customer not found"; 500 "Internal server error".
  void GetCustomer(Ctx& ctx);
  // POST /v1/customers: 201 the stored customer; 400 "License ID not found in context",
  // "Invalid request body", or the service's or the store's text.
  void CreateCustomer(Ctx& ctx);
  // PUT /v1/customers/:id: 200 the saved customer; 400 "Customer ID is required",
  // "Invalid request body", or the service's or the store's text; 404 "Customer not
  // found" when the customer cannot be read.
  void UpdateCustomer(Ctx& ctx);

 private:
  service::CustomerService& service_;
};

std::unique_ptr<CustomerHandler> NewCustomerHandler(service::CustomerService& service);

// The phone a search looks for: trimmed, without blanks, with a leading "+" (the empty
// text stays empty).
std::string searchPhone(std::string_view phone);

}  // namespace norvale::api::handlers
