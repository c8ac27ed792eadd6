/*
 * Binds the /shifts paths, and /staff/delivery, to the methods of one ShiftHandler. The operations
 * are written out field by field: the shift reads share a view parameter and its note, and the
 * shift and movement lists are wrapped in paged. GuardedRoutes then adds the access note and
 * registers the permission guard ahead of the method. Reading, opening and closing shifts and
 * reading and booking cash movements each have a separate key. /shifts/active has to be registered
 * before /shifts/:id.
 */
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

// The choice of a shift read to leave the movements out.
Parameter shiftViewParam() {
  // Used by the list, the open shift and the single shift. It does not set required, since leaving
  // the movements out is optional. The {id} in the text is the OpenAPI spelling of the :id in the
  // registered path.
  return {.name = "view",
          .in = "query",
          .description =
              "summary: the shift's own fields and totals, without its cash movements (read them a page "
              "at a time from /shifts/{id}/cash-movements)"};
}
// Starts with a space because it is appended straight after a finished sentence. It describes the
// same choice as shiftViewParam, so a change to the accepted views has to be made in both texts.
constexpr char kSummaryNote[] =
    " Optional view=summary leaves the cash movements out; any other view answers 400 \"Invalid view: expected "
    "summary\".";

}  // namespace

void RegisterShiftRoutes(const Router::Group& group, handlers::ShiftHandler& handler,
                         service::PermissionService& permissionService) {
  dto::addShiftDefinitions();
  using H = handlers::ShiftHandler;
  const GuardedRoutes<H> routes(group, permissionService, handler);

  // The std::string wrapper is needed because two char arrays cannot be joined with +. The final
  // description is the base text, kSummaryNote, the paging note and "Requires shifts.read.", in
  // that order. The list is sent while it is being read, so once the answer has begun a store
  // failure can no longer become a 500: the status has already gone out.
  routes.get("/shifts", "shifts.read", &H::ListShifts,
             paged(Operation{.tag = "shifts",
                             .summary = "List shifts",
                             .description = std::string("The shifts of the account, newest first (ties by id); open "
                                                        "shifts are recomputed and come with their cash movements. "
                                                        "The list is written out as it is read; a failure of the "
                                                        "store part-way cuts the answer short.") +
                                            kSummaryNote,
                             .parameters = {{.name = "status",
                                             .in = "query",
                                             .description = "Only shifts of this status (open, closed)"},
                                            shiftViewParam()},
                             .responses = {{200, "The shifts", "[]model.Shift"},
                                           {400, "A view other than summary"},
                                           {500, "The store's error"}}},
                   "shifts"));

  // Before /shifts/:id, so that "active" is never taken for a shift id.
  routes.get("/shifts/active", "shifts.read", &H::GetActiveShift,
             Operation{.tag = "shifts",
                       .summary = "The open shift of a staff member",
                       .description = std::string("The staff member's open shift with its movements, its totals "
                                                  "recomputed.") +
                                      kSummaryNote,
                       .parameters = {{.name = "staffId", .in = "query", .required = true, .description = "Staff ID"},
                                      shiftViewParam()},
                       .responses = {{200, "The open shift", "model.Shift"},
                                     {400, "staffId query parameter is required, or a view other than summary"},
                                     {404, "active shift not found"},
                                     {500, "The store's error"}}});

  routes.get(
      "/shifts/:id", "shifts.read", &H::GetShift,
      Operation{.tag = "shifts",
                .summary = "One shift",
                .description =
                    std::string("The shift with its staff member and movements, its totals recomputed.") + kSummaryNote,
                .parameters = {shiftIdParam(), shiftViewParam()},
                .responses = {{200, "The shift", "model.Shift"},
                              {400, "shift ID is required, or a view other than summary"},
                              {404, "shift not found"}}});

  // Does not clash with /shifts/:id, which is registered for GET only. staffId can only confirm
  // the signed-in member; another member's id is refused with 400.
  routes.post("/shifts/open", "shifts.open.self", &H::OpenShift,
              Operation{.tag = "shifts",
                        .summary = "Open a shift",
                        .description = "Opens a shift for the signed-in staff member with the cash counted into the "
                                       "drawer. staffId may be left out; naming another member is refused.",
                        .parameters = {bodyParam("dto.OpenShiftRequest")},
                        .responses = {{201, "The new shift", "model.Shift"},
                                      {400, "invalid request body, or the service's refusal"}}});

  // An unknown shift is documented as 400 here, while reading it gives 404, so a client cannot
  // rely on one status for a missing shift.
  routes.post("/shifts/:id/close", "shifts.close.any", &H::CloseShift,
              Operation{.tag = "shifts",
                        .summary = "Close a shift",
                        .description = "Closes an open shift with the cash counted out of the drawer; the answer "
                                       "carries the expected cash and the difference.",
                        .parameters = {shiftIdParam(), bodyParam("dto.CloseShiftRequest")},
                        .responses = {{200, "The closed shift", "model.Shift"},
                                      {400,
                                       "shift ID is required, invalid request body, or the service's "
                                       "refusal (record not found for a shift the account does not have)"}}});

  // Keeping the two sale-bound purposes out of manual booking is what lets each manual movement
  // count in one total: a cash_in of 50 raises cash in alone, and an expense of 20 raises expenses
  // alone. This needs cash_movement.manage, whichever shift keys the member holds.
  routes.post("/shifts/:id/cash-movements", "cash_movement.manage", &H::AddCashMovement,
              Operation{.tag = "shifts",
                        .summary = "Add a cash movement",
                        .description = "Books cash into or out of the drawer of an open shift, by the signed-in staff "
                                       "member. createdById may be left out; naming another member is refused. The "
                                       "purposes order_change and payment_void are booked by the server with the "
                                       "sale they belong to and are refused here: every movement booked by hand "
                                       "counts in exactly one of the shift's totals (cash_in and sale in cash in, "
                                       "cash_out in cash out, refund in refunds, expense in expenses).",
                        .parameters = {shiftIdParam(), bodyParam("dto.CashMovementRequest")},
                        .responses = {{201, "The stored movement", "model.CashMovement"},
                                      {400,
                                       "shift ID is required, invalid request body, or the service's "
                                       "refusal (record not found for a shift the account does not have)"}}});

  // paged adds limit, offset and cursor after the shift id. This is where a client fetches the
  // movements that view=summary leaves out, and it asks for cash_movement.read, so shifts.read
  // alone is not enough. The order is oldest first, the opposite of the shift list, and a cursor
  // continues in that order.
  routes.get("/shifts/:id/cash-movements", "cash_movement.read", &H::GetCashMovements,
             paged(Operation{.tag = "shifts",
                             .summary = "Cash movements of a shift",
                             .description = "The shift's movements, oldest first (ties in the order they were "
                                            "booked), written out as they are read.",
                             .parameters = {shiftIdParam()},
                             .responses = {{200, "The movements", "[]model.CashMovement"},
                                           {400,
                                            "shift ID is required, a bad paging parameter, or the service's error "
                                            "(record not found for a shift the account does not have)"}}},
                   "movements"));

  // Sits outside /shifts and asks for orders.read, so it can be called without any shift key. The
  // routes object accepts methods of ShiftHandler only, and this is one of them. Status is not
  // filtered, so the answer can include members who are not active.
  routes.get("/staff/delivery", "orders.read", &H::ListDeliveryPersonnel,
             Operation{.tag = "staff",
                       .summary = "Delivery staff",
                       .description = "The account's staff members with the role delivery_person, whatever their "
                                      "status.",
                       .responses = {{200, "The delivery staff", "[]model.Staff"}, {500, "The store's error"}}});
}

}  // namespace norvale::api::v1
