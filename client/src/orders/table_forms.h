// The dining room's form dialogs: heading, labelled fields, buttons, and how a failure shows.
#pragma once

#include <QColor>
#include <QString>

#include "shell/controls/theme.h"

class QHBoxLayout;
class QLineEdit;
class QVBoxLayout;
class QWidget;

namespace norvale::table_forms {

// A failure of a dining-room action, as a red snack.
void failure(const QString& message);
QLineEdit* formField(const QString& text = {});
// A field under its label.
QWidget* labelled(const QString& label, QWidget* field);

// A small form dialog: a title, the fields, then the buttons (left ones first, then a stretch,
// then the right ones).
struct FormDialog {
  QWidget* body = nullptr;
  QVBoxLayout* column = nullptr;
  QHBoxLayout* buttons = nullptr;
};
FormDialog formDialog(const QString& heading, int width = 420);

}  // namespace norvale::table_forms
