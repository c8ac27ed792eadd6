/*
 * Lists the customer columns that a request body may set and registers them, with the stored
 * record, for the API document.
 */
#include "api/dto/customer_dto.h"

#include "api/dto/doc_schema.h"

namespace norvale::dto {

const RequestViews<model::Customer>& customerRequests() {
  static const RequestViews<model::Customer> v{
      "Customer", {"name", "address", "phone", "email", "customer_type", "tags", "tax_number"}};
  return v;
}

void addCustomerDefinitions() {
  customerRequests().document();
  addDefinition<model::Customer>("model.Customer");
}

}  // namespace norvale::dto
