#pragma once
// Drawer booking: the one place that checks a shift is open and books a cash movement on
// it. Which movement each money operation books:
// - a cash payment: a "sale" of the amount the drawer keeps (the change goes back over the
//   counter with the tender, so it is no movement of its own, never a cash-out);
// - an edit that lowers a cash-paid total: a "cash_out" of purpose "order_change" for the
//   change handed back (settlement.h), or a void of a payment given back whole;
// - a refund paid in cash: a "refund" on the shift that pays it (refunds.h);
// - a payment void: a "cash_out" of purpose "payment_void" of what the payment left in the
//   drawer, with a "cash_in" of its change when the drawer took the whole tender (voids.h).
// Every step runs inside the caller's transaction.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "db/store.h"
#include "model/orders.h"
#include "model/shift.h"
#include "repository/shift_repository.h"

namespace norvale::service {

// Purposes of the movements the server books with a sale, never recorded by hand.
inline constexpr char kPurposeOrderChange[] = "order_change";
inline constexpr char kPurposePaymentVoid[] = "payment_void";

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

// Books what the drawer keeps of a payment just recorded on `order`: a completed cash
// payment's amount as a "sale" on its shift, by its taker (else the order's opener).
// Any other payment books nothing.
Status bookPaymentOnDrawer(repository::ShiftRepository& shifts, int64_t licenseId, const model::Order& order,
                           const model::Payment& payment);

// The cash drawer of the shifts, as the settlement books on it. Every call runs on the
// caller's transaction handle.
class DrawerBook {
 public:
  virtual ~DrawerBook() = default;

  // As ensureShiftOpen above.
  virtual Status ensureShiftOpen(db::Db tx, int64_t licenseId, const std::string& shiftId) = 0;

  // As recordShiftMovement above.
  virtual Status recordShiftMovement(db::Db tx, const std::string& shiftId, int64_t licenseId, const std::string& type,
                                     const std::string& purpose, int64_t amount, const std::string& referenceId,
                                     const std::optional<std::string>& createdById,
                                     const std::string& fallbackCreatedById,
                                     const std::optional<std::string>& note) = 0;

  // The account's cash movements (of any shift) whose reference id is one of the
  // given ids, oldest first. The default reads them from the store.
  virtual Result<std::vector<model::CashMovement>> movementsByReference(db::Db tx, int64_t licenseId,
                                                                        const std::vector<std::string>& referenceIds);
};

// The drawer of the shift store: checks and movements as the functions above.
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
