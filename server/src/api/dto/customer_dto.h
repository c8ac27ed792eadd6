#pragma once
// Request records of the customer routes. The answers carry the stored `model::Customer`.
//
// Keys the record lacks are ignored; a value of the wrong type makes the body unreadable.
// Neither request sets the balance, the loyalty points, the account or the id.

#include <optional>
#include <string>

#include "db/orm.h"
#include "model/customer.h"

namespace norvale::dto {

// Body of POST /v1/customers.
struct CreateCustomerRequest {
  std::string name;
  std::optional<std::string> address;
  std::optional<std::string> phone;  // stored as sent, without normalisation
  std::optional<std::string> email;
  std::optional<std::string> customerType;  // absent: "regular"
  std::optional<std::string> tags;          // absent: the empty text
};
const db::Shape<CreateCustomerRequest>& describe(db::Tag<CreateCustomerRequest>);

// Body of PUT /v1/customers/:id: an absent or null key leaves its field as it is; a
// present value, the empty text included, replaces it.
struct UpdateCustomerRequest {
  std::optional<std::string> name;
  std::optional<std::string> address;
  std::optional<std::string> phone;
  std::optional<std::string> email;
  std::optional<std::string> customerType;
  std::optional<std::string> tags;
};
const db::Shape<UpdateCustomerRequest>& describe(db::Tag<UpdateCustomerRequest>);

// The new customer of a create request, under the account `licenseId`, without an id.
model::Customer toCustomer(const CreateCustomerRequest& req, int64_t licenseId);
// Copies the present keys of an update request onto a stored customer.
void applyUpdate(const UpdateCustomerRequest& req, model::Customer& customer);

// Adds the request records and the customer record to the API document.
void addCustomerDefinitions();

}  // namespace norvale::dto
