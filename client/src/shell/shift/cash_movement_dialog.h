// Cash in and cash out of the open shift: the dialog, its expense switch and its submission.
#pragma once

#include <QString>
#include <QStringList>

#include "core/records/shift_records.h"

namespace norvale {

class Route;

// Cash in or cash out. The dialog answers its route at once; an amount that is no plain number
// (also one with a comma) is refused in the dialog, and the dialog stays open with what was typed
// until the server has taken the movement; a refusal of the server is shown in it too.
Route* showCashMovementDialog(CashMovementType type);
// "inventory" -> "Inventory", "drawer_withdrawal" -> "Drawer Withdrawal".
QString shiftTitleCase(const QString& text);
// The expense categories offered by a cash out, in order, as sent.
const QStringList& expenseCategories();

}  // namespace norvale
