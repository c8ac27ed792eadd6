#include "backoffice/credits_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "backoffice/backoffice_ui.h"
#include "backoffice/credit_day_book.h"
#include "billing/pickers.h"
#include "core/api/pos_catalogue.h"
#include "core/money/decimal_input_formatter.h"
#include "core/money/money.h"
#include "core/storage/main_db.h"
#include "shell/controls/buttons.h"
#include "shell/controls/currency.h"
#include "shell/controls/dialogs.h"
#include "shell/controls/progress.h"
#include "shell/controls/text.h"
#include "shell/navigator.h"

namespace norvale {

using namespace backoffice;

QList<POSCustomer> customersWithCredit(const QList<POSCustomer>& customers) {
  QList<POSCustomer> out;
  for (const POSCustomer& c : customers) {
    if (c.creditBalance > 0) out.append(c);
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const POSCustomer& a, const POSCustomer& b) { return a.creditBalance > b.creditBalance; });
  return out;
}

namespace {

// One figure card: a tinted pictogram, the title, the amount and a subtitle in the card's colour.
Currency* statCard(QHBoxLayout* row, const QString& name, const QString& heading, const QColor& color, Icon icon,
                   QLabel** subtitle) {
  auto* stat = card(name);
  // Narrow enough for three in the More page's panel on a 1024 till.
  stat->setMinimumWidth(170);
  stat->setMaximumWidth(340);
  auto* statRow = new QHBoxLayout(stat);
  statRow->setContentsMargins(16, 14, 16, 14);
  statRow->setSpacing(12);
  auto* pictogram = iconLabel(icon, color, 26);
  pictogram->setFixedSize(46, 46);
  pictogram->setAlignment(Qt::AlignCenter);
  pictogram->setStyleSheet(QStringLiteral("background: rgba(%1, %2, %3, 0.12); border-radius: 12px;")
                               .arg(color.red())
                               .arg(color.green())
                               .arg(color.blue()));
  statRow->addWidget(pictogram);
  auto* statColumn = new QVBoxLayout;
  statColumn->setSpacing(2);
  QLabel* title = text(heading, {.color = colors::grey600, .size = 13});
  title->setWordWrap(true);
  statColumn->addWidget(title);
  auto* amount = new Currency(QJsonValue(0), {.size = 22, .iconSize = 18, .fontWeight = 700});
  statColumn->addWidget(amount);
  *subtitle = text(QString(), {.color = color, .fontWeight = 600, .size = 13});
  (*subtitle)->setWordWrap(true);
  statColumn->addWidget(*subtitle);
  statRow->addLayout(statColumn, 1);
  row->addWidget(stat, 1);
  return amount;
}

}  // namespace

// --- CreditsPage ---

CreditsPage::CreditsPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("creditsPage"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QFrame;
  header->setObjectName(QStringLiteral("creditsHeader"));
  header->setStyleSheet(QStringLiteral("QFrame#creditsHeader { background: white; border-bottom: 1px solid %1; }")
                            .arg(tone::border.name()));
  auto* headerColumn = new QVBoxLayout(header);
  headerColumn->setContentsMargins(22, 18, 22, 18);
  headerColumn->setSpacing(14);
  auto* top = new QHBoxLayout;
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  titles->addWidget(title(QStringLiteral("Credits Manager"), {.size = 24}));
  auto* overview = text(QStringLiteral("Overview of outstanding balances"), {.color = colors::grey600, .size = 14});
  overview->setWordWrap(false);
  titles->addWidget(overview);
  top->addLayout(titles);
  top->addStretch();
  auto* add = filledButton(
      QStringLiteral("Add Credit"), [this] { openAddCredit(); }, Icon::Add);
  add->setObjectName(QStringLiteral("addCredit"));
  top->addWidget(add, 0, Qt::AlignTop);
  headerColumn->addLayout(top);

  auto* cards = new QHBoxLayout;
  cards->setSpacing(14);
  totalLabel_ = statCard(cards, QStringLiteral("outstandingCard"), QStringLiteral("Total Outstanding"), tone::orange,
                         glyph::wallet, &subtitle_);
  totalLabel_->setObjectName(QStringLiteral("totalOutstanding"));
  subtitle_->setObjectName(QStringLiteral("outstandingSubtitle"));
  givenLabel_ = statCard(cards, QStringLiteral("givenTodayCard"), QStringLiteral("Given Today"), tone::red,
                         static_cast<Icon>(0xe0b2), &givenSubtitle_);  // outward arrow
  givenLabel_->setObjectName(QStringLiteral("givenToday"));
  collectedLabel_ = statCard(cards, QStringLiteral("collectedTodayCard"), QStringLiteral("Collected Today"),
                             tone::green, static_cast<Icon>(0xe0b5), &collectedSubtitle_);  // downward arrow
  collectedLabel_->setObjectName(QStringLiteral("collectedToday"));
  cards->addStretch();
  headerColumn->addLayout(cards);
  column->addWidget(header);

  body_ = new QStackedWidget;
  auto* loading = new QWidget;
  auto* loadingColumn = new QVBoxLayout(loading);
  loadingColumn->addStretch();
  loadingColumn->addWidget(new ActivityIndicator(18), 0, Qt::AlignCenter);
  loadingColumn->addStretch();
  body_->addWidget(loading);
  auto* none = new QWidget;
  auto* noneColumn = new QVBoxLayout(none);
  noneColumn->addStretch();
  noneColumn->addWidget(iconLabel(Icon::CheckCircle, QColor(0xA5, 0xD6, 0xA7), 72), 0, Qt::AlignHCenter);
  auto* noneText = text(QStringLiteral("No outstanding credits!"), {.color = colors::grey600, .size = 17});
  noneText->setObjectName(QStringLiteral("noCredits"));
  noneColumn->addWidget(noneText, 0, Qt::AlignHCenter);
  noneColumn->addStretch();
  body_->addWidget(none);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* holder = new QWidget;
  auto* holderColumn = new QVBoxLayout(holder);
  holderColumn->setContentsMargins(22, 18, 22, 18);
  grid_ = new ResponsiveGrid(200, 14, 1.15);
  holderColumn->addWidget(grid_);
  holderColumn->addStretch();
  scroll->setWidget(holder);
  body_->addWidget(scroll);
  column->addWidget(body_, 1);

  render();
  loadData();
}

QCoro::Task<void> CreditsPage::loadData() {
  QPointer<CreditsPage> self(this);
  loading_ = true;
  render();
  const QList<POSCustomer> all = co_await PosCustomers::getAllCustomers();
  if (!self) co_return;
  customers_ = customersWithCredit(all);
  total_ = 0;
  for (const POSCustomer& c : std::as_const(customers_)) total_ += c.creditBalance;
  loading_ = false;
  render();
  emit loaded();
}

QString CreditsPage::shownTotal() const { return totalLabel_->amountText(); }
QString CreditsPage::shownSubtitle() const { return subtitle_->text(); }
QStringList CreditsPage::shownToday() const {
  return {givenLabel_->amountText(), givenSubtitle_->text(), collectedLabel_->amountText(),
          collectedSubtitle_->text()};
}

void CreditsPage::render() {
  totalLabel_->setPrice(QJsonValue(total_));
  subtitle_->setText(QString::number(customers_.size()) + QStringLiteral(" customers pending"));
  const CreditDayTotals today = creditTotalsToday();
  givenLabel_->setPrice(QJsonValue(static_cast<double>(today.given)));
  givenSubtitle_->setText(today.given > 0 ? QStringLiteral("Credits added") : QStringLiteral("No credits added"));
  collectedLabel_->setPrice(QJsonValue(static_cast<double>(today.collected)));
  collectedSubtitle_->setText(today.collected > 0 ? QStringLiteral("Payments received")
                                                  : QStringLiteral("No payments received"));
  if (loading_) {
    body_->setCurrentIndex(0);
    return;
  }
  if (customers_.isEmpty()) {
    grid_->setCells({});
    body_->setCurrentIndex(1);
    return;
  }
  QList<QWidget*> cards;
  for (const POSCustomer& c : std::as_const(customers_)) cards.append(customerCard(c));
  grid_->setCells(cards);
  body_->setCurrentIndex(2);
}

QWidget* CreditsPage::customerCard(const POSCustomer& customer) {
  auto* frame = new TapFrame([this, customer] { showUpdateDialog(customer); });
  frame->setObjectName(QStringLiteral("creditCard"));
  frame->setProperty("customerId", customer.id.value_or(QString()));
  frame->setStyleSheet(QStringLiteral("QFrame#creditCard { background: white; border: 1px solid %1; border-radius: "
                                      "14px; } QFrame#creditCard:hover { border-color: %2; }")
                           .arg(tone::border.name(), colors::brand.name()));
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(14, 12, 10, 12);
  column->setSpacing(2);
  auto* top = new QHBoxLayout;
  auto* name = text(customer.fullName, {.color = colors::nearBlack, .fontWeight = 700, .ellipsis = true, .size = 15});
  top->addWidget(name, 1);
  top->addWidget(iconLabel(glyph::moreVert, colors::grey600, 18));
  column->addLayout(top);
  column->addWidget(text(customer.phone.isEmpty() ? QStringLiteral("N/A") : customer.phone,
                         {.color = colors::grey600, .ellipsis = true, .size = 13}));
  column->addStretch();
  column->addWidget(text(QStringLiteral("Balance Due"), {.color = colors::grey600, .size = 12}));
  auto* balance = new Currency(QJsonValue(customer.creditBalance),
                               {.color = tone::red, .size = 18, .iconSize = 15, .fontWeight = 700});
  balance->setObjectName(QStringLiteral("creditBalance"));
  column->addWidget(balance);
  return frame;
}

Route* CreditsPage::showUpdateDialog(const POSCustomer& customer) {
  QPointer<CreditsPage> self(this);
  return showDialog(new UpdateCreditDialog(customer, [self] {
    if (self) self->loadData();
  }));
}

Route* CreditsPage::openAddCredit() {
  QPointer<CreditsPage> self(this);
  // The picked customer replaces whatever is open over the page (the picker, and the add-customer
  // dialog when the customer was added there) by the update dialog.
  const int depthBefore = Navigator::instance().depth();
  const auto onPicked = [self, depthBefore](const POSCustomer& customer) {
    Navigator& navigator = Navigator::instance();
    while (navigator.depth() > depthBefore) navigator.closeTop();
    if (self) self->showUpdateDialog(customer);
  };
  return openCustomerPicker(std::nullopt, onPicked);  // billing's picker, with its "Add"
}

// --- UpdateCreditDialog ---

UpdateCreditDialog::UpdateCreditDialog(POSCustomer customer, std::function<void()> onUpdated, QWidget* parent)
    : QWidget(parent), customer_(std::move(customer)), onUpdated_(std::move(onUpdated)) {
  setObjectName(QStringLiteral("updateCreditDialog"));
  setFixedWidth(400 - 2 * 25);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  column->addWidget(title(QStringLiteral("Update Balance"), {.size = 22}));
  column->addWidget(text(QStringLiteral("Customer: ") + customer_.fullName, {.color = colors::grey600, .size = 14}));
  auto* current = text(QStringLiteral("Current Balance: ") + moneyText(customer_.creditBalance),
                       {.color = customer_.creditBalance > 0 ? tone::red : tone::green, .fontWeight = 600, .size = 14});
  current->setObjectName(QStringLiteral("currentBalance"));
  column->addWidget(current);
  column->addSpacing(4);

  auto* modes = new QHBoxLayout;
  modes->setSpacing(10);
  addTile_ = new QPushButton(QStringLiteral("Add Credit"));
  addTile_->setObjectName(QStringLiteral("modeAddCredit"));
  paymentTile_ = new QPushButton(QStringLiteral("Payment"));
  paymentTile_->setObjectName(QStringLiteral("modePayment"));
  for (QPushButton* tile : {addTile_, paymentTile_}) {
    tile->setCursor(Qt::PointingHandCursor);
    tile->setMinimumHeight(48);
    tile->setFont(brandFont(14, 600));
    modes->addWidget(tile, 1);
  }
  addTile_->setIcon(iconOf(static_cast<Icon>(0xe0b2), tone::red, 18));  // outward arrow
  paymentTile_->setIcon(iconOf(static_cast<Icon>(0xe0b5), tone::green, 18));
  connect(addTile_, &QPushButton::clicked, this, [this] { setMode(Mode::addCredit); });
  connect(paymentTile_, &QPushButton::clicked, this, [this] { setMode(Mode::payment); });
  column->addLayout(modes);

  amount_ = lineField();
  amount_->setObjectName(QStringLiteral("creditAmount"));
  amount_->setValidator(new DecimalInputFormatter(displayDecimals(MainDB::priceMultiplier()), amount_));
  amount_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  amount_->addAction(iconOf(Icon::CreditCard, colors::grey600, 20), QLineEdit::LeadingPosition);
  column->addWidget(formField(QStringLiteral("Amount"), amount_));

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* cancel = textButton(QStringLiteral("Cancel"), [this] {
    if (!saving_) Navigator::instance().closeRouteOf(this);
  });
  cancel->setProperty("cancelButton", true);
  buttons->addWidget(cancel);
  update_ = new SubmitButton({.label = QStringLiteral("Update")}, [this] { update(); });
  update_->setObjectName(QStringLiteral("updateBalance"));
  update_->setFixedWidth(120);
  buttons->addWidget(update_);
  column->addLayout(buttons);
  showMode();
}

void UpdateCreditDialog::setMode(Mode mode) {
  mode_ = mode;
  showMode();
}

void UpdateCreditDialog::showMode() {
  const auto style = [](QPushButton* tile, bool selected, const QColor& color) {
    tile->setStyleSheet(selected ? QStringLiteral("QPushButton { background: rgba(%1, %2, %3, 0.10); color: %4;"
                                                  " border: 2px solid %4; border-radius: 12px; }")
                                       .arg(color.red())
                                       .arg(color.green())
                                       .arg(color.blue())
                                       .arg(color.name())
                                 : QStringLiteral("QPushButton { background: #F5F5F5; color: #757575;"
                                                  " border: 1px solid #E0E0E0; border-radius: 12px; }"));
    tile->setProperty("selected", selected);
  };
  style(addTile_, mode_ == Mode::addCredit, tone::red);
  style(paymentTile_, mode_ == Mode::payment, tone::green);
}

QCoro::Task<void> UpdateCreditDialog::update() {
  if (saving_) co_return;
  const auto amount = parseDisplayAmountChecked(amount_->text());
  if (!amount || *amount <= 0) {
    showFailure(QStringLiteral("Invalid Amount"));
    co_return;
  }
  if (!customer_.id || customer_.id->isEmpty()) {
    showFailure(QStringLiteral("Error: the customer has no id"));
    co_return;
  }
  QPointer<UpdateCreditDialog> self(this);
  saving_ = true;
  update_->setLoading(true);
  // The server adds the adjustment to the balance it holds and answers the stored balance.
  const qint64 adjustment = mode_ == Mode::addCredit ? *amount : -*amount;
  const QString id = *customer_.id;
  const QJsonObject body{{QStringLiteral("creditAdjustment"), adjustment}};
  const auto saved = co_await PosCustomers::updateCustomerChecked(id, body);
  if (!self) co_return;
  saving_ = false;
  update_->setLoading(false);
  if (!saved) {
    showFailure(QStringLiteral("Error: ") + saved.error());
    co_return;
  }
  if (saved->creditBalance == customer_.creditBalance) {
    // The answer holds the stored balance: unchanged means the change was not booked.
    showFailure(QStringLiteral("The balance was not updated"));
    co_return;
  }
  recordCreditChange(static_cast<qint64>(saved->creditBalance - customer_.creditBalance));
  std::function<void()> onUpdated = onUpdated_;
  Navigator::instance().closeRouteOf(this, true);
  if (onUpdated) onUpdated();
  showSuccess(QStringLiteral("Balance Updated"));
}

}  // namespace norvale
