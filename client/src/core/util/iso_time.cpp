/*
 * Reads a date-time text with one regular expression, then checks the captured numbers as a real
 * date, time and offset before building the result.
 */
#include "core/util/iso_time.h"

#include <QRegularExpression>

namespace norvale {

std::optional<QDateTime> parseIsoDateTime(const QString& text) {
  // The zone sits inside the optional time group, so a date alone can't carry one.
  static const QRegularExpression form(
      QStringLiteral("^([+-]?[0-9]{4,6})-?([0-9][0-9])-?([0-9][0-9])"                              // date
                     "(?:[T ]([0-9][0-9])(?::?([0-9][0-9])(?::?([0-9][0-9])(?:[.,]([0-9]+))?)?)?"  // time
                     "( ?[zZ]| ?([+-])([0-9][0-9])(?::?([0-9][0-9]))?)?)?$"));                     // zone
  const auto m = form.match(text.trimmed());
  if (!m.hasMatch()) return std::nullopt;
  const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  if (!date.isValid()) return std::nullopt;
  int ms = 0;
  // Padding and cutting gives milliseconds: "5" becomes 500 and "123456" becomes 123, without
  // rounding.
  if (!m.captured(7).isEmpty()) ms = (m.captured(7) + QStringLiteral("00")).left(3).toInt();
  // Parts left out are empty captures, which toInt reads as 0, so a date alone means midnight.
  const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(), ms);
  if (!time.isValid()) return std::nullopt;
  if (m.captured(8).isEmpty()) return QDateTime(date, time, Qt::LocalTime);
  if (m.captured(9).isEmpty()) return QDateTime(date, time, Qt::UTC);
  const int hours = m.captured(10).toInt();
  const int minutes = m.captured(11).toInt();
  if (hours > 23 || minutes > 59) return std::nullopt;
  // The offset is in seconds: "-05:30" gives -19800.
  const int offset = (hours * 3600 + minutes * 60) * (m.captured(9) == QStringLiteral("-") ? -1 : 1);
  if (offset == 0) return QDateTime(date, time, Qt::UTC);
  return QDateTime(date, time, Qt::OffsetFromUTC, offset);
}

}  // namespace norvale
