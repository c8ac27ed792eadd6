/*
 * Builds the two dialogs that stand between sign-in and work on a shift, and reads back the answer
 * of the first. Both share one frame, are opened as a route, and hand that route to the caller,
 * who waits for it to close. The form for a new shift closes with a map of amount and note, which
 * openShiftRequestOf() turns into a request; the dialog for an existing shift closes with a plain
 * true. Nothing here talks to the server or changes the held shift: that is left to the caller,
 * once the answer is in.
 */
#include "shell/shift/shift_gate_dialogs.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/money/money.h"
#include "core/util/date_texts.h"
#include "shell/controls/buttons.h"
#include "shell/controls/currency.h"
#include "shell/controls/dialogs.h"
#include "shell/controls/forms.h"
#include "shell/controls/surfaces.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"
#include "shell/shift/shift_parts.h"

namespace norvale {
namespace {

// These keys are written when the form closes and read in openShiftRequestOf(), so both ends have
// to use the same constants.
const QString kOpeningCash = QStringLiteral("openingCash");
const QString kOpeningNotes = QStringLiteral("openingNotes");

// The frame of both: a heading, the body's column, and "Cancel" at the left edge with the
// action at the right; neither closes on a tap outside it.
DialogFrame* gateDialog(const QString& heading, const QString& name, FootButton action, int titleGap,
                        std::optional<Icon> icon = std::nullopt) {
  // The size is forced here, whatever the caller set, so that the action matches the cancel
  // button. It has to happen before `action` is moved into the frame below.
  action.look.size = ButtonSize::Regular;
  return new DialogFrame({.title = heading,
                          .titleStyle = {.size = 24},
                          .titleIcon = icon,
                          .titleIconColor = theme::success,
                          .titleIconSize = 30,
                          .foot = DialogFoot{.cancel = cancelFoot(ButtonSize::Regular),
                                             .primary = std::move(action),
                                             .layout = FootLayout::Apart},
                          .width = 440 + 2 * 25,
                          .spacing = 0,
                          .titleGap = titleGap,
                          .footGap = 22,
                          .name = name});
}

}  // namespace

// Returns as soon as the form is on screen; the answer arrives when the route closes. The route is
// opened before the submit handler is made, because the handler needs it to close the form.
Route* showOpenShiftForm(const AppUser& staff) {
  DialogFrame* dialog = gateDialog(QStringLiteral("Open Shift"), QStringLiteral("openShiftForm"),
                                   {.label = QStringLiteral("Open Shift"),
                                    .look = {.icon = Icon::LockOpen, .name = QStringLiteral("openShiftButton")}},
                                   8);
  QVBoxLayout* column = dialog->column();
  QLabel* intro =
      text(QStringLiteral("Start a new shift for %1. Enter opening cash and an optional note.").arg(staff.name),
           {.color = theme::textMuted, .size = 15});
  intro->setWordWrap(true);
  column->addWidget(intro);
  column->addWidget(br(20));

  QLineEdit* cash = shift_parts::cashInput(QStringLiteral("openingCashField"), QStringLiteral("0"));
  auto* cashField = new FormField(QStringLiteral("Opening Cash"), cash);
  cashField->noteWidget()->setObjectName(QStringLiteral("openingCashError"));
  column->addWidget(cashField);
  column->addWidget(br(14));
  QPlainTextEdit* notes = multiLineInput(3, QStringLiteral("Optional note"));
  notes->setObjectName(QStringLiteral("openingNotesField"));
  column->addWidget(new FormField(QStringLiteral("Opening Notes"), notes));

  Route* route = dialog->open(false);
  // Runs for the button and for Enter alike. It holds plain pointers to the widgets, which is why
  // the connections below name the route as their context: once the route is destroyed, the
  // handler is no longer called.
  const auto submit = [route, cash, notes, cashField] {
    // A text that is no amount is refused, never taken as 0: the opening cash is the base of
    // every later drawer figure of the shift.
    const auto amount = parseDisplayAmountChecked(cash->text());
    // Two things can go wrong: the text does not parse, and the parser's own error is shown, or it
    // parses to a negative amount such as "-5", which gets the message below. An empty `problem`
    // afterwards means the amount can be read.
    QString problem;
    if (!amount) {
      problem = amount.error();
    } else if (*amount < 0) {
      problem = QStringLiteral("Opening cash cannot be negative.");
    }
    // The form stays open with its text selected, so that the next key replaces the refused
    // amount. The return matters: past this point `*amount` is read without another check.
    if (!problem.isEmpty()) {
      cashField->setError(problem);
      cash->setFocus();
      cash->selectAll();
      return;
    }
    // The amount goes in explicitly as a qlonglong, so toLongLong() gets back the same minor units
    // without passing through a decimal number.
    Navigator::instance().close(route, QVariantMap{{kOpeningCash, QVariant::fromValue<qlonglong>(*amount)},
                                                   {kOpeningNotes, notes->toPlainText().trimmed()}});
  };
  QObject::connect(dialog->footPrimary(), &QPushButton::clicked, route, submit);
  QObject::connect(cash, &QLineEdit::returnPressed, route, submit);
  // textEdited fires for the user's typing and not for setText(), so the error goes away at the
  // first correction.
  QObject::connect(cash, &QLineEdit::textEdited, cashField, [cashField] { cashField->setError({}); });
  // The field starts with "0"; with that selected, typing 5 gives "5" and not "05".
  cash->setFocus();
  cash->selectAll();
  return route;
}

// The presence of the amount's key decides, not its value: an opening cash of 0 is a valid
// request. An answer that is not a map, as after a cancel, gives none, and a missing note reads as
// empty text.
std::optional<OpenShiftRequest> openShiftRequestOf(const QVariant& result) {
  if (result.typeId() != QMetaType::QVariantMap) return std::nullopt;
  const QVariantMap map = result.toMap();
  if (!map.contains(kOpeningCash)) return std::nullopt;
  return OpenShiftRequest{map.value(kOpeningCash).toLongLong(), map.value(kOpeningNotes).toString()};
}

// The figures are those of the `shift` passed in and do not change while the dialog is open, so
// the caller should pass one it has just read from the server.
Route* showResumeShiftDialog(const AppUser& staff, const ShiftModel& shift) {
  DialogFrame* dialog = gateDialog(QStringLiteral("Resume Shift"), QStringLiteral("resumeShiftDialog"),
                                   {.label = QStringLiteral("Resume Shift"),
                                    .look = {.icon = Icon::PlayArrow, .name = QStringLiteral("resumeShiftButton")}},
                                   10, Icon::Badge);
  QVBoxLayout* column = dialog->column();
  QLabel* intro = text(QStringLiteral("An active shift already exists for %1.").arg(staff.name),
                       {.color = theme::textMuted, .size = 15});
  intro->setWordWrap(true);
  column->addWidget(intro);
  column->addWidget(br(16));

  QFrame* box = infoBox(QStringLiteral("shiftInfoBox"));
  auto* rows = new QGridLayout(box);
  rows->setContentsMargins(16, 14, 16, 14);
  rows->setHorizontalSpacing(16);
  rows->setVerticalSpacing(10);
  const QList<QPair<QString, QString>> details{
      {QStringLiteral("Staff"), staff.name},
      {QStringLiteral("Opened"),
       shift.openedAt ? shortDateTime(*shift.openedAt) : QStringLiteral("Unknown time")},
      {shift_words::openingCash, moneyText(shift.openingCash)},
      {shift_words::expectedCash, moneyText(shift.expectedCash)},
  };
  // The object names count with the list, from detail0 for the staff name to detail3 for the
  // expected cash; reordering `details` moves them to other values.
  for (int i = 0; i < details.size(); ++i) {
    rows->addWidget(text(details[i].first, {.color = theme::textMuted, .size = 14}), i, 0);
    QLabel* value = text(details[i].second, {.fontWeight = 700, .size = 14, .textAlign = Qt::AlignRight});
    value->setObjectName(QStringLiteral("detail%1").arg(i));
    rows->addWidget(value, i, 1);
  }
  column->addWidget(box);
  column->addWidget(br(14));
  QLabel* note = text(QStringLiteral("Resume this shift to continue creating orders and taking payments."),
                      {.color = theme::textMuted, .size = 14});
  note->setWordWrap(true);
  column->addWidget(note);

  QPushButton* resume = dialog->footPrimary();
  // ensureShiftStartedForUser() resumes only on a bool that is true, so the answer has to stay a
  // bool.
  QObject::connect(resume, &QPushButton::clicked, dialog, [dialog] { dialog->close(true); });
  Route* route = dialog->open(false);
  resume->setFocus();
  return route;
}

}  // namespace norvale
