#pragma once
// Pieces the back-office screens share: their form fields and the confirmation dialog.

#include <qcoro/qcorotask.h>

#include <QColor>
#include <QFrame>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "shell/controls/buttons.h"
#include "shell/controls/forms.h"
#include "shell/controls/snack.h"
#include "shell/controls/surfaces.h"
#include "shell/controls/icons.h"
#include "shell/controls/theme.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QResizeEvent;

namespace norvale::backoffice {

// A one-line field with a placeholder; `label`, when not empty, is shown above it by formField.
QLineEdit* lineField(const QString& placeholder = {});
QPlainTextEdit* multiLineField(int lines);
// A label over `field` and, beneath it, the hidden error line returned through `error`.
QWidget* formField(const QString& label, QWidget* field, QLabel** error = nullptr);
void setFieldError(QLabel* error, const QString& message);

// Asks with a dialog titled `heading`: `message`, "Cancel" and `confirmLabel` in `confirmColor`.
// True only when the confirming button was pressed.
QCoro::Task<bool> confirm(QString heading, QString message, QString confirmLabel, QColor confirmColor);

}  // namespace norvale::backoffice
namespace norvale::backoffice {

}  // namespace norvale::backoffice
