#pragma once
// The times a shift shows: when it was opened, on the banner and in the shift dialogs.

#include <QDateTime>
#include <QString>

namespace norvale::shift_time {

// "02:05 PM" (two-digit 12-hour hours and minutes with the marker), in local time.
QString timeText(const QDateTime& at);
// "07 Mar, 02:05 PM".
QString dayTimeText(const QDateTime& at);

}  // namespace norvale::shift_time
