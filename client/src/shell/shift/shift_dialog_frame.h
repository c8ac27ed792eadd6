// The frame of the shift dialogs: their column, figure rows, whose shift it is, amounts typed, problems.
#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <expected>

#include "core/records/shift_records.h"

class QFrame;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace norvale {
class FormField;
}

namespace norvale::shift_dialog {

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
// The sum of the drawer's terms; the server's expected cash unless the drawer ran below nothing.
double drawerSum(const ShiftModel& shift);
// Reads an amount typed into a shift dialog: a plain number, not negative. A comma is refused
// with its own message: "1,000" may be meant as one thousand or as one, and a count of cash is
// never guessed.
std::expected<qint64, QString> bookedAmount(const QString& typed, const QString& invalid);
// The input of a cash amount counted or booked by hand: the form's text input, typed in the figures
// size. It takes any text, unlike the form's amount input: bookedAmount() refuses a comma with a
// message of its own rather than silently dropping it.
QLineEdit* cashInput(const QString& name, const QString& initial = {});
// The buttons of a dialog while its submission waits for the server.
void setBusy(const QList<QPointer<QPushButton>>& buttons, bool busy);
// A problem in the message line of the dialog's field, or as a snack once the dialog is gone.
void showProblem(const QPointer<FormField>& field, const QString& message);
// The name of the staff member a shift belongs to, for a shift that may be someone else's.
QString ownerOf(const ShiftModel& shift);
// The column a sheet or dialog body is laid out in.
QVBoxLayout* dialogColumn(QWidget* body);

}  // namespace norvale::shift_dialog
