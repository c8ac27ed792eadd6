#include "api/dto/customer_dto.h"

#include "api/dto/doc_schema.h"

namespace norvale::dto {

const db::Shape<CreateCustomerRequest>& describe(db::Tag<CreateCustomerRequest>) {
  static const db::Shape<CreateCustomerRequest> t{
      "",
      "CreateCustomerRequest",
      {db::field("name", &CreateCustomerRequest::name), db::field("address", &CreateCustomerRequest::address),
       db::field("phone", &CreateCustomerRequest::phone), db::field("email", &CreateCustomerRequest::email),
       db::field("customerType", &CreateCustomerRequest::customerType),
       db::field("tags", &CreateCustomerRequest::tags)}};
  return t;
}

const db::Shape<UpdateCustomerRequest>& describe(db::Tag<UpdateCustomerRequest>) {
  static const db::Shape<UpdateCustomerRequest> t{
      "",
      "UpdateCustomerRequest",
      {db::field("name", &UpdateCustomerRequest::name), db::field("address", &UpdateCustomerRequest::address),
       db::field("phone", &UpdateCustomerRequest::phone), db::field("email", &UpdateCustomerRequest::email),
       db::field("customerType", &UpdateCustomerRequest::customerType),
       db::field("tags", &UpdateCustomerRequest::tags)}};
  return t;
}

model::Customer toCustomer(const CreateCustomerRequest& req, int64_t licenseId) {
  model::Customer c;
  c.licenseId = licenseId;
  c.name = req.name;
  c.address = req.address;
  c.phone = req.phone;
  c.email = req.email;
  c.customerType = req.customerType;
  c.tags = req.tags.value_or(std::string());
  return c;
}

void applyUpdate(const UpdateCustomerRequest& req, model::Customer& customer) {
  if (req.name) customer.name = *req.name;
  if (req.address) customer.address = req.address;
  if (req.phone) customer.phone = req.phone;
  if (req.email) customer.email = req.email;
  if (req.customerType) customer.customerType = req.customerType;
  if (req.tags) customer.tags = *req.tags;
}

void addCustomerDefinitions() {
  addDefinition<CreateCustomerRequest>("dto.CreateCustomerRequest");
  addDefinition<UpdateCustomerRequest>("dto.UpdateCustomerRequest");
  addDefinition<model::Customer>("model.Customer");
}

}  // namespace norvale::dto
