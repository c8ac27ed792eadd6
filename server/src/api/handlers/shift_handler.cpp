#include "api/handlers/shift_handler.h"

#include "api/dto/shift_dto.h"
#include "api/handlers/handler_util.h"
#include "api/http/answer.h"
#include "api/http/auth_middleware.h"
#include "api/http/request_body.h"
#include "api/http/response.h"

namespace norvale::api::handlers {
namespace {

constexpr char kInvalidBody[] = "invalid request body";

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
  if (!shift) return response::Error(ctx, 404, "shift not found");
  response::JSON(ctx, 200, db::toJson(*shift));
}

void ShiftHandler::OpenShift(Ctx& ctx) {
  auto req = readJsonBody<dto::OpenShiftRequest>(ctx);
  if (!req) return response::Error(ctx, 400, kInvalidBody);
  auto staffId = actingStaffID(ctx, req->staffId, "staffId is required");
  if (!staffId) return;
  answer(ctx, service_.OpenShift(*staffId, req->openingCash, req->deviceId, req->openingNotes), 201, {anyError(400)});
}

void ShiftHandler::CloseShift(Ctx& ctx) {
  auto id = requireParam(ctx, "id", "shift");
  if (!id) return;
  auto req = readJsonBody<dto::CloseShiftRequest>(ctx);
  if (!req) return response::Error(ctx, 400, kInvalidBody);
  answer(ctx, service_.CloseShift(*id, req->closingCash, req->closingNotes), 200, {anyError(400)});
}

void ShiftHandler::AddCashMovement(Ctx& ctx) {
  auto id = requireParam(ctx, "id", "shift");
  if (!id) return;
  auto req = readJsonBody<dto::CashMovementRequest>(ctx);
  if (!req) return response::Error(ctx, 400, kInvalidBody);
  auto createdById = actingStaffID(ctx, req->createdById, "created by ID is required");
  if (!createdById) return;
  model::CashMovement movement = dto::toCashMovement(*req, *createdById);
  if (auto st = service_.AddCashMovement(*id, movement); !st) return response::Error(ctx, 400, st.error().message());
  response::JSON(ctx, 201, db::toJson(movement));
}

void ShiftHandler::GetCashMovements(Ctx& ctx) {
  auto id = requireParam(ctx, "id", "shift");
  if (!id) return;
  answer(ctx, service_.GetCashMovements(*id), 200, {anyError(400)});
}

void ShiftHandler::ListDeliveryPersonnel(Ctx& ctx) {
  answer(ctx, service_.GetDeliveryPersonnel(), 200, {anyError(500)});
}

std::unique_ptr<ShiftHandler> NewShiftHandler(service::ShiftService& service) {
  return std::make_unique<ShiftHandler>(service);
}

}  // namespace norvale::api::handlers
