#pragma once
// Small helpers shared by the screens.

#include <QString>

namespace norvale {

// A text of at most 25 characters unchanged; a longer one cut to its first 25 characters and "...".
QString subString(const QString& text);

// A new identifier: a ULID in its 26-character text (Crockford base 32: 48 bits of milliseconds
// since the epoch, 80 random bits). Identifiers made in one process are distinct and, within one
// millisecond, increasing.
QString uuid();

// Whether a window of this logical width takes the wide (rectangular) till layout: above 1420.
bool isRectangularPos(int logicalWindowWidth);

}  // namespace norvale
