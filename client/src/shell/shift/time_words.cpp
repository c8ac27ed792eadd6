#include "shell/shift/time_words.h"

#include <QLocale>

namespace norvale::shift_time {

// The C locale: the words stay English whatever the computer's language.
QString timeText(const QDateTime& at) { return QLocale::c().toString(at.toLocalTime(), QStringLiteral("hh:mm AP")); }

QString dayTimeText(const QDateTime& at) {
  return QLocale::c().toString(at.toLocalTime(), QStringLiteral("dd MMM, hh:mm AP"));
}

}  // namespace norvale::shift_time
