// Cash in and cash out of the open shift: the dialog, its expense switch and its submission.
#include "shell/shift/cash_movement_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "core/util/display_words.h"
#include "shell/controls/buttons.h"
#include "shell/controls/dialogs.h"
#include "shell/controls/forms.h"
#include "shell/controls/snack.h"
#include "shell/controls/surfaces.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"
#include "shell/shift/shift_parts.h"
#include "shell/shift/shift_service.h"

namespace norvale {

using namespace shift_parts;

namespace {

// What the form held when Save was pressed. It is passed to the coroutine by value, so it lives in
// the coroutine's own frame while the server is awaited, even if the dialog's fields are gone by
// then.
struct MovementRequest {
  CashMovementType type = CashMovementType::cashIn;
  QString typedAmount;
  QString note;
  bool asExpense = false;
  QString category;
  // Guarded, because the dialog's route may be deleted before the server answers.
  QPointer<Route> route;
};

// Records the movement; an amount that is no plain number is refused before anything is sent,
// and a refusal of the server comes back for the dialog too.
QCoro::Task<std::optional<QString>> submitMovement(MovementRequest request) {
  // The second argument is the text handed back when the amount is refused. A returned text is the
  // problem for the dialog to show; an empty optional means that the movement was taken.
  const auto amount = bookedAmount(request.typedAmount, QStringLiteral("Please enter a valid non-negative amount."));
  if (!amount) co_return amount.error();
  const QString heading =
      request.type == CashMovementType::cashIn ? QStringLiteral("Cash In") : QStringLiteral("Cash Out");
  const QString note = request.note.trimmed();
  QString problem;
  // A cash out with the switch on is booked as an expense under its category. The other cases are
  // plain drawer movements, for which the category is ignored: cash in goes as general, and cash
  // out with the switch off as a drawer withdrawal.
  if (request.type == CashMovementType::cashOut && request.asExpense) {
    // The note was trimmed above, so one of spaces only counts as empty and also becomes "Shift
    // expense". A plain movement sends its empty note as it is.
    const QString description = note.isEmpty() ? QStringLiteral("Shift expense") : note;
    const auto expense = co_await ShiftService::recordExpense(*amount, request.category, description);
    if (!expense) problem = expense.error().message;
  } else {
    const CashMovementPurpose purpose =
        request.type == CashMovementType::cashIn ? CashMovementPurpose::general : CashMovementPurpose::drawerWithdrawal;
    const auto movement = co_await ShiftService::addCashMovement(*amount, note, purpose, request.type);
    if (!movement) problem = movement.error().message;
  }
  if (!problem.isEmpty()) co_return refusalFor(request.route, problem);
  snack(heading + QStringLiteral(" recorded successfully."));
  co_return std::nullopt;
}

}  // namespace

// The list is built once and handed out by reference. The dialog looks up "other" in it for its
// preselected category, so that word must stay in the list.
const QStringList& expenseCategories() {
  static const QStringList categories{
      QStringLiteral("inventory"),   QStringLiteral("utilities"), QStringLiteral("rent"), QStringLiteral("salary"),
      QStringLiteral("maintenance"), QStringLiteral("marketing"), QStringLiteral("other")};
  return categories;
}

// Splits at runs of underscores, hyphens and white space, then raises the first letter of each
// piece and lowers the rest. "CASH__in-hand" gives the pieces "CASH", "in" and "hand", and so
// "Cash In Hand". Empty pieces are dropped, so separators at either end add no blanks, and an
// empty text stays empty.
QString shiftTitleCase(const QString& value) {
  static const QRegularExpression separators(QStringLiteral("[_\\-\\s]+"));
  QStringList words;
  for (const QString& piece : value.split(separators, Qt::SkipEmptyParts)) {
    words << piece.left(1).toUpper() + piece.mid(1).toLower();
  }
  return words.join(QLatin1Char(' '));
}

// Builds the form, opens it, and then wires Save to submitMovement. The expense switch and the
// category exist for a cash out only; for a cash in both pointers stay null, and later code must
// test them before use.
Route* showCashMovementDialog(CashMovementType type) {
  const bool cashOut = type == CashMovementType::cashOut;
  const QString heading = cashOut ? QStringLiteral("Cash Out") : QStringLiteral("Cash In");
  // The form's problems (the amount's and the server's) show on the frame's line above the foot.
  auto* dialog = new DialogFrame(
      {.title = heading,
       .titleStyle = {.size = 24},
       .foot = DialogFoot{.cancel = cancelFoot(ButtonSize::Regular),
                          .primary =
                              FootButton{.label = QStringLiteral("Save"),
                                         .look = {.size = ButtonSize::Regular, .name = QStringLiteral("saveButton")}},
                          .spacing = 0},
       .width = 420 + 2 * 25,
       .spacing = 0,
       .titleGap = 14,
       .footGap = 22,
       .name = QStringLiteral("cashMovementDialog")});
  dialog->problemLine()->setObjectName(QStringLiteral("cashMovementError"));
  QVBoxLayout* column = dialog->column();

  QCheckBox* asExpense = nullptr;
  QComboBox* category = nullptr;
  if (cashOut) {
    QFrame* box = infoBox(QStringLiteral("expenseSwitchBox"));
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(16, 12, 16, 12);
    boxColumn->setSpacing(6);
    asExpense = switchInput(QStringLiteral("Record as Expense"));
    asExpense->setObjectName(QStringLiteral("recordAsExpense"));
    // Set before the handlers are connected, so this change reaches neither of them. The first
    // state is therefore applied by hand: follow(true) below, and "Expense Note" as the note's
    // first label. Changing this default means changing those two as well.
    asExpense->setChecked(true);
    boxColumn->addWidget(asExpense);
    QLabel* subtitle = text(QString(), {.color = theme::textMuted, .size = 13});
    subtitle->setObjectName(QStringLiteral("expenseSwitchSubtitle"));
    subtitle->setWordWrap(true);
    boxColumn->addWidget(subtitle);
    category = choiceInput(QString());
    category->setObjectName(QStringLiteral("expenseCategory"));
    // Each item shows the display words but carries the raw category as its data, and the data is
    // what Save sends.
    for (const QString& value : expenseCategories()) category->addItem(expenseCategoryWords(value), value);
    // With the present list "other" is the last of seven, so index 6 is chosen.
    category->setCurrentIndex(static_cast<int>(expenseCategories().indexOf(QStringLiteral("other"))));
    auto* categoryBlock = new FormField(QStringLiteral("Expense Category"), category);
    categoryBlock->setContentsMargins(0, 6, 0, 0);
    boxColumn->addWidget(categoryBlock);
    column->addWidget(box);
    column->addWidget(br(14));
    // Keeps the subtitle and the category block in step with the switch. It captures pointers by
    // value, since it runs long after this function has returned.
    const auto follow = [subtitle, categoryBlock](bool on) {
      subtitle->setText(on ? QStringLiteral("This reduces drawer cash and appears in Expenses.")
                           : QStringLiteral("This reduces drawer cash but is tracked as a drawer withdrawal, not an "
                                            "expense."));
      categoryBlock->setVisible(on);
    };
    follow(true);
    // The subtitle is the connection's context object, so Qt drops the connection when the label
    // is destroyed.
    QObject::connect(asExpense, &QCheckBox::toggled, subtitle, follow);
  }

  QLineEdit* amount = cashInput(QStringLiteral("amountField"));
  column->addWidget(new FormField(QStringLiteral("Amount"), amount));
  column->addWidget(br(14));
  QPlainTextEdit* note = multiLineInput(3);
  note->setObjectName(QStringLiteral("noteField"));
  auto* noteField = new FormField(cashOut ? QStringLiteral("Expense Note") : QStringLiteral("Note"), note);
  noteField->labelWidget()->setObjectName(QStringLiteral("noteLabel"));
  column->addWidget(noteField);
  // Under the note, as close as a field's own message.
  dialog->problemLine()->setContentsMargins(0, 5, 0, 0);
  QLabel* noteLabel = noteField->labelWidget();
  if (asExpense) {
    // A second handler on the same switch, since the note field did not exist yet when the first
    // was connected.
    QObject::connect(asExpense, &QCheckBox::toggled, noteLabel, [noteLabel](bool on) {
      noteLabel->setText(on ? QStringLiteral("Expense Note") : QStringLiteral("Note"));
    });
  }

  Route* route = dialog->open();
  // textEdited fires for the user's typing and not for setText, so an old problem disappears as
  // soon as the amount is corrected by hand.
  QObject::connect(amount, &QLineEdit::textEdited, dialog, [dialog] { dialog->showProblem({}); });
  const QPointer<Route> guard(route);
  // The fields are read at each press and not when the dialog is built, so another try after a
  // refusal sends what stands there now. For a cash in with 50 typed and no note, the request is
  // cashIn, "50", an empty note, false and "other".
  dialog->runOnPrimary([type, amount, note, asExpense, category, guard] {
    return submitMovement({type, amount->text(), note->toPlainText(), asExpense && asExpense->isChecked(),
                           category ? category->currentData().toString() : QStringLiteral("other"), guard});
  });
  amount->setFocus();
  return route;
}

}  // namespace norvale
