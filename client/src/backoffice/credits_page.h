#pragma once
// The credits page: every customer who owes the store, largest balance first, with the total
// outstanding, and the update-balance dialog that gives credit or takes a payment. A change is
// sent as an adjustment that the server adds to the stored balance, so two changes made at once
// both count; the page then reads the stored balances again.

#include <qcoro/qcorotask.h>

#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/records/catalogue_records.h"
#include "shell/controls/dialogs.h"

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;

namespace norvale {

class Currency;
class CustomerListModel;
class Route;
class SubmitButton;

// The customers with a balance above 0, largest first.
QList<POSCustomer> customersWithCredit(const QList<POSCustomer>& customers);

class CreditsPage : public QWidget {
  Q_OBJECT

 public:
  explicit CreditsPage(QWidget* parent = nullptr);

  // Reads the customers from the server a page at a time and keeps those who owe; the page
  // shows them (and the total so far) from the first page on. A failed read shows the failure
  // with "Retry", never "No outstanding credits!".
  QCoro::Task<void> loadData();
  Route* showUpdateDialog(const POSCustomer& customer);
  // Opens the customer picker; the picked (or newly added) customer gets the update dialog.
  Route* openAddCredit();

  const QList<POSCustomer>& shownCustomers() const;
  double totalOutstanding() const { return total_; }
  bool isLoading() const { return loading_; }
  // Still reading the pages after the first.
  bool isCounting() const { return counting_; }
  const std::optional<QString>& errorText() const { return error_; }
  QListView* listView() const { return view_; }
  static constexpr int kPageSize = 500;
  QString shownTotal() const;
  QString shownSubtitle() const;
  // The two cards of the day: given, its subtitle, collected, its subtitle.
  QStringList shownToday() const;

 signals:
  void loaded();

 private:
  void render();

  CustomerListModel* model_;
  double total_ = 0;
  bool loading_ = true;
  bool counting_ = false;
  int generation_ = 0;
  std::optional<QString> error_;
  QLabel* errorLabel_;
  Currency* totalLabel_;
  QLabel* subtitle_;
  Currency* givenLabel_;
  QLabel* givenSubtitle_;
  Currency* collectedLabel_;
  QLabel* collectedSubtitle_;
  QStackedWidget* body_;
  QListView* view_;
};

class UpdateCreditDialog : public DialogFrame {
  Q_OBJECT

 public:
  enum class Mode { AddCredit, Payment };

  UpdateCreditDialog(POSCustomer customer, std::function<void()> onUpdated, QWidget* parent = nullptr);

  void setMode(Mode mode);
  Mode mode() const { return mode_; }
  QCoro::Task<void> update();
  QLineEdit* amountField() const { return amount_; }
  SubmitButton* updateButton() const { return update_; }

 private:
  void showMode();

  POSCustomer customer_;
  std::function<void()> onUpdated_;
  Mode mode_ = Mode::AddCredit;
  QPushButton* addTile_;
  QPushButton* paymentTile_;
  QLineEdit* amount_;
  SubmitButton* update_;
  bool saving_ = false;
};

}  // namespace norvale
