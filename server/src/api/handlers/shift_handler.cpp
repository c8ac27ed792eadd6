#include "api/handlers/shift_handler.h"

#include <functional>
#include <utility>

#include "api/dto/shift_dto.h"
#include "api/handlers/handler_util.h"
#include "api/http/answer.h"
#include "api/http/auth_middleware.h"
#include "api/http/request_body.h"
#include "api/http/response.h"
#include "core/log.h"

namespace norvale::api::handlers {
namespace {

// The read of one shift answers every failure so (the other routes of one shift answer the
// service's own text, "record not found" for a shift the account does not have).
constexpr char kShiftNotFound[] = "shift not found";

// Whether a shift read carries the shift's movements: `view=summary` leaves them out (the
// figures are the shift's own, whatever its length), as the order lists' summary leaves out
// the orders' relations. Answers 400 for any other view and gives nullopt.
std::optional<bool> readMovementsWanted(Ctx& ctx) {
  const std::string view = ctx.query("view");
  if (view.empty()) return true;
  if (view == "summary") return false;
  response::Error(ctx, 400, "Invalid view: expected summary");
  return std::nullopt;
}

// A shift's text around its movements, so that they can be written between as they are
// read: the text up to and with `"cashMovements":[`, the text after the list, and the
// shift's text without any movement (an empty list is omitted) for a shift that has none.
struct ShiftText {
  std::string before, after, bare;
};

ShiftText shiftText(model::Shift shift) {
  // Rendered with one stand-in movement, cut there.
  shift.cashMovements.emplace(1);
  const std::string standIn = "\"cashMovements\":[" + response::text(db::toJson(shift.cashMovements->front())) + "]";
  const std::string record = response::text(db::toJson(shift));
  shift.cashMovements.emplace();
  ShiftText out{.bare = response::text(db::toJson(shift))};
  if (const size_t at = record.find(standIn); at != std::string::npos) {
    out.before = record.substr(0, at) + "\"cashMovements\":[";
    out.after = "]" + record.substr(at + standIn.size());
  }
  return out;
}

// Writes a shift with its movements, read a page at a time, as parts to `emit`, which
// gives false once the caller has gone: the text before the movements, each movement,
// and the text after them (or the bare shift when it has none). Nothing of the shift but
// a page of its movements is held.
Status writeShiftWithMovements(service::ShiftService& service, const std::string& shiftId, const ShiftText& text,
                               const std::function<bool(std::string_view)>& emit) {
  if (text.before.empty()) return emit(text.bare) ? ok() : fail("the caller went away");
  bool any = false;
  std::string part;
  NV_TRY(service.ForEachShiftMovementPage(shiftId, [&](std::vector<model::CashMovement>& page) -> Status {
    for (const auto& m : page) {
      part.assign(any ? std::string_view(",") : std::string_view(text.before));
      any = true;
      db::appendJson(part, m);
      if (!emit(part)) return fail("the caller went away");
    }
    return ok();
  }));
  return emit(any ? text.after : text.bare) ? ok() : fail("the caller went away");
}

// Answers one shift: without movements as one text; with them written as they are read,
// each movement as text straight into the piece that goes out next. Neither the movements
// nor the answer are held whole, so a read of a long shift takes a few hundred kilobytes
// whatever the shift's size, and sixteen of them at once no more than sixteen times that.
// The answer is byte for byte what JSON would write for the whole shift.
void answerShiftRead(Ctx& ctx, service::ShiftService& service, model::Shift shift, bool withMovements) {
  if (!withMovements) {
    shift.cashMovements.reset();
    return response::JSON(ctx, 200, db::toJson(shift));
  }
  ShiftText text = shiftText(shift);
  if (text.before.empty()) return response::JSON(ctx, 200, db::Json::parse(text.bare));
  ctx.stream(200, "application/json",
             [&service, shiftId = shift.id, text = std::move(text)](const Ctx::PieceWriter& write) {
               constexpr size_t kPiece = 64 << 10;
               std::string piece = "{\"success\":true,\"data\":";
               piece.reserve(kPiece + (kPiece >> 2));
               bool peerGone = false;
               const Status st = writeShiftWithMovements(service, shiftId, text, [&](std::string_view part) {
                 piece += part;
                 if (piece.size() < kPiece) return true;
                 peerGone = !write(piece);
                 piece.clear();
                 return !peerGone;
               });
               if (!st) {
                 if (!peerGone) log::info("A shift's answer was cut short: {}", st.error().message());
                 return false;
               }
               piece += '}';
               return write(piece);
             });
}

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

// The list is read a page of shifts at a time and written out as the caller takes it; an open
// shift's movements (tens of thousands in a long one) are written a page at a time inside its
// record, as one shift's read writes them. Neither the shifts nor the answer are held whole.
void ShiftHandler::ListShifts(Ctx& ctx) {
  std::optional<std::string> status;
  if (std::string s = ctx.query("status"); !s.empty()) status = std::move(s);
  db::Window window;
  if (!readWindow(ctx, repository::shiftListOrder(), window)) return;
  const std::optional<bool> withMovements = readMovementsWanted(ctx);
  if (!withMovements) return;
  // The list's first shift is read before the answer starts: a store that cannot be read
  // answers 500 with its error's text rather than a list cut short.
  if (window.limit != 0) {
    const db::Window first{.limit = 1, .offset = window.offset, .after = window.after};
    auto probe = service_.ForEachShiftPage(status, first, [](std::vector<model::Shift>&) { return ok(); });
    if (!probe) return response::Error(ctx, 500, probe.error().message());
  }
  response::StreamPageInParts(
      ctx, [&service = service_, status, window, withMovements = *withMovements](const response::PartSink& add) {
        return service.ForEachShiftPage(status, window, [&](std::vector<model::Shift>& page) -> Status {
          for (auto& shift : page) {
            const bool open = shift.status == model::ShiftStatus::Open;
            if (!open || !withMovements) {
              shift.cashMovements.reset();
              if (!add(response::text(db::toJson(shift)), true)) return fail("the caller went away");
              continue;
            }
            bool first = true;
            NV_TRY(writeShiftWithMovements(service, shift.id, shiftText(shift), [&](std::string_view part) {
              const bool starts = std::exchange(first, false);
              return add(part, starts);
            }));
          }
          return ok();
        });
      });
}

void ShiftHandler::GetActiveShift(Ctx& ctx) {
  const std::string staffId = ctx.query("staffId");
  if (staffId.empty()) return response::Error(ctx, 400, "staffId query parameter is required");
  const std::optional<bool> withMovements = readMovementsWanted(ctx);
  if (!withMovements) return;
  auto shift = service_.GetActiveShiftHead(staffId);
  if (!shift)
    return answerError(ctx, shift.error(), {{ErrorKind::NotFound, 404, "active shift not found"}, anyError(500)});
  answerShiftRead(ctx, service_, std::move(*shift), *withMovements);
}

void ShiftHandler::GetShift(Ctx& ctx) {
  auto id = requireParam(ctx, "id", "shift");
  if (!id) return;
  const std::optional<bool> withMovements = readMovementsWanted(ctx);
  if (!withMovements) return;
  auto head = service_.GetShiftHeadByID(*id);
  if (!head) return response::Error(ctx, 404, kShiftNotFound);
  answerShiftRead(ctx, service_, std::move(*head), *withMovements);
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
  // The closed shift answers with all its movements, written as a read of the shift writes
  // them, a page at a time once the close is stored: a long shift closes without its
  // movements in memory.
  answerShiftRead(ctx, service_, std::move(*closed), true);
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
