/*
 * Turns shifts and their cash movements from JSON into records and back again. Reading is strict
 * about the shift's own figures, where a missing one fails the whole read, and forgiving about
 * texts, dates and single movements, which fall back to defaults. Writing uses the same keys and
 * wire words that reading understands, so a written shift can be read back. The word tables
 * therefore work in pairs, and a new enum value needs its word in both directions.
 */
#include "core/records/shift_records.h"

#include <QJsonArray>

namespace norvale {

using namespace records;

namespace {

// A key that is missing gives an undefined value rather than an error, so each caller decides what
// absence means.
QJsonValue at(const QJsonObject& o, const char* key) { return o.value(QLatin1String(key)); }

// No date comes back for an absent value or a text that does not parse, so a bad date never fails
// the record. The instant stays the same and only its presentation changes: 10:00 UTC reads as
// 12:00 on a till set to UTC+2.
std::optional<QDateTime> localDate(const QJsonValue& v) {
  if (!isPresent(v)) return std::nullopt;
  const auto t = parseIsoDateTime(textOf(v));
  if (!t) return std::nullopt;
  return t->toLocalTime();
}

// An unset date becomes JSON null, which keeps its key in the object; an undefined value would
// drop the key.
QJsonValue dateValue(const std::optional<QDateTime>& t) { return t ? QJsonValue(localIsoText(*t)) : QJsonValue(); }
QJsonValue textValue(const std::optional<QString>& t) { return t ? QJsonValue(*t) : QJsonValue(); }

}  // namespace

// Case and surrounding blanks are ignored, so " Open " is open. Missing or unknown text counts as
// closed, which makes ShiftModel::fromMap demand the closing count as well.
ShiftStatus shiftStatusFromServer(const std::optional<QString>& text) {
  if (text && text->trimmed().toLower() == QStringLiteral("open")) return ShiftStatus::open;
  return ShiftStatus::closed;
}

// The match is exact, unlike that of the status: "Sale" with a capital gives general, as does a
// missing or unknown text.
CashMovementPurpose cashMovementPurposeFromServer(const std::optional<QString>& text) {
  if (!text) return CashMovementPurpose::general;
  if (*text == QStringLiteral("drawer_withdrawal")) return CashMovementPurpose::drawerWithdrawal;
  if (*text == QStringLiteral("expense")) return CashMovementPurpose::expense;
  if (*text == QStringLiteral("order_change")) return CashMovementPurpose::orderChange;
  if (*text == QStringLiteral("sale")) return CashMovementPurpose::sale;
  if (*text == QStringLiteral("refund")) return CashMovementPurpose::refund;
  if (*text == QStringLiteral("payment_void")) return CashMovementPurpose::paymentVoid;
  return CashMovementPurpose::general;
}

// "cash_in" has no test of its own and is reached through the fallback, together with empty and
// unknown texts. An unknown type is thus written back as "cash_in", and its first wording is lost.
CashMovementType cashMovementTypeFromServer(const QString& text) {
  if (text == QStringLiteral("cash_out")) return CashMovementType::cashOut;
  if (text == QStringLiteral("sale")) return CashMovementType::sale;
  if (text == QStringLiteral("refund")) return CashMovementType::refund;
  if (text == QStringLiteral("expense")) return CashMovementType::expense;
  return CashMovementType::cashIn;
}

QString shiftStatusWireText(ShiftStatus status) {
  return status == ShiftStatus::open ? QStringLiteral("open") : QStringLiteral("closed");
}

// The switch has no default, so a compiler that checks enum switches can point out a new value not
// handled here. Until it is handled, such a value would go out as "cash_in".
QString cashMovementTypeWireText(CashMovementType type) {
  switch (type) {
    case CashMovementType::cashOut:
      return QStringLiteral("cash_out");
    case CashMovementType::sale:
      return QStringLiteral("sale");
    case CashMovementType::refund:
      return QStringLiteral("refund");
    case CashMovementType::expense:
      return QStringLiteral("expense");
    case CashMovementType::cashIn:
      break;
  }
  return QStringLiteral("cash_in");
}

QString cashMovementPurposeWireText(CashMovementPurpose p) {
  switch (p) {
    case CashMovementPurpose::drawerWithdrawal:
      return QStringLiteral("drawer_withdrawal");
    case CashMovementPurpose::expense:
      return QStringLiteral("expense");
    case CashMovementPurpose::orderChange:
      return QStringLiteral("order_change");
    case CashMovementPurpose::sale:
      return QStringLiteral("sale");
    case CashMovementPurpose::refund:
      return QStringLiteral("refund");
    case CashMovementPurpose::paymentVoid:
      return QStringLiteral("payment_void");
    case CashMovementPurpose::general:
      break;
  }
  return QStringLiteral("general");
}

// Has no failing path: a movement with gaps still gives a record, since the amount is read
// leniently and the shift's totals do not depend on it.
ShiftCashMovement ShiftCashMovement::fromMap(const QJsonObject& map) {
  ShiftCashMovement m;
  m.id = textOr(at(map, "id"));
  m.shiftId = textOr(at(map, "shiftId"));
  m.note = textOr(at(map, "note"));
  m.amount = lenientNumber(at(map, "amount"));
  m.type = cashMovementTypeFromServer(textOr(at(map, "type")));
  m.purpose = cashMovementPurposeFromServer(optionalText(at(map, "purpose")));
  m.referenceId = optionalText(at(map, "referenceId"));
  m.createdById = optionalText(at(map, "createdById"));
  m.createdAt = localDate(at(map, "createdAt"));
  return m;
}

QJsonObject ShiftCashMovement::toMap() const {
  return QJsonObject{
      {"id", id},
      {"shiftId", shiftId},
      {"amount", amount},
      {"type", cashMovementTypeWireText(type)},
      {"purpose", cashMovementPurposeWireText(purpose)},
      {"note", note},
      {"referenceId", textValue(referenceId)},
      {"createdById", textValue(createdById)},
      {"createdAt", dateValue(createdAt)},
  };
}

// Any failed read inside the lambda ends it and becomes the error of the result, so callers never
// get a half-filled shift.
ReadResult<ShiftModel> ShiftModel::fromMap(const QJsonObject& map) {
  return readOrError([&] {
    ShiftModel s;
    const auto staff = objectAt(map, "staff");
    const QJsonValue movements = at(map, "cashMovements");
    if (isPresent(movements)) {
      // Checked explicitly because toArray gives an empty array for a value of another type, which
      // would pass for a shift without movements. An absent list is accepted as empty, and entries
      // that are not objects are skipped.
      if (!movements.isArray()) failType(QStringLiteral("cashMovements"), "a list", movements);
      for (const auto& entry : movements.toArray()) {
        if (entry.isObject()) s.cashMovements.append(ShiftCashMovement::fromMap(entry.toObject()));
      }
    }
    // Every figure of the shift is the server's: an answer without one is refused rather than
    // shown with a sum the client made up from the movements.
    s.openingCash = requiredNumber(map, "openingCash");
    s.expectedCash = requiredNumber(map, "expectedCash");
    s.totalSales = requiredNumber(map, "totalSales");
    s.totalRefunds = requiredNumber(map, "totalRefunds");
    s.totalExpenses = requiredNumber(map, "totalExpenses");
    s.totalCardPayments = requiredNumber(map, "totalCardPayments");
    s.totalCashIn = requiredNumber(map, "totalCashIn");
    s.totalCashOut = requiredNumber(map, "totalCashOut");
    // The drawer figures lie flat beside the totals in the JSON and are grouped only in the
    // record; toMap flattens them again.
    s.drawer.cashSales = requiredNumber(map, "cashSales");
    s.drawer.cashPaidIn = requiredNumber(map, "cashPaidIn");
    s.drawer.cashPaidOut = requiredNumber(map, "cashPaidOut");
    s.drawer.cashRefunds = requiredNumber(map, "cashRefunds");
    s.drawer.cashVoids = requiredNumber(map, "cashVoids");
    s.drawer.cardRefunds = requiredNumber(map, "cardRefunds");
    s.drawer.cardVoids = requiredNumber(map, "cardVoids");
    // Must be read before the closing figures, because it decides whether they are required.
    s.status = shiftStatusFromServer(optionalText(at(map, "status")));
    // The count and its difference exist once the shift is closed; an open shift has neither.
    if (s.status == ShiftStatus::closed) {
      s.closingCash = requiredNumber(map, "closingCash");
      s.difference = requiredNumber(map, "difference");
    }

    s.id = textOr(at(map, "id"));
    s.staffId = textOr(at(map, "staffId"));
    // The name comes from the nested staff object, while the id comes from the flat "staffId" key.
    // An empty name leaves staffName unset.
    if (staff) {
      const QString name = textOr(staff->value("name"));
      if (!name.isEmpty()) s.staffName = name;
    }
    s.deviceId = optionalText(at(map, "deviceId"));
    s.openedAt = localDate(at(map, "openedAt"));
    s.closedAt = localDate(at(map, "closedAt"));
    s.openingNotes = textOr(at(map, "openingNotes"));
    s.closingNotes = textOr(at(map, "closingNotes"));
    return s;
  });
}

// Builds the nested "staff" object again, since fromMap looks for the name there. The closing
// count and difference are written for an open shift too, but fromMap does not read them while the
// status is open.
QJsonObject ShiftModel::toMap() const {
  QJsonArray movements;
  for (const auto& m : cashMovements) movements.append(m.toMap());
  return QJsonObject{
      {"id", id},
      {"staffId", staffId},
      {"staff", QJsonObject{{"id", staffId}, {"name", textValue(staffName)}}},
      {"status", shiftStatusWireText(status)},
      {"deviceId", textValue(deviceId)},
      {"openedAt", dateValue(openedAt)},
      {"closedAt", dateValue(closedAt)},
      {"openingCash", openingCash},
      {"expectedCash", expectedCash},
      {"closingCash", closingCash},
      {"difference", difference},
      {"totalSales", totalSales},
      {"totalCashIn", totalCashIn},
      {"totalCashOut", totalCashOut},
      {"totalCardPayments", totalCardPayments},
      {"totalRefunds", totalRefunds},
      {"totalExpenses", totalExpenses},
      {"cashSales", drawer.cashSales},
      {"cashPaidIn", drawer.cashPaidIn},
      {"cashPaidOut", drawer.cashPaidOut},
      {"cashRefunds", drawer.cashRefunds},
      {"cashVoids", drawer.cashVoids},
      {"cardRefunds", drawer.cardRefunds},
      {"cardVoids", drawer.cardVoids},
      {"openingNotes", openingNotes},
      {"closingNotes", closingNotes},
      {"cashMovements", movements},
  };
}

}  // namespace norvale
