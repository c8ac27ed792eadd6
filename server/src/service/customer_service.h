#pragma once
// Customers: the required fields of a customer before it reaches the store.
//
// The checks test for the empty text only (a name of blanks is a name). An empty phone or
// e-mail is kept as none, so customers without one do not clash on their uniqueness. The
// account id comes from the caller: the record on create, the argument of the list.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/error.h"
#include "model/customer.h"
#include "repository/customer_repository.h"

namespace norvale::service {

class CustomerService {
 public:
  virtual ~CustomerService() = default;

  // "customer name is required"; an empty id becomes a new UUID. The customer receives
  // its stored id, defaults and stamps.
  virtual Status Create(model::Customer& customer) = 0;
  // The account's customers, newest first.
  virtual Result<std::vector<model::Customer>> GetAll(int64_t licenseId) = 0;
  // A page of the account's customers (CustomerRepository::ListPage).
  virtual Result<db::Page<model::Customer>> ListPage(int64_t licenseId, const std::string& search,
                                                     const db::Window& window) = 0;
  // "customer ID is required"; the store's "record not found".
  virtual Result<model::Customer> GetByID(const std::string& id) = 0;
  // Exact match; "email is required".
  virtual Result<model::Customer> SearchByEmail(const std::string& email) = 0;
  // Exact match; "phone number is required".
  virtual Result<model::Customer> SearchByPhone(const std::string& phone) = 0;
  // "customer ID is required", then "customer name is required"; saves the record with the
  // stored balance plus `creditAdjustment` (minor units; negative for a payment), in one
  // transaction; "credit balance cannot go below zero" when it would. The customer receives
  // the stored balance.
  virtual Status Update(model::Customer& customer, int64_t creditAdjustment = 0) = 0;
};

std::unique_ptr<CustomerService> NewCustomerService(repository::CustomerRepository& repo);

}  // namespace norvale::service
