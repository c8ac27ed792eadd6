#pragma once
// Cash shifts: opening and closing, manual drawer movements, the reads, and the
// running totals every money operation recomputes.
//
// Every operation runs in one transaction: its checks and its writes cannot
// interleave with another request (two openings for one staff member, a movement
// on a shift being closed), and a failure leaves nothing stored.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "db/store.h"
#include "model/shift.h"
#include "model/staff.h"
#include "repository/shift_repository.h"
#include "repository/staff_repository.h"

namespace norvale::service {

class ShiftService {
 public:
  virtual ~ShiftService() = default;

  // Books a manual movement on an open shift and recomputes the shift's totals. The
  // movement receives its stored type, purpose, id and creation time. The purposes the
  // server books for sales itself ("order_change", "payment_void") are refused: every
  // movement recorded by hand counts in exactly one of the shift's totals.
  virtual Status AddCashMovement(const std::string& shiftId, model::CashMovement& movement) = 0;
  // Closes an open shift; gives it as stored, with its staff member and without its
  // movements (ForEachShiftMovementPage gives them), so a long shift closes without them in
  // memory.
  virtual Result<model::Shift> CloseShift(const std::string& shiftId, int64_t closingCash,
                                          const std::optional<std::string>& closingNotes) = 0;
  virtual Result<model::Shift> GetActiveShift(const std::string& staffId) = 0;
  virtual Result<std::vector<model::Shift>> GetAllShifts(const std::optional<std::string>& status) = 0;
  virtual Result<std::vector<model::CashMovement>> GetCashMovements(const std::string& shiftId) = 0;
  virtual Result<std::vector<model::Staff>> GetDeliveryPersonnel() = 0;
  virtual Result<model::Shift> GetShiftByID(const std::string& shiftId) = 0;
  // GetShiftByID's shift without its movements, and then its movements a page at a time
  // in the same order: a long shift is answered without all of it in memory at once.
  virtual Result<model::Shift> GetShiftHeadByID(const std::string& shiftId) = 0;
  virtual Status ForEachShiftMovementPage(const std::string& shiftId,
                                          const std::function<Status(std::vector<model::CashMovement>&)>& page) = 0;
  // GetActiveShift's shift without its movements (ForEachShiftMovementPage gives them).
  virtual Result<model::Shift> GetActiveShiftHead(const std::string& staffId) = 0;
  // A window of GetAllShifts' list (open shifts recomputed, as there), without movements,
  // handed to `page` a page at a time; gives the cursor of the shifts after it when the
  // window's limit was reached (ShiftRepository::ForEachPage).
  virtual Result<std::optional<std::string>> ForEachShiftPage(
      const std::optional<std::string>& status, const db::Window& window,
      const std::function<Status(std::vector<model::Shift>&)>& page) = 0;
  // A window of GetCashMovements' list, a page at a time, after checking that the account
  // has the shift (its read's error otherwise, "record not found" for none); gives the
  // cursor of the movements after it when the window's limit was reached.
  virtual Status RequireShift(const std::string& shiftId) = 0;
  virtual Result<std::optional<std::string>> ForEachCashMovementPage(
      const std::string& shiftId, const db::Window& window,
      const std::function<Status(std::vector<model::CashMovement>&)>& page) = 0;
  virtual Result<model::Shift> OpenShift(const std::string& staffId, int64_t openingCash,
                                         const std::optional<std::string>& deviceId,
                                         const std::optional<std::string>& openingNotes) = 0;
};

// `db` opens the operations' transactions and reads the payment sums of the totals.
std::unique_ptr<ShiftService> NewShiftService(db::Db db, repository::ShiftRepository& repo,
                                              repository::StaffRepository& staffRepo);

// Recomputes and stores the totals and the expected cash of one shift of the account,
// in one statement on `tx`, from the running sums its row keeps of its cash movements (by
// type, whatever their purpose) and its completed payments; "record not found" when the
// account has no such shift. Money operations call it inside their transaction.
Status syncShiftAggregates(db::Db tx, int64_t licenseId, const std::string& shiftId);

}  // namespace norvale::service
