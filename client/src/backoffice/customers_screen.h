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

#include "core/api/paging.h"
#include "core/records/catalogue_records.h"
#include "shell/controls/dialogs.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class QTimer;

namespace norvale {

class CustomerListModel;
class FormField;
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
class CustomerForm : public DialogFrame {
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
  FormField* nameField_ = nullptr;
  SubmitButton* submit_;
  bool saving_ = false;
};

// The customers, newest first, read from the server a page at a time as the list is scrolled;
// the search field asks the server for the names and phones that hold its text.
class CustomersIndex : public QWidget {
  Q_OBJECT

 public:
  explicit CustomersIndex(QWidget* parent = nullptr);

  // Reads the first page anew for the search in the field.
  QCoro::Task<void> fetchCustomers();
  // Reads the page after those shown, when the server has one.
  QCoro::Task<void> loadMore();
  const QList<POSCustomer>& shownCustomers() const;
  bool isLoading() const { return loading_; }
  bool hasMore() const { return more_.has_value(); }
  const std::optional<QString>& errorText() const { return error_; }
  QLineEdit* searchField() const { return search_; }
  QListView* listView() const { return view_; }
  Route* openAdd();
  Route* openEdit(const POSCustomer& customer);

  static constexpr int kPageSize = 100;

 signals:
  void loaded();

 private:
  void render();
  void loadMoreWhenNearEnd();

  CustomerListModel* model_;
  bool loading_ = true;
  bool loadingMore_ = false;
  int generation_ = 0;
  std::optional<PageQuery> more_;
  std::optional<QString> error_;
  QLineEdit* search_;
  QTimer* searchDelay_;
  QStackedWidget* stack_;
  QListView* view_;
  QLabel* emptyText_;
  QLabel* errorLabel_;
  QWidget* addButton_;
};

}  // namespace norvale
