#include "model/shift.h"

namespace norvale::model {

// A shift's movement sums are read from this index alone (see the payment sums).
constexpr char kMovementShiftTotals[] = "idx_cash_movement_shift_totals";

using db::JsonMode;

const db::Table<CashMovement>& describe(db::Tag<CashMovement>) {
  static const db::Table<CashMovement> t{
      "cash_movements",
      "CashMovement",
      {
          db::col("id", &CashMovement::id).primaryKey().json("id"),
          db::col("shift_id", &CashMovement::shiftId)
              .notNull()
              .index("idx_shift_movement")
              .index(kMovementShiftTotals, 1)
              .json("shiftId"),
          db::col("license_id", &CashMovement::licenseId).notNull().index().json("licenseId"),
          db::col("type", &CashMovement::type).notNull().index().index(kMovementShiftTotals, 2).json("type"),
          db::col("purpose", &CashMovement::purpose)
              .notNull()
              .defaultValue(std::string("general"))
              .index()
              .json("purpose"),
          db::col("amount", &CashMovement::amount)
              .notNull()
              .check("amount >= 0")
              .index(kMovementShiftTotals, 3)
              .json("amount"),
          db::col("reference_id", &CashMovement::referenceId).index().json("referenceId", JsonMode::OmitEmpty),
          db::col("note", &CashMovement::note).json("note", JsonMode::OmitEmpty),
          db::col("created_by_id", &CashMovement::createdById).notNull().index().json("createdById"),
          db::createdAt(&CashMovement::createdAt),
      },
      {.beforeCreate = db::assignUuidIfEmpty(&CashMovement::id)}};
  return t;
}

const db::Table<Shift>& describe(db::Tag<Shift>) {
  static const db::Table<Shift> t{
      "shifts",
      "Shift",
      {
          db::col("id", &Shift::id).primaryKey().json("id"),
          db::col("staff_id", &Shift::staffId).notNull().index("idx_staff_license").json("staffId"),
          db::belongsTo("Staff", &Shift::staff, "staff_id").json("staff", JsonMode::OmitEmpty),
          db::col("license_id", &Shift::licenseId).notNull().index("idx_staff_license").json("licenseId"),
          db::col("device_id", &Shift::deviceId).index().json("deviceId", JsonMode::OmitEmpty),
          db::col("opened_at", &Shift::openedAt).notNull().index().json("openedAt"),
          db::col("closed_at", &Shift::closedAt).json("closedAt", JsonMode::OmitEmpty),
          db::col("opening_cash", &Shift::openingCash).defaultValue(0).check("opening_cash >= 0").json("openingCash"),
          db::col("closing_cash", &Shift::closingCash)
              .check("closing_cash >= 0")
              .json("closingCash", JsonMode::OmitEmpty),
          db::col("expected_cash", &Shift::expectedCash)
              .check("expected_cash >= 0")
              .json("expectedCash", JsonMode::OmitEmpty),
          db::col("difference", &Shift::difference).json("difference", JsonMode::OmitEmpty),
          db::col("total_sales", &Shift::totalSales).defaultValue(0).json("totalSales"),
          db::col("total_refunds", &Shift::totalRefunds).defaultValue(0).json("totalRefunds"),
          db::col("total_expenses", &Shift::totalExpenses).defaultValue(0).json("totalExpenses"),
          db::col("total_cash_in", &Shift::totalCashIn).defaultValue(0).json("totalCashIn"),
          db::col("total_cash_out", &Shift::totalCashOut).defaultValue(0).json("totalCashOut"),
          db::col("total_card_payments", &Shift::totalCardPayments).defaultValue(0).json("totalCardPayments"),
          db::col("status", &Shift::status).notNull().index().json("status"),
          db::col("total_break_minutes", &Shift::totalBreakMinutes)
              .check("total_break_minutes >= 0")
              .json("totalBreakMinutes", JsonMode::OmitEmpty),
          db::col("opening_notes", &Shift::openingNotes).json("openingNotes", JsonMode::OmitEmpty),
          db::col("closing_notes", &Shift::closingNotes).json("closingNotes", JsonMode::OmitEmpty),
          db::hasMany("CashMovements", &Shift::cashMovements, "shift_id")
              .orderBy("created_at ASC")
              .json("cashMovements", JsonMode::OmitEmpty),
          db::createdAt(&Shift::createdAt),
          db::updatedAt(&Shift::updatedAt),
      },
      {.beforeCreate = db::assignUuidIfEmpty(&Shift::id)}};
  return t;
}

}  // namespace norvale::model
