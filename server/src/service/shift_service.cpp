#include "service/shift_service.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "core/text.h"
#include "core/time.h"
#include "db/orm.h"
#include "model/orders.h"
#include "service/account.h"
#include "service/sale/drawer.h"

namespace norvale::service {
namespace {

using model::CashMovement;
using model::MovementType;
using model::Shift;

using text::lower;

// Sums of a shift's movements by type.
struct MovementSums {
  int64_t sale = 0, cashIn = 0, cashOut = 0, refund = 0, expense = 0;
};

// The movement sums as the store keeps them in the shift's row.
MovementSums movementSums(const Shift& row) {
  return MovementSums{.sale = row.sumMovementSale,
                      .cashIn = row.sumMovementCashIn,
                      .cashOut = row.sumMovementCashOut,
                      .refund = row.sumMovementRefund,
                      .expense = row.sumMovementExpense};
}

int64_t expectedCash(const Shift& shift, const MovementSums& m) {
  return std::max<int64_t>(0, shift.openingCash + m.sale + m.cashIn - m.cashOut - m.refund - m.expense);
}

// Fills the totals of a shift from the running sums of `row`, the shift's row as
// stored now (the store's triggers keep those sums as payments and movements are
// written, so this reads one row however long the shift).
//
// Each total has one meaning on every shift, whichever shift took the sale:
// - The sales ("Total Received") and the card payments are what the shift took, less every
//   refund it paid out (of its own sales or of another shift's) and every void booked on it
//   (a payment void, or the money an order void gave back; of its own sale, or of a sale of a
//   shift closed before it). They are not floored: a shift that gave back more than it took
//   received less than nothing, and its sales are still its cash net plus its card net.
// - The refunds are refunds only: what an order void gives back is a void, like a payment
//   void, and counts in neither shift's refunds.
// - Cash in is what the drawer kept of its own takings: the sales' cash (the amount, the
//   change having gone back with the tender), less the change it handed back for an order
//   later (an edit that lowered a paid total), less the cash of its own payments and orders
//   voided (as if never taken), and the paid-ins. Cash out is the cash people took out, and
//   the cash the drawer gave back for a void of another shift's sale (that shift closed, so
//   this drawer never took that cash in). Change is never a cash-out, and a void's own
//   movements cancel the voided sale's cash in.
// So the expected cash, what went in and out of the drawer, is the opening cash + cash in -
// cash out - cash refunds - expenses, and neither cash figure falls below 0.
void applyAggregates(Shift& shift, const Shift& row) {
  const MovementSums m = movementSums(row);
  const int64_t nonCashNet = row.sumNonCashPayments - row.sumNonCashRefunds - row.sumNonCashVoids;
  shift.totalCashIn = m.sale + m.cashIn - row.sumMovementVoidOut - row.sumMovementChangeOut - row.sumCashOrderVoids +
                      row.sumCashVoidsForeign;
  shift.totalCashOut =
      std::max<int64_t>(0, m.cashOut - row.sumMovementVoidOut - row.sumMovementChangeOut) + row.sumCashVoidsForeign;
  shift.totalExpenses = m.expense;
  shift.totalRefunds = m.refund - row.sumCashOrderVoids + row.sumNonCashRefunds - row.sumNonCashOrderVoids;
  shift.totalCardPayments = nonCashNet;
  shift.totalSales = row.sumCashPayments - row.sumCashRefunds - row.sumCashVoids + nonCashNet;
  shift.expectedCash = expectedCash(shift, m);
}

// The totals of `applyAggregates`, for the store to compute from the row's own running
// sums in the statement that writes them: a money operation, which has no use for the
// row, neither reads it nor sends it back. The two forms must give the same figures (a
// read that finds other totals than its own writes them back); the shift tests hold them
// to that.
const db::FieldsUpdate<Shift>& totalsFromSums() {
  // Every payment and drawer movement runs it: its statement is built once.
  static const db::FieldsUpdate<Shift> update(
      [] {
        const std::string nonCashNet = "(sum_non_cash_payments - sum_non_cash_refunds - sum_non_cash_voids)";
        return std::vector<db::Set>{
            db::setExpr("total_cash_in",
                        "sum_movement_sale + sum_movement_cash_in - sum_movement_void_out - sum_movement_change_out - "
                        "sum_cash_order_voids + sum_cash_voids_foreign"),
            db::setExpr("total_cash_out",
                        "MAX(0, sum_movement_cash_out - sum_movement_void_out - sum_movement_change_out) + "
                        "sum_cash_voids_foreign"),
            db::setExpr("total_expenses", "sum_movement_expense"),
            db::setExpr("total_refunds",
                        "sum_movement_refund - sum_cash_order_voids + sum_non_cash_refunds - sum_non_cash_order_voids"),
            db::setExpr("total_card_payments", nonCashNet),
            db::setExpr("total_sales", "sum_cash_payments - sum_cash_refunds - sum_cash_voids + " + nonCashNet),
            db::setExpr("expected_cash",
                        "MAX(0, opening_cash + sum_movement_sale + sum_movement_cash_in - sum_movement_cash_out - "
                        "sum_movement_refund - sum_movement_expense)"),
        };
      }(),
      "id = ? AND license_id = ?");
  return update;
}

bool sameTotals(const Shift& a, const Shift& b) {
  return a.expectedCash == b.expectedCash && a.totalSales == b.totalSales && a.totalRefunds == b.totalRefunds &&
         a.totalExpenses == b.totalExpenses && a.totalCashIn == b.totalCashIn && a.totalCashOut == b.totalCashOut &&
         a.totalCardPayments == b.totalCardPayments;
}

// Recomputes and stores the totals of a loaded shift; on failure the shift is left as it was.
Status storeAggregates(repository::ShiftRepository& repo, int64_t licenseId, Shift& shift) {
  NV_ASSIGN_OR_RETURN(const Shift row, repo.GetRowByID(shift.licenseId, shift.id));
  Shift updated = shift;
  applyAggregates(updated, row);
  NV_TRY(repo.UpdateTotals(licenseId, updated));
  shift = std::move(updated);
  return ok();
}

// The open shifts of a list, read again whole (with their movements) and their totals
// recomputed and stored: a list answers an open shift as its own read does.
Status refreshOpenShifts(repository::ShiftRepository& repo, int64_t licenseId, std::vector<Shift>& shifts) {
  for (auto& entry : shifts) {
    if (entry.status != model::ShiftStatus::Open) continue;
    NV_ASSIGN_OR_RETURN(Shift fresh, repo.GetByID(licenseId, entry.id));
    NV_TRY(storeAggregates(repo, licenseId, fresh));
    entry = std::move(fresh);
  }
  return ok();
}

class shiftService final : public ShiftService {
 public:
  shiftService(db::Db db, repository::ShiftRepository& repo, repository::StaffRepository& staffRepo)
      : db_(db), repo_(repo), staffRepo_(staffRepo) {}

  Status AddCashMovement(const std::string& shiftId, CashMovement& movement) override {
    const db::OpenNamed<MovementType> type = lower(movement.type.text());
    std::string purpose = movement.purpose;
    // A type of its own keeps its purpose as "cash_in" does.
    switch (type.value().value_or(MovementType::CashIn)) {
      case MovementType::Sale:
      case MovementType::Refund:
      case MovementType::Expense:
        purpose = type.text();
        break;
      case MovementType::CashOut:
        if (purpose != "expense" && purpose != "order_change" && purpose != "payment_void" &&
            purpose != "drawer_withdrawal")
          purpose = "drawer_withdrawal";
        break;
      case MovementType::CashIn:
        if (purpose.empty()) purpose = "general";
        break;
    }

    if (shiftId.empty()) return fail("shift ID is required");
    if (movement.amount <= 0) return fail("amount must be greater than zero");
    if (type.empty()) return fail("movement type is required");
    if (movement.createdById.empty()) return fail("created by ID is required");
    // The change handed back for an order and the cash of a voided payment are booked by
    // the server with the sale they belong to, and the totals net them against that
    // sale's cash in. Recorded by hand, with no sale behind them, they would lower the
    // expected cash while showing in neither the cash in nor the cash out.
    if (purpose == kPurposeOrderChange || purpose == kPurposePaymentVoid)
      return fail(
          fmt::format("purpose {} is booked by the server with its sale and cannot be recorded by hand", purpose));

    const int64_t lic = accountId();
    return db_.Transaction([&](db::Db tx) -> Status {
      auto repo = repo_.WithTx(tx);
      NV_ASSIGN_OR_RETURN(Shift shift, repo->GetByID(lic, shiftId));
      if (shift.status != model::ShiftStatus::Open) return fail("cannot add cash movement to a closed shift");
      CashMovement m = movement;
      m.shiftId = shiftId;
      m.licenseId = lic;
      m.type = type;
      m.purpose = purpose;
      NV_TRY(repo->AddCashMovement(m));
      if (!shift.cashMovements) shift.cashMovements.emplace();
      shift.cashMovements->push_back(m);
      NV_TRY(storeAggregates(*repo, lic, shift));
      movement = std::move(m);
      return ok();
    });
  }

  Result<Shift> CloseShift(const std::string& shiftId, int64_t closingCash,
                           const std::optional<std::string>& closingNotes) override {
    if (shiftId.empty()) return fail("shift ID is required");
    if (closingCash < 0) return fail("closing cash cannot be negative");
    const int64_t lic = accountId();
    Shift out;
    NV_TRY(db_.Transaction([&](db::Db tx) -> Status {
      auto repo = repo_.WithTx(tx);
      // Without its movements: the route writes them out after the close, a page at a time.
      NV_ASSIGN_OR_RETURN(Shift shift, repo->GetWithStaffByID(lic, shiftId));
      if (shift.status != model::ShiftStatus::Open) return fail("shift is already closed");
      NV_ASSIGN_OR_RETURN(const Shift row, repo->GetRowByID(lic, shiftId));
      applyAggregates(shift, row);
      shift.closedAt = Time::now();
      shift.closingCash = closingCash;
      shift.difference = closingCash - shift.expectedCash.value_or(0);
      shift.status = model::ShiftStatus::Closed;
      shift.closingNotes = closingNotes;
      NV_TRY(repo->Update(lic, shift));
      out = std::move(shift);
      return ok();
    }));
    return out;
  }

  Result<Shift> GetActiveShift(const std::string& staffId) override {
    if (staffId.empty()) return fail("staff ID is required");
    const int64_t lic = accountId();
    Shift out;
    NV_TRY(db_.Transaction([&](db::Db tx) -> Status {
      auto repo = repo_.WithTx(tx);
      NV_ASSIGN_OR_RETURN(out, repo->GetActiveShift(lic, staffId));
      // A failed recomputation still answers with the totals as stored.
      (void)storeAggregates(*repo, lic, out);
      return ok();
    }));
    return out;
  }

  Result<std::vector<Shift>> GetAllShifts(const std::optional<std::string>& status) override {
    const int64_t lic = accountId();
    std::vector<Shift> out;
    NV_TRY(db_.Transaction([&](db::Db tx) -> Status {
      auto repo = repo_.WithTx(tx);
      NV_ASSIGN_OR_RETURN(out, repo->GetAll(lic, status));
      return refreshOpenShifts(*repo, lic, out);
    }));
    return out;
  }

  Result<Shift> GetActiveShiftHead(const std::string& staffId) override {
    if (staffId.empty()) return fail("staff ID is required");
    NV_ASSIGN_OR_RETURN(Shift out, repo_.GetActiveShiftWithStaff(accountId(), staffId));
    return withTotals(std::move(out));
  }

  // Each open shift is answered with the totals its own read gives (written back where the
  // stored ones disagree); a closed shift as stored.
  Result<std::optional<std::string>> ForEachShiftPage(const std::optional<std::string>& status,
                                                      const db::Window& window,
                                                      const std::function<Status(std::vector<Shift>&)>& page) override {
    constexpr int64_t kPage = 200;
    return repo_.ForEachPage(accountId(), status, window, kPage, [&](std::vector<Shift>& shifts) -> Status {
      for (auto& entry : shifts) {
        if (entry.status != model::ShiftStatus::Open) continue;
        NV_ASSIGN_OR_RETURN(entry, withTotals(std::move(entry)));
      }
      return page(shifts);
    });
  }

  Status RequireShift(const std::string& shiftId) override {
    if (shiftId.empty()) return fail("shift ID is required");
    NV_TRY(repo_.GetRowByID(accountId(), shiftId));
    return ok();
  }

  Result<std::optional<std::string>> ForEachCashMovementPage(
      const std::string& shiftId, const db::Window& window,
      const std::function<Status(std::vector<CashMovement>&)>& page) override {
    constexpr int64_t kPage = 500;
    return repo_.ForEachCashMovementPage(shiftId, window, kPage, page);
  }

  Result<std::vector<CashMovement>> GetCashMovements(const std::string& shiftId) override {
    if (shiftId.empty()) return fail("shift ID is required");
    NV_ASSIGN_OR_RETURN(Shift shift, repo_.GetByID(accountId(), shiftId));
    return std::move(shift.cashMovements).value_or(std::vector<CashMovement>{});
  }

  Result<std::vector<model::Staff>> GetDeliveryPersonnel() override {
    return staffRepo_.FindAllByRole(accountId(), "delivery_person");
  }

  Result<Shift> GetShiftByID(const std::string& shiftId) override {
    if (shiftId.empty()) return fail("shift ID is required");
    NV_ASSIGN_OR_RETURN(Shift out, repo_.GetByID(accountId(), shiftId));
    return withTotals(std::move(out));
  }

  Result<Shift> GetShiftHeadByID(const std::string& shiftId) override {
    if (shiftId.empty()) return fail("shift ID is required");
    NV_ASSIGN_OR_RETURN(Shift out, repo_.GetWithStaffByID(accountId(), shiftId));
    return withTotals(std::move(out));
  }

  Status ForEachShiftMovementPage(const std::string& shiftId,
                                  const std::function<Status(std::vector<model::CashMovement>&)>& page) override {
    constexpr int64_t kPage = 500;
    return repo_.ForEachCashMovementPage(shiftId, kPage, page);
  }

  // A plain read: the totals follow from the running sums in the shift's own row, so a
  // reader does not hold the store while a long shift's movements are read. The totals
  // are written back only when the stored ones disagree (closed shifts too); a failed
  // write still answers with the totals as stored.
  Result<Shift> withTotals(Shift out) {
    const int64_t lic = accountId();
    Shift recomputed = out;
    applyAggregates(recomputed, out);
    if (sameTotals(recomputed, out)) return recomputed;
    (void)db_.Transaction([&](db::Db tx) -> Status {
      auto repo = repo_.WithTx(tx);
      return storeAggregates(*repo, lic, out);
    });
    return out;
  }

  Result<Shift> OpenShift(const std::string& staffId, int64_t openingCash, const std::optional<std::string>& deviceId,
                          const std::optional<std::string>& openingNotes) override {
    if (staffId.empty()) return fail("staff ID is required");
    if (openingCash < 0) return fail("opening cash cannot be negative");
    const int64_t lic = accountId();
    Shift out;
    NV_TRY(db_.Transaction([&](db::Db tx) -> Status {
      auto repo = repo_.WithTx(tx);
      auto active = repo->GetActiveShift(lic, staffId);
      if (active) return fail("staff already has an active shift");
      if (!active.error().isNotFound()) return fail(active.error());

      Shift shift;
      shift.staffId = staffId;
      shift.licenseId = lic;
      shift.deviceId = deviceId;
      shift.openedAt = Time::now();
      shift.openingCash = openingCash;
      shift.expectedCash = openingCash;
      shift.status = model::ShiftStatus::Open;
      shift.openingNotes = openingNotes;
      NV_TRY(repo->Create(shift));
      NV_ASSIGN_OR_RETURN(out, repo->GetByID(lic, shift.id));
      return ok();
    }));
    return out;
  }

 private:
  db::Db db_;
  repository::ShiftRepository& repo_;
  repository::StaffRepository& staffRepo_;
};

}  // namespace

std::unique_ptr<ShiftService> NewShiftService(db::Db db, repository::ShiftRepository& repo,
                                              repository::StaffRepository& staffRepo) {
  return std::make_unique<shiftService>(db, repo, staffRepo);
}

Status syncShiftAggregates(db::Db tx, int64_t licenseId, const std::string& shiftId) {
  NV_ASSIGN_OR_RETURN(const int64_t rows, totalsFromSums().run(tx, db::params(shiftId, licenseId)));
  if (rows == 0) return fail(Error::notFound());
  return ok();
}

}  // namespace norvale::service
