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

// Which way cash moves through a drawer: into it ("sale", "cash_in") or out of it
// ("refund", "expense", "cash_out"), stored as its text.
enum class MovementType { Sale, CashIn, CashOut, Refund, Expense };
std::span<const db::EnumText<MovementType>> enumTexts(db::Tag<MovementType>);

// One amount of cash into or out of the drawer of a shift; the amount is never negative.
// A manual movement may carry a type of its own beyond the five, which no total counts.
struct CashMovement {
  std::string id;
  std::string shiftId;
  int64_t licenseId = 0;
  db::OpenNamed<MovementType> type;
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
  // The running sums of the shift's completed payment rows (cash and the non-cash
  // methods, by kind) and of its drawer movements (by type). The store's triggers keep
  // them as payments and movements are written, so the totals above are computed from
  // this one row however long the shift. Never part of the JSON.
  int64_t sumCashPayments = 0, sumCashRefunds = 0, sumCashVoids = 0;
  int64_t sumNonCashPayments = 0, sumNonCashRefunds = 0, sumNonCashVoids = 0;
  int64_t sumMovementSale = 0, sumMovementCashIn = 0, sumMovementCashOut = 0, sumMovementRefund = 0,
          sumMovementExpense = 0;
  // Retired: the refund rows of payments taken in this same shift. No trigger keeps them
  // any more (every refund a shift pays out is less of what it received); they stay
  // declared so that a store made before keeps its table's shape.
  int64_t sumCashRefundsOwn = 0, sumNonCashRefundsOwn = 0;
  // The drawer movements of payment voids: the cash a voided payment left, taken back out
  // ("cash_out") and its change put back ("cash_in").
  int64_t sumMovementVoidOut = 0, sumMovementVoidIn = 0;
  // The change handed back out of the drawer for an order ("cash_out" of purpose
  // "order_change"): the drawer kept that much less of the sale; it is no cash-out.
  int64_t sumMovementChangeOut = 0;
  // The reversal rows of order voids (refund rows of an order that a void took back), by
  // cash and the non-cash methods: a void, where a sheet counts it, not a refund.
  int64_t sumCashOrderVoids = 0, sumNonCashOrderVoids = 0;
  // The cash voids booked on this shift of payments another shift took (that shift closed
  // first): the void rows of payment voids and the reversal rows of order voids. They are
  // among this shift's cash voids and less of what it received, and the cash they gave back
  // came out of this drawer without ever having come into it: a cash-out, not less of its
  // cash in.
  int64_t sumCashVoidsForeign = 0;
};

// The drawer's figures of a shift from its running sums, each a term of the expected cash:
// opening + cashSales + cashPaidIn - cashPaidOut - cashRefunds - cashVoids - expenses. The
// card figures are beside the drawer. Carried in the shift's JSON form.
struct ShiftDrawerFigures {
  int64_t cashSales = 0;    // sale movements less the change handed back for orders
  int64_t cashPaidIn = 0;   // cash put in by hand
  int64_t cashPaidOut = 0;  // cash taken out by hand (not change, not a void)
  int64_t cashRefunds = 0;  // cash refunds paid out (order voids apart)
  int64_t cashVoids = 0;    // cash of voided payments and orders taken back out
  int64_t cardRefunds = 0;  // non-cash refund rows (order voids apart)
  int64_t cardVoids = 0;    // non-cash payment and order voids
};
ShiftDrawerFigures drawerFigures(const Shift& shift);
const db::Table<Shift>& describe(db::Tag<Shift>);

// The store's triggers that keep a shift's running sums as payment rows and drawer
// movements are inserted, changed or deleted, and the statement that recomputes every
// shift's sums from its rows (run when the triggers are installed).
struct StoreTrigger {
  std::string name;
  std::string sql;
};
const std::vector<StoreTrigger>& shiftLedgerTriggers();
// The columns of the running sums, which only the triggers write.
const std::vector<std::string>& shiftLedgerColumns();
const std::string& shiftLedgerRecomputeSql();

}  // namespace norvale::model
