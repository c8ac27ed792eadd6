#pragma once
// Request records of the table and section routes. The records are the restaurant
// service's own; the answers carry the stored `model::TableSection` and `model::Table`.
//
// Keys a record lacks are ignored (so the occupancy fields a client sends back have no
// effect); a value of the wrong type makes the body unreadable.

#include "service/restaurant_service.h"

namespace norvale::dto {

using service::CreateTableRequest;
using service::CreateTableSectionRequest;
using service::UpdateTableRequest;
using service::UpdateTableSectionRequest;

// Adds the request records and the section and table records to the API document.
void addRestaurantDefinitions();

}  // namespace norvale::dto
