#pragma once
// Cash shifts and the cash that enters or leaves their drawer.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/box.h"
#include "core/time.h"
#include "db/orm.h"
#include "model/staff.h"

namespace norvale::model {

// One amount of cash into ("sale", "cash_in") or out of ("refund", "expense",
// "cash_out") the drawer of a shift; the amount is never negative.
struct CashMovement {
  std::string id;
  std::string shiftId;
  int64_t licenseId = 0;
  std::string type;
  std::string purpose;
  int64_t amount = 0;
  std::optional<std::string> referenceId;
  std::optional<std::string> note;
  std::string createdById;
  Time createdAt;
};
const db::Table<CashMovement>& describe(db::Tag<CashMovement>);

// Whether a shift's drawer is still worked, stored as its text.
enum class ShiftStatus { Open, Closed };
std::span<const db::EnumText<ShiftStatus>> enumTexts(db::Tag<ShiftStatus>);

// The period in which one staff member works one cash drawer, with its running totals.
struct Shift {
  std::string id;
  std::string staffId;
  Box<Staff> staff;
  int64_t licenseId = 0;
  std::optional<std::string> deviceId;
  Time openedAt;
  std::optional<Time> closedAt;
  int64_t openingCash = 0;
  std::optional<int64_t> closingCash;
  std::optional<int64_t> expectedCash;
  std::optional<int64_t> difference;  // counted less expected; may be negative
  int64_t totalSales = 0;
  int64_t totalRefunds = 0;
  int64_t totalExpenses = 0;
  int64_t totalCashIn = 0;
  int64_t totalCashOut = 0;
  int64_t totalCardPayments = 0;
  db::Named<ShiftStatus> status;
  std::optional<int64_t> totalBreakMinutes;
  std::optional<std::string> openingNotes;
  std::optional<std::string> closingNotes;
  std::optional<std::vector<CashMovement>> cashMovements;
  Time createdAt;
  Time updatedAt;
};
const db::Table<Shift>& describe(db::Tag<Shift>);

}  // namespace norvale::model
