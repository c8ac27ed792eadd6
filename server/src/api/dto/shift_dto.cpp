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

const View<model::CashMovement>& cashMovementRequest() {
  static const View<model::CashMovement> v{"CashMovementRequest",
                                           {"type", "purpose", "amount", "reference_id", "note", "created_by_id"}};
  return v;
}

void addShiftDefinitions() {
  auto& doc = docs::swaggerDocument();
  doc.addDefinition("dto.OpenShiftRequest", openShiftRequest().definition());
  doc.addDefinition("dto.CloseShiftRequest", closeShiftRequest().definition());
  doc.addDefinition("dto.CashMovementRequest", cashMovementRequest().definition());
  addDefinition<model::Staff>("model.Staff");
  addDefinition<model::CashMovement>("model.CashMovement");
  // The shift's relations are not columns: its staff member and its movements.
  db::Json shift = definitionSchema<model::Shift>();
  shift["properties"]["staff"] = {{"$ref", "#/definitions/model.Staff"}};
  shift["properties"]["cashMovements"] = {{"type", "array"}, {"items", {{"$ref", "#/definitions/model.CashMovement"}}}};
  doc.addDefinition("model.Shift", std::move(shift));
}

}  // namespace norvale::dto
