#pragma once

#include <QDateTime>
#include <QString>

namespace norvale {

// A new ULID in its canonical 26-character text: 48 bits of milliseconds since the epoch, then
// 80 random bits from the system's secure source, in Crockford's Base32 (upper case).
QString makeUlid();
QString makeUlid(const QDateTime& at);

}  // namespace norvale
