#include "api/dto/shift_dto.h"

#include "api/dto/doc_schema.h"
#include "model/staff.h"

namespace norvale::dto {

const db::Shape<OpenShiftRequest>& describe(db::Tag<OpenShiftRequest>) {
  static const db::Shape<OpenShiftRequest> t{
      "",
      "OpenShiftRequest",
      {db::field("staffId", &OpenShiftRequest::staffId), db::field("openingCash", &OpenShiftRequest::openingCash),
       db::field("deviceId", &OpenShiftRequest::deviceId), db::field("openingNotes", &OpenShiftRequest::openingNotes)}};
  return t;
}

const db::Shape<CloseShiftRequest>& describe(db::Tag<CloseShiftRequest>) {
  static const db::Shape<CloseShiftRequest> t{"",
                                              "CloseShiftRequest",
                                              {db::field("closingCash", &CloseShiftRequest::closingCash),
                                               db::field("closingNotes", &CloseShiftRequest::closingNotes)}};
  return t;
}

const db::Shape<CashMovementRequest>& describe(db::Tag<CashMovementRequest>) {
  static const db::Shape<CashMovementRequest> t{
      "",
      "CashMovementRequest",
      {db::field("type", &CashMovementRequest::type), db::field("purpose", &CashMovementRequest::purpose),
       db::field("amount", &CashMovementRequest::amount), db::field("referenceId", &CashMovementRequest::referenceId),
       db::field("note", &CashMovementRequest::note), db::field("createdById", &CashMovementRequest::createdById)}};
  return t;
}

model::CashMovement toCashMovement(const CashMovementRequest& req, const std::string& createdById) {
  model::CashMovement m;
  m.type = req.type;
  m.amount = req.amount;
  m.referenceId = req.referenceId;
  m.note = req.note;
  m.createdById = createdById;
  // An empty purpose counts as none: the service settles it by type.
  if (req.purpose && !req.purpose->empty()) m.purpose = *req.purpose;
  return m;
}

void addShiftDefinitions() {
  addDefinition<OpenShiftRequest>("dto.OpenShiftRequest");
  addDefinition<CloseShiftRequest>("dto.CloseShiftRequest");
  addDefinition<CashMovementRequest>("dto.CashMovementRequest");
  addDefinition<model::Staff>("model.Staff");
  addDefinition<model::CashMovement>("model.CashMovement");
  // The shift's relations are not columns: its staff member and its movements.
  db::Json shift = definitionSchema<model::Shift>();
  shift["properties"]["staff"] = {{"$ref", "#/definitions/model.Staff"}};
  shift["properties"]["cashMovements"] = {{"type", "array"}, {"items", {{"$ref", "#/definitions/model.CashMovement"}}}};
  docs::swaggerDocument().addDefinition("model.Shift", std::move(shift));
}

}  // namespace norvale::dto
