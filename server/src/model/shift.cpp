#include "model/shift.h"

#include <fmt/format.h>

#include <cctype>
#include <tuple>

#include "model/orders.h"

namespace norvale::model {

// Reports sum the account's movements of a period.
constexpr char kMovementAccountTime[] = "idx_cash_movement_license_created";

using db::JsonMode;

std::span<const db::EnumText<MovementType>> enumTexts(db::Tag<MovementType>) {
  static constexpr db::EnumText<MovementType> texts[] = {{MovementType::Sale, "sale"},
                                                         {MovementType::CashIn, "cash_in"},
                                                         {MovementType::CashOut, "cash_out"},
                                                         {MovementType::Refund, "refund"},
                                                         {MovementType::Expense, "expense"}};
  return texts;
}

std::span<const db::EnumText<ShiftStatus>> enumTexts(db::Tag<ShiftStatus>) {
  static constexpr db::EnumText<ShiftStatus> texts[] = {{ShiftStatus::Open, "open"}, {ShiftStatus::Closed, "closed"}};
  return texts;
}

// A running sum of the shift's row: kept by the store's triggers, never in the JSON.
namespace {
auto ledgerSum(const char* name, int64_t Shift::*member) {
  return db::col(name, member).notNull().defaultValue(0).json(JsonMode::Never);
}
// One drawer figure of the shift's JSON form, worked out from its running sums.
template <int64_t ShiftDrawerFigures::*Member>
int64_t figureOf(const Shift& shift) {
  return drawerFigures(shift).*Member;
}
template <int64_t ShiftDrawerFigures::*Member>
auto derivedFigure(const char* name, const char* description) {
  return db::derived<Shift>(name, &figureOf<Member>, description);
}
}  // namespace

ShiftDrawerFigures drawerFigures(const Shift& s) {
  return ShiftDrawerFigures{
      .cashSales = s.sumMovementSale - s.sumMovementChangeOut,
      .cashPaidIn = s.sumMovementCashIn - s.sumMovementVoidIn,
      .cashPaidOut = s.sumMovementCashOut - s.sumMovementVoidOut - s.sumMovementChangeOut,
      .cashRefunds = s.sumMovementRefund - s.sumCashOrderVoids,
      .cashVoids = s.sumMovementVoidOut - s.sumMovementVoidIn + s.sumCashOrderVoids,
      .cardRefunds = s.sumNonCashRefunds - s.sumNonCashOrderVoids,
      .cardVoids = s.sumNonCashVoids + s.sumNonCashOrderVoids,
  };
}

const db::Table<CashMovement>& describe(db::Tag<CashMovement>) {
  static const db::Table<CashMovement> t{
      "cash_movements",
      "CashMovement",
      {
          db::col("id", &CashMovement::id).primaryKey().json(),
          db::col("shift_id", &CashMovement::shiftId).notNull().index("idx_shift_movement", 1).json(),
          db::col("license_id", &CashMovement::licenseId).notNull().index(kMovementAccountTime, 1).json(),
          db::col("type", &CashMovement::type).notNull().json(),
          db::col("purpose", &CashMovement::purpose).notNull().defaultValue(std::string("general")).json(),
          db::col("amount", &CashMovement::amount).notNull().check("amount >= 0").json(),
          db::col("reference_id", &CashMovement::referenceId).index().json(JsonMode::OmitEmpty),
          db::col("note", &CashMovement::note).json(JsonMode::OmitEmpty),
          db::col("created_by_id", &CashMovement::createdById).notNull().json(),
          // A shift's movements are read in time order, a page at a time.
          db::createdAt(&CashMovement::createdAt).index(kMovementAccountTime, 2).index("idx_shift_movement", 2),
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
          db::col("license_id", &Shift::licenseId)
              .notNull()
              .index("idx_staff_license")
              .index("idx_shift_license_created", 1)
              .json(),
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
          // The shift list reads the account's shifts newest first, a page at a time.
          db::createdAt(&Shift::createdAt).index("idx_shift_license_created", 2),
          db::updatedAt(&Shift::updatedAt),
          ledgerSum("sum_cash_payments", &Shift::sumCashPayments),
          ledgerSum("sum_cash_refunds", &Shift::sumCashRefunds),
          ledgerSum("sum_cash_voids", &Shift::sumCashVoids),
          ledgerSum("sum_non_cash_payments", &Shift::sumNonCashPayments),
          ledgerSum("sum_non_cash_refunds", &Shift::sumNonCashRefunds),
          ledgerSum("sum_non_cash_voids", &Shift::sumNonCashVoids),
          ledgerSum("sum_movement_sale", &Shift::sumMovementSale),
          ledgerSum("sum_movement_cash_in", &Shift::sumMovementCashIn),
          ledgerSum("sum_movement_cash_out", &Shift::sumMovementCashOut),
          ledgerSum("sum_movement_refund", &Shift::sumMovementRefund),
          ledgerSum("sum_movement_expense", &Shift::sumMovementExpense),
          // Retired sums (Shift::sumCashRefundsOwn), declared for the table's shape only.
          ledgerSum("sum_cash_refunds_own", &Shift::sumCashRefundsOwn),
          ledgerSum("sum_non_cash_refunds_own", &Shift::sumNonCashRefundsOwn),
          ledgerSum("sum_movement_void_out", &Shift::sumMovementVoidOut),
          ledgerSum("sum_movement_void_in", &Shift::sumMovementVoidIn),
          ledgerSum("sum_movement_change_out", &Shift::sumMovementChangeOut),
          ledgerSum("sum_cash_order_voids", &Shift::sumCashOrderVoids),
          ledgerSum("sum_non_cash_order_voids", &Shift::sumNonCashOrderVoids),
          ledgerSum("sum_cash_voids_foreign", &Shift::sumCashVoidsForeign),
          derivedFigure<&ShiftDrawerFigures::cashSales>(
              "cashSales", "cash the drawer kept for sales: sale movements less the change handed back, minor units"),
          derivedFigure<&ShiftDrawerFigures::cashPaidIn>("cashPaidIn", "cash put into the drawer by hand"),
          derivedFigure<&ShiftDrawerFigures::cashPaidOut>("cashPaidOut",
                                                          "cash taken out of the drawer by hand (no change, no void)"),
          derivedFigure<&ShiftDrawerFigures::cashRefunds>("cashRefunds", "cash paid out for refunds"),
          derivedFigure<&ShiftDrawerFigures::cashVoids>(
              "cashVoids", "cash of voided payments and voided orders taken back out of the drawer"),
          derivedFigure<&ShiftDrawerFigures::cardRefunds>("cardRefunds", "refunds to card and the other methods"),
          derivedFigure<&ShiftDrawerFigures::cardVoids>("cardVoids",
                                                        "voided card (and other non-cash) payments and orders"),
      },
      {.beforeCreate = db::assignUuidIfEmpty(&Shift::id)}};
  return t;
}

namespace {

// One running sum: its column, the table whose rows feed it and the condition a row
// must meet to count in it (over the row as `R`).
struct LedgerSum {
  std::string column;
  bool payment;  // a payment row (else a drawer movement)
  std::string condition;
};

const std::vector<LedgerSum>& ledgerSums() {
  static const std::vector<LedgerSum> sums = [] {
    std::vector<LedgerSum> out;
    const std::string cash = fmt::format("R.payment_method = '{}'", PaymentMethodCash);
    // Spelled out rather than "IN (...)": SQLite matches a list through a temporary table
    // that it would build again at every run of the trigger, that is at every payment.
    std::string nonCash;
    for (const char* m : {PaymentMethodCard, PaymentMethodWallet, PaymentMethodBank, PaymentMethodGiftCard,
                          PaymentMethodThirdParty})
      nonCash += fmt::format("{}R.payment_method = '{}'", nonCash.empty() ? "(" : " OR ", m);
    nonCash += ")";
    for (const auto& [prefix, method] : {std::pair{"sum_cash_", cash}, std::pair{"sum_non_cash_", nonCash}})
      for (const auto& [suffix, kind] : {std::pair{"payments", PaymentKindPayment},
                                         std::pair{"refunds", PaymentKindRefund}, std::pair{"voids", PaymentKindVoid}})
        out.push_back({std::string(prefix) + suffix, true, fmt::format("{} AND R.kind = '{}'", method, kind)});
    for (const auto& [value, type] : enumTexts(db::Tag<MovementType>{}))
      out.push_back({fmt::format("sum_movement_{}", type), false, fmt::format("R.type = '{}'", type)});
    for (const auto& [column, type] : {std::pair{"sum_movement_void_out", "cash_out"}, std::pair{"sum_movement_void_in", "cash_in"}})
      out.push_back({column, false, fmt::format("R.type = '{}' AND R.purpose = 'payment_void'", type)});
    out.push_back({"sum_movement_change_out", false, "R.type = 'cash_out' AND R.purpose = 'order_change'"});
    // An order void writes its record before its reversal rows, and an order with a void
    // record takes no refund of its own: every refund row of such an order is the void's.
    for (const auto& [column, method] : {std::pair{"sum_cash_order_voids", cash}, std::pair{"sum_non_cash_order_voids", nonCash}})
      out.push_back({column, true,
                     fmt::format("{} AND R.kind = '{}' AND EXISTS (SELECT 1 FROM `order_refunds` v WHERE v.order_id = "
                                 "R.order_id AND v.mode = '{}')",
                                 method, PaymentKindRefund, RefundModeOrderVoid)});
    // The cash voids of a payment another shift took (a shift closed before this one, or none),
    // booked here: its void rows, and the refund rows an order void wrote for it. What they
    // gave back came out of this drawer, which never took it in.
    out.push_back(
        {"sum_cash_voids_foreign", true,
         fmt::format("{} AND (R.kind = '{}' OR (R.kind = '{}' AND EXISTS (SELECT 1 FROM `order_refunds` v WHERE "
                     "v.order_id = R.order_id AND v.mode = '{}'))) AND EXISTS (SELECT 1 FROM `payments` o WHERE o.id = "
                     "R.reversed_payment_id AND o.shift_id <> R.shift_id)",
                     cash, PaymentKindVoid, PaymentKindRefund, RefundModeOrderVoid)});
    return out;
  }();
  return sums;
}

std::string onRow(std::string text, std::string_view row) {
  for (size_t at = text.find("R."); at != std::string::npos; at = text.find("R.", at + 1)) {
    if (at > 0 && std::isalnum(static_cast<unsigned char>(text[at - 1]))) continue;
    text.replace(at, 1, row);
    at += row.size() - 1;
  }
  return text;
}

// "UPDATE shifts SET c = c ± CASE WHEN <condition> THEN <row>.amount ELSE 0 END, ..."
// for the shift the row names (a payment's also by its account, as its sums are read).
std::string applyRow(bool payment, const char* row, const char* sign) {
  std::string sql = "UPDATE `shifts` SET ";
  bool first = true;
  for (const auto& s : ledgerSums()) {
    if (s.payment != payment) continue;
    sql += fmt::format("{}`{}` = `{}` {} CASE WHEN {} THEN {}.amount ELSE 0 END", first ? "" : ", ", s.column,
                       s.column, sign, onRow(s.condition, row), row);
    first = false;
  }
  sql += fmt::format(" WHERE id = {}.shift_id", row);
  if (payment) sql += fmt::format(" AND license_id = {}.license_id", row);
  return sql;
}

}  // namespace

const std::vector<StoreTrigger>& shiftLedgerTriggers() {
  static const std::vector<StoreTrigger> triggers = [] {
    std::vector<StoreTrigger> out;
    for (const auto& source :
         {std::tuple{"payments", true, "payment"}, std::tuple{"cash_movements", false, "movement"}}) {
      const char* table = std::get<0>(source);
      const bool payment = std::get<1>(source);
      const char* name = std::get<2>(source);
      // Only completed payment rows count; every movement does.
      auto when = [&](const char* row) {
        return payment ? fmt::format(" WHEN {}.status = '{}'", row, PaymentStatusCompleted) : std::string();
      };
      auto trigger = [&](const std::string& suffix, const char* event, const char* row, const char* sign) {
        const std::string n = fmt::format("trg_shift_sums_{}_{}", name, suffix);
        out.push_back({n, fmt::format("CREATE TRIGGER `{}` AFTER {} ON `{}`{} BEGIN {}; END", n, event, table,
                                      when(row), applyRow(payment, row, sign))});
      };
      trigger("insert", "INSERT", "NEW", "+");
      trigger("delete", "DELETE", "OLD", "-");
      // Only a change of what the sums read moves them.
      const std::string update =
          payment ? "UPDATE OF amount, status, kind, payment_method, shift_id, license_id, reversed_payment_id"
                  : "UPDATE OF amount, type, purpose, shift_id";
      trigger("update_old", update.c_str(), "OLD", "-");
      trigger("update_new", update.c_str(), "NEW", "+");
    }
    return out;
  }();
  return triggers;
}

const std::vector<std::string>& shiftLedgerColumns() {
  static const std::vector<std::string> columns = [] {
    std::vector<std::string> out;
    for (const auto& sum : ledgerSums()) out.push_back(sum.column);
    return out;
  }();
  return columns;
}

const std::string& shiftLedgerRecomputeSql() {
  static const std::string sql = [] {
    std::string s = "UPDATE `shifts` SET ";
    bool first = true;
    for (const auto& sum : ledgerSums()) {
      const std::string from =
          sum.payment ? fmt::format("`payments` R WHERE R.shift_id = shifts.id AND R.license_id = shifts.license_id "
                                    "AND +R.status = '{}' AND ",
                                    PaymentStatusCompleted)
                      : std::string("`cash_movements` R WHERE R.shift_id = shifts.id AND ");
      // The conditions' columns are written "+R.type" and so on: SQLite would otherwise
      // read a type's or a method's index across the whole store for every shift, instead
      // of the shift's own rows.
      s += fmt::format("{}`{}` = (SELECT COALESCE(SUM(R.amount), 0) FROM {}{})", first ? "" : ", ", sum.column, from,
                       onRow(sum.condition, "+R"));
      first = false;
    }
    return s;
  }();
  return sql;
}

}  // namespace norvale::model
