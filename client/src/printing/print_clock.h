#pragma once
// The moment printouts stamp on receipts and kitchen tickets. Tests fix it so printouts are
// byte for byte the same on every run.

#include <QDateTime>
#include <functional>

namespace norvale {

// The current local date and time, or the fixed moment a test set.
QDateTime printNow();
// Fixes the moment (none returns to the real clock).
void setPrintClock(std::function<QDateTime()> clock);

}  // namespace norvale
