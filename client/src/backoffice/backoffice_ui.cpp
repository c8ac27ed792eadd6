/*
 * Builds the input widgets and the yes/no dialog that screens put together. A screen makes an
 * input with lineField or multiLineField, wraps it with formField, keeps the error label it gets
 * back and drives that label through setFieldError. confirm stands apart: a coroutine that shows
 * its own dialog and resumes when the route is closed.
 */
#include "backoffice/backoffice_ui.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/controls/dialogs.h"
#include "shell/controls/snack.h"
#include "shell/controls/text.h"
#include "shell/navigator.h"

namespace norvale::backoffice {






QLineEdit* lineField(const QString& placeholder) {
  auto* field = new QLineEdit;
  field->setPlaceholderText(placeholder);
  field->setMinimumHeight(42);
  return field;
}

QPlainTextEdit* multiLineField(int lines) {
  auto* field = new QPlainTextEdit;
  field->setTabChangesFocus(true);
  const int lineHeight = field->fontMetrics().lineSpacing();
  // The height is fixed from the line count: 3 lines at a line spacing of 20 give 3 * 20 + 26 = 86
  // pixels.
  field->setFixedHeight(lines * lineHeight + 26);
  return field;
}

QWidget* formField(const QString& label, QWidget* field, QLabel** error) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(5);
  if (!label.isEmpty()) column->addWidget(text(label, {.color = theme::text, .fontWeight = 600, .size = 13}));
  column->addWidget(field);
  auto* errorLine = text(QString(), {.color = theme::danger, .size = 12});
  errorLine->setObjectName(QStringLiteral("fieldError"));
  errorLine->hide();
  column->addWidget(errorLine);
  if (error) *error = errorLine;
  return box;
}

// One call both shows and clears an error, since an empty message hides the line. A null label is
// ignored.
void setFieldError(QLabel* error, const QString& message) {
  if (!error) return;
  error->setText(message);
  error->setVisible(!message.isEmpty());
}


QCoro::Task<bool> confirm(QString heading, QString message, QString confirmLabel, QColor confirmColor) {
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("confirmDialog"));
  body->setFixedWidth(380);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(title(heading, {.size = 21}));
  auto* messageLabel = text(message, {.color = theme::textMuted, .size = 15});
  messageLabel->setWordWrap(true);
  column->addWidget(messageLabel);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  // The buttons are built before the route exists, so they capture this variable by reference and
  // read it on the click. It lives in the coroutine frame, which is kept while the wait below is
  // pending.
  Route* route = nullptr;
  auto* cancel = textButton(QStringLiteral("Cancel"), [&route] { Navigator::instance().close(route, false); });
  cancel->setProperty("cancelButton", true);
  auto* ok = filledButton(confirmLabel, [&route] { Navigator::instance().close(route, true); }, {.color = confirmColor});
  ok->setProperty("confirmButton", true);
  buttons->addWidget(cancel);
  buttons->addWidget(ok);
  column->addLayout(buttons);
  route = showDialog(body);
  const QVariant result = co_await Navigator::waitFor(route);
  // An empty QVariant reads as false, so only an explicit true confirms.
  co_return result.toBool();
}

}  // namespace norvale::backoffice

namespace norvale::backoffice {


}  // namespace norvale::backoffice

#include <QMouseEvent>

namespace norvale::backoffice {


}  // namespace norvale::backoffice
