/*
 * Shows which customers owe money and lets the user change a balance. CreditsPage reads the
 * customers page by page, keeps those with a positive balance in model_ and has render turn the
 * shared state (error_, loading_, counting_, total_, the model's rows) into header figures and one
 * of four stacked pages. UpdateCreditDialog sends a signed adjustment, notes the stored change in
 * the day book and then calls back, which makes the page load afresh. Both work across awaits, so
 * each checks that its widget still exists before going on.
 */
#include "backoffice/credits_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QListView>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "backoffice/credit_day_book.h"
#include "backoffice/customer_list.h"
#include "billing/pickers.h"
#include "core/api/pos_catalogue.h"
#include "core/money/decimal_input_formatter.h"
#include "core/money/money.h"
#include "core/storage/main_db.h"
#include "shell/controls/buttons.h"
#include "shell/controls/currency.h"
#include "shell/controls/dialogs.h"
#include "shell/controls/forms.h"
#include "shell/controls/icons.h"
#include "shell/controls/progress.h"
#include "shell/controls/snack.h"
#include "shell/controls/surfaces.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"

namespace norvale {

// Balances of 0 and below are dropped, so a customer with a prepaid balance does not lower the
// total. The stable sort puts the largest debt first and keeps customers with equal balances in
// the order they came in.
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
  // The card is added to the row, the amount widget is returned and the subtitle goes out through
  // the pointer, which must not be null. The caller sets the texts later, in render.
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
  pictogram->setStyleSheet(themed(QStringLiteral("background: @tone/12; border-radius: 12px;"), {{u"tone", color}}));
  statRow->addWidget(pictogram);
  auto* statColumn = new QVBoxLayout;
  statColumn->setSpacing(2);
  QLabel* title = text(heading, {.color = theme::textMuted, .size = 13});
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
  model_ = new CustomerListModel(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QFrame;
  header->setObjectName(QStringLiteral("creditsHeader"));
  header->setStyleSheet(themed(QStringLiteral("QFrame#creditsHeader { background: @surface; border-bottom: 1px solid @border; }")));
  auto* headerColumn = new QVBoxLayout(header);
  headerColumn->setContentsMargins(22, 18, 22, 18);
  headerColumn->setSpacing(14);
  auto* top = new QHBoxLayout;
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  titles->addWidget(title(QStringLiteral("Credits Manager"), {.size = 24}));
  auto* overview = text(QStringLiteral("Overview of outstanding balances"), {.color = theme::textMuted, .size = 14});
  overview->setWordWrap(false);
  titles->addWidget(overview);
  top->addLayout(titles);
  top->addStretch();
  auto* add = filledButton(QStringLiteral("Add Credit"), [this] { openAddCredit(); }, {.icon = Icon::Add});
  add->setObjectName(QStringLiteral("addCredit"));
  top->addWidget(add, 0, Qt::AlignTop);
  headerColumn->addLayout(top);

  auto* cards = new QHBoxLayout;
  cards->setSpacing(14);
  totalLabel_ = statCard(cards, QStringLiteral("outstandingCard"), QStringLiteral("Total Outstanding"), theme::warning,
                         Icon::Wallet, &subtitle_);
  totalLabel_->setObjectName(QStringLiteral("totalOutstanding"));
  subtitle_->setObjectName(QStringLiteral("outstandingSubtitle"));
  givenLabel_ = statCard(cards, QStringLiteral("givenTodayCard"), QStringLiteral("Given Today"), theme::danger,
                         Icon::CallMade, &givenSubtitle_);  // outward arrow
  givenLabel_->setObjectName(QStringLiteral("givenToday"));
  collectedLabel_ = statCard(cards, QStringLiteral("collectedTodayCard"), QStringLiteral("Collected Today"),
                             theme::success, Icon::CallReceived, &collectedSubtitle_);  // downward arrow
  collectedLabel_->setObjectName(QStringLiteral("collectedToday"));
  cards->addStretch();
  headerColumn->addLayout(cards);
  column->addWidget(header);

  // render picks a page by its index, so the order of the addWidget calls matters: 0 busy, 1 no
  // credits, 2 the list, 3 the failure with Retry.
  body_ = new QStackedWidget;
  body_->addWidget(busyPage());
  auto* none = new QWidget;
  auto* noneColumn = new QVBoxLayout(none);
  noneColumn->addStretch();
  noneColumn->addWidget(iconLabel(Icon::CheckCircle, theme::successTint, 72), 0, Qt::AlignHCenter);
  auto* noneText = text(QStringLiteral("No outstanding credits!"), {.color = theme::textMuted, .size = 17});
  noneText->setObjectName(QStringLiteral("noCredits"));
  noneColumn->addWidget(noneText, 0, Qt::AlignHCenter);
  noneColumn->addStretch();
  body_->addWidget(none);
  view_ = customerGrid(model_, CustomerCardDelegate::Look::Credit);
  view_->setObjectName(QStringLiteral("creditList"));
  connect(view_, &QListView::clicked, this, [this](const QModelIndex& index) {
    // A row the model does not know gives null and the click is ignored.
    if (const POSCustomer* customer = model_->at(index.row())) showUpdateDialog(*customer);
  });
  auto* holder = new QWidget;
  auto* holderColumn = new QVBoxLayout(holder);
  holderColumn->setContentsMargins(15, 11, 15, 11);
  holderColumn->addWidget(view_);
  body_->addWidget(holder);
  auto* failed = new QWidget;
  auto* failedColumn = new QVBoxLayout(failed);
  failedColumn->addStretch();
  failedColumn->addWidget(iconLabel(Icon::ErrorOutline, theme::danger, 56), 0, Qt::AlignHCenter);
  auto* failedTitle =
      text(QStringLiteral("Failed to load credits"), {.color = theme::text, .fontWeight = 600, .size = 16});
  failedTitle->setWordWrap(false);
  failedColumn->addWidget(failedTitle, 0, Qt::AlignHCenter);
  errorLabel_ = text(QString(), {.color = theme::textMuted, .size = 14});
  errorLabel_->setObjectName(QStringLiteral("creditsError"));
  errorLabel_->setWordWrap(true);
  errorLabel_->setAlignment(Qt::AlignCenter);
  failedColumn->addWidget(errorLabel_);
  auto* retry = outlinedButton(QStringLiteral("Retry"), [this] { loadData(); });
  retry->setObjectName(QStringLiteral("creditsRetry"));
  failedColumn->addWidget(retry, 0, Qt::AlignHCenter);
  failedColumn->addStretch();
  body_->addWidget(failed);
  column->addWidget(body_, 1);

  render();
  // The task is not awaited: it goes on after the constructor returns, and the page fills in as
  // the answers arrive.
  loadData();
}

// Reads the customers from the first page on and shows the debtors found so far after each page,
// so a long list appears before the count is complete. It may be called again while an earlier
// read is still running.
QCoro::Task<void> CreditsPage::loadData() {
  QPointer<CreditsPage> self(this);
  // Each read takes its own number. If a second one starts while the first waits, the first
  // resumes with 1 against a generation_ of 2 and stops without changing the page or emitting
  // loaded.
  const int generation = ++generation_;
  // loading_ means that no page has arrived yet, counting_ that more pages may follow. The first
  // page clears loading_; counting_ stays set until the end.
  loading_ = true;
  counting_ = true;
  error_.reset();
  render();
  QList<POSCustomer> owing;
  PageQuery query{.limit = kPageSize};
  while (true) {
    const PageResult<POSCustomer> page = co_await PosCustomers::getCustomerPage(query);
    // self is tested first because generation_ is a member and cannot be read once the page is
    // gone.
    if (!self || generation != generation_) co_return;  // a newer read sets the page
    if (!page) {
      // A failure on a later page also ends the read, and render then shows the error in place of
      // the customers found so far.
      error_ = page.error();
      break;
    }
    const qsizetype before = owing.size();
    owing.append(customersWithCredit(page->rows));
    const bool more = page->hasMore;
    // A page without debtors changes nothing and is skipped, except the first one: that must
    // replace the rows and total of the previous read even when it brings no debtor.
    if (owing.size() != before || loading_) {
      // Each page was sorted only within itself, so the whole collection is sorted again: 500 and
      // 200 from the first page and 300 from the second become 500, 300, 200.
      const QList<POSCustomer> sorted = customersWithCredit(owing);
      // Summed anew from the full list, since sorted already holds the earlier pages.
      total_ = 0;
      for (const POSCustomer& c : sorted) total_ += c.creditBalance;
      model_->reset(sorted);
    }
    loading_ = false;
    if (!more) break;
    render();
    query = page->next;
  }
  // Needed for the exit by error, where the first page may have failed before loading_ was
  // cleared.
  loading_ = false;
  counting_ = false;
  render();
  // Emitted after a failed read too, so a listener learns that the read has ended, not that it
  // succeeded.
  emit loaded();
}

const QList<POSCustomer>& CreditsPage::shownCustomers() const { return model_->customers(); }

QString CreditsPage::shownTotal() const { return totalLabel_->amountText(); }
QString CreditsPage::shownSubtitle() const { return subtitle_->text(); }
QStringList CreditsPage::shownToday() const {
  return {givenLabel_->amountText(), givenSubtitle_->text(), collectedLabel_->amountText(),
          collectedSubtitle_->text()};
}

// Sets the whole view from the current state, so it can be called at any point of a read. The
// header is filled before a page is chosen and keeps its figures while the body shows the busy or
// the error page.
void CreditsPage::render() {
  totalLabel_->setPrice(QJsonValue(total_));
  // The count covers the rows found so far; the "counting" suffix appears once the first page is
  // in and goes when the last one is.
  subtitle_->setText(QString::number(model_->rowCount()) + QStringLiteral(" customers pending") +
                     (counting_ && !loading_ ? QStringLiteral(" (counting…)") : QString()));
  // Read from the device on each render, so these two cards do not depend on the customer read and
  // follow the change of the business day at the next render.
  const CreditDayTotals today = creditTotalsToday();
  givenLabel_->setPrice(QJsonValue(static_cast<double>(today.given)));
  givenSubtitle_->setText(today.given > 0 ? QStringLiteral("Credits added") : QStringLiteral("No credits added"));
  collectedLabel_->setPrice(QJsonValue(static_cast<double>(today.collected)));
  collectedSubtitle_->setText(today.collected > 0 ? QStringLiteral("Payments received")
                                                  : QStringLiteral("No payments received"));
  // The error comes first because loading_ is already false by then and the model may still hold
  // rows. loadData resets error_ at its start, so Retry leads back to the busy page.
  if (error_) {
    errorLabel_->setText(*error_);
    body_->setCurrentIndex(3);
    return;
  }
  if (loading_) {
    body_->setCurrentIndex(0);
    return;
  }
  body_->setCurrentIndex(model_->rowCount() == 0 ? 1 : 2);
}

// The dialog takes its own copy of the customer, so a model reset while it is open does not affect
// it. The callback holds a guarded pointer and does nothing if the page has gone by the time the
// balance is updated.
Route* CreditsPage::showUpdateDialog(const POSCustomer& customer) {
  QPointer<CreditsPage> self(this);
  return (new UpdateCreditDialog(customer,
                                 [self] {
                                   if (self) self->loadData();
                                 }))
      ->open();
}

Route* CreditsPage::openAddCredit() {
  QPointer<CreditsPage> self(this);
  // The picked customer replaces whatever is open over the page (the picker, and the add-customer
  // dialog when the customer was added there) by the update dialog.
  const int depthBefore = Navigator::instance().depth();
  // If the depth was 1 when the button was pressed, the picker makes it 2 and the add-customer
  // dialog 3; the loop closes both back to 1 before the update dialog opens. The dialogs are
  // closed even if the page itself is gone.
  const auto onPicked = [self, depthBefore](const POSCustomer& customer) {
    Navigator& navigator = Navigator::instance();
    while (navigator.depth() > depthBefore) navigator.closeTop();
    if (self) self->showUpdateDialog(customer);
  };
  return openCustomerPicker(std::nullopt, onPicked);  // billing's picker, with its "Add"
}

// --- UpdateCreditDialog ---

UpdateCreditDialog::UpdateCreditDialog(POSCustomer customer, std::function<void()> onUpdated, QWidget* parent)
    : DialogFrame({.title = QStringLiteral("Update Balance"),
                   .foot = DialogFoot{.cancel = cancelFoot(),
                                      .primary = FootButton{.label = QStringLiteral("Update"),
                                                            .kind = ButtonKind::Submit,
                                                            .look = {.size = ButtonSize::Regular,
                                                                     .name = QStringLiteral("updateBalance")}}},
                   .width = 400,
                   .spacing = 10,
                   .name = QStringLiteral("updateCreditDialog")},
                  parent),
      customer_(std::move(customer)),
      onUpdated_(std::move(onUpdated)) {
  QVBoxLayout* column = this->column();
  column->addWidget(text(QStringLiteral("Customer: ") + customer_.fullName, {.color = theme::textMuted, .size = 14}));
  // Red marks a customer who owes, green a balance of 0 or below. This is the balance known when
  // the dialog was opened, and update compares the server's answer with it.
  auto* current = text(QStringLiteral("Current Balance: ") + moneyText(customer_.creditBalance),
                       {.color = customer_.creditBalance > 0 ? theme::danger : theme::success, .fontWeight = 600, .size = 14});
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
  addTile_->setIcon(iconOf(Icon::CallMade, theme::danger, 18));  // outward arrow
  paymentTile_->setIcon(iconOf(Icon::CallReceived, theme::success, 18));
  connect(addTile_, &QPushButton::clicked, this, [this] { setMode(Mode::AddCredit); });
  connect(paymentTile_, &QPushButton::clicked, this, [this] { setMode(Mode::Payment); });
  column->addLayout(modes);

  amount_ = textInput();
  amount_->setObjectName(QStringLiteral("creditAmount"));
  // The number of decimals that can be typed follows from the store's price multiplier; the
  // validator belongs to the field.
  amount_->setValidator(new DecimalInputFormatter(displayDecimals(MainDB::priceMultiplier()), amount_));
  amount_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  amount_->addAction(iconOf(Icon::CreditCard, theme::textMuted, 20), QLineEdit::LeadingPosition);
  column->addWidget(new FormField(QStringLiteral("Amount"), amount_));

  // The cast relies on the foot button being declared with ButtonKind::Submit above; with another
  // kind it could give null, which the next line would dereference.
  update_ = qobject_cast<SubmitButton*>(footPrimary());
  update_->setFixedWidth(120);
  connect(update_, &QPushButton::clicked, this, [this] { update(); });
  // Both tiles get their first style here, from the initial mode_.
  showMode();
}

void UpdateCreditDialog::setMode(Mode mode) {
  mode_ = mode;
  showMode();
}

// Restyles both tiles on each change, since choosing one also has to unmark the other.
void UpdateCreditDialog::showMode() {
  const auto style = [](QPushButton* tile, bool selected, const QColor& color) {
    tile->setStyleSheet(selected ? themed(QStringLiteral("QPushButton { background: @tone/10; color: @tone;"
                                                         " border: 2px solid @tone; border-radius: 12px; }"),
                                          {{u"tone", color}})
                                 : themed(QStringLiteral("QPushButton { background: @fill; color: @textMuted;"
                                                         " border: 1px solid @line; border-radius: 12px; }")));
    // Records the choice on the tile itself; the style sheets above do not read it.
    tile->setProperty("selected", selected);
  };
  style(addTile_, mode_ == Mode::AddCredit, theme::danger);
  style(paymentTile_, mode_ == Mode::Payment, theme::success);
}

// Sends the change and finishes only if the server's answer shows a new balance. Each failure
// leaves the dialog open with the typed amount.
QCoro::Task<void> UpdateCreditDialog::update() {
  // The adjustment is relative, so a second request from a repeated click would be added to the
  // balance a second time.
  if (saving_) co_return;
  const auto amount = parseDisplayAmountChecked(amount_->text());
  // Only amounts above 0 are accepted because the sign comes from the chosen mode, not from the
  // input.
  if (!amount || *amount <= 0) {
    showFailure(QStringLiteral("Invalid Amount"));
    co_return;
  }
  if (!customer_.id || customer_.id->isEmpty()) {
    showFailure(QStringLiteral("Error: the customer has no id"));
    co_return;
  }
  QPointer<UpdateCreditDialog> self(this);
  // Cancel waits while the change is booked.
  saving_ = true;
  update_->setLoading(true);
  // Disabled together with the loading state, and both are undone right after the answer, before
  // it is judged, so a failed update can be tried again or cancelled.
  footCancel()->setEnabled(false);
  // The server adds the adjustment to the balance it holds and answers the stored balance.
  const qint64 adjustment = mode_ == Mode::AddCredit ? *amount : -*amount;
  // For a typed amount of 200 in minor units, Add Credit sends 200 and Payment sends -200.
  const QString id = *customer_.id;
  const QJsonObject body{{QStringLiteral("creditAdjustment"), adjustment}};
  const auto saved = co_await PosCustomers::updateCustomerChecked(id, body);
  // With the dialog gone there is nothing left to update, so the day book entry and the callback
  // are skipped as well.
  if (!self) co_return;
  saving_ = false;
  update_->setLoading(false);
  footCancel()->setEnabled(true);
  if (!saved) {
    showFailure(QStringLiteral("Error: ") + saved.error());
    co_return;
  }
  if (saved->creditBalance == customer_.creditBalance) {
    // The answer holds the stored balance: unchanged means the change was not booked.
    showFailure(QStringLiteral("The balance was not updated"));
    co_return;
  }
  // Noted from the answered balance, not from the typed amount: 500 before and 700 in the answer
  // note 200 as given, 500 and 350 note 150 as collected. This has to come before the callback,
  // because the page's render reads the day book.
  recordCreditChange(static_cast<qint64>(saved->creditBalance - customer_.creditBalance));
  // Copied into the coroutine's frame, so the call below does not depend on the dialog outliving
  // its route.
  std::function<void()> onUpdated = onUpdated_;
  Navigator::instance().closeRouteOf(this, true);
  // Called after the route is closed; for the credits page this starts a new read, so the list and
  // the total come from the server again.
  if (onUpdated) onUpdated();
  showSuccess(QStringLiteral("Balance Updated"));
}

}  // namespace norvale
