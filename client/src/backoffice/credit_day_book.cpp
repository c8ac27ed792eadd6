/*
 * Keeps two running sums for one business day in a single stored JSON object. Writing and reading
 * both compare the stored date with creditBusinessDate, so yesterday's sums are replaced on the
 * next write and read as 0 until then.
 */
#include "backoffice/credit_day_book.h"

#include <QJsonObject>
#include <QTime>

#include "core/storage/box.h"
#include "core/storage/main_db.h"

namespace norvale {

namespace {

const QString kKey = QStringLiteral("creditDayBook");

std::optional<QTime> hourMinute(const QString& text) {
  const QTime t = QTime::fromString(text.trimmed(), QStringLiteral("H:mm"));
  if (t.isValid()) return t;
  return std::nullopt;
}

}  // namespace

QDate creditBusinessDate(const QDateTime& at) {
  const QDateTime local = at.toLocalTime();
  const auto opening = hourMinute(MainDB::storeOpeningTime());
  const auto closing = hourMinute(MainDB::storeClosingTime());
  // With opening 10:00 and closing 02:00, 01:30 on the 5th counts as the 4th, while 02:00 already
  // counts as the 5th. If either time cannot be read, the calendar date is used.
  if (opening && closing && *closing < *opening && local.time() < *closing) return local.date().addDays(-1);
  return local.date();
}

void recordCreditChange(qint64 adjustment, const QDateTime& at) {
  if (adjustment == 0 || !DB::isOpen()) return;
  const QString day = creditBusinessDate(at).toString(Qt::ISODate);
  QJsonObject book = DB::main().get(kKey).toObject();
  if (book.value(QStringLiteral("date")).toString() != day) book = QJsonObject{{QStringLiteral("date"), day}};
  const QString field = adjustment > 0 ? QStringLiteral("given") : QStringLiteral("collected");
  // Both sums grow upwards: an adjustment of -300 adds 300 to "collected" and leaves "given" as it
  // was.
  const qint64 sum = book.value(field).toInteger() + (adjustment > 0 ? adjustment : -adjustment);
  book.insert(field, sum);
  DB::main().put(kKey, book);
}

CreditDayTotals creditTotalsToday(const QDateTime& at) {
  if (!DB::isOpen()) return {};
  const QJsonObject book = DB::main().get(kKey).toObject();
  if (book.value(QStringLiteral("date")).toString() != creditBusinessDate(at).toString(Qt::ISODate)) return {};
  return {.given = book.value(QStringLiteral("given")).toInteger(),
          .collected = book.value(QStringLiteral("collected")).toInteger()};
}

}  // namespace norvale
