#pragma once
// The create-expense dialog: a description, an amount, an optional invoice reference, a category
// and how it was paid. A cash expense is paid from the drawer of the open shift; a credit expense
// is recorded without a shift. Closes its route with true after the server stored the expense.

#include <qcoro/qcorotask.h>

#include <QWidget>
#include <optional>

#include "core/session/app_user.h"
#include "shell/controls/dialogs.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace norvale {

class Route;

class CreateExpenseDialog : public DialogFrame {
  Q_OBJECT

 public:
  explicit CreateExpenseDialog(QWidget* parent = nullptr);
  static Route* open();

  QCoro::Task<void> submit();

  QLineEdit* descriptionField() const { return description_; }
  QLineEdit* amountField() const { return amount_; }
  QLineEdit* invoiceRefField() const { return invoiceRef_; }
  QComboBox* categoryBox() const { return category_; }
  QComboBox* paymentBox() const { return payment_; }
  QPushButton* saveButton() const { return save_; }
  QPushButton* cancelButton() const { return cancel_; }
  QLabel* notice() const { return notice_; }
  bool isSaving() const { return saving_; }

 private:
  void refreshState();
  QString paymentSource() const;

  std::optional<AppUser> staff_;  // read once, when the dialog opens
  QLineEdit* description_;
  QLineEdit* amount_;
  QLineEdit* invoiceRef_;
  QComboBox* category_;
  QComboBox* payment_;
  QLabel* notice_;
  QPushButton* cancel_;
  QPushButton* save_;
  bool saving_ = false;
};

}  // namespace norvale
