#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace norvale {

// ISO 8601 / RFC 3339 date-times: a date alone, or a date and time with "T" or a space, seconds
// and a fraction (of any length) optional, with "Z" or an offset, or without a zone (local time).
// Kept as parsed: local time, UTC or the offset given; none when the text cannot be read.
std::optional<QDateTime> parseIsoDateTime(const QString& text);

}  // namespace norvale
