/*
 * Runs the customers screen: a searchable list read page by page from the server, and the form
 * that adds or edits one customer. A search or a retry starts fetchCustomers(), which replaces the
 * list; scrolling near the end leads to loadMore(), which appends to it. Both compare generation_
 * after their wait and drop an answer that a newer search has overtaken. The form hands the stored
 * customer to a callback, which puts it in the model without a new read. render() picks the
 * visible page from the loading state, the error and the row count.
 */
#include "backoffice/customers_screen.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QListView>
#include <QScrollBar>
#include <QTimer>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "backoffice/customer_list.h"
#include "core/api/pos_catalogue.h"
#include "core/cache/app_cache_service.h"
#include "shell/controls/buttons.h"
#include "shell/controls/dialogs.h"
#include "shell/controls/forms.h"
#include "shell/controls/icons.h"
#include "shell/controls/progress.h"
#include "shell/controls/snack.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"

namespace norvale {

// Decides for phone and email whether a blank value is sent. Going from "555" to blank sends an
// empty string; blank before and after, or blank on a new customer, drops the key. A filled value
// is sent as toJson() wrote it.
QJsonObject customerRequestBody(const POSCustomer& customer, const std::optional<POSCustomer>& previous) {
  QJsonObject body = customer.toJson();
  for (const char* key : {"phone", "email"}) {
    if (!body.value(QLatin1String(key)).toString().isEmpty()) continue;
    const QString before = previous ? previous->toJson().value(QLatin1String(key)).toString() : QString();
    if (before.isEmpty()) {
      body.remove(QLatin1String(key));  // none before, none now: nothing to keep unique
    } else {
      body.insert(QLatin1String(key), QString());  // cleared on purpose
    }
  }
  return body;
}

// A customer means editing, none means adding, and submit() later makes the same choice from
// customer_. The base class is built before customer_ takes the value by move, so the title and
// the name can still read `customer`; the body must use customer_.
CustomerForm::CustomerForm(std::optional<POSCustomer> customer, CustomerAction onSaved, QWidget* parent)
    : DialogFrame({.title = customer ? QStringLiteral("Edit Customer") : QStringLiteral("Add Customer"),
                   .foot = DialogFoot{.primary = FootButton{.label = QStringLiteral("Submit"),
                                                            .kind = ButtonKind::Submit,
                                                            .look = {.size = ButtonSize::Regular,
                                                                     .name = QStringLiteral("submitCustomer")}},
                                      .layout = FootLayout::Centre},
                   .spacing = 14,
                   .name = customer ? QStringLiteral("editCustomer") : QStringLiteral("addCustomer")},
                  parent),
      customer_(std::move(customer)),
      onSaved_(std::move(onSaved)) {
  QVBoxLayout* column = this->column();

  name_ = textInput();
  name_->setObjectName(QStringLiteral("customerName"));
  address_ = textInput();
  address_->setObjectName(QStringLiteral("customerAddress"));
  phone_ = textInput();
  phone_->setObjectName(QStringLiteral("customerPhone"));
  phone_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  email_ = textInput();
  email_->setObjectName(QStringLiteral("customerEmail"));
  email_->setInputMethodHints(Qt::ImhEmailCharactersOnly);
  taxNumber_ = textInput();
  taxNumber_->setObjectName(QStringLiteral("customerTaxNumber"));
  type_ = new QComboBox;
  type_->setObjectName(QStringLiteral("customerType"));
  // The order matters: the prefill below and fromForm() treat index 1 as business and any other as
  // individual.
  type_->addItem(QStringLiteral("Individual"), QStringLiteral("individual"));
  type_->addItem(QStringLiteral("Business"), QStringLiteral("business"));
  type_->setMinimumHeight(42);
  if (customer_) {
    name_->setText(customer_->fullName);
    address_->setText(customer_->billingAddress);
    phone_->setText(customer_->phone);
    email_->setText(customer_->email);
    taxNumber_->setText(customer_->taxNumber);
    type_->setCurrentIndex(customer_->customerType == CustomerType::business ? 1 : 0);
  }

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(4);
  const QList<std::pair<QString, QWidget*>> fields{
      {QStringLiteral("Customer Name"), name_}, {QStringLiteral("Address"), address_},
      {QStringLiteral("Phone"), phone_},        {QStringLiteral("Email"), email_},
      {QStringLiteral("Tax Number"), taxNumber_}, {QStringLiteral("Customer Type"), type_}};
  // Fills two columns row by row: Email, at index 3, lands in row 1, column 1. The name must stay
  // first, because index 0 is kept as the field that shows the validation error.
  for (int i = 0; i < fields.size(); ++i) {
    auto* field = new FormField(fields[i].first, fields[i].second);
    if (i == 0) nameField_ = field;
    grid->addWidget(formItem(field), i / 2, i % 2);
  }
  column->addLayout(grid);

  submit_ = qobject_cast<SubmitButton*>(footPrimary());
  connect(submit_, &QPushButton::clicked, this, [this] { submit(); });
}

QString CustomerForm::nameError() const { return nameField_->error(); }

bool CustomerForm::validate() {
  if (name_->text().isEmpty()) {
    nameField_->setError(QStringLiteral("Please enter customer name"));
    return false;
  }
  nameField_->setError({});
  return true;
}

POSCustomer CustomerForm::fromForm() const {
  const CustomerChanges changes{
      .fullName = name_->text(),
      .phone = phone_->text(),
      .email = email_->text(),
      .billingAddress = address_->text(),
      .taxNumber = taxNumber_->text(),
      .customerType = type_->currentIndex() == 1 ? CustomerType::business : CustomerType::individual};
  // Starting from the edited customer keeps what the form does not show, such as the id that
  // submit() needs. A new customer starts from an empty one and is made active.
  POSCustomer base = customer_ ? *customer_ : POSCustomer::make(QString());
  if (!customer_) base.status = CustomerStatus::active;
  return base.copyWith(changes);
}

// Saves the form and closes it on success; on failure it stays open with its entries, and the
// button works again. saving_ makes a second click during the wait do nothing.
QCoro::Task<void> CustomerForm::submit() {
  if (saving_ || !validate()) co_return;
  QPointer<CustomerForm> self(this);
  saving_ = true;
  submit_->setLoading(true);
  const POSCustomer customer = fromForm();
  const bool isNew = !customer_;
  std::expected<POSCustomer, QString> saved = std::unexpected(QString());
  if (isNew) {
    saved = co_await PosCustomers::addCustomerChecked(customerRequestBody(customer, std::nullopt));
  } else if (!customer.id || customer.id->isEmpty()) {
    // An edit without an id cannot name the customer to update, so it fails without a request. The
    // empty error leaves just the general message below.
    saved = std::unexpected(QString());
  } else {
    const QString id = *customer.id;
    saved = co_await PosCustomers::updateCustomerChecked(id, customerRequestBody(customer, customer_));
  }
  if (!self) co_return;
  saving_ = false;
  submit_->setLoading(false);
  if (!saved) {
    const QString failed =
        isNew ? QStringLiteral("Failed to add customer") : QStringLiteral("Failed to update customer");
    showFailure(saved.error().isEmpty() ? failed : failed + QStringLiteral(": ") + saved.error());
    co_return;
  }
  const POSCustomer stored = *saved;
  // Copied out before the route closes, since the form may go away with it; what follows needs no
  // member.
  CustomerAction onSaved = onSaved_;
  Navigator::instance().closeRouteOf(this, true);
  if (onSaved) onSaved(stored);
  showSuccess(isNew ? QStringLiteral("Customer added successfully") : QStringLiteral("Customer updated successfully"));
}

Route* showAddCustomerDialog(CustomerAction onAdded) {
  return (new CustomerForm(std::nullopt, std::move(onAdded)))->open();
}

Route* showEditCustomerDialog(const POSCustomer& customer, CustomerAction onUpdated) {
  return (new CustomerForm(customer, std::move(onUpdated)))->open();
}

// --- CustomersIndex ---

CustomersIndex::CustomersIndex(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("customersIndex"));
  model_ = new CustomerListModel(this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(22, 18, 22, 16);
  outer->setSpacing(16);

  auto* head = new QHBoxLayout;
  head->setSpacing(12);
  head->addWidget(title(QStringLiteral("Customers"), {.size = 24}));
  head->addStretch();
  search_ = textInput();
  search_->setObjectName(QStringLiteral("customerSearch"));
  search_->setPlaceholderText(QStringLiteral("Search by name or phone"));
  search_->setClearButtonEnabled(true);
  search_->setMinimumWidth(260);
  search_->setMaximumWidth(360);
  head->addWidget(search_, 1);
  auto* add = outlinedButton(QStringLiteral("Add Customer"), [this] { openAdd(); }, {.icon = Icon::PersonAdd});
  add->setObjectName(QStringLiteral("addCustomerButton"));
  addButton_ = add;
  head->addWidget(add);
  outer->addLayout(head);

  // The server is asked once the typing pauses, not for every key.
  searchDelay_ = new QTimer(this);
  searchDelay_->setSingleShot(true);
  searchDelay_->setInterval(250);
  connect(searchDelay_, &QTimer::timeout, this, [this] { fetchCustomers(); });
  connect(search_, &QLineEdit::textChanged, this, [this] { searchDelay_->start(); });
  // Enter searches at once; the pending timer is stopped so that the same text is not asked for
  // twice.
  connect(search_, &QLineEdit::returnPressed, this, [this] {
    searchDelay_->stop();
    fetchCustomers();
  });

  // The order of the addWidget calls sets the indexes render() switches to: 0 busy, 1 list, 2
  // empty, 3 failed.
  stack_ = new QStackedWidget;
  stack_->addWidget(busyPage());

  view_ = customerGrid(model_, CustomerCardDelegate::Look::Chip);
  view_->setObjectName(QStringLiteral("customerList"));
  connect(view_, &QListView::clicked, this, [this](const QModelIndex& index) {
    if (const POSCustomer* customer = model_->at(index.row())) openEdit(*customer);
  });
  connect(view_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { loadMoreWhenNearEnd(); });
  // A range change covers what scrolling cannot: rows too few to fill the view, or a view made
  // taller.
  connect(view_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { loadMoreWhenNearEnd(); });
  stack_->addWidget(view_);

  const auto panelOf = [](const QString& name, QVBoxLayout** column) {
    auto* panel = new QFrame;
    panel->setObjectName(name);
    panel->setStyleSheet(themed(QStringLiteral("QFrame#%1 { background: @fill; border-radius: 16px; }")).arg(name));
    *column = new QVBoxLayout(panel);
    (*column)->setContentsMargins(24, 48, 24, 48);
    (*column)->setSpacing(12);
    return panel;
  };
  auto* empty = new QWidget;
  auto* emptyOuter = new QVBoxLayout(empty);
  emptyOuter->setContentsMargins(0, 0, 0, 0);
  QVBoxLayout* panelColumn = nullptr;
  QFrame* panel = panelOf(QStringLiteral("customersEmpty"), &panelColumn);
  panelColumn->addWidget(iconLabel(Icon::People, theme::brand, 56), 0, Qt::AlignHCenter);
  emptyText_ = text(QStringLiteral("No customers found"), {.color = theme::textMuted, .size = 16});
  emptyText_->setObjectName(QStringLiteral("customersEmptyText"));
  panelColumn->addWidget(emptyText_, 0, Qt::AlignHCenter);
  auto* addEmpty = outlinedButton(QStringLiteral("Add Customer"), [this] { openAdd(); }, {.icon = Icon::PersonAdd});
  addEmpty->setObjectName(QStringLiteral("addCustomerEmpty"));
  panelColumn->addWidget(addEmpty, 0, Qt::AlignHCenter);
  emptyOuter->addWidget(panel);
  emptyOuter->addStretch();
  stack_->addWidget(empty);

  auto* failed = new QWidget;
  auto* failedOuter = new QVBoxLayout(failed);
  failedOuter->setContentsMargins(0, 0, 0, 0);
  QVBoxLayout* failedColumn = nullptr;
  QFrame* failedPanel = panelOf(QStringLiteral("customersFailed"), &failedColumn);
  failedColumn->addWidget(iconLabel(Icon::ErrorOutline, theme::danger, 56), 0, Qt::AlignHCenter);
  auto* failedTitle =
      text(QStringLiteral("Failed to load customers"), {.color = theme::text, .fontWeight = 600, .size = 16});
  failedTitle->setWordWrap(false);
  failedColumn->addWidget(failedTitle, 0, Qt::AlignHCenter);
  errorLabel_ = text(QString(), {.color = theme::textMuted, .size = 14});
  errorLabel_->setObjectName(QStringLiteral("customersError"));
  errorLabel_->setWordWrap(true);
  errorLabel_->setAlignment(Qt::AlignCenter);
  failedColumn->addWidget(errorLabel_);
  auto* retry = outlinedButton(QStringLiteral("Retry"), [this] { fetchCustomers(); });
  retry->setObjectName(QStringLiteral("customersRetry"));
  failedColumn->addWidget(retry, 0, Qt::AlignHCenter);
  failedOuter->addWidget(failedPanel);
  failedOuter->addStretch();
  stack_->addWidget(failed);
  outer->addWidget(stack_, 1);

  render();
  fetchCustomers();
}

const QList<POSCustomer>& CustomersIndex::shownCustomers() const { return model_->customers(); }

// Replaces the list with the first page for the current search text. Each call takes a new number:
// if call 2 is still waiting when call 3 starts, the answer to 2 finds generation_ at 3 and is
// dropped, leaving loading_ to call 3.
QCoro::Task<void> CustomersIndex::fetchCustomers() {
  QPointer<CustomersIndex> self(this);
  const int generation = ++generation_;
  loading_ = true;
  // A loadMore() still waiting is overtaken by the new number and returns without clearing this
  // flag, so it is cleared here.
  loadingMore_ = false;
  error_.reset();
  render();
  const PageQuery query{.limit = kPageSize, .search = search_->text()};
  const PageResult<POSCustomer> page = co_await PosCustomers::getCustomerPage(query);
  if (!self || generation != generation_) co_return;  // a newer search sets the list
  if (!page) {
    // The model keeps its old rows, but render() tests the error before the rows, and
    // loadMoreWhenNearEnd() stops on it.
    error_ = page.error();
  } else {
    more_ = page->following();
    model_->reset(page->rows);
  }
  loading_ = false;
  render();
  emit loaded();
  loadMoreWhenNearEnd();
}

void CustomersIndex::loadMoreWhenNearEnd() {
  if (loading_ || loadingMore_ || !more_ || error_) return;
  const QScrollBar* bar = view_->verticalScrollBar();
  // Asks for more when at most one view height is left below: with a maximum of 3000 and a height
  // of 600, from 2400 on. A list that fits whole has a maximum of 0 and passes too, so short pages
  // are followed by more until the view is filled or no page is left.
  if (bar->maximum() - bar->value() <= view_->viewport()->height()) loadMore();
}

QCoro::Task<void> CustomersIndex::loadMore() {
  if (loading_ || loadingMore_ || !more_) co_return;
  QPointer<CustomersIndex> self(this);
  // The number is read but not raised: this page belongs to the current search, and a new
  // fetchCustomers() makes it stale.
  const int generation = generation_;
  loadingMore_ = true;
  const PageResult<POSCustomer> page = co_await PosCustomers::getCustomerPage(*more_);
  if (!self || generation != generation_) co_return;
  loadingMore_ = false;
  if (!page) {
    // What is shown stays; the next scroll near the end tries again.
    showFailure(QStringLiteral("Failed to load more customers: ") + page.error());
    // more_ is left as it was, so that try asks for the same page.
    co_return;
  }
  more_ = page->following();
  // Customers are matched by id against those already held, because one that openAdd() put in
  // front can turn up again in a later page.
  model_->append(unshownRows(page->rows, model_->customers(),
                             [](const POSCustomer& c) { return c.id.value_or(QString()); }));
  emit loaded();
}

// The callback holds a QPointer, as the page may be gone when the form is saved. The new customer
// goes on top whatever the search text is, and render() then leaves the empty page if the list had
// no rows.
Route* CustomersIndex::openAdd() {
  QPointer<CustomersIndex> self(this);
  return showAddCustomerDialog([self](const POSCustomer& customer) {
    if (!self) return;
    self->model_->prepend(customer);
    self->render();
  });
}

Route* CustomersIndex::openEdit(const POSCustomer& customer) {
  QPointer<CustomersIndex> self(this);
  return showEditCustomerDialog(customer, [self](const POSCustomer& updated) {
    if (!self) return;
    // If a newer search has replaced the list without this customer, replace() finds no row and
    // the list stays as it is.
    self->model_->replace(updated);
    self->render();
  });
}

// The tests run in order of precedence: loading hides an older error, and an error hides rows
// still held, so the row count matters only once neither applies.
void CustomersIndex::render() {
  if (loading_) {
    stack_->setCurrentIndex(0);
    return;
  }
  if (error_) {
    errorLabel_->setText(*error_);
    stack_->setCurrentIndex(3);
    return;
  }
  if (model_->rowCount() == 0) {
    const QString search = search_->text().trimmed();
    emptyText_->setText(search.isEmpty() ? QStringLiteral("No customers found")
                                         : QStringLiteral("No customers match \u201C") + search +
                                               QStringLiteral("\u201D"));
    stack_->setCurrentIndex(2);
    return;
  }
  stack_->setCurrentIndex(1);
}

}  // namespace norvale
