// Closing a shift: the close-shift dialog with the orders left unpaid, and what the shift came to.
#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <functional>

#include "core/records/shift_records.h"

namespace norvale {

class Route;

// The close-shift dialog answers its route at once. An amount that is no plain number (also one
// with a comma) is refused in the dialog, and the dialog stays open with what was typed until the
// server has closed the shift; a refusal of the server is shown in it too. `onClosed` runs after
// the shift was closed; `onDone` once its summary (below) has been left.
Route* showCloseShiftDialog(const ShiftModel& shift, std::function<void()> onClosed = {},
                            std::function<void()> onDone = {});
// Reads the shift from the server and then opens the close-shift dialog with its figures as
// they stand (a list of shifts or a sheet may have been read before the last sale, void or
// refund). A failed read, or a shift closed meanwhile, is shown as a failure and opens nothing
// (`onClosed` runs for the closed one, so that a list can drop it).
QCoro::Task<> openCloseShiftDialog(QString shiftId, std::function<void()> onClosed = {},
                                   std::function<void()> onDone = {});
// What a closed shift came to: its expected and counted cash and the difference, in words too.
Route* showShiftClosedDialog(const ShiftModel& closed, const QString& owner);

}  // namespace norvale
