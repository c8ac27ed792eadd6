#include "api/dto/vendor_dto.h"

#include <fmt/format.h>

#include <cstdlib>

#include "api/dto/doc_schema.h"

namespace norvale::dto {

const db::Shape<VendorRequest>& describe(db::Tag<VendorRequest>) {
  static const db::Shape<VendorRequest> t{
      "",
      "VendorRequest",
      {db::field("id", &VendorRequest::id), db::field("name", &VendorRequest::name),
       db::field("contactPerson", &VendorRequest::contactPerson), db::field("phone", &VendorRequest::phone),
       db::field("email", &VendorRequest::email), db::field("address", &VendorRequest::address),
       db::field("taxNumber", &VendorRequest::taxNumber), db::field("notes", &VendorRequest::notes),
       db::field("isActive", &VendorRequest::isActive)}};
  return t;
}

const db::Shape<VendorResponse>& describe(db::Tag<VendorResponse>) {
  static const db::Shape<VendorResponse> t{
      "",
      "VendorResponse",
      {db::field("id", &VendorResponse::id), db::field("name", &VendorResponse::name),
       db::field("contactPerson", &VendorResponse::contactPerson), db::field("phone", &VendorResponse::phone),
       db::field("email", &VendorResponse::email), db::field("address", &VendorResponse::address),
       db::field("taxNumber", &VendorResponse::taxNumber), db::field("notes", &VendorResponse::notes),
       db::field("createdAt", &VendorResponse::createdAt), db::field("isActive", &VendorResponse::isActive)}};
  return t;
}

model::Supplier toSupplier(const VendorRequest& req) {
  model::Supplier v;
  v.id = req.id;
  v.name = req.name;
  v.phone = req.phone;
  v.contactName = req.contactPerson;
  v.email = req.email;
  v.address = req.address;
  v.taxNumber = req.taxNumber;
  v.notes = req.notes;
  v.isActive = req.isActive.value_or(true);
  return v;
}

std::string vendorTimeText(const Time& t) {
  const CivilTime c = t.civil();
  std::string out = fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}.{:03d}", c.year, c.month, c.day, c.hour,
                                c.minute, c.second, c.nanos / 1000000);
  const int32_t offset = t.offset();
  if (offset == 0) return out + "Z";
  const int32_t minutes = std::abs(offset) / 60;
  return out + fmt::format("{}{:02d}:{:02d}", offset < 0 ? '-' : '+', minutes / 60, minutes % 60);
}

VendorResponse mapVendorResponse(const model::Supplier& vendor) {
  return VendorResponse{.id = vendor.id,
                        .name = vendor.name,
                        .contactPerson = vendor.contactName.value_or(std::string()),
                        .phone = vendor.phone,
                        .email = vendor.email.value_or(std::string()),
                        .address = vendor.address.value_or(std::string()),
                        .taxNumber = vendor.taxNumber.value_or(std::string()),
                        .notes = vendor.notes.value_or(std::string()),
                        .createdAt = vendorTimeText(vendor.createdAt),
                        .isActive = vendor.isActive};
}

void addVendorDefinitions() {
  addDefinition<VendorRequest>("dto.VendorRequest");
  addDefinition<VendorResponse>("dto.VendorResponse");
}

}  // namespace norvale::dto
