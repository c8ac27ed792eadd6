#include "api/v1/vendor_routes.h"

#include <string>
#include <vector>

#include "api/dto/vendor_dto.h"
#include "api/http/auth_middleware.h"
#include "api/v1/route_kit.h"

namespace norvale::api::v1 {

using docs::Operation;
using docs::Parameter;
using docs::Response;

namespace {

Parameter vendorId() { return idParam("Vendor"); }

}  // namespace

void RegisterVendorRoutes(const Router::Group& group, handlers::VendorHandler& handler,
                          service::PermissionService& permissionService) {
  using H = handlers::VendorHandler;
  auto& p = permissionService;
  dto::addVendorDefinitions();

  group.get("/vendors", chain(p, "vendors.read", handler, &H::ListVendors))
      .doc(
          Operation{.tag = "vendors",
                    .summary = "List vendors",
                    .description = "The account's vendors, active or not, by name." + keyNote("vendors.read"),
                    .responses = withGuards({{200, "The vendors", "[]dto.VendorResponse"}, {400, "The store's error"}}),
                    .bearer = true});

  group.get("/vendors/:id", chain(p, "vendors.read", handler, &H::GetVendor))
      .doc(Operation{.tag = "vendors",
                     .summary = "One vendor",
                     .description = "The account's vendor with this id." + keyNote("vendors.read"),
                     .parameters = {vendorId()},
                     .responses = withGuards({{200, "The vendor", "dto.VendorResponse"},
                                              {404, "record not found, or vendor ID is required"}}),
                     .bearer = true});

  group.post("/vendors", chain(p, "vendors.manage", handler, &H::CreateVendor))
      .doc(Operation{.tag = "vendors",
                     .summary = "Create a vendor",
                     .description = "Stores a new, active vendor of the account; without an id it gets a new one. "
                                    "Name and phone are required." +
                                    keyNote("vendors.manage"),
                     .parameters = {bodyParam("dto.VendorRequest")},
                     .responses = withGuards({{201, "The stored vendor", "dto.VendorResponse"},
                                              {400, "invalid request body, or the service's or store's refusal"}}),
                     .bearer = true});

  group.put("/vendors/:id", chain(p, "vendors.manage", handler, &H::UpdateVendor))
      .doc(Operation{.tag = "vendors",
                     .summary = "Replace a vendor",
                     .description = "Writes every field of the vendor but its creation time: keys left out clear "
                                    "their texts, and an absent isActive makes the vendor active." +
                                    keyNote("vendors.manage"),
                     .parameters = {vendorId(), bodyParam("dto.VendorRequest")},
                     .responses = withGuards({{200, "The saved vendor", "dto.VendorResponse"},
                                              {400,
                                               "invalid request body, record not found, or the service's or "
                                               "store's refusal"}}),
                     .bearer = true});

  group.del("/vendors/:id", chain(p, "vendors.manage", handler, &H::DeleteVendor))
      .doc(Operation{.tag = "vendors",
                     .summary = "Delete a vendor",
                     .description = "Hides the vendor from every read; the purchases and expenses that name it keep "
                                    "their reference." +
                                    keyNote("vendors.manage"),
                     .parameters = {vendorId()},
                     .responses = withGuards({{200, "Vendor deleted successfully"},
                                              {400, "record not found, or the service's or store's refusal"}}),
                     .bearer = true});
}

}  // namespace norvale::api::v1
