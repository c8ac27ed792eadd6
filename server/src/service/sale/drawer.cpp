#include "service/sale/drawer.h"

#include "service/sale/shift_checks.h"

namespace norvale::service {

Status ShiftDrawer::ensureShiftOpen(db::Db tx, int64_t licenseId, const std::string& shiftId) {
  return service::ensureShiftOpen(tx, licenseId, shiftId);
}

Status ShiftDrawer::recordShiftMovement(db::Db tx, const std::string& shiftId, int64_t licenseId,
                                        const std::string& type, const std::string& purpose, int64_t amount,
                                        const std::string& referenceId, const std::optional<std::string>& createdById,
                                        const std::string& fallbackCreatedById,
                                        const std::optional<std::string>& note) {
  return service::recordShiftMovement(tx, shiftId, licenseId, type, purpose, amount, referenceId, createdById,
                                      fallbackCreatedById, note);
}

DrawerBook& shiftDrawer() {
  static ShiftDrawer drawer;
  return drawer;
}

}  // namespace norvale::service
