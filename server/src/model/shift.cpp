#include "model/shift.h"

namespace norvale::model {

// A shift's movement sums are read from this index alone (see the payment sums).
constexpr char kMovementShiftTotals[] = "idx_cash_movement_shift_totals";

using db::JsonMode;

std::span<const db::EnumText<ShiftStatus>> enumTexts(db::Tag<ShiftStatus>) {
  static constexpr db::EnumText<ShiftStatus> texts[] = {{ShiftStatus::Open, "open"}, {ShiftStatus::Closed, "closed"}};
  return texts;
}

const db::Table<CashMovement>& describe(db::Tag<CashMovement>) {
  static const db::Table<CashMovement> t{
      "cash_movements",
      "CashMovement",
      {
          db::col("id", &CashMovement::id).primaryKey().json(),
          db::col("shift_id", &CashMovement::shiftId)
              .notNull()
              .index("idx_shift_movement")
              .index(kMovementShiftTotals, 1)
              .json(),
          db::col("license_id", &CashMovement::licenseId).notNull().index().json(),
          db::col("type", &CashMovement::type).notNull().index().index(kMovementShiftTotals, 2).json(),
          db::col("purpose", &CashMovement::purpose).notNull().defaultValue(std::string("general")).index().json(),
          db::col("amount", &CashMovement::amount).notNull().check("amount >= 0").index(kMovementShiftTotals, 3).json(),
          db::col("reference_id", &CashMovement::referenceId).index().json(JsonMode::OmitEmpty),
          db::col("note", &CashMovement::note).json(JsonMode::OmitEmpty),
          db::col("created_by_id", &CashMovement::createdById).notNull().index().json(),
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
          db::col("id", &Shift::id).primaryKey().json(),
          db::col("staff_id", &Shift::staffId).notNull().index("idx_staff_license").json(),
          db::belongsTo("Staff", &Shift::staff, "staff_id").json(JsonMode::OmitEmpty),
          db::col("license_id", &Shift::licenseId).notNull().index("idx_staff_license").json(),
          db::col("device_id", &Shift::deviceId).index().json(JsonMode::OmitEmpty),
          db::col("opened_at", &Shift::openedAt).notNull().index().json(),
          db::col("closed_at", &Shift::closedAt).json(JsonMode::OmitEmpty),
          db::col("opening_cash", &Shift::openingCash).defaultValue(0).check("opening_cash >= 0").json(),
          db::col("closing_cash", &Shift::closingCash).check("closing_cash >= 0").json(JsonMode::OmitEmpty),
          db::col("expected_cash", &Shift::expectedCash).check("expected_cash >= 0").json(JsonMode::OmitEmpty),
          db::col("difference", &Shift::difference).json(JsonMode::OmitEmpty),
          db::col("total_sales", &Shift::totalSales).defaultValue(0).json(),
          db::col("total_refunds", &Shift::totalRefunds).defaultValue(0).json(),
          db::col("total_expenses", &Shift::totalExpenses).defaultValue(0).json(),
          db::col("total_cash_in", &Shift::totalCashIn).defaultValue(0).json(),
          db::col("total_cash_out", &Shift::totalCashOut).defaultValue(0).json(),
          db::col("total_card_payments", &Shift::totalCardPayments).defaultValue(0).json(),
          db::col("status", &Shift::status).notNull().index().json(),
          db::col("total_break_minutes", &Shift::totalBreakMinutes)
              .check("total_break_minutes >= 0")
              .json(JsonMode::OmitEmpty),
          db::col("opening_notes", &Shift::openingNotes).json(JsonMode::OmitEmpty),
          db::col("closing_notes", &Shift::closingNotes).json(JsonMode::OmitEmpty),
          db::hasMany("CashMovements", &Shift::cashMovements, "shift_id")
              .orderBy("created_at ASC")
              .json(JsonMode::OmitEmpty),
          db::createdAt(&Shift::createdAt),
          db::updatedAt(&Shift::updatedAt),
      },
      {.beforeCreate = db::assignUuidIfEmpty(&Shift::id)}};
  return t;
}

}  // namespace norvale::model
