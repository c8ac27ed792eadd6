#pragma once
// The request shapes of the customer routes, picked from the customer record's table;
// the answers carry the stored `model::Customer`.
//
// Keys the record lacks are ignored; a value of the wrong type makes the body unreadable.
// Neither request sets the balance, the loyalty points, the account or the id; the update
// changes the balance only through its `creditAdjustment` (see the handler).

#include "api/dto/request_views.h"
#include "db/orm.h"
#include "model/customer.h"

namespace norvale::dto {

// Bodies of POST /v1/customers (phone stored as sent, without normalisation; an absent
// customer type is "regular", the store's default; absent tags the empty text) and of
// PUT /v1/customers/:id (an absent or null key leaves its field as it is; a present
// value, the empty text included, replaces it).
const RequestViews<model::Customer>& customerRequests();

// Adds the request shapes and the customer record to the API document.
void addCustomerDefinitions();

}  // namespace norvale::dto
