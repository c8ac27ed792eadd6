#pragma once
// The wire shapes of the vendor routes, picked from the vendor record's table
// (model::Supplier). The contact is "contactPerson" on the wire; every text key is
// present, the empty text standing for null; times carry three digits of milliseconds.

#include <string>

#include "core/time.h"
#include "db/orm.h"
#include "model/finance.h"

namespace norvale::dto {

// Body of POST /v1/vendors and PUT /v1/vendors/:id. Keys the record lacks are ignored; a
// value of the wrong type makes the body unreadable. Absent texts are stored as ""; an
// absent or null isActive is true; no account id, no payment terms.
const db::View<model::Supplier>& vendorRequest();
// A vendor as the vendor routes answer it.
const db::View<model::Supplier>& vendorResponse();

// The vendor a request body describes.
Result<model::Supplier> readVendorRequest(const db::Json& body);

// The time form of the vendor and purchase routes.
inline std::string vendorTimeText(const Time& t) { return t.rfc3339Millis(); }

// Adds the vendor shapes to the API document.
void addVendorDefinitions();

}  // namespace norvale::dto
