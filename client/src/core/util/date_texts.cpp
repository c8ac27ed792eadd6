/*
 * Turns stored times into short English texts for the screens: an invalid time becomes "-" at
 * once, a valid one is moved to the device's zone and then written by englishDate.
 */
#include "core/util/date_texts.h"

#include "core/util/display_words.h"

namespace norvale {

QString shortDateTime(const QDateTime& t) {
  if (!t.isValid()) return QStringLiteral("-");
  return englishDate(t.toLocalTime(), QStringLiteral("dd MMM, hh:mm AP"));
}

QString longDateTime(const QDateTime& t) {
  if (!t.isValid()) return QStringLiteral("-");
  const QDateTime local = t.toLocalTime();
  return englishDate(local, QStringLiteral("dddd, dd MMM yyyy")) + QStringLiteral(" • ") +
         englishDate(local, QStringLiteral("hh:mm AP"));
}

QString clockTime(const QDateTime& t) { return storeTime(t); }

}  // namespace norvale
