/*
 * Guards a shift's cash book and writes to it: one function refuses a shift that is not open, the
 * other builds a cash movement and stores it. Each comes in two forms, and the one taking a
 * transaction handle makes a shift repository on it and passes the work to the other. The two
 * steps are independent, so code that needs an open shift must run the check before it records.
 */
#include "service/sale/shift_checks.h"

#include <algorithm>
#include <cctype>

#include "core/text.h"
#include "model/shift.h"

namespace norvale::service {

Status ensureShiftOpen(repository::ShiftRepository& shifts, int64_t licenseId, const std::string& shiftId) {
  NV_ASSIGN_OR_RETURN(const model::ShiftStatus status, naming(shifts.GetStatusByID(licenseId, shiftId), "Shift"));
  if (status != model::ShiftStatus::Open) return fail("shift is not open");
  return ok();
}

Status ensureShiftOpen(db::Db tx, int64_t licenseId, const std::string& shiftId) {
  // The temporary repository lives until the whole call has returned, so the reference passed on
  // stays valid.
  return ensureShiftOpen(*repository::NewShiftRepository(tx), licenseId, shiftId);
}

Status recordShiftMovement(repository::ShiftRepository& shifts, const std::string& shiftId, int64_t licenseId,
                           const std::string& type, const std::string& purpose, int64_t amount,
                           const std::string& referenceId, const std::optional<std::string>& createdById,
                           const std::string& fallbackCreatedById, const std::optional<std::string>& note) {
  // An empty `createdById` counts as absent: "" with fallback "u3" records "u3".
  std::string author = createdById && !createdById->empty() ? *createdById : fallbackCreatedById;
  if (author.empty()) return fail("created by ID is required for cash movement");

  model::CashMovement movement;
  movement.shiftId = shiftId;
  movement.licenseId = licenseId;
  // Lowercased so that "CASH_OUT" and "cash_out" are stored alike; `purpose` is kept exactly as
  // given.
  movement.type = text::lower(type);
  movement.purpose = purpose;
  movement.amount = amount;
  movement.referenceId = referenceId;
  movement.note = note;
  movement.createdById = std::move(author);
  return shifts.AddCashMovement(movement);
}

Status recordShiftMovement(db::Db tx, const std::string& shiftId, int64_t licenseId, const std::string& type,
                           const std::string& purpose, int64_t amount, const std::string& referenceId,
                           const std::optional<std::string>& createdById, const std::string& fallbackCreatedById,
                           const std::optional<std::string>& note) {
  return recordShiftMovement(*repository::NewShiftRepository(tx), shiftId, licenseId, type, purpose, amount,
                             referenceId, createdById, fallbackCreatedById, note);
}

}  // namespace norvale::service
