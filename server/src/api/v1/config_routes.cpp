/*
 * Registers what a client needs before anyone has signed in: the settings snapshot, a
 * synchronisation on demand, the staff list and the PIN check. All four go on through Routes::open
 * with no permission key, so the documented answers and the PIN lockout have to suit a caller
 * without a token.
 */
#include "api/v1/config_routes.h"

#include "api/dto/config_dto.h"
#include "api/v1/route_kit.h"
#include "docs/pin_lockout.h"

namespace norvale::api::v1 {

void RegisterPublicConfigRoutes(const Router::Group& group, handlers::ConfigHandler& handler) {
  using H = handlers::ConfigHandler;
  dto::addConfigDefinitions();
  const auto routes = Routes<H>::open(group, handler);
  // The secret values and the token expiry have to stay out of this answer, because the route asks
  // for no token.
  routes.get("/configs", &H::GetConfigs,
             operation("configs", "Configuration snapshot",
                       "Answers every stored setting as key and text (secret values and the device token's expiry "
                       "left out) with the state of the cloud synchronisation.",
                       {},
                       {{200, "The settings and the synchronisation state", "dto.GlobalConfigResponse"},
                        {500, "Failed to retrieve configurations"}}));
  // If a second request arrives while the first is synchronising, one synchronisation runs and
  // both get its result, a failure included. The parameter list is empty because the body is
  // ignored.
  routes.post("/configs/refresh", &H::RefreshConfigs,
              operation("configs", "Synchronise with the cloud back office",
                        "Renews the device token and pulls the account's settings, staff and permission policies "
                        "from the cloud back office; waits for the whole synchronisation. A request that arrives "
                        "while one runs joins it and answers its result. A body is ignored.",
                        {},
                        {{200, "Configurations refreshed successfully", "dto.RefreshConfigsResponse"},
                         {500, "The synchronisation failed (its error text)"}}));
  // A client has to expect null in place of an empty array. The list also holds members who are
  // not active, and for those the PIN check below answers 500.
  routes.get("/staff", &H::GetStaff,
             operation("staff", "Staff list of the sign-in screen",
                       "Answers every staff member of the configured account, whatever their status, with id, name, "
                       "role and status; `staff` is null when there are none.",
                       {}, {{200, "The staff members", "dto.StaffResponse"}, {500, "The store failed"}}));
  // A wrong PIN is not an error status, so the caller has to read valid in the body; a 200 alone
  // proves nothing. An unknown or inactive member, or one without a PIN, is answered 500 and not
  // 404. Failed tries here and at sign-in add up towards the same lockouts.
  routes.post("/staff/validate-pin", &H::VerifyStaffPIN,
              operation("staff", "Check a staff member's PIN",
                        "Answers whether the PIN belongs to the active staff member (a wrong PIN is answered 200 "
                        "with valid false). Wrong PINs count against the same lockouts as sign-in: " +
                            std::string(docs::kPinLockoutText),
                        {bodyParam("dto.StaffPinRequest")},
                        {{200, "Whether the PIN matches", "dto.StaffPinResponse"},
                         {400, "Invalid request body, or staffId and pin are required"},
                         docs::pinLockedResponse(),
                         {500, "Staff member not found, has no PIN set or is inactive, or the store failed"}}));
}

}  // namespace norvale::api::v1
