// The frame of the shift dialogs: their column, figure rows, whose shift it is, amounts typed, problems.
#include "shell/shift/shift_dialog_frame.h"

#include <QHBoxLayout>
#include <QJsonValue>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/cache/app_user_db.h"
#include "core/money/money.h"
#include "core/net/refusal_words.h"
#include "core/util/display_words.h"
#include "shell/controls/currency.h"
#include "shell/controls/forms.h"
#include "shell/controls/snack.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"

namespace norvale::shift_dialog {

// The label takes all the spare width, which pushes the amount to the right edge. The caller owns
// the row until it puts it in a layout, as it is made without a parent.
QWidget* infoRow(const QString& label, double amount, bool last, const QString& name) {
  auto* row = new QWidget;
  row->setObjectName(name);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 8, 0, 8);
  layout->addWidget(text(label, {.color = theme::textMuted, .size = 14}), 1);
  layout->addWidget(new Currency(QJsonValue(amount), {.size = 14, .iconSize = 13}));
  // The selector names this row, so the line under it does not spread to the label and amount
  // inside. The last row goes without.
  if (!last) row->setStyleSheet(themed(QStringLiteral("QWidget#%1 { border-bottom: 1px solid @divider; }")).arg(name));
  return row;
}

// The comma test runs before the parse, so "1,000" gets its own message. Blank text, text that
// does not parse and "-5" all give the caller's `invalid` words; the parser's own error text is
// dropped.
std::expected<qint64, QString> bookedAmount(const QString& typed, const QString& invalid) {
  const QString trimmed = typed.trimmed();
  if (trimmed.contains(QLatin1Char(','))) {
    return std::unexpected(QStringLiteral("Enter the amount without commas, for example 1000 or 1000.50."));
  }
  if (trimmed.isEmpty()) return std::unexpected(invalid);
  const auto amount = parseDisplayAmountChecked(trimmed);
  if (!amount || *amount < 0) return std::unexpected(invalid);
  return *amount;
}

QLineEdit* cashInput(const QString& name, const QString& initial) {
  QLineEdit* input = textInput(QStringLiteral("0"));
  input->setObjectName(name);
  input->setText(initial);
  input->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  input->setFont(brandFont(16, 500));
  input->setMinimumHeight(44);
  return input;
}

// Buttons destroyed together with their dialog while the server was answering read as null here
// and are passed over.
void setBusy(const QList<QPointer<QPushButton>>& buttons, bool busy) {
  for (const auto& button : buttons) {
    if (button) button->setEnabled(!busy);
  }
}

// The field pointer turns null once the field is destroyed, and that is what selects the snack.
void showProblem(const QPointer<FormField>& field, const QString& message) {
  if (field) {
    field->setError(refusalSentence(message));
  } else {
    showFailure(message);
  }
}

// The name is trimmed for the test only and returned as stored. A blank name such as "  " falls
// through to the staff list, and an id missing there gives the generic words.
QString ownerOf(const ShiftModel& shift) {
  if (shift.staffName && !shift.staffName->trimmed().isEmpty()) return *shift.staffName;
  if (const auto person = AppUserDB::get(shift.staffId)) return person->name;
  return QStringLiteral("Staff member");
}

// The layout installs itself on `body`, which must not have one yet and owns it from then on. With
// no margins or spacing, gaps have to come from what is added.
QVBoxLayout* dialogColumn(QWidget* body) {
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  return column;
}

}  // namespace norvale::shift_dialog
