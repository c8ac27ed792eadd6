#include "api/handlers/shift_handler.h"

#include "api/dto/shift_dto.h"
#include "api/handlers/handler_util.h"
#include "api/http/answer.h"
#include "api/http/auth_middleware.h"
#include "api/http/request_body.h"
#include "api/http/response.h"

namespace norvale::api::handlers {
namespace {

// A shift with its cash movements (thousands on a busy day), written without holding
// them all as one JSON tree: the shift is rendered with one stand-in movement, whose
// text is then replaced by the movements' texts written one at a time. The answer is
// byte for byte what JSON would write for the whole shift.
void answerShift(Ctx& ctx, model::Shift shift) {
  if (!shift.cashMovements || shift.cashMovements->empty()) return response::JSON(ctx, 200, db::toJson(shift));
  std::vector<model::CashMovement> movements = std::move(*shift.cashMovements);
  shift.cashMovements.emplace(1);
  const std::string standIn = "\"cashMovements\":[" + response::text(db::toJson(shift.cashMovements->front())) + "]";
  response::ListWriter out;
  for (const auto& m : movements) out.add(db::toJson(m));
  movements = {};
  out.sendInside(ctx, response::text(db::toJson(shift)), standIn, "\"cashMovements\":[");
}

// The routes of one shift answer a shift the account does not have as its read does.
constexpr char kShiftNotFound[] = "shift not found";

}  // namespace

std::optional<std::string> actingStaffID(Ctx& ctx, const std::string& named, std::string_view missingMessage) {
  const model::Staff* me = GetAuthenticatedStaff(ctx);
  if (named.empty()) {
    if (me == nullptr || me->id.empty()) {
      response::Error(ctx, 400, missingMessage);
      return std::nullopt;
    }
    return me->id;
  }
  if (me == nullptr || me->id != named) {
    response::Error(ctx, 403, "Forbidden");
    return std::nullopt;
  }
  return named;
}

void ShiftHandler::ListShifts(Ctx& ctx) {
  std::optional<std::string> status;
  if (std::string s = ctx.query("status"); !s.empty()) status = std::move(s);
  answer(ctx, service_.GetAllShifts(status), 200, {anyError(500)});
}

void ShiftHandler::GetActiveShift(Ctx& ctx) {
  const std::string staffId = ctx.query("staffId");
  if (staffId.empty()) return response::Error(ctx, 400, "staffId query parameter is required");
  auto shift = service_.GetActiveShift(staffId);
  answer(ctx, shift, 200, {{ErrorKind::NotFound, 404, "active shift not found"}, anyError(500)});
}

void ShiftHandler::GetShift(Ctx& ctx) {
  auto id = requireParam(ctx, "id", "shift");
  if (!id) return;
  auto shift = service_.GetShiftByID(*id);
  if (!shift) return response::Error(ctx, 404, kShiftNotFound);
  answerShift(ctx, std::move(*shift));
}

void ShiftHandler::OpenShift(Ctx& ctx) {
  model::Shift req;
  if (!readJsonBody(ctx, dto::openShiftRequest(), req)) return response::Error(ctx, 400, kInvalidBodyLowercase);
  auto staffId = actingStaffID(ctx, req.staffId, "staffId is required");
  if (!staffId) return;
  answer(ctx, service_.OpenShift(*staffId, req.openingCash, req.deviceId, req.openingNotes), 201, {anyError(400)});
}

void ShiftHandler::CloseShift(Ctx& ctx) {
  auto id = requireParam(ctx, "id", "shift");
  if (!id) return;
  model::Shift req;
  if (!readJsonBody(ctx, dto::closeShiftRequest(), req)) return response::Error(ctx, 400, kInvalidBodyLowercase);
  auto closed = service_.CloseShift(*id, req.closingCash.value_or(0), req.closingNotes);
  if (!closed) return answerError(ctx, closed.error(), {{ErrorKind::NotFound, 404, kShiftNotFound}, anyError(400)});
  // A long shift closes with all its movements: written like a read of the shift.
  answerShift(ctx, std::move(*closed));
}

void ShiftHandler::AddCashMovement(Ctx& ctx) {
  auto id = requireParam(ctx, "id", "shift");
  if (!id) return;
  model::CashMovement movement;
  if (!readJsonBody(ctx, dto::cashMovementRequest(), movement)) return response::Error(ctx, 400, kInvalidBodyLowercase);
  auto createdById = actingStaffID(ctx, movement.createdById, "created by ID is required");
  if (!createdById) return;
  movement.createdById = *createdById;
  if (auto st = service_.AddCashMovement(*id, movement); !st)
    return answerError(ctx, st.error(), {{ErrorKind::NotFound, 404, kShiftNotFound}, anyError(400)});
  response::JSON(ctx, 201, db::toJson(movement));
}

void ShiftHandler::GetCashMovements(Ctx& ctx) {
  auto id = requireParam(ctx, "id", "shift");
  if (!id) return;
  answer(ctx, service_.GetCashMovements(*id), 200, {{ErrorKind::NotFound, 404, kShiftNotFound}, anyError(400)});
}

void ShiftHandler::ListDeliveryPersonnel(Ctx& ctx) {
  answer(ctx, service_.GetDeliveryPersonnel(), 200, {anyError(500)});
}

std::unique_ptr<ShiftHandler> NewShiftHandler(service::ShiftService& service) {
  return std::make_unique<ShiftHandler>(service);
}

}  // namespace norvale::api::handlers
