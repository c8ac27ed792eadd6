#include "api/dto/customer_dto.h"

#include "api/dto/doc_schema.h"

namespace norvale::dto {

using db::Nulls;
using db::View;
using model::Customer;

namespace {

const char* const kRequestColumns[] = {"name", "address", "phone", "email", "customer_type", "tags"};

std::vector<db::ViewColumn> requestColumns() { return {std::begin(kRequestColumns), std::end(kRequestColumns)}; }

}  // namespace

const View<Customer>& createCustomerRequest() {
  static const View<Customer> v{"CreateCustomerRequest", requestColumns()};
  return v;
}

const View<Customer>& updateCustomerRequest() {
  static const View<Customer> v{"UpdateCustomerRequest", requestColumns(), Nulls::LeaveField};
  return v;
}

void addCustomerDefinitions() {
  docs::swaggerDocument().addDefinition("dto.CreateCustomerRequest", createCustomerRequest().definition());
  docs::swaggerDocument().addDefinition("dto.UpdateCustomerRequest", updateCustomerRequest().definition());
  addDefinition<model::Customer>("model.Customer");
}

}  // namespace norvale::dto
