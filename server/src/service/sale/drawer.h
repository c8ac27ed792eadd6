#pragma once
// The cash drawer of the shifts as the settlement books on it.

#include "service/sale/settlement.h"

namespace norvale::service {

// The drawer of the shift store: checks and movements go through the shift checks.
class ShiftDrawer final : public DrawerBook {
 public:
  Status ensureShiftOpen(db::Db tx, int64_t licenseId, const std::string& shiftId) override;
  Status recordShiftMovement(db::Db tx, const std::string& shiftId, int64_t licenseId, const std::string& type,
                             const std::string& purpose, int64_t amount, const std::string& referenceId,
                             const std::optional<std::string>& createdById, const std::string& fallbackCreatedById,
                             const std::optional<std::string>& note) override;
};

// The one drawer of the process (it holds no state).
DrawerBook& shiftDrawer();

}  // namespace norvale::service
