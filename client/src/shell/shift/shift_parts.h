// What the shift's sheet and dialogs share: the drawer's figures, whose shift it is, cash typed.
#pragma once

#include <QPointer>
#include <QString>
#include <expected>
#include <optional>

#include "core/records/shift_records.h"

class QFrame;
class QLineEdit;
class QWidget;

namespace norvale {
class Route;
}

namespace norvale::shift_parts {

// A label and amount row of the figures box.
QWidget* infoRow(const QString& label, double amount, bool last, const QString& name);
// The drawer of a shift as a sum a manager can check by hand, in the server's figures: the
// opening cash, + cash sales, + cash in, - cash out, - cash refunds, - cash voids, - expenses,
// = the expected cash. Where the terms come to less than nothing (the expected cash stops at
// 0), a line under them says so. The same box on the sheet and in the close dialog.
QFrame* drawerFiguresBox(const ShiftModel& shift);
// The card (and other non-cash) figures beside the drawer: card payments net of their
// refunds and voids, then the refunds and the voids.
QFrame* cardFiguresBox(const ShiftModel& shift);
// Reads an amount typed into a shift dialog: a plain number, not negative. A comma is refused
// with its own message: "1,000" may be meant as one thousand or as one, and a count of cash is
// never guessed.
std::expected<qint64, QString> bookedAmount(const QString& typed, const QString& invalid);
// The input of a cash amount counted or booked by hand: the form's text input, typed in the figures
// size. It takes any text, unlike the form's amount input: bookedAmount() refuses a comma with a
// message of its own rather than silently dropping it.
QLineEdit* cashInput(const QString& name, const QString& initial = {});
// A refusal of the server for the dialog open on `route`, as a sentence; or, when the dialog was
// closed meanwhile, shown as a failure, and none.
std::optional<QString> refusalFor(const QPointer<Route>& route, const QString& message);
// The name of the staff member a shift belongs to, for a shift that may be someone else's.
QString ownerOf(const ShiftModel& shift);

}  // namespace norvale::shift_parts
