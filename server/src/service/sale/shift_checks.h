#pragma once
// The two steps every money operation takes on a shift, inside its caller's
// transaction: check that the shift is open, and book one drawer movement on it.
// Each comes in two forms: on a shift repository the caller has bound to its
// transaction, or on the transaction handle itself.

#include <cstdint>
#include <optional>
#include <string>

#include "core/error.h"
#include "db/store.h"
#include "repository/shift_repository.h"

namespace norvale::service {

// No error when the account's shift with that id is "open"; "record not found" when
// there is no such shift (also for an empty id); otherwise "shift is not open".
Status ensureShiftOpen(repository::ShiftRepository& shifts, int64_t licenseId, const std::string& shiftId);
Status ensureShiftOpen(db::Db tx, int64_t licenseId, const std::string& shiftId);

// Books one cash movement: the type lower-cased, the purpose as given, the reference
// stored even when empty, the author the given one when not empty, else the fallback
// ("created by ID is required for cash movement" when both are empty). Checks neither
// the amount nor the shift: callers pass positive amounts and call ensureShiftOpen first.
Status recordShiftMovement(repository::ShiftRepository& shifts, const std::string& shiftId, int64_t licenseId,
                           const std::string& type, const std::string& purpose, int64_t amount,
                           const std::string& referenceId, const std::optional<std::string>& createdById,
                           const std::string& fallbackCreatedById, const std::optional<std::string>& note);
Status recordShiftMovement(db::Db tx, const std::string& shiftId, int64_t licenseId, const std::string& type,
                           const std::string& purpose, int64_t amount, const std::string& referenceId,
                           const std::optional<std::string>& createdById, const std::string& fallbackCreatedById,
                           const std::optional<std::string>& note);

}  // namespace norvale::service
