/*
 * Defines the vendor's wire shapes, reads a request body into a vendor record and enters the
 * shapes in the API document. Both shapes start from the same columns and differ in their tail:
 * the creation time is only in the response, so a body cannot set it.
 */
#include "api/dto/vendor_dto.h"

#include <vector>

#include "api/dto/doc_schema.h"

namespace norvale::dto {

using db::Nulls;
using db::TimeForm;
using db::View;
using db::ViewColumn;
using model::Supplier;

namespace {

// The vendor's columns on the wire, before the creation time and the active flag.
std::vector<db::ViewEntry<Supplier>> vendorColumns(std::vector<db::ViewEntry<Supplier>> tail) {
  // Only the contact is given a wire key of its own.
  std::vector<db::ViewEntry<Supplier>> columns{
      "id", "name", ViewColumn("contact_name", "contactPerson"), "phone", "email", "address", "tax_number", "notes"};
  columns.insert(columns.end(), tail.begin(), tail.end());
  return columns;
}

}  // namespace

const View<Supplier>& vendorRequest() {
  static const View<Supplier> v{"VendorRequest", vendorColumns({"is_active"}), Nulls::AsEmptyText};
  return v;
}

const View<Supplier>& vendorResponse() {
  static const View<Supplier> v{"VendorResponse", vendorColumns({"created_at", "is_active"}), Nulls::AsEmptyText,
                                TimeForm::Millis};
  return v;
}

Result<Supplier> readVendorRequest(const db::Json& body) {
  Supplier v;
  // Set before the body is read, because reading overwrites it only when isActive has a value.
  v.isActive = true;  // unless the body says otherwise
  NV_TRY(vendorRequest().fromJson(body, v));
  return v;
}

void addVendorDefinitions() {
  addDefinition("dto.VendorRequest", vendorRequest(), db::SchemaUse::Request);
  addDefinition("dto.VendorResponse", vendorResponse(), db::SchemaUse::Answer);
}

}  // namespace norvale::dto
