#include "api/v1/shift_routes.h"

#include <string>
#include <vector>

#include "api/dto/shift_dto.h"
#include "api/http/auth_middleware.h"
#include "api/v1/route_kit.h"

namespace norvale::api::v1 {

using docs::Operation;
using docs::Parameter;
using docs::Response;

namespace {

Parameter shiftIdParam() { return idParam("Shift"); }

}  // namespace

void RegisterShiftRoutes(const Router::Group& group, handlers::ShiftHandler& handler,
                         service::PermissionService& permissionService) {
  dto::addShiftDefinitions();
  auto guard = [&](const char* key) { return RequirePermission(permissionService, key); };

  group.get("/shifts", {guard("shifts.read"), [&handler](Ctx& c) { handler.ListShifts(c); }})
      .doc(Operation{
          .tag = "shifts",
          .summary = "List shifts",
          .description = "The shifts of the account, newest first; open shifts are recomputed and come with "
                         "their cash movements." +
                         keyNote("shifts.read"),
          .parameters = {{.name = "status", .in = "query", .description = "Only shifts of this status (open, closed)"}},
          .responses = withGuards({{200, "The shifts", "[]model.Shift"}, {500, "The store's error"}}),
          .bearer = true});

  // Before /shifts/:id, so that "active" is never taken for a shift id.
  group.get("/shifts/active", {guard("shifts.read"), [&handler](Ctx& c) { handler.GetActiveShift(c); }})
      .doc(Operation{.tag = "shifts",
                     .summary = "The open shift of a staff member",
                     .description = "The staff member's open shift with its movements, its totals recomputed." +
                                    keyNote("shifts.read"),
                     .parameters = {{.name = "staffId", .in = "query", .required = true, .description = "Staff ID"}},
                     .responses = withGuards({{200, "The open shift", "model.Shift"},
                                              {400, "staffId query parameter is required"},
                                              {404, "active shift not found"},
                                              {500, "The store's error"}}),
                     .bearer = true});

  group.get("/shifts/:id", {guard("shifts.read"), [&handler](Ctx& c) { handler.GetShift(c); }})
      .doc(Operation{.tag = "shifts",
                     .summary = "One shift",
                     .description = "The shift with its staff member and movements, its totals recomputed." +
                                    keyNote("shifts.read"),
                     .parameters = {shiftIdParam()},
                     .responses = withGuards(
                         {{200, "The shift", "model.Shift"}, {400, "shift ID is required"}, {404, "shift not found"}}),
                     .bearer = true});

  group.post("/shifts/open", {guard("shifts.open.self"), [&handler](Ctx& c) { handler.OpenShift(c); }})
      .doc(Operation{.tag = "shifts",
                     .summary = "Open a shift",
                     .description = "Opens a shift for the signed-in staff member with the cash counted into the "
                                    "drawer. staffId may be left out; naming another member is refused." +
                                    keyNote("shifts.open.self"),
                     .parameters = {bodyParam("dto.OpenShiftRequest")},
                     .responses = withGuards({{201, "The new shift", "model.Shift"},
                                              {400, "invalid request body, or the service's refusal"}}),
                     .bearer = true});

  group.post("/shifts/:id/close", {guard("shifts.close.any"), [&handler](Ctx& c) { handler.CloseShift(c); }})
      .doc(Operation{.tag = "shifts",
                     .summary = "Close a shift",
                     .description = "Closes an open shift with the cash counted out of the drawer; the answer "
                                    "carries the expected cash and the difference." +
                                    keyNote("shifts.close.any"),
                     .parameters = {shiftIdParam(), bodyParam("dto.CloseShiftRequest")},
                     .responses = withGuards({{200, "The closed shift", "model.Shift"},
                                              {400,
                                               "shift ID is required, invalid request body, or the service's "
                                               "refusal"}}),
                     .bearer = true});

  group
      .post("/shifts/:id/cash-movements",
            {guard("cash_movement.manage"), [&handler](Ctx& c) { handler.AddCashMovement(c); }})
      .doc(Operation{.tag = "shifts",
                     .summary = "Add a cash movement",
                     .description = "Books cash into or out of the drawer of an open shift, by the signed-in staff "
                                    "member. createdById may be left out; naming another member is refused." +
                                    keyNote("cash_movement.manage"),
                     .parameters = {shiftIdParam(), bodyParam("dto.CashMovementRequest")},
                     .responses = withGuards({{201, "The stored movement", "model.CashMovement"},
                                              {400,
                                               "shift ID is required, invalid request body, or the service's "
                                               "refusal"}}),
                     .bearer = true});

  group
      .get("/shifts/:id/cash-movements",
           {guard("cash_movement.read"), [&handler](Ctx& c) { handler.GetCashMovements(c); }})
      .doc(Operation{.tag = "shifts",
                     .summary = "Cash movements of a shift",
                     .description = "The shift's movements, oldest first." + keyNote("cash_movement.read"),
                     .parameters = {shiftIdParam()},
                     .responses = withGuards({{200, "The movements", "[]model.CashMovement"},
                                              {400, "shift ID is required, or the service's error"}}),
                     .bearer = true});

  group.get("/staff/delivery", {guard("orders.read"), [&handler](Ctx& c) { handler.ListDeliveryPersonnel(c); }})
      .doc(
          Operation{.tag = "staff",
                    .summary = "Delivery staff",
                    .description = "The account's staff members with the role delivery_person, whatever their "
                                   "status." +
                                   keyNote("orders.read"),
                    .responses = withGuards({{200, "The delivery staff", "[]model.Staff"}, {500, "The store's error"}}),
                    .bearer = true});
}

}  // namespace norvale::api::v1
