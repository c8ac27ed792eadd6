/*
 * Collects one expense, checks it and has it stored by one of two paths. submit validates the
 * fields in order and stops at the first failure; a cash expense then goes through ShiftService, a
 * credit expense is built as JSON here and sent through PosExpenses. refreshState derives the
 * notice and both foot buttons from the payment source, the open shift and saving_, so it has to
 * run after a change to any of them. The route closes only after a successful save; a failure
 * leaves the dialog open with its input.
 */
#include "backoffice/create_expense_dialog.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include "backoffice/expenses_screen.h"
#include "backoffice/purchase_records.h"
#include "core/api/pos_expenses.h"
#include "core/money/money.h"
#include "core/session/auth_repository.h"
#include "core/util/display_words.h"
#include "core/util/value_notifier.h"
#include "shell/controls/buttons.h"
#include "shell/controls/dialogs.h"
#include "shell/controls/forms.h"
#include "shell/controls/snack.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"
#include "shell/shift/shift_service.h"

namespace norvale {

namespace {

// These strings are the values sent as the category; the combo box shows expenseCategoryWords of
// each instead. The list must keep "other", which the constructor looks up as the preselected
// entry.
const QStringList kCategories{"inventory", "utilities", "rent", "salary", "maintenance", "marketing", "other"};

}  // namespace

CreateExpenseDialog::CreateExpenseDialog(QWidget* parent)
    : DialogFrame({.title = QStringLiteral("Add Expense"),
                   .foot = DialogFoot{.cancel = cancelFoot(ButtonSize::Compact, QStringLiteral("cancelExpense")),
                                      .primary = FootButton{.label = QStringLiteral("Save"),
                                                            .look = {.name = QStringLiteral("saveExpense")}}},
                   .width = 520,
                   .spacing = 12,
                   .name = QStringLiteral("createExpenseDialog")},
                  parent),
      staff_(AuthRepository::instance().currentStaff()) {
  QVBoxLayout* column = this->column();

  description_ = textInput();
  description_->setObjectName(QStringLiteral("expenseDescription"));
  amount_ = textInput();
  amount_->setObjectName(QStringLiteral("expenseAmount"));
  amount_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  invoiceRef_ = textInput();
  invoiceRef_->setObjectName(QStringLiteral("expenseInvoiceRef"));
  category_ = new QComboBox;
  category_->setObjectName(QStringLiteral("expenseCategory"));
  // The code is stored as the item's data, and submit reads that data, so the shown words can
  // change without changing what is sent.
  for (const QString& c : kCategories) category_->addItem(expenseCategoryWords(c), c);
  category_->setCurrentIndex(static_cast<int>(kCategories.indexOf(QStringLiteral("other"))));
  category_->setMinimumHeight(42);
  payment_ = new QComboBox;
  payment_->setObjectName(QStringLiteral("expensePayment"));
  payment_->addItem(QStringLiteral("Cash / Shift"), QStringLiteral("cash"));
  payment_->addItem(QStringLiteral("Credit"), QStringLiteral("credit"));
  payment_->setMinimumHeight(42);

  column->addWidget(new FormField(QStringLiteral("Description"), description_));
  column->addWidget(new FormField(QStringLiteral("Amount"), amount_));
  column->addWidget(new FormField(QStringLiteral("Invoice Ref"), invoiceRef_));
  auto* pair = new QHBoxLayout;
  pair->setSpacing(12);
  pair->addWidget(new FormField(QStringLiteral("Category"), category_));
  pair->addWidget(new FormField(QStringLiteral("Payment Source"), payment_));
  column->addLayout(pair);
  notice_ = text(QString(), {.size = 13});
  notice_->setObjectName(QStringLiteral("shiftNotice"));
  notice_->setWordWrap(true);
  column->addWidget(notice_);

  cancel_ = footCancel();
  save_ = footPrimary();
  save_->setMinimumWidth(120);
  connect(save_, &QPushButton::clicked, this, [this] { submit(); });

  // Connected after the items are added, so filling the box does not call refreshState while
  // notice_, save_ and cancel_ are still unset.
  connect(payment_, &QComboBox::currentIndexChanged, this, [this] { refreshState(); });
  // A shift opened or closed while the dialog is up changes whether a cash expense can be saved,
  // so the notice and the Save button follow it at once.
  connect(&ShiftService::currentShiftNotifier(), &ChangeNotifier::changed, this, [this] { refreshState(); });
  refreshState();
}

// The static open hides the inherited one, so the base method is named explicitly on the new
// dialog.
Route* CreateExpenseDialog::open() { return (new CreateExpenseDialog)->DialogFrame::open(); }

QString CreateExpenseDialog::paymentSource() const { return payment_->currentData().toString(); }

void CreateExpenseDialog::refreshState() {
  const bool cash = paymentSource() == QLatin1String("cash");
  const bool open = ShiftService::hasOpenShift();
  notice_->setVisible(cash);
  if (open) {
    notice_->setText(QStringLiteral("This will be linked to the active shift and recorded as a cash expense."));
    styleLabel(notice_, {.color = theme::textMuted});
  } else {
    notice_->setText(QStringLiteral("No active shift found. Open a shift before recording a cash expense."));
    styleLabel(notice_, {.color = theme::danger});
  }
  save_->setText(saving_ ? QStringLiteral("Saving...") : QStringLiteral("Save"));
  // Cash needs an open shift, credit does not: with no shift, "cash" disables Save and switching
  // to "credit" enables it again. A running save disables it in both cases.
  save_->setEnabled(!saving_ && (!cash || open));
  cancel_->setEnabled(!saving_);
}

QCoro::Task<void> CreateExpenseDialog::submit() {
  // A second call during a running save returns here, so one entry is not stored twice.
  if (saving_) co_return;
  const QString description = description_->text().trimmed();
  // A plain decimal number: digits with at most one point, no grouping.
  static const QRegularExpression plainNumber(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)$"));
  const QString amountText = amount_->text().trimmed();
  const bool readable = plainNumber.match(amountText).hasMatch();
  // The pattern lets "12.", ".5" and "+3" through and refuses "1,000" and "1e3". "-3" and "0"
  // match it but are stopped by the sign check.
  if (description.isEmpty() || !readable || amountText.toDouble() <= 0) {
    showFailure(QStringLiteral("Enter a valid description and amount"));
    co_return;
  }
  // staff_ is not read again after the constructor, so this failure lasts until the dialog is
  // opened anew.
  if (!staff_) {
    showFailure(QStringLiteral("Current staff not found"));
    co_return;
  }
  // The double above serves only the sign check; the amount that is stored comes from this parse,
  // which can still refuse the text with its own message.
  const auto minor = parseDisplayAmountChecked(amountText);
  if (!minor) {
    showFailure(minor.error());
    co_return;
  }
  // The dialog can be destroyed while the request is pending, so the code after the await asks
  // this pointer before it touches a member.
  QPointer<CreateExpenseDialog> self(this);
  saving_ = true;
  refreshState();
  const qint64 amount = *minor;
  const QString category = category_->currentData().toString();
  const QString ref = invoiceRef_->text().trimmed();
  // A blank reference is passed on as none and becomes JSON null below, not an empty string.
  const std::optional<QString> invoiceRef = ref.isEmpty() ? std::nullopt : std::optional<QString>(ref);
  // Starts as a failure because the result type needs some value; both branches overwrite it.
  ExpenseResult<ExpenseModel> saved = std::unexpected(PosExpensesException{});
  if (paymentSource() == QLatin1String("cash")) {
    saved = co_await ShiftService::recordExpense(amount, category, description, invoiceRef);
  } else {
    const QJsonObject body{
        {QStringLiteral("category"), category},
        {QStringLiteral("amount"), amount},
        {QStringLiteral("description"), description},
        {QStringLiteral("invoiceRef"), invoiceRef ? QJsonValue(*invoiceRef) : QJsonValue(QJsonValue::Null)},
        // With its milliseconds, so two expenses of one second keep their order in the report.
        {QStringLiteral("expenseDate"), rfc3339WithOffset(QDateTime::currentDateTime())},
        {QStringLiteral("paidBy"), staff_->id},
        {QStringLiteral("paymentSource"), QStringLiteral("credit")},
        {QStringLiteral("attachments"), QJsonArray()}};
    saved = co_await PosExpenses::createExpense(body);
  }
  if (!self) co_return;
  // The buttons are released before the result is looked at, so after a failure the user can
  // correct the input and save again.
  saving_ = false;
  refreshState();
  if (!saved) {
    showFailure(saved.error().message);
    co_return;
  }
  Navigator::instance().closeRouteOf(this, true);
}

}  // namespace norvale
