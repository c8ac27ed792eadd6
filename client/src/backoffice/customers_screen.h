#pragma once
// The customers screen and the customer forms: the add-customer dialog (also opened by the
// "Add" of the customer picker that billing and the credits page share) and the edit-customer
// dialog.
//
// The address and tax number are sent under the keys the server stores; an empty phone or e-mail
// is left out (the server keeps both unique) unless an edit clears one the customer had. The
// server has no route that deletes a customer, so the forms offer none.

#include <qcoro/qcorotask.h>

#include <QJsonObject>
#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/records/catalogue_records.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QStackedWidget;

namespace norvale {

class FlowLayout;
class Route;
class SubmitButton;

using CustomerAction = std::function<void(const POSCustomer&)>;

// Opens the add-customer dialog; after the server stored the customer, `onAdded` receives it,
// the dialog closes and "Customer added successfully" shows.
Route* showAddCustomerDialog(CustomerAction onAdded);
// Opens the edit-customer dialog for `customer`; `onUpdated` receives the stored customer.
Route* showEditCustomerDialog(const POSCustomer& customer, CustomerAction onUpdated);

// The body a customer form sends: the record's JSON with an empty phone or e-mail left out,
// unless `previous` (the customer as stored, none for a new one) had one: then it is sent empty,
// which clears it.
QJsonObject customerRequestBody(const POSCustomer& customer, const std::optional<POSCustomer>& previous);

// The form of both dialogs.
class CustomerForm : public QWidget {
  Q_OBJECT

 public:
  // `customer` none: the add form; otherwise the edit form filled from it.
  CustomerForm(std::optional<POSCustomer> customer, CustomerAction onSaved, QWidget* parent = nullptr);

  QCoro::Task<void> submit();
  // Runs the checks; true when they pass.
  bool validate();

  QLineEdit* nameField() const { return name_; }
  QLineEdit* addressField() const { return address_; }
  QLineEdit* phoneField() const { return phone_; }
  QLineEdit* emailField() const { return email_; }
  QLineEdit* taxNumberField() const { return taxNumber_; }
  QComboBox* typeBox() const { return type_; }
  SubmitButton* submitButton() const { return submit_; }
  QString nameError() const;

 private:
  POSCustomer fromForm() const;

  std::optional<POSCustomer> customer_;
  CustomerAction onSaved_;
  QLineEdit* name_;
  QLineEdit* address_;
  QLineEdit* phone_;
  QLineEdit* email_;
  QLineEdit* taxNumber_;
  QComboBox* type_;
  QLabel* nameError_ = nullptr;
  SubmitButton* submit_;
  bool saving_ = false;
};

class CustomersIndex : public QWidget {
  Q_OBJECT

 public:
  explicit CustomersIndex(QWidget* parent = nullptr);

  QCoro::Task<void> fetchCustomers();
  const QList<POSCustomer>& shownCustomers() const { return customers_; }
  bool isLoading() const { return loading_; }
  Route* openAdd();
  Route* openEdit(const POSCustomer& customer);

 signals:
  void loaded();

 private:
  void render();
  QWidget* singleCustomer(const POSCustomer& customer);

  QList<POSCustomer> customers_;
  bool loading_ = true;
  QStackedWidget* stack_;
  QWidget* addButton_;
  QWidget* chips_;
  FlowLayout* flow_;
};

}  // namespace norvale
