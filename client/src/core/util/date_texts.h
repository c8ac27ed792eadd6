#pragma once
// Stored times as the screens show them (orders, tables, delivery, shifts), in English whatever the
// system's language and in the device's local time (stored times come in UTC or with an offset).
// An invalid time gives "-".

#include <QDateTime>
#include <QString>

namespace norvale {

// "05 Mar, 09:30 AM"
QString shortDateTime(const QDateTime& t);
// "Wednesday, 05 Mar 2025 • 09:30 AM"
QString longDateTime(const QDateTime& t);
// "09:30 AM"
QString clockTime(const QDateTime& t);

}  // namespace norvale
