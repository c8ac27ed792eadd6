#include "core/records/shift_records.h"

#include <algorithm>

#include <QJsonArray>

namespace norvale {

using namespace records;

namespace {

QJsonValue at(const QJsonObject& o, const char* key) { return o.value(QLatin1String(key)); }

std::optional<QDateTime> localDate(const QJsonValue& v) {
  if (!isPresent(v)) return std::nullopt;
  const auto t = parseIsoDateTime(textOf(v));
  if (!t) return std::nullopt;
  return t->toLocalTime();
}

QJsonValue dateValue(const std::optional<QDateTime>& t) { return t ? QJsonValue(localIsoText(*t)) : QJsonValue(); }
QJsonValue textValue(const std::optional<QString>& t) { return t ? QJsonValue(*t) : QJsonValue(); }

}  // namespace

ShiftStatus shiftStatusFromServer(const std::optional<QString>& text) {
  if (text && text->trimmed().toLower() == QStringLiteral("open")) return ShiftStatus::open;
  return ShiftStatus::closed;
}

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

ReadResult<ShiftModel> ShiftModel::fromMap(const QJsonObject& map) {
  return readOrError([&] {
    ShiftModel s;
    const auto staff = objectAt(map, "staff");
    const QJsonValue movements = at(map, "cashMovements");
    if (isPresent(movements)) {
      if (!movements.isArray()) failType(QStringLiteral("cashMovements"), "a list", movements);
      for (const auto& entry : movements.toArray()) {
        if (entry.isObject()) s.cashMovements.append(ShiftCashMovement::fromMap(entry.toObject()));
      }
    }
    s.openingCash = lenientNumber(at(map, "openingCash"));
    s.totalSales = lenientNumber(at(map, "totalSales"));
    s.totalRefunds = lenientNumber(at(map, "totalRefunds"));
    s.totalExpenses = lenientNumber(at(map, "totalExpenses"));
    s.totalCardPayments = lenientNumber(at(map, "totalCardPayments"));
    s.totalCashIn = lenientNumber(at(map, "totalCashIn"));
    s.totalCashOut = lenientNumber(at(map, "totalCashOut"));
    s.closingCash = lenientNumber(at(map, "closingCash"));

    const bool hasMovements = !s.cashMovements.isEmpty();
    if (hasMovements) {
      double in = 0;
      double out = 0;
      for (const auto& m : s.cashMovements) {
        if (!m.isDrawerMovement()) continue;
        if (m.type == CashMovementType::cashIn) in += m.amount;
        if (m.type == CashMovementType::cashOut) out += m.amount;
      }
      if (s.totalCashIn == 0) s.totalCashIn = in;
      if (s.totalCashOut == 0) s.totalCashOut = out;
    }

    if (isPresent(at(map, "cashSales"))) {
      s.drawer.cashSales = lenientNumber(at(map, "cashSales"));
      s.drawer.cashPaidIn = lenientNumber(at(map, "cashPaidIn"));
      s.drawer.cashPaidOut = lenientNumber(at(map, "cashPaidOut"));
      s.drawer.cashRefunds = lenientNumber(at(map, "cashRefunds"));
      s.drawer.cashVoids = lenientNumber(at(map, "cashVoids"));
      s.drawer.cardRefunds = lenientNumber(at(map, "cardRefunds"));
      s.drawer.cardVoids = lenientNumber(at(map, "cardVoids"));
    } else {
      // Only the movements tell the drawer's figures apart; what they leave to the refunds
      // total is card.
      for (const auto& m : s.cashMovements) {
        const bool manual = m.isDrawerMovement();
        const bool voided = m.purpose == CashMovementPurpose::paymentVoid;
        switch (m.type) {
          case CashMovementType::sale:
            s.drawer.cashSales += m.amount;
            break;
          case CashMovementType::refund:
            s.drawer.cashRefunds += m.amount;
            break;
          case CashMovementType::cashIn:
            if (manual) s.drawer.cashPaidIn += m.amount;
            if (voided) s.drawer.cashVoids -= m.amount;
            break;
          case CashMovementType::cashOut:
            if (manual) s.drawer.cashPaidOut += m.amount;
            if (voided) s.drawer.cashVoids += m.amount;
            if (m.purpose == CashMovementPurpose::orderChange) s.drawer.cashSales -= m.amount;
            break;
          case CashMovementType::expense:
            break;
        }
      }
      if (s.cashMovements.isEmpty()) {
        s.drawer.cashSales = s.totalCashIn;
        s.drawer.cashPaidOut = s.totalCashOut;
        s.drawer.cashRefunds = s.totalRefunds;
      }
      s.drawer.cardRefunds = std::max(0.0, s.totalRefunds - s.drawer.cashRefunds);
    }

    const QJsonValue expected = at(map, "expectedCash");
    const double expectedRead = lenientNumber(expected);
    if (isExplicitNumber(expected) && !(hasMovements && expectedRead == 0)) {
      s.expectedCash = expectedRead;
    } else {
      s.expectedCash = s.openingCash + s.totalCashIn - s.totalCashOut - s.totalRefunds - s.totalExpenses;
    }

    const QJsonValue difference = at(map, "difference");
    const double differenceRead = lenientNumber(difference);
    const bool closingExplicit = isExplicitNumber(at(map, "closingCash"));
    if (isExplicitNumber(difference) && !(!closingExplicit && hasMovements && differenceRead == 0)) {
      s.difference = differenceRead;
    } else {
      s.difference = s.closingCash - s.expectedCash;
    }

    s.id = textOr(firstPresent(map, {"id", "shiftId"}));
    s.staffId =
        textOr(isPresent(at(map, "staffId")) ? at(map, "staffId")
                                             : (staff ? staff->value("id") : QJsonValue(QJsonValue::Undefined)));
    if (staff) {
      const QString name = textOr(staff->value("name"));
      if (!name.isEmpty()) s.staffName = name;
    }
    s.status = shiftStatusFromServer(optionalText(at(map, "status")));
    s.deviceId = optionalText(at(map, "deviceId"));
    s.openedAt = localDate(firstPresent(map, {"openedAt", "createdAt"}));
    s.closedAt = localDate(at(map, "closedAt"));
    s.openingNotes = textOr(at(map, "openingNotes"));
    s.closingNotes = textOr(at(map, "closingNotes"));
    return s;
  });
}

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
