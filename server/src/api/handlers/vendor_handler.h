#pragma once
// The vendor routes: the list, one vendor, creating, replacing and deleting vendors.
// They answer the vendor shape of api/dto/vendor_dto.h; the account is the configuration store's.

#include <memory>

#include "api/http/context.h"
#include "service/vendor_service.h"

namespace norvale::api::handlers {

class VendorHandler {
 public:
  explicit VendorHandler(service::VendorService& service) : service_(service) {}

  // GET /v1/vendors: 200 the vendors by name; 400 with the error's text.
  void ListVendors(Ctx& ctx);
  // GET /v1/vendors/:id: 200 the vendor; 404 with the error's text.
  void GetVendor(Ctx& ctx);
  // POST /v1/vendors: 201 the stored vendor; 400 "invalid request body" or the
  // service's or the store's text.
  void CreateVendor(Ctx& ctx);
  // PUT /v1/vendors/:id: replaces every field but the creation time (keys left out clear
  // their texts; an absent isActive is true); 200 the saved vendor; 400 "invalid
  // request body" or the service's or the store's text ("record not found" included).
  void UpdateVendor(Ctx& ctx);
  // DELETE /v1/vendors/:id: 200 {"message": "Vendor deleted successfully"}; 400 with
  // the service's or the store's text ("record not found" included).
  void DeleteVendor(Ctx& ctx);

 private:
  service::VendorService& service_;
};

std::unique_ptr<VendorHandler> NewVendorHandler(service::VendorService& service);

}  // namespace norvale::api::handlers
