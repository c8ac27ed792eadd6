#pragma once
// The fields of every form: the inputs, each made the same way, and the field that puts a label
// above an input and its message line below it.

#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace norvale {

// A text input, an amount input (digits, one point, two decimals) and a choice with a hint.
QLineEdit* textInput(const QString& placeholder = {});
QLineEdit* amountInput(const QString& placeholder = {});
QComboBox* choiceInput(const QString& placeholder);
// A text of several lines, `lines` high; Tab moves on to the next field rather than typing a tab.
QPlainTextEdit* multiLineInput(int lines, const QString& placeholder = {});
// A yes/no choice drawn as a switch: the label at the left, the switch at the right. A tap
// anywhere on the row turns it.
QCheckBox* switchInput(const QString& label);

// A field with its label above and its message line below (hidden while there is no message).
class FormField : public QWidget {
  Q_OBJECT

 public:
  FormField(const QString& label, QWidget* editor, QWidget* parent = nullptr);

  QWidget* editor() const { return editor_; }
  QLabel* labelWidget() const { return label_; }
  // The line under the field (named by screens whose tests read the message).
  QLabel* noteWidget() const { return note_; }
  // Shows `message` under the field (red); the empty text clears it.
  void setError(const QString& message);
  QString error() const;
  // What shows under the field: the message, else the grey note.
  QString note() const;
  // A line under the field when there is no message: grey, or orange for a warning.
  void setHelp(const QString& help, bool warning = false);

 private:
  void refreshNote();

  QLabel* label_;
  QWidget* editor_;
  QLabel* note_;
  QString error_;
  QString help_;
  bool warning_ = false;
};

}  // namespace norvale
