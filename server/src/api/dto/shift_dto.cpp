/*
 * Picks the columns that the shift routes read from their bodies and enters them, with the
 * answered records, in the API document. Opening and closing are two views of the same shift
 * record with no column in common, so neither body can set the other's fields.
 */
#include "api/dto/shift_dto.h"

#include "api/dto/doc_schema.h"
#include "model/staff.h"

namespace norvale::dto {

using db::View;

const View<model::Shift>& openShiftRequest() {
  static const View<model::Shift> v{"OpenShiftRequest", {"staff_id", "opening_cash", "device_id", "opening_notes"}};
  return v;
}

const View<model::Shift>& closeShiftRequest() {
  static const View<model::Shift> v{"CloseShiftRequest", {"closing_cash", "closing_notes"}};
  return v;
}

// The shift is not among the columns: the route's path names it, and a shift key in the body is
// ignored.
const View<model::CashMovement>& cashMovementRequest() {
  static const View<model::CashMovement> v{"CashMovementRequest",
                                           {"type", "purpose", "amount", "reference_id", "note", "created_by_id"}};
  return v;
}

void addShiftDefinitions() {
  using db::SchemaUse;
  addDefinition("dto.OpenShiftRequest", openShiftRequest(), SchemaUse::Request);
  addDefinition("dto.CloseShiftRequest", closeShiftRequest(), SchemaUse::Request);
  addDefinition("dto.CashMovementRequest", cashMovementRequest(), SchemaUse::Request);
  // A shift's answer carries its staff member and its movements.
  addDefinition<model::Shift>("model.Shift");
  addDefinition<model::Staff>("model.Staff");
  addDefinition<model::CashMovement>("model.CashMovement");
}

}  // namespace norvale::dto
