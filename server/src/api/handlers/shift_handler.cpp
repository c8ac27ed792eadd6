#include "api/handlers/shift_handler.h"

#include "api/dto/shift_dto.h"
#include "api/handlers/handler_util.h"
#include "api/http/answer.h"
#include "api/http/auth_middleware.h"
#include "api/http/request_body.h"
#include "api/http/response.h"
#include "core/log.h"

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

// The read of one shift answers every failure so (the other routes of one shift answer the
// service's own text, "record not found" for a shift the account does not have).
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
  db::Window window;
  if (!readWindow(ctx, repository::shiftListOrder(), window)) return;
  auto page = service_.ListShiftsPage(status, window);
  if (!page) return response::Error(ctx, 500, page.error().message());
  answerPage(ctx, *page, [](const model::Shift& s) { return db::toJson(s); });
}

void ShiftHandler::GetActiveShift(Ctx& ctx) {
  const std::string staffId = ctx.query("staffId");
  if (staffId.empty()) return response::Error(ctx, 400, "staffId query parameter is required");
  auto shift = service_.GetActiveShift(staffId);
  answer(ctx, shift, 200, {{ErrorKind::NotFound, 404, "active shift not found"}, anyError(500)});
}

// A shift read by id is written as it is read: the shift, then its movements a page at
// a time, each written as text straight into the piece that goes out next. Neither the
// movements nor the answer are held whole, so a read of a long shift takes a few hundred
// kilobytes whatever the shift's size, and sixteen of them at once no more than sixteen
// times that. The answer is byte for byte what JSON would write for the whole shift.
void ShiftHandler::GetShift(Ctx& ctx) {
  auto id = requireParam(ctx, "id", "shift");
  if (!id) return;
  auto head = service_.GetShiftHeadByID(*id);
  if (!head) return response::Error(ctx, 404, kShiftNotFound);
  model::Shift shift = std::move(*head);
  // The shift's text around its movements: rendered with one stand-in movement, cut there.
  shift.cashMovements.emplace(1);
  const std::string standIn = "\"cashMovements\":[" + response::text(db::toJson(shift.cashMovements->front())) + "]";
  std::string record = response::text(db::toJson(shift));
  const size_t at = record.find(standIn);
  // Without any movement the shift reads as its own read gives it (an empty list is omitted).
  shift.cashMovements.emplace();
  std::string bare = response::text(db::toJson(shift));
  if (at == std::string::npos) return response::JSON(ctx, 200, db::Json::parse(bare));
  std::string before = record.substr(0, at) + "\"cashMovements\":[";
  std::string after = "]" + record.substr(at + standIn.size());
  ctx.stream(200, "application/json",
             [&service = service_, shiftId = *id, before = std::move(before), after = std::move(after),
              bare = std::move(bare)](const Ctx::PieceWriter& write) {
               constexpr size_t kPiece = 64 << 10;
               std::string piece = "{\"success\":true,\"data\":";
               piece.reserve(kPiece + (kPiece >> 2));
               bool any = false, peerGone = false;
               const Status st = service.ForEachShiftMovementPage(
                   shiftId, [&](std::vector<model::CashMovement>& page) -> Status {
                     for (const auto& m : page) {
                       piece += any ? std::string_view(",") : std::string_view(before);
                       any = true;
                       db::appendJson(piece, m);
                       if (piece.size() < kPiece) continue;
                       if (!write(piece)) {
                         peerGone = true;
                         return fail("the caller went away");
                       }
                       piece.clear();
                     }
                     return ok();
                   });
               if (!st) {
                 if (!peerGone) log::info("A shift's answer was cut short: {}", st.error().message());
                 return false;
               }
               piece += any ? after : bare;
               piece += '}';
               return write(piece);
             });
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
  // A shift the account does not have is refused as the service words it ("record not found").
  if (!closed) return answerError(ctx, closed.error(), {anyError(400)});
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
  if (auto st = service_.AddCashMovement(*id, movement); !st) return response::Error(ctx, 400, st.error().message());
  response::JSON(ctx, 201, db::toJson(movement));
}

// A shift's movements (tens of thousands in a long shift) are written out as they are read,
// a page at a time, as the order lists are: a reader holds a page and a piece of the answer,
// never the whole list or its JSON.
void ShiftHandler::GetCashMovements(Ctx& ctx) {
  auto id = requireParam(ctx, "id", "shift");
  if (!id) return;
  db::Window window;
  if (!readWindow(ctx, repository::cashMovementListOrder(), window)) return;
  if (auto st = service_.RequireShift(*id); !st)
    return answerError(ctx, st.error(), {anyError(400)});
  response::StreamPage(ctx, [&service = service_, shiftId = *id, window](const response::ElementSink& add) {
    std::string text;
    return service.ForEachCashMovementPage(shiftId, window, [&](std::vector<model::CashMovement>& page) -> Status {
      for (const auto& m : page) {
        text.clear();
        db::appendJson(text, m);
        if (!add(text)) return fail("the caller went away");
      }
      return ok();
    });
  });
}

void ShiftHandler::ListDeliveryPersonnel(Ctx& ctx) {
  answer(ctx, service_.GetDeliveryPersonnel(), 200, {anyError(500)});
}

std::unique_ptr<ShiftHandler> NewShiftHandler(service::ShiftService& service) {
  return std::make_unique<ShiftHandler>(service);
}

}  // namespace norvale::api::handlers
