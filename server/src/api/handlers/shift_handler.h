#pragma once
// The shift routes: shifts, their cash movements, and the delivery staff.
//
// The acting member of a money record is always the signed-in member: the opener of
// a shift and the creator of a manual cash movement. A body that names another member
// is refused with 403 "Forbidden"; a body that names none is filled from the session.

#include <memory>
#include <optional>
#include <string>

#include "api/http/context.h"
#include "service/shift_service.h"

namespace norvale::api::handlers {

class ShiftHandler {
 public:
  explicit ShiftHandler(service::ShiftService& service) : service_(service) {}

  // The three reads of shifts answer each open shift (the list) or the shift with its cash
  // movements, written out as they are read, or without them for `view=summary`; 400
  // "Invalid view: expected summary" for any other view.
  //
  // GET /v1/shifts?status=: 200 the shifts, newest first (a non-empty status filters);
  // 500 with the error's text.
  void ListShifts(Ctx& ctx);
  // GET /v1/shifts/active?staffId=: 200 the member's open shift; 400 "staffId query
  // parameter is required"; 404 "active shift not found"; 500 with the error's text.
  void GetActiveShift(Ctx& ctx);
  // GET /v1/shifts/:id: 200 the shift; 400 "shift ID is required"; 404 "shift not found" for any failure.
  void GetShift(Ctx& ctx);
  // POST /v1/shifts/open: 201 the new shift; 400 "invalid request body"; 400 "staffId is
  // required" (no member in the body nor the session); 403 "Forbidden" for another
  // member's id; 400 with the service's text.
  void OpenShift(Ctx& ctx);
  // POST /v1/shifts/:id/close: 200 the closed shift; 400 "shift ID is required",
  // "invalid request body" or the service's text.
  void CloseShift(Ctx& ctx);
  // POST /v1/shifts/:id/cash-movements: 201 the stored movement; 400 "shift ID is
  // required", "invalid request body" or the service's text; 403 "Forbidden" for
  // another member's id as its creator.
  void AddCashMovement(Ctx& ctx);
  // GET /v1/shifts/:id/cash-movements: 200 the movements, oldest first; 400 "shift ID
  // is required" or the service's text.
  void GetCashMovements(Ctx& ctx);
  // GET /v1/staff/delivery: 200 the account's delivery staff; 500 with the error's text.
  void ListDeliveryPersonnel(Ctx& ctx);

 private:
  service::ShiftService& service_;
};

std::unique_ptr<ShiftHandler> NewShiftHandler(service::ShiftService& service);

// The acting member of a money record: the signed-in member. `named` is the member the
// body names (empty when none). Answers 403 "Forbidden" when it names someone else, or
// 400 `missingMessage` when neither the body nor the session names a member.
std::optional<std::string> actingStaffID(Ctx& ctx, const std::string& named, std::string_view missingMessage);

}  // namespace norvale::api::handlers
