/*
 * Binds the vendor endpoints to methods of one VendorHandler, and pairs each with the permission
 * key that guards it and the Operation that documents it. The GuardedRoutes object carries the
 * group, permission service and handler, so a registration names just path, key, method and
 * documentation. Both reads ask for vendors.read; create, replace and delete ask for
 * vendors.manage. Schema names and status texts are plain strings that the compiler can't check,
 * so a change to the handler's answers has to be repeated here by hand.
 */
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

// Shared by the routes with :id in their path, so that they document the parameter alike.
Parameter vendorId() { return idParam("Vendor"); }

}  // namespace

void RegisterVendorRoutes(const Router::Group& group, handlers::VendorHandler& handler,
                          service::PermissionService& permissionService) {
  using H = handlers::VendorHandler;
  const GuardedRoutes<H> routes(group, permissionService, handler);
  dto::addVendorDefinitions();

  // The only route here whose Operation goes through paged.
  routes.get("/vendors", "vendors.read", &H::ListVendors,
             paged(Operation{.tag = "vendors",
                             .summary = "List vendors",
                             .description = "The account's vendors, active or not, by name (ties by id).",
                             .responses = {{200, "The vendors", "[]dto.VendorResponse"}, {400, "The store's error"}}},
                   "vendors"));

  // An unknown id is documented as 404 here, but as 400 on replace and delete, so clients must not
  // expect one status for it.
  routes.get("/vendors/:id", "vendors.read", &H::GetVendor,
             Operation{.tag = "vendors",
                       .summary = "One vendor",
                       .description = "The account's vendor with this id.",
                       .parameters = {vendorId()},
                       .responses = {{200, "The vendor", "dto.VendorResponse"},
                                     {404, "record not found, or vendor ID is required"}}});

  routes.post("/vendors", "vendors.manage", &H::CreateVendor,
              Operation{.tag = "vendors",
                        .summary = "Create a vendor",
                        .description = "Stores a new, active vendor of the account; without an id it gets a new one. "
                                       "Name and phone are required.",
                        .parameters = {bodyParam("dto.VendorRequest")},
                        .responses = {{201, "The stored vendor", "dto.VendorResponse"},
                                      {400, "invalid request body, or the service's or store's refusal"}}});

  // A replacement, not a patch: as documented, a body with just name and phone, sent for an
  // inactive vendor, clears its other texts and makes it active again.
  routes.put("/vendors/:id", "vendors.manage", &H::UpdateVendor,
             Operation{.tag = "vendors",
                       .summary = "Replace a vendor",
                       .description = "Writes every field of the vendor but its creation time: keys left out clear "
                                      "their texts, and an absent isActive makes the vendor active.",
                       .parameters = {vendorId(), bodyParam("dto.VendorRequest")},
                       .responses = {{200, "The saved vendor", "dto.VendorResponse"},
                                     {400,
                                      "invalid request body, record not found, or the service's or "
                                      "store's refusal"}}});

  // Success is a 200 with a message body, not an empty 204.
  routes.del("/vendors/:id", "vendors.manage", &H::DeleteVendor,
             Operation{.tag = "vendors",
                       .summary = "Delete a vendor",
                       .description = "Hides the vendor from every read; the purchases and expenses that name it keep "
                                      "their reference.",
                       .parameters = {vendorId()},
                       .responses = {{200, "Vendor deleted successfully", "response.Message"},
                                     {400, "record not found, or the service's or store's refusal"}}});
}

}  // namespace norvale::api::v1
