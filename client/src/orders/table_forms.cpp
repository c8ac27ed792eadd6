// The dining room's form dialogs: heading, labelled fields, buttons, and how a failure shows.
#include "orders/table_forms.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "shell/controls/snack.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"

namespace norvale::table_forms {

void failure(const QString& message) { snack(message, {.color = theme::danger, .icon = Icon::Error}); }

QLineEdit* formField(const QString& text) {
  auto* field = new QLineEdit(text);
  field->setMinimumHeight(42);
  field->setFont(brandFont(15));
  return field;
}

// Adding the field to the layout makes it a child of the returned box, so the box owns it from
// here on and is the one to place.
QWidget* labelled(const QString& label, QWidget* field) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  column->addWidget(norvale::text(label, {.color = theme::textStrong, .fontWeight = 600, .size = 13}));
  column->addWidget(field);
  return box;
}

// Builds the parts but does not join them fully: the button row is not yet in the column. The
// caller adds its fields first and then the row, or the buttons would stand above the fields. The
// body is 50 px narrower than the width asked for, so the default 420 gives 370.
FormDialog formDialog(const QString& heading, int width) {
  FormDialog form;
  form.body = new QWidget;
  form.body->setFixedWidth(width - 50);
  form.column = new QVBoxLayout(form.body);
  form.column->setContentsMargins(0, 0, 0, 0);
  form.column->setSpacing(14);
  form.column->addWidget(title(heading, {.color = theme::text, .size = 22}));
  form.buttons = new QHBoxLayout;
  form.buttons->setSpacing(8);
  return form;
}

}  // namespace norvale::table_forms
