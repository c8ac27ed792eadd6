#include "shell/controls/forms.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "core/money/decimal_input_formatter.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"

namespace norvale {

QLineEdit* textInput(const QString& placeholder) {
  auto* edit = new QLineEdit;
  edit->setPlaceholderText(placeholder);
  edit->setMinimumHeight(40);
  return edit;
}

QLineEdit* amountInput(const QString& placeholder) {
  QLineEdit* edit = textInput(placeholder);
  edit->setValidator(priceFormatter());
  edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  return edit;
}

QComboBox* choiceInput(const QString& placeholder) {
  auto* box = new QComboBox;
  box->setPlaceholderText(placeholder);
  // Sized by its column, not by its longest choice: a long category name must not widen a form
  // past its sheet (the chosen text is cut to the box).
  box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  box->setMinimumContentsLength(8);
  box->setMinimumHeight(40);
  box->setCursor(Qt::PointingHandCursor);
  return box;
}

FormField::FormField(const QString& label, QWidget* editor, QWidget* parent) : QWidget(parent), editor_(editor) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(5);
  label_ = text(label, {.color = theme::textStrong, .fontWeight = 600, .size = 13});
  column->addWidget(label_);
  column->addWidget(editor_);
  note_ = text(QString(), {.size = 12});
  note_->hide();
  column->addWidget(note_);
}

void FormField::setError(const QString& message) {
  error_ = message;
  refreshNote();
}

QString FormField::error() const { return error_; }

QString FormField::note() const { return error_.isEmpty() ? help_ : error_; }

void FormField::setHelp(const QString& help, bool warning) {
  help_ = help;
  warning_ = warning;
  refreshNote();
}

void FormField::refreshNote() {
  const bool isError = !error_.isEmpty();
  const QString shown = isError ? error_ : help_;
  note_->setText(shown);
  styleLabel(note_, {.color = isError ? theme::danger : (warning_ ? theme::warningBright : theme::textMuted), .size = 12});
  note_->setVisible(!shown.isEmpty());
}

}  // namespace norvale
