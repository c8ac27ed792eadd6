/*
 * Registers the customer routes: a paged list, a lookup by phone or e-mail, and reading, creating
 * and updating one customer. Reads ask for customers.read and changes for customers.write. The
 * operations are written out with designated initializers, which C++ requires in the order the
 * members are declared; members left out keep their defaults. There is no delete route.
 */
#include "api/v1/customer_routes.h"

#include <string>
#include <vector>

#include "api/dto/customer_dto.h"
#include "api/http/auth_middleware.h"
#include "api/v1/route_kit.h"

namespace norvale::api::v1 {

using docs::Operation;
using docs::Parameter;
using docs::Response;

namespace {

// Used by the read and the update of one customer, so both describe the id in the same words.
Parameter customerId() { return idParam("Customer"); }

}  // namespace

// The search route's phone clean-up, traced: +4930 123 sent unencoded arrives as a blank followed
// by 4930 123. Trimming gives 4930 123, removing blanks gives 4930123, and the missing plus is
// added back to give +4930123. A phone takes precedence, so the e-mail counts only when no phone
// is sent.
void RegisterCustomerRoutes(const Router::Group& group, handlers::CustomerHandler& handler,
                            service::PermissionService& permissionService) {
  using H = handlers::CustomerHandler;
  const GuardedRoutes<H> routes(group, permissionService, handler);
  dto::addCustomerDefinitions();

  // Only search is listed by hand; paged() receives the finished operation and the noun for its
  // rows. The search is a contains match without regard to case, so ann finds both Joanna and
  // ANNE. Ties are ordered by id, which keeps the order stable between pages when customers share
  // a creation time.
  routes.get("/customers", "customers.read", &H::ListCustomers,
             paged(Operation{.tag = "customers",
                             .summary = "List customers",
                             .description = "The account's customers, newest first (ties by id); with search, only "
                                            "those whose name, phone or e-mail contains it, in any letter case.",
                             .parameters = {{.name = "search",
                                             .in = "query",
                                             .description = "Text the name, the phone or the e-mail contains (any case)"}},
                             .responses = {{200, "The customers", "[]model.Customer"},
                                           {400, "License ID not found in context"},
                                           {500, "Internal server error"}}},
                   "customers"));

  // Before /customers/:id, so that "search" is never taken for a customer id.
  routes.get("/customers/search", "customers.read", &H::SearchCustomer,
             Operation{.tag = "customers",
                       .summary = "Find a customer by phone or e-mail",
                       .description =
                           "The phone is trimmed, its blanks removed and a leading \"+\" added when it has none (an "
                           "unencoded \"+\" arrives as a blank); without a phone the e-mail is matched exactly.",
                       .parameters = {{.name = "phone", .in = "query", .description = "Phone number"},
                                      {.name = "email", .in = "query", .description = "E-mail address"}},
                       .responses = {{200, "The customer", "model.Customer"},
                                     {400, "Either phone or email is required"},
                                     {404, "Customer not found"},
                                     {500, "Internal server error"}}});

  // The :id part would accept any text in that position, so another fixed path such as
  // /customers/search has to be registered above this one.
  routes.get("/customers/:id", "customers.read", &H::GetCustomer,
             Operation{.tag = "customers",
                       .summary = "One customer",
                       .description = "The customer with this id.",
                       .parameters = {customerId()},
                       .responses = {{200, "The customer", "model.Customer"},
                                     {400, "Customer ID is required"},
                                     {404, "Customer not found"},
                                     {500, "Internal server error"}}});

  // Uniqueness is wider than what the list shows: phone and e-mail are unique over all customers,
  // while the list holds the account's own. A create can therefore be refused for a phone that the
  // caller does not find in the list.
  routes.post("/customers", "customers.write", &H::CreateCustomer,
              Operation{.tag = "customers",
                        .summary = "Create a customer",
                        .description = "Stores a new customer of the account; phone and e-mail are unique over all "
                                       "customers. Balance and loyalty points start at 0.",
                        .parameters = {bodyParam("dto.CreateCustomerRequest")},
                        .responses = {{201, "The stored customer", "model.Customer"},
                                      {400,
                                       "License ID not found in context, Invalid request body, or the "
                                       "service's or store's refusal"}}});

  // Null means the same as leaving the key out, so a body with a null name and a new phone changes
  // the phone alone. It also means that null cannot be used to empty a field.
  routes.put("/customers/:id", "customers.write", &H::UpdateCustomer,
             Operation{.tag = "customers",
                       .summary = "Update a customer",
                       .description = "Replaces the fields the body names; absent or null keys leave their field "
                                      "as it is.",
                       .parameters = {customerId(), bodyParam("dto.UpdateCustomerRequest")},
                       .responses = {{200, "The saved customer", "model.Customer"},
                                     {400,
                                      "Customer ID is required, Invalid request body, or the service's "
                                      "or store's refusal"},
                                     {404, "Customer not found"}}});
}

}  // namespace norvale::api::v1
