// Drawer booking: shift checks and cash movements (see drawer.h).

#include "service/sale/drawer.h"

#include <algorithm>
#include <cctype>

#include "core/text.h"
#include "repository/queries/lookups.h"

namespace norvale::service {

// Reads only the shift's status, and a failed lookup returns before the comparison, so a store
// error reaches the caller as it is instead of turning into "shift is not open".
Status ensureShiftOpen(repository::ShiftRepository& shifts, int64_t licenseId, const std::string& shiftId) {
  // A shift a body names that is not there answers as the store does ("record not found").
  NV_ASSIGN_OR_RETURN(const model::ShiftStatus status, shifts.GetStatusByID(licenseId, shiftId));
  if (status != model::ShiftStatus::Open) return fail("shift is not open");
  return ok();
}

Status ensureShiftOpen(db::Db tx, int64_t licenseId, const std::string& shiftId) {
  // The temporary repository lives until this full expression ends, which covers the whole call;
  // the callee must not keep a reference to it.
  return ensureShiftOpen(*repository::NewShiftRepository(tx), licenseId, shiftId);
}

Status recordShiftMovement(repository::ShiftRepository& shifts, const std::string& shiftId, int64_t licenseId,
                           const std::string& type, const std::string& purpose, int64_t amount,
                           const std::string& referenceId, const std::optional<std::string>& createdById,
                           const std::string& fallbackCreatedById, const std::optional<std::string>& note) {
  // An author that is present but empty counts as absent: "" with the fallback "u7" books under
  // "u7". The check that follows runs before the movement is built, so a movement without an
  // author never reaches the repository.
  std::string author = createdById && !createdById->empty() ? *createdById : fallbackCreatedById;
  if (author.empty()) return fail("created by ID is required for cash movement");

  model::CashMovement movement;
  movement.shiftId = shiftId;
  movement.licenseId = licenseId;
  // Only the type is normalised ("SALE" is stored as "sale"); the purpose keeps its case, so
  // callers must spell it exactly.
  movement.type = text::lower(type);
  movement.purpose = purpose;
  // No sign is applied here, even for a "cash_out": the direction rests on the type alone.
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

Status bookPaymentOnDrawer(repository::ShiftRepository& shifts, int64_t licenseId, const model::Order& order,
                           const model::Payment& payment) {
  // Both conditions must hold to book anything. A skipped payment returns success, so a caller can
  // pass each payment without sorting them first.
  if (payment.status != model::PaymentStatus::Completed || payment.paymentMethod != model::PaymentMethodCash)
    return ok();
  // The payment's id becomes the movement's reference, which lets movementsByReference find it
  // again later. The shift is not checked here.
  return recordShiftMovement(shifts, payment.shiftId, licenseId, "sale", "sale", payment.amount, payment.id,
                             payment.takenByUserId, order.openedByUserId, payment.note);
}

Result<std::vector<model::CashMovement>> DrawerBook::movementsByReference(
    db::Db tx, int64_t licenseId, const std::vector<std::string>& referenceIds) {
  // With no ids nothing can match, so the answer is an empty list without a query.
  if (referenceIds.empty()) return std::vector<model::CashMovement>{};
  return repository::queries::cashMovementsByReference(tx, licenseId, referenceIds);
}

Status ShiftDrawer::ensureShiftOpen(db::Db tx, int64_t licenseId, const std::string& shiftId) {
  // The qualifier is required: inside the class the bare name finds this member first, and the
  // call would recurse without end.
  return service::ensureShiftOpen(tx, licenseId, shiftId);
}

Status ShiftDrawer::recordShiftMovement(db::Db tx, const std::string& shiftId, int64_t licenseId,
                                        const std::string& type, const std::string& purpose, int64_t amount,
                                        const std::string& referenceId, const std::optional<std::string>& createdById,
                                        const std::string& fallbackCreatedById,
                                        const std::optional<std::string>& note) {
  // Qualified for the same reason as in ensureShiftOpen.
  return service::recordShiftMovement(tx, shiftId, licenseId, type, purpose, amount, referenceId, createdById,
                                      fallbackCreatedById, note);
}

DrawerBook& shiftDrawer() {
  // Built on the first call, with initialisation that C++ makes thread-safe, and kept until the
  // process exits; callers borrow the reference and must not delete it.
  static ShiftDrawer drawer;
  return drawer;
}

}  // namespace norvale::service
