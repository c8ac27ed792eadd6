#pragma once
// The request shapes of the shift routes, picked from the shift and cash movement
// records' tables. The answers carry the stored records themselves (`model::Shift`,
// `model::CashMovement`, `model::Staff`).
//
// A missing or null key leaves the field empty, 0 or absent; other keys are ignored; a
// value of the wrong type (a fraction for an amount, a number for a text) makes the body
// unreadable.

#include "db/orm.h"
#include "model/shift.h"

namespace norvale::dto {

// Body of POST /v1/shifts/open: staffId (the signed-in member; empty: taken from the
// session), openingCash, deviceId, openingNotes.
const db::View<model::Shift>& openShiftRequest();
// Body of POST /v1/shifts/:id/close: closingCash, closingNotes.
const db::View<model::Shift>& closeShiftRequest();
// Body of POST /v1/shifts/:id/cash-movements: type, purpose (empty: settled by type),
// amount, referenceId, note, createdById (the signed-in member; empty: taken from the
// session).
const db::View<model::CashMovement>& cashMovementRequest();

// Adds the request shapes and the shift, movement and staff records to the API document.
void addShiftDefinitions();

}  // namespace norvale::dto
