// Cash in and cash out of the open shift: the dialog, its expense switch and its submission.
#include "shell/shift/cash_movement_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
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
#include "shell/shift/shift_dialog_frame.h"
#include "shell/shift/shift_service.h"

namespace norvale {

using namespace shift_dialog;

namespace {

struct MovementRequest {
  CashMovementType type = CashMovementType::cashIn;
  qint64 amount = 0;
  QString note;
  bool asExpense = false;
  QString category;
  QPointer<Route> route;
  QPointer<FormField> error;
  QList<QPointer<QPushButton>> buttons;
};

QCoro::Task<> submitMovement(MovementRequest request) {
  const QString heading =
      request.type == CashMovementType::cashIn ? QStringLiteral("Cash In") : QStringLiteral("Cash Out");
  const QString note = request.note.trimmed();
  setBusy(request.buttons, true);
  QString problem;
  if (request.type == CashMovementType::cashOut && request.asExpense) {
    const QString description = note.isEmpty() ? QStringLiteral("Shift expense") : note;
    const auto expense = co_await ShiftService::recordExpense(request.amount, request.category, description);
    if (!expense) problem = expense.error().message;
  } else {
    const CashMovementPurpose purpose =
        request.type == CashMovementType::cashIn ? CashMovementPurpose::general : CashMovementPurpose::drawerWithdrawal;
    const auto movement = co_await ShiftService::addCashMovement(request.amount, note, purpose, request.type);
    if (!movement) problem = movement.error().message;
  }
  setBusy(request.buttons, false);
  if (!problem.isEmpty()) {
    showProblem(request.error, problem);
    co_return;
  }
  Navigator::instance().close(request.route, true);
  snack(heading + QStringLiteral(" recorded successfully."));
}

}  // namespace

const QStringList& expenseCategories() {
  static const QStringList categories{
      QStringLiteral("inventory"),   QStringLiteral("utilities"), QStringLiteral("rent"), QStringLiteral("salary"),
      QStringLiteral("maintenance"), QStringLiteral("marketing"), QStringLiteral("other")};
  return categories;
}

QString shiftTitleCase(const QString& value) {
  static const QRegularExpression separators(QStringLiteral("[_\\-\\s]+"));
  QStringList words;
  for (const QString& piece : value.split(separators, Qt::SkipEmptyParts)) {
    words << piece.left(1).toUpper() + piece.mid(1).toLower();
  }
  return words.join(QLatin1Char(' '));
}

Route* showCashMovementDialog(CashMovementType type) {
  const bool cashOut = type == CashMovementType::cashOut;
  const QString heading = cashOut ? QStringLiteral("Cash Out") : QStringLiteral("Cash In");
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("cashMovementDialog"));
  body->setFixedWidth(420);
  QVBoxLayout* column = dialogColumn(body);
  column->addWidget(title(heading, {.size = 24}));
  column->addWidget(br(14));

  QCheckBox* asExpense = nullptr;
  QComboBox* category = nullptr;
  if (cashOut) {
    QFrame* box = infoBox(QStringLiteral("expenseSwitchBox"));
    auto* boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(16, 12, 16, 12);
    boxColumn->setSpacing(6);
    asExpense = switchInput(QStringLiteral("Record as Expense"));
    asExpense->setObjectName(QStringLiteral("recordAsExpense"));
    asExpense->setChecked(true);
    boxColumn->addWidget(asExpense);
    QLabel* subtitle = text(QString(), {.color = theme::textMuted, .size = 13});
    subtitle->setObjectName(QStringLiteral("expenseSwitchSubtitle"));
    subtitle->setWordWrap(true);
    boxColumn->addWidget(subtitle);
    category = choiceInput(QString());
    category->setObjectName(QStringLiteral("expenseCategory"));
    for (const QString& value : expenseCategories()) category->addItem(expenseCategoryWords(value), value);
    category->setCurrentIndex(static_cast<int>(expenseCategories().indexOf(QStringLiteral("other"))));
    auto* categoryBlock = new FormField(QStringLiteral("Expense Category"), category);
    categoryBlock->setContentsMargins(0, 6, 0, 0);
    boxColumn->addWidget(categoryBlock);
    column->addWidget(box);
    column->addWidget(br(14));
    const auto follow = [subtitle, categoryBlock](bool on) {
      subtitle->setText(on ? QStringLiteral("This reduces drawer cash and appears in Expenses.")
                           : QStringLiteral("This reduces drawer cash but is tracked as a drawer withdrawal, not an "
                                            "expense."));
      categoryBlock->setVisible(on);
    };
    follow(true);
    QObject::connect(asExpense, &QCheckBox::toggled, subtitle, follow);
  }

  QLineEdit* amount = cashInput(QStringLiteral("amountField"));
  column->addWidget(new FormField(QStringLiteral("Amount"), amount));
  column->addWidget(br(14));
  QPlainTextEdit* note = multiLineInput(3);
  note->setObjectName(QStringLiteral("noteField"));
  // The form's problems (the amount's and the server's) show on the last line of the form.
  auto* error = new FormField(cashOut ? QStringLiteral("Expense Note") : QStringLiteral("Note"), note);
  error->labelWidget()->setObjectName(QStringLiteral("noteLabel"));
  error->noteWidget()->setObjectName(QStringLiteral("cashMovementError"));
  column->addWidget(error);
  column->addWidget(br(22));
  QLabel* noteLabel = error->labelWidget();
  if (asExpense) {
    QObject::connect(asExpense, &QCheckBox::toggled, noteLabel, [noteLabel](bool on) {
      noteLabel->setText(on ? QStringLiteral("Expense Note") : QStringLiteral("Note"));
    });
  }

  auto* buttons = new QHBoxLayout;
  QPushButton* cancel =
      textButton(QStringLiteral("Cancel"), {}, {.size = ButtonSize::Regular, .name = QStringLiteral("cancelButton")});
  QPushButton* save =
      filledButton(QStringLiteral("Save"), {}, {.size = ButtonSize::Regular, .name = QStringLiteral("saveButton")});
  buttons->addStretch();
  buttons->addWidget(cancel);
  buttons->addWidget(save);
  column->addLayout(buttons);

  Route* route = showDialog(body);
  QObject::connect(cancel, &QPushButton::clicked, route, [route] { Navigator::instance().close(route, false); });
  QObject::connect(amount, &QLineEdit::textEdited, error, [error] { error->setError({}); });
  QObject::connect(save, &QPushButton::clicked, route,
                   [route, type, amount, note, asExpense, category, error, cancel, save] {
                     const auto booked =
                         bookedAmount(amount->text(), QStringLiteral("Please enter a valid non-negative amount."));
                     if (!booked) {
                       showProblem(error, booked.error());
                       return;
                     }
                     error->setError({});
                     submitMovement({type, *booked, note->toPlainText(), asExpense && asExpense->isChecked(),
                                     category ? category->currentData().toString() : QStringLiteral("other"), route,
                                     error, {cancel, save}});
                   });
  amount->setFocus();
  return route;
}

}  // namespace norvale
