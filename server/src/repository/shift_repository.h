#pragma once
// Cash shifts and the movements of their drawer. Shifts and movements are never
// deleted; a movement is never changed.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/time.h"
#include "db/keyset.h"
#include "db/store.h"
#include "model/shift.h"

namespace norvale::repository {

// Which manual withdrawals from the drawer to read; each condition applies when given.
struct WithdrawalFilter {
  std::optional<std::string> shiftId;
  std::optional<std::string> createdById;
  std::optional<Time> from;  // created at or after
  std::optional<Time> to;    // created at or before
};

class ShiftRepository {
 public:
  virtual ~ShiftRepository() = default;

  virtual Status Create(model::Shift& shift) = 0;
  // The shift of the account with its staff member and its movements (oldest first).
  virtual Result<model::Shift> GetByID(int64_t licenseId, const std::string& id) = 0;
  // The shift of the account with its staff member, without its movements (a reader that
  // takes them a page at a time). By default GetByID's shift, its movements dropped.
  virtual Result<model::Shift> GetWithStaffByID(int64_t licenseId, const std::string& id) {
    NV_ASSIGN_OR_RETURN(model::Shift shift, GetByID(licenseId, id));
    shift.cashMovements.reset();
    return shift;
  }
  // The movements of a shift in GetByID's order, `pageSize` at a time; an error of `page`
  // stops. By default GetCashMovements' list as one page.
  using MovementPageFn = std::function<Status(std::vector<model::CashMovement>& page)>;
  virtual Status ForEachCashMovementPage(const std::string& shiftId, int64_t pageSize, const MovementPageFn& page) {
    NV_TRY(ForEachCashMovementPage(shiftId, db::Window{}, pageSize, page));
    return ok();
  }
  // The same within a window of that list (cashMovementListOrder); gives the cursor of the
  // movements after the last one handed out when the window's limit was reached.
  virtual Result<std::optional<std::string>> ForEachCashMovementPage(const std::string& shiftId,
                                                                     const db::Window& window, int64_t pageSize,
                                                                     const MovementPageFn& page) {
    (void)pageSize;
    if (window.limit >= 0 || window.offset > 0 || window.after) return fail("paging is not supported here");
    NV_ASSIGN_OR_RETURN(auto all, GetCashMovements(shiftId));
    if (!all.empty()) NV_TRY(page(all));
    return std::optional<std::string>();
  }
  // The shift row alone, without its staff member or movements (the money steps' checks).
  virtual Result<model::Shift> GetRowByID(int64_t licenseId, const std::string& id) = 0;
  // The shift's status alone (checking that a shift is open reads no more of it).
  virtual Result<model::ShiftStatus> GetStatusByID(int64_t licenseId, const std::string& id) = 0;
  // The staff member's open shift, with its staff member and movements.
  virtual Result<model::Shift> GetActiveShift(int64_t licenseId, const std::string& staffId) = 0;
  // The same without its movements. By default GetActiveShift's shift, its movements dropped.
  virtual Result<model::Shift> GetActiveShiftWithStaff(int64_t licenseId, const std::string& staffId) {
    NV_ASSIGN_OR_RETURN(model::Shift shift, GetActiveShift(licenseId, staffId));
    shift.cashMovements.reset();
    return shift;
  }
  // The account's shifts (of one status when one is given), newest first, with their
  // staff members and without movements.
  virtual Result<std::vector<model::Shift>> GetAll(int64_t licenseId, const std::optional<std::string>& status) = 0;
  // A window of GetAll's list (shiftListOrder: newest first, ties by id), with their staff
  // members, `pageSize` at a time; an error of `page` stops. Gives the cursor of the shifts
  // after the last one handed out when the window's limit was reached. By default the whole
  // of GetAll's list as one page (no window).
  using ShiftPageFn = std::function<Status(std::vector<model::Shift>& page)>;
  virtual Result<std::optional<std::string>> ForEachPage(int64_t licenseId, const std::optional<std::string>& status,
                                                         const db::Window& window, int64_t pageSize,
                                                         const ShiftPageFn& page) {
    (void)pageSize;
    if (window.limit >= 0 || window.offset > 0 || window.after) return fail("paging is not supported here");
    NV_ASSIGN_OR_RETURN(auto all, GetAll(licenseId, status));
    if (!all.empty()) NV_TRY(page(all));
    return std::optional<std::string>();
  }
  // Writes only the running totals and the expected cash of the shift.
  virtual Status UpdateTotals(int64_t licenseId, model::Shift& shift) = 0;
  // Writes every column of the shift, zero values included, to the row with its id in the account.
  virtual Status Update(int64_t licenseId, model::Shift& shift) = 0;
  virtual Status AddCashMovement(model::CashMovement& movement) = 0;
  // The movements of a shift, oldest first (by shift id alone).
  virtual Result<std::vector<model::CashMovement>> GetCashMovements(const std::string& shiftId) = 0;
  // A window of the account's manual withdrawals from the drawer that meet the filter, in
  // drawerWithdrawalOrder (newest first): its "cash_out" movements of purpose
  // "drawer_withdrawal", and those stored without a purpose that refer to nothing.
  virtual Result<db::Page<model::CashMovement>> ListWithdrawalPage(int64_t licenseId, const WithdrawalFilter& filter,
                                                                   const db::Window& window) = 0;
  // The sum of a shift's movements of one type; 0 when there are none.
  virtual Result<int64_t> SumCashMovementsByType(const std::string& shiftId, const std::string& type) = 0;
  // A repository bound to the given transaction.
  virtual std::unique_ptr<ShiftRepository> WithTx(db::Db tx) const = 0;
};

std::unique_ptr<ShiftRepository> NewShiftRepository(db::Db db);

// The order of the account's shift list: newest first, ties by id.
const db::KeysetOrder& shiftListOrder();
// The order of a shift's movements: oldest first, ties in the order the rows were written.
const db::KeysetOrder& cashMovementListOrder();
// The order of the account's withdrawals: newest first, ties in the reverse of the order
// the rows were written.
const db::KeysetOrder& drawerWithdrawalOrder();

}  // namespace norvale::repository
