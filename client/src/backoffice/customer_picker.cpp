/*
 * Shows the customer picker and filters its list as the user types. The constructor builds the
 * widgets, leaves a progress indicator in the list and starts load(), which stores the customers
 * and calls render(). Each change of the search text calls render() as well, which rebuilds the
 * rows from the held customers without asking the cache again. A tap on a row passes that row's
 * customer to the action, and the add dialog is given the same action.
 */
#include "backoffice/customer_picker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "backoffice/backoffice_ui.h"
#include "core/cache/app_cache_service.h"
#include "shell/controls/dialogs.h"
#include "shell/controls/progress.h"
#include "shell/controls/text.h"
#include "shell/navigator.h"

namespace norvale {

using namespace backoffice;

// Looks for the trimmed, lower-cased query as one piece of text inside each field, so " ANN "
// finds "Joanna". The order of the customers is kept.
QList<POSCustomer> filterCustomers(const QList<POSCustomer>& customers, const QString& query) {
  const QString q = query.trimmed().toLower();
  if (q.isEmpty()) return customers;
  QList<POSCustomer> out;
  for (const POSCustomer& c : customers) {
    if (c.fullName.toLower().contains(q) || c.phone.toLower().contains(q) || c.email.toLower().contains(q)) {
      out.append(c);
    }
  }
  return out;
}

namespace {

class CustomerPicker : public QWidget {
 public:
  CustomerPicker(CustomerAction onPicked, std::optional<QString> selectedId)
      : onPicked_(std::move(onPicked)), selectedId_(std::move(selectedId)) {
    setObjectName(QStringLiteral("customerPicker"));
    setFixedSize(520 - 50, 560 - 50);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* head = new QHBoxLayout;
    head->addWidget(title(QStringLiteral("Select Customer"), {.size = 22}));
    head->addStretch();
    auto* add = outlinedButton(
        QStringLiteral("Add"), [this] { showAddCustomerDialog(onPicked_); }, glyph::personAdd);
    add->setObjectName(QStringLiteral("pickerAdd"));
    head->addWidget(add);
    column->addLayout(head);
    search_ = lineField(QStringLiteral("Search by name, phone or email"));
    search_->setObjectName(QStringLiteral("pickerSearch"));
    search_->addAction(iconOf(glyph::search, colors::grey600, 20), QLineEdit::LeadingPosition);
    column->addWidget(search_);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* holder = new QWidget;
    list_ = new QVBoxLayout(holder);
    list_->setContentsMargins(0, 0, 4, 0);
    list_->setSpacing(6);
    scroll->setWidget(holder);
    column->addWidget(scroll, 1);
    list_->addWidget(new ActivityIndicator(14), 0, Qt::AlignCenter);
    connect(search_, &QLineEdit::textChanged, this, [this] { render(); });
    load();
  }

 private:
  QCoro::Task<void> load() {
    QPointer<CustomerPicker> self(this);
    const QList<POSCustomer> customers = co_await AppCacheService::getCustomers();
    // The picker may be closed while the cache answers; self is then null, and the coroutine must
    // end before it touches a member. Text typed during the wait still counts, since render()
    // reads the search field afresh.
    if (!self) co_return;
    customers_ = customers;
    render();
  }

  void render() {
    // Clears the rows, the progress indicator and the closing stretch, which has no widget.
    // takeAt() hands over the item, so it is deleted here. Its widget goes later, once control is
    // back in the event loop, and is hidden at once so that old rows do not show among the new
    // ones.
    while (QLayoutItem* item = list_->takeAt(0)) {
      if (QWidget* w = item->widget()) {
        w->hide();
        w->deleteLater();
      }
      delete item;
    }
    const QList<POSCustomer> shown = filterCustomers(customers_, search_->text());
    for (const POSCustomer& customer : shown) {
      // Without the first test, a customer with no id would equal a picker opened with no
      // selection and be marked.
      const bool selected = selectedId_ && customer.id == selectedId_;
      // The customer is captured by value, because `shown` ends with this call while the row
      // stays.
      auto* row = new TapFrame([this, customer] {
        if (onPicked_) onPicked_(customer);
      });
      row->setObjectName(QStringLiteral("pickerRow"));
      row->setProperty("customerId", customer.id.value_or(QString()));
      row->setStyleSheet(
          QStringLiteral("QFrame#pickerRow { background: %1; border-radius: 10px; }"
                         "QFrame#pickerRow:hover { background: %2; }")
              .arg(selected ? colors::brandPale.name() : QStringLiteral("white"), colors::brandPale.name()));
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(10, 8, 10, 8);
      line->setSpacing(12);
      line->addWidget(letterBadge(customer.fullName, 36, colors::brand));
      auto* texts = new QVBoxLayout;
      texts->setSpacing(2);
      texts->addWidget(text(customer.fullName, {.color = colors::nearBlack, .fontWeight = 600, .ellipsis = true}));
      QStringList sub;
      if (!customer.phone.isEmpty()) sub << customer.phone;
      if (!customer.email.isEmpty()) sub << customer.email;
      texts->addWidget(text(sub.isEmpty() ? QStringLiteral("N/A") : sub.join(QStringLiteral(" \u00B7 ")),
                            {.color = colors::grey600, .ellipsis = true, .size = 13}));
      line->addLayout(texts, 1);
      if (selected) line->addWidget(iconLabel(Icon::CheckCircle, colors::brand, 22));
      list_->addWidget(row);
    }
    if (shown.isEmpty()) {
      list_->addWidget(text(QStringLiteral("No customers found"), {.color = colors::grey600, .size = 14}), 0,
                       Qt::AlignHCenter);
    }
    // Takes up the spare height, so that a few rows stay together at the top.
    list_->addStretch();
  }

  CustomerAction onPicked_;
  std::optional<QString> selectedId_;
  QList<POSCustomer> customers_;
  QLineEdit* search_;
  QVBoxLayout* list_;
};

}  // namespace

Route* selectCustomer(CustomerAction onPicked, std::optional<QString> selectedId) {
  return showDialog(new CustomerPicker(std::move(onPicked), std::move(selectedId)));
}

}  // namespace norvale
