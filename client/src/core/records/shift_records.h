#pragma once
// The client's record of a cash shift (a staff member's time at the till from the opening cash to
// the closing count) with its drawer movements. Read from the server's shift answers and from the
// map the current-shift service keeps in the main box; money counts minor units.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

#include "core/records/json_read.h"

namespace norvale {

enum class ShiftStatus { open, closed };
enum class CashMovementType { cashIn, cashOut, sale, refund, expense };
// `paymentVoid`: the drawer giving back (or taking back the change of) a payment taken in error;
// such movements leave the shift's figures with the payment and are no cash in or out.
enum class CashMovementPurpose { general, drawerWithdrawal, expense, orderChange, sale, refund, paymentVoid };

// "open" in any letter case is open; anything else, also none, is closed.
ShiftStatus shiftStatusFromServer(const std::optional<QString>& text);
// Exact texts "drawer_withdrawal", "expense", "order_change", "sale", "refund"; anything else is general.
CashMovementPurpose cashMovementPurposeFromServer(const std::optional<QString>& text);
// Exact texts "cash_out", "sale", "refund", "expense"; anything else is cash in.
CashMovementType cashMovementTypeFromServer(const QString& text);
QString shiftStatusWireText(ShiftStatus status);             // "open", "closed"
QString cashMovementTypeWireText(CashMovementType type);     // "cash_in", "cash_out", ...
QString cashMovementPurposeWireText(CashMovementPurpose p);  // "general", "drawer_withdrawal", ...

struct ShiftCashMovement {
  // Cash a person put in or took out of the drawer (not a sale's change, not a payment void).
  bool isDrawerMovement() const {
    return purpose != CashMovementPurpose::orderChange && purpose != CashMovementPurpose::paymentVoid;
  }

  QString id;
  QString shiftId;
  double amount = 0;
  CashMovementType type = CashMovementType::cashIn;
  CashMovementPurpose purpose = CashMovementPurpose::general;
  QString note;
  std::optional<QString> referenceId = {};  // the order or expense the movement belongs to
  std::optional<QString> createdById = {};
  std::optional<QDateTime> createdAt = {};

  static ShiftCashMovement fromMap(const QJsonObject& map);
  QJsonObject toMap() const;
  friend bool operator==(const ShiftCashMovement&, const ShiftCashMovement&) = default;
};

// The drawer's figures of a shift, each a term of its expected cash: opening + cashSales +
// cashPaidIn - cashPaidOut - cashRefunds - cashVoids - expenses. The card figures are beside
// the drawer.
struct ShiftDrawerFigures {
  double cashSales = 0;    // cash kept for sales (less the change handed back for orders)
  double cashPaidIn = 0;   // put in by hand
  double cashPaidOut = 0;  // taken out by hand
  double cashRefunds = 0;
  double cashVoids = 0;    // voided payments and orders taken back out
  double cardRefunds = 0;  // card and the other non-cash methods
  double cardVoids = 0;
  friend bool operator==(const ShiftDrawerFigures&, const ShiftDrawerFigures&) = default;
};

// The words every sheet, dialog and printout names a shift's figures with: one figure, one
// meaning, one name. Where a name could be read two ways it says which.
namespace shift_words {
inline const QString openingCash = QStringLiteral("Opening Cash");
inline const QString expectedCash = QStringLiteral("Expected Cash");
// `totalSales`: what the shift took in cash and by card, less every refund it paid out (of its
// own sales or another shift's) and every void booked on it (of its own sales, or of a sale of a
// shift closed before it).
inline const QString totalReceived = QStringLiteral("Total Received (net of refunds and voids)");
inline const QString cashSales = QStringLiteral("Cash Sales");
inline const QString cashIn = QStringLiteral("Cash In");
inline const QString cashOut = QStringLiteral("Cash Out");
inline const QString cashRefunds = QStringLiteral("Cash Refunds");
inline const QString cashVoids = QStringLiteral("Cash Voids");
inline const QString expenses = QStringLiteral("Expenses");
// `totalCardPayments`: card and the other methods taken, less their refunds and voids.
inline const QString cardPayments = QStringLiteral("Card Payments (net of refunds and voids)");
inline const QString cardRefunds = QStringLiteral("Card Refunds");
inline const QString cardVoids = QStringLiteral("Card Voids");
}  // namespace shift_words

struct ShiftModel {
  QString id;
  QString staffId;
  std::optional<QString> staffName = {};
  ShiftStatus status = ShiftStatus::closed;
  std::optional<QString> deviceId = {};
  std::optional<QDateTime> openedAt = {};
  std::optional<QDateTime> closedAt = {};
  double openingCash = 0;
  double expectedCash = 0;
  // The count and counted minus expected: the server's once the shift is closed, 0 while it is
  // open (nothing has been counted yet).
  double closingCash = 0;
  double difference = 0;
  double totalSales = 0;
  double totalCashIn = 0;
  double totalCashOut = 0;
  double totalCardPayments = 0;
  double totalRefunds = 0;
  double totalExpenses = 0;
  ShiftDrawerFigures drawer;
  QString openingNotes;
  QString closingNotes;
  QList<ShiftCashMovement> cashMovements;

  // A server shift or a map of toMap. Every money figure is the server's, read under the key it
  // writes it under: the read fails, naming the key, when one is missing (the count and the
  // difference only once the shift is closed), or when "cashMovements" is present and not a list.
  static records::ReadResult<ShiftModel> fromMap(const QJsonObject& map);
  QJsonObject toMap() const;
  friend bool operator==(const ShiftModel&, const ShiftModel&) = default;
};

}  // namespace norvale
