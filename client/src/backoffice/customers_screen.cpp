#include "backoffice/customers_screen.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "backoffice/backoffice_ui.h"
#include "core/api/pos_catalogue.h"
#include "core/cache/app_cache_service.h"
#include "shell/controls/buttons.h"
#include "shell/controls/dialogs.h"
#include "shell/controls/flow_layout.h"
#include "shell/controls/progress.h"
#include "shell/controls/text.h"
#include "shell/navigator.h"

namespace norvale {

using namespace backoffice;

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

CustomerForm::CustomerForm(std::optional<POSCustomer> customer, CustomerAction onSaved, QWidget* parent)
    : QWidget(parent), customer_(std::move(customer)), onSaved_(std::move(onSaved)) {
  setObjectName(customer_ ? QStringLiteral("editCustomer") : QStringLiteral("addCustomer"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);
  column->addWidget(title(customer_ ? QStringLiteral("Edit Customer") : QStringLiteral("Add Customer"), {.size = 22}));

  name_ = lineField();
  name_->setObjectName(QStringLiteral("customerName"));
  address_ = lineField();
  address_->setObjectName(QStringLiteral("customerAddress"));
  phone_ = lineField();
  phone_->setObjectName(QStringLiteral("customerPhone"));
  phone_->setInputMethodHints(Qt::ImhDialableCharactersOnly);
  email_ = lineField();
  email_->setObjectName(QStringLiteral("customerEmail"));
  email_->setInputMethodHints(Qt::ImhEmailCharactersOnly);
  taxNumber_ = lineField();
  taxNumber_->setObjectName(QStringLiteral("customerTaxNumber"));
  type_ = new QComboBox;
  type_->setObjectName(QStringLiteral("customerType"));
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
  for (int i = 0; i < fields.size(); ++i) {
    QWidget* field = formField(fields[i].first, fields[i].second, i == 0 ? &nameError_ : nullptr);
    grid->addWidget(formItem(field), i / 2, i % 2);
  }
  column->addLayout(grid);

  submit_ = new SubmitButton({.label = QStringLiteral("Submit")}, [this] { submit(); });
  submit_->setObjectName(QStringLiteral("submitCustomer"));
  column->addWidget(submit_, 0, Qt::AlignHCenter);
}

QString CustomerForm::nameError() const { return nameError_->isVisible() ? nameError_->text() : QString(); }

bool CustomerForm::validate() {
  if (name_->text().isEmpty()) {
    setFieldError(nameError_, QStringLiteral("Please enter customer name"));
    return false;
  }
  setFieldError(nameError_, {});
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
  POSCustomer base = customer_ ? *customer_ : POSCustomer::make(QString());
  if (!customer_) base.status = CustomerStatus::active;
  return base.copyWith(changes);
}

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
  CustomerAction onSaved = onSaved_;
  Navigator::instance().closeRouteOf(this, true);
  if (onSaved) onSaved(stored);
  showSuccess(isNew ? QStringLiteral("Customer added successfully") : QStringLiteral("Customer updated successfully"));
}

Route* showAddCustomerDialog(CustomerAction onAdded) {
  return showDialog(new CustomerForm(std::nullopt, std::move(onAdded)));
}

Route* showEditCustomerDialog(const POSCustomer& customer, CustomerAction onUpdated) {
  return showDialog(new CustomerForm(customer, std::move(onUpdated)));
}

// --- CustomersIndex ---

CustomersIndex::CustomersIndex(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("customersIndex"));
  stack_ = new QStackedWidget(this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(22, 18, 22, 16);
  outer->addWidget(stack_);

  auto* loading = new QWidget;
  auto* loadingColumn = new QVBoxLayout(loading);
  loadingColumn->addStretch();
  loadingColumn->addWidget(new ActivityIndicator(18), 0, Qt::AlignCenter);
  loadingColumn->addStretch();
  stack_->addWidget(loading);

  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  auto* head = new QHBoxLayout;
  head->addWidget(title(QStringLiteral("Customers"), {.size = 24}));
  head->addStretch();
  auto* add = outlinedButton(
      QStringLiteral("Add Customer"), [this] { openAdd(); }, glyph::personAdd);
  add->setObjectName(QStringLiteral("addCustomerButton"));
  addButton_ = add;
  head->addWidget(add);
  column->addLayout(head);

  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  chips_ = new QWidget;
  chips_->setObjectName(QStringLiteral("customerChips"));
  flow_ = new FlowLayout(chips_, 14, 14);
  flow_->setContentsMargins(0, 0, 6, 6);
  scroll->setWidget(chips_);
  column->addWidget(scroll, 1);
  stack_->addWidget(page);

  auto* empty = new QWidget;
  auto* emptyOuter = new QVBoxLayout(empty);
  emptyOuter->setContentsMargins(0, 0, 0, 0);
  emptyOuter->addWidget(title(QStringLiteral("Customers"), {.size = 24}));
  emptyOuter->addSpacing(16);
  auto* panel = new QFrame;
  panel->setObjectName(QStringLiteral("customersEmpty"));
  panel->setStyleSheet(
      QStringLiteral("QFrame#customersEmpty { background: %1; border-radius: 16px; }").arg(colors::grey100.name()));
  auto* panelColumn = new QVBoxLayout(panel);
  panelColumn->setContentsMargins(24, 48, 24, 48);
  panelColumn->setSpacing(12);
  panelColumn->addWidget(iconLabel(Icon::People, colors::brand, 56), 0, Qt::AlignHCenter);
  panelColumn->addWidget(text(QStringLiteral("No customers found"), {.color = colors::grey600, .size = 16}), 0,
                         Qt::AlignHCenter);
  auto* addEmpty = outlinedButton(
      QStringLiteral("Add Customer"), [this] { openAdd(); }, glyph::personAdd);
  addEmpty->setObjectName(QStringLiteral("addCustomerEmpty"));
  panelColumn->addWidget(addEmpty, 0, Qt::AlignHCenter);
  emptyOuter->addWidget(panel);
  emptyOuter->addStretch();
  stack_->addWidget(empty);

  render();
  fetchCustomers();
}

QCoro::Task<void> CustomersIndex::fetchCustomers() {
  QPointer<CustomersIndex> self(this);
  loading_ = true;
  render();
  const QList<POSCustomer> customers = co_await AppCacheService::getCustomers();
  if (!self) co_return;
  customers_ = customers;
  loading_ = false;
  render();
  emit loaded();
}

Route* CustomersIndex::openAdd() {
  QPointer<CustomersIndex> self(this);
  return showAddCustomerDialog([self](const POSCustomer& customer) {
    if (!self) return;
    self->customers_.prepend(customer);
    self->render();
  });
}

Route* CustomersIndex::openEdit(const POSCustomer& customer) {
  QPointer<CustomersIndex> self(this);
  return showEditCustomerDialog(customer, [self](const POSCustomer& updated) {
    if (!self) return;
    for (POSCustomer& shown : self->customers_) {
      if (shown.id == updated.id) shown = updated;
    }
    self->render();
  });
}

void CustomersIndex::render() {
  if (loading_) {
    stack_->setCurrentIndex(0);
    return;
  }
  if (customers_.isEmpty()) {
    stack_->setCurrentIndex(2);
    return;
  }
  while (QLayoutItem* item = flow_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  for (const POSCustomer& customer : std::as_const(customers_)) flow_->addWidget(singleCustomer(customer));
  stack_->setCurrentIndex(1);
}

QWidget* CustomersIndex::singleCustomer(const POSCustomer& customer) {
  auto* chip = new TapFrame([this, customer] { openEdit(customer); });
  chip->setObjectName(QStringLiteral("customerChip"));
  chip->setProperty("customerId", customer.id.value_or(QString()));
  chip->setFixedWidth(200);
  chip->setStyleSheet(QStringLiteral("QFrame#customerChip { background: %1; border-radius: 14px; }"
                                     "QFrame#customerChip:hover { background: #D6EBE2; }")
                          .arg(colors::brandPale.name()));
  auto* row = new QHBoxLayout(chip);
  row->setContentsMargins(10, 10, 10, 10);
  row->setSpacing(10);
  auto* badge = letterBadge(customer.fullName, 40, colors::brand);
  badge->setObjectName(QStringLiteral("customerBadge"));
  row->addWidget(badge);
  auto* column = new QVBoxLayout;
  column->setSpacing(2);
  auto* name = text(customer.fullName, {.color = colors::nearBlack, .fontWeight = 600, .ellipsis = true, .size = 14});
  name->setObjectName(QStringLiteral("customerChipName"));
  column->addWidget(name);
  auto* phone = text(customer.phone.isEmpty() ? QStringLiteral("N/A") : customer.phone,
                     {.color = colors::grey600, .ellipsis = true, .size = 13});
  phone->setObjectName(QStringLiteral("customerChipPhone"));
  column->addWidget(phone);
  row->addLayout(column, 1);
  return chip;
}

}  // namespace norvale
