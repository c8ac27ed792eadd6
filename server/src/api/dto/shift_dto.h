#pragma once
// Request records of the shift routes. The answers carry the stored records
// themselves (`model::Shift`, `model::CashMovement`, `model::Staff`).
//
// A missing key counts as empty, 0 or absent; other keys are ignored; a value of the
// wrong type (a fraction for an amount, a number for a text) makes the body unreadable.

#include <cstdint>
#include <optional>
#include <string>

#include "db/orm.h"
#include "model/shift.h"

namespace norvale::dto {

// Body of POST /v1/shifts/open.
struct OpenShiftRequest {
  std::string staffId;  // the signed-in member; empty: taken from the session
  int64_t openingCash = 0;
  std::optional<std::string> deviceId;
  std::optional<std::string> openingNotes;
};
const db::Shape<OpenShiftRequest>& describe(db::Tag<OpenShiftRequest>);

// Body of POST /v1/shifts/:id/close.
struct CloseShiftRequest {
  int64_t closingCash = 0;
  std::optional<std::string> closingNotes;
};
const db::Shape<CloseShiftRequest>& describe(db::Tag<CloseShiftRequest>);

// Body of POST /v1/shifts/:id/cash-movements.
struct CashMovementRequest {
  std::string type;
  std::optional<std::string> purpose;  // empty counts as absent
  int64_t amount = 0;
  std::optional<std::string> referenceId;
  std::optional<std::string> note;
  std::string createdById;  // the signed-in member; empty: taken from the session
};
const db::Shape<CashMovementRequest>& describe(db::Tag<CashMovementRequest>);

// The movement the service books for a request, with `createdById` as the acting member.
model::CashMovement toCashMovement(const CashMovementRequest& req, const std::string& createdById);

// Adds the request records and the shift, movement and staff records to the API document.
void addShiftDefinitions();

}  // namespace norvale::dto
