#pragma once

#include <QDateTime>
#include <QString>

namespace norvale {

// An ISO 8601 / RFC 3339 date-time text ("2024-05-01T10:00:00Z", with an offset, with or
// without a fraction of any length, or with a space for the "T") as local time; an invalid
// date-time when the text cannot be read.
QDateTime parseIsoDateTime(const QString& text);

}  // namespace norvale
