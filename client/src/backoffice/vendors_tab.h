#pragma once
// The vendors tab of the purchase screen: a searchable grid of the active vendors with adding,
// editing and deleting (a deactivation: the server keeps the vendor with its purchases), and
// the vendor form.

#include <qcoro/qcorotask.h>

#include <QList>
#include <QWidget>
#include <optional>

#include "backoffice/purchase_records.h"
#include "shell/controls/dialogs.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;

namespace norvale {

class FormField;
class SubmitButton;
class Route;
class ResponsiveGrid;

class VendorsTab : public QWidget {
  Q_OBJECT

 public:
  explicit VendorsTab(QWidget* parent = nullptr);

  QCoro::Task<void> loadVendors();
  const QList<Vendor>& shownVendors() const { return vendors_; }
  QLineEdit* searchField() const { return search_; }
  // Opens the form for a new vendor, or for `vendor`; reloads and tells the person after a save.
  QCoro::Task<void> openVendorDialog(std::optional<Vendor> vendor);
  QCoro::Task<void> deleteVendor(Vendor vendor);

 signals:
  void loaded();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void showList();
  QWidget* vendorCard(const Vendor& vendor);

  QList<Vendor> vendors_;
  QLineEdit* search_;
  QStackedWidget* body_;
  QLabel* emptyText_;
  ResponsiveGrid* grid_;
  int generation_ = 0;
  bool loadedOnce_ = false;
};

// The form of one vendor: closes its route with true after the server stored the vendor.
class VendorDialog : public DialogFrame {
  Q_OBJECT

 public:
  explicit VendorDialog(std::optional<Vendor> vendor, QWidget* parent = nullptr);

  // Opens the form over the window.
  static Route* open(std::optional<Vendor> vendor);

  QCoro::Task<void> saveVendor();
  // Runs the checks and shows their messages; true when they pass.
  bool validate();

  QLineEdit* nameField() const { return name_; }
  QLineEdit* contactField() const { return contact_; }
  QLineEdit* phoneField() const { return phone_; }
  QLineEdit* emailField() const { return email_; }
  QPlainTextEdit* addressField() const { return address_; }
  QLineEdit* taxNumberField() const { return taxNumber_; }
  QPlainTextEdit* notesField() const { return notes_; }
  SubmitButton* saveButton() const { return save_; }
  QString nameError() const;
  QString phoneError() const;

 private:
  std::optional<Vendor> vendor_;
  QLineEdit* name_;
  QLineEdit* contact_;
  QLineEdit* phone_;
  QLineEdit* email_;
  QPlainTextEdit* address_;
  QLineEdit* taxNumber_;
  QPlainTextEdit* notes_;
  FormField* nameField_ = nullptr;
  FormField* phoneField_ = nullptr;
  SubmitButton* save_;
  bool saving_ = false;
};

}  // namespace norvale
