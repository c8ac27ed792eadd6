#pragma once
// The records of the vendor routes: the request that creates or replaces a vendor, and
// the answer built from the stored `model::Supplier`.

#include <optional>
#include <string>

#include "db/orm.h"
#include "model/finance.h"

namespace norvale::dto {

// Body of POST /v1/vendors and PUT /v1/vendors/:id. Keys the record lacks are ignored;
// a value of the wrong type makes the body unreadable.
struct VendorRequest {
  std::string id;  // create: the vendor's id (empty: a new UUID); update: ignored
  std::string name;
  std::string contactPerson;
  std::string phone;
  std::string email;
  std::string address;
  std::string taxNumber;
  std::string notes;
  std::optional<bool> isActive;  // absent or null: true
};
const db::Shape<VendorRequest>& describe(db::Tag<VendorRequest>);

// A vendor as the vendor routes answer it: every key present, the empty text for null.
struct VendorResponse {
  std::string id;
  std::string name;
  std::string contactPerson;
  std::string phone;
  std::string email;
  std::string address;
  std::string taxNumber;
  std::string notes;
  std::string createdAt;  // "2006-01-02T15:04:05.000Z" or "...000+04:00"
  bool isActive = false;
};
const db::Shape<VendorResponse>& describe(db::Tag<VendorResponse>);

// The whole vendor a request describes: every text present (absent keys give the empty
// text), active unless `isActive` is false; no account id, no payment terms.
model::Supplier toSupplier(const VendorRequest& req);
VendorResponse mapVendorResponse(const model::Supplier& vendor);
// The time in its own offset with exactly three digits of milliseconds.
std::string vendorTimeText(const Time& t);

// Adds the vendor records to the API document.
void addVendorDefinitions();

}  // namespace norvale::dto
