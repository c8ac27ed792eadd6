#pragma once
// The two dialogs of the shift gate; neither closes on a tap outside it.

#include <QString>
#include <QVariant>
#include <optional>

#include "core/records/shift_records.h"
#include "core/session/app_user.h"

namespace norvale {

class Route;

// The answer of the open-shift form.
struct OpenShiftRequest {
  qint64 openingCash = 0;  // minor units
  QString openingNotes;    // trimmed, may be empty
};

// The open-shift form for `staff`: opening cash (starting at "0") and an optional note. "Open
// Shift" closes it with the request when the amount reads as a number that is not negative;
// otherwise the form stays and says why. "Cancel" closes it with no answer.
Route* showOpenShiftForm(const AppUser& staff);
// The request a closed form answered, or none (cancelled).
std::optional<OpenShiftRequest> openShiftRequestOf(const QVariant& result);

// The resume-shift dialog for `staff` and the open shift found: answers true for "Resume Shift",
// no answer for "Cancel" (read as false).
Route* showResumeShiftDialog(const AppUser& staff, const ShiftModel& shift);

}  // namespace norvale
