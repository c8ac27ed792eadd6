#include "api/v1/config_routes.h"

#include "api/dto/config_dto.h"

namespace norvale::api::v1 {

using docs::Operation;

void RegisterPublicConfigRoutes(const Router::Group& group, handlers::ConfigHandler& handler) {
  dto::addConfigDefinitions();
  group.get("/configs", {[&handler](Ctx& c) { handler.GetConfigs(c); }})
      .doc(Operation{.tag = "configs",
                     .summary = "Configuration snapshot",
                     .description = "Answers every stored setting as key and text (secret values and the device "
                                    "token's expiry left out) with the state of the cloud synchronisation.",
                     .responses = {{200, "The settings and the synchronisation state", "dto.GlobalConfigResponse"},
                                   {500, "Failed to retrieve configurations"}}});
  group.post("/configs/refresh", {[&handler](Ctx& c) { handler.RefreshConfigs(c); }})
      .doc(Operation{.tag = "configs",
                     .summary = "Synchronise with the cloud back office",
                     .description = "Renews the device token and pulls the account's settings, staff and permission "
                                    "policies from the cloud back office; waits for the whole synchronisation. A "
                                    "request that arrives while one runs joins it and answers its result. A body "
                                    "is ignored.",
                     .responses = {{200, "Configurations refreshed successfully", "dto.RefreshConfigsResponse"},
                                   {500, "The synchronisation failed (its error text)"}}});
  group.get("/staff", {[&handler](Ctx& c) { handler.GetStaff(c); }})
      .doc(Operation{.tag = "staff",
                     .summary = "Staff list of the sign-in screen",
                     .description = "Answers every staff member of the configured account, whatever their status, "
                                    "with id, name, role and status; `staff` is null when there are none.",
                     .responses = {{200, "The staff members", "dto.StaffResponse"}, {500, "The store failed"}}});
  group.post("/staff/validate-pin", {[&handler](Ctx& c) { handler.VerifyStaffPIN(c); }})
      .doc(Operation{
          .tag = "staff",
          .summary = "Check a staff member's PIN",
          .description = "Answers whether the PIN belongs to the active staff member (a wrong PIN is answered "
                         "200 with valid false). Wrong PINs count against the same lockout as sign-in.",
          .parameters = {{.name = "body", .in = "body", .required = true, .schemaRef = "dto.StaffPinRequest"}},
          .responses = {{200, "Whether the PIN matches", "dto.StaffPinResponse"},
                        {400, "Invalid request body, or staffId and pin are required"},
                        {429, "Too many failed PIN attempts"},
                        {500, "Staff member not found, has no PIN set or is inactive, or the store failed"}}});
}

}  // namespace norvale::api::v1
