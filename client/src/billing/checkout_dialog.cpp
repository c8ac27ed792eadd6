/*
 * Shows the till's payment dialog and turns what the cashier enters into a stored sale. The
 * constructor prices the lines once and keeps subtotal, tax and discount as amounts in minor
 * units, while the input fields hold display text that is parsed when needed. Edits of the amount,
 * the status or the discount meet in onAmountChanged, which works out the change and has
 * refreshFigures rewrite the labels. Both saving buttons run the coroutine complete: it checks the
 * typed amounts, fetches the latest prices, reckons the totals again from those and hands the sale
 * to SaleCompletion. The dialog can be closed while that runs, so the coroutine works on copies
 * and looks at the widget through a guarded pointer.
 */
#include "billing/checkout_dialog.h"
#include "core/util/display_words.h"
#include "core/net/refusal_words.h"

#include "billing/sale_completion.h"

#include <cmath>
#include <QButtonGroup>
#include <QDoubleValidator>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/cart/cart_pricing.h"
#include "core/money/money.h"
#include "core/money/tax_configs.h"
#include "core/storage/main_db.h"
#include "shell/controls/buttons.h"
#include "shell/controls/currency.h"
#include "shell/controls/icons.h"
#include "shell/controls/snack.h"
#include "core/money/business_terms.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"

namespace norvale {
namespace {

// The order type in the shop's words, as billing names it ("Dine In" or "In-Shop").
QString orderTypeTitle(OrderType type) {
  switch (type) {
    case OrderType::dineIn:
      return BusinessTerms::inShopFor();
    case OrderType::takeaway:
      return BusinessTerms::pickupFor();
    case OrderType::delivery:
      return QStringLiteral("Delivery");
  }
  // Reached for a value that no case names; the summary then shows an empty order type.
  return {};
}

QString amountText(double minor) { return moneyText(minor); }

QPushButton* tileButton(const QString& label, const QString& objectName) {
  auto* button = new QPushButton(label);
  button->setObjectName(objectName);
  // A click toggles a checkable button by itself before its handler runs. The handlers therefore
  // set the checked state of the whole group again, which keeps a tile lit when it is tapped
  // twice.
  button->setCheckable(true);
  button->setCursor(Qt::PointingHandCursor);
  button->setMinimumHeight(48);
  button->setStyleSheet(themed(QStringLiteral(
      "QPushButton { background: @surface; border: 1px solid @inactive; border-radius: 10px; font-size: 15px;"
      " font-weight: 600; padding: 6px 14px; }"
      "QPushButton:checked { background: @brand; color: @onColor; border-color: @brand; }")));
  return button;
}

// The caller creates the value label and keeps the pointer to rewrite it later; the row's layout
// makes it a child of the row, which then owns it.
QWidget* summaryRow(const QString& label, QLabel* value, const QColor& color = theme::text) {
  auto* row = new QWidget;
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->addWidget(text(label, {.color = color, .size = 16}), 1);
  styleLabel(value, {.color = color, .fontWeight = 600, .size = 16});
  h->addWidget(value);
  return row;
}

}  // namespace

CheckoutWidget::CheckoutWidget(CheckoutInput input, QWidget* parent)
    : DialogFrame({.margins = {},
                   .spacing = 0,
                   .name = QStringLiteral("checkoutCard"),
                   .label = QStringLiteral("Checkout"),
                   .ownCard = true},
                  parent),
      input_(std::move(input)) {
  // The figures the server will store for these lines: whole minor units, tax per line.
  const CartTotals totals = cartTotals(input_.items, input_.discount);
  subtotal_ = totals.subtotal;
  tax_ = totals.tax;
  discountFigure_ = totals.discount;
  if (input_.discount != 0) discountText_ = toDisplayPrice(input_.discount);

  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // The summary has to be built first: buildPaymentColumn ends with setStatus, which runs through
  // onAmountChanged into refreshFigures and writes to the summary's labels.
  row->addWidget(buildSummary(), 4);
  row->addWidget(buildPaymentColumn(), 7);
  column()->addLayout(row, 1);
  refreshFigures();
  // Filled last, when the figures and both columns exist, because the text change runs
  // onAmountChanged at once.
  setAmountText(toDisplayPrice(balanceDue()));
}

// The discount comes off the sum including tax: 1000 + 100 - 50 gives 1050. setDiscountText holds
// a discount entered here to at most subtotal plus tax.
double CheckoutWidget::netTotal() const { return subtotal_ + tax_ - discountFigure_; }

SaleFigures CheckoutWidget::figures() const {
  return saleFigures(
      CartTotals{.subtotal = subtotal_, .tax = tax_, .discount = discountFigure_, .netTotal = netTotal()});
}

double CheckoutWidget::invoicedTax() const { return figures().tax; }

double CheckoutWidget::balanceDue() const {
  const double payable = static_cast<double>(OrderSubmissionService::normalizeAmount(netTotal()));
  // Both amounts are normalised before they are subtracted, as complete does with the latest
  // prices. 1050 payable with 400 paid leaves 650; an order paid beyond its total leaves 0, not a
  // negative balance.
  return std::max(0.0, payable - static_cast<double>(OrderSubmissionService::normalizeAmount(input_.alreadyPaid)));
}

// isHidden asks whether the label itself was hidden, so the text can be read even while the dialog
// is not on screen; isVisible would also depend on the parents.
QString CheckoutWidget::errorText() const { return errorLabel_->isHidden() ? QString() : errorLabel_->text(); }

// An empty message clears and hides the label and raises no toast, which is how complete wipes the
// last error before a new attempt.
void CheckoutWidget::showError(const QString& message) {
  errorLabel_->setText(refusalSentence(message));  // as the message toast writes it
  errorLabel_->setVisible(!message.isEmpty());
  if (!message.isEmpty()) snack(message, {theme::danger, Icon::Error});
}

void CheckoutWidget::setAmountText(const QString& value) {
  // The prefilled amount is the balance; only what the cashier enters counts as handed over.
  prefilledAmount_ = value;
  // setText fires textChanged and so onAmountChanged, which asks receivedEdited. prefilledAmount_
  // must hold the new value by then, or the prefill would count as typed by the cashier.
  amountField_->setText(value);
}

// This compares texts, not numbers: the same amount written another way counts as entered, and the
// prefilled text typed again by hand counts as untouched.
bool CheckoutWidget::receivedEdited() const { return amountField_->text().trimmed() != prefilledAmount_; }

// Creates the rows with empty value labels; refreshFigures writes the amounts and decides which of
// the discount and change rows show.
QWidget* CheckoutWidget::buildSummary() {
  auto* panel = new QFrame;
  panel->setObjectName(QStringLiteral("checkoutSummary"));
  panel->setStyleSheet(
      themed(QStringLiteral("QFrame#checkoutSummary { background: @brandPale; border-top-left-radius: 20px;"
                            " border-bottom-left-radius: 20px; }")));
  auto* col = new QVBoxLayout(panel);
  col->setContentsMargins(28, 28, 28, 28);
  col->setSpacing(12);

  auto* head = new QHBoxLayout;
  head->addWidget(iconLabel(Icon::PointOfSale, theme::brand, 28));
  head->addWidget(title(QStringLiteral("Checkout"), {.color = theme::brand, .size = 26}), 1);
  col->addLayout(head);
  col->addSpacing(8);

  // The one layout of a sale's figures: the items and the discount off them (the discount's row
  // opens the discount popup), then the total split into what comes before the tax and the tax
  // collected. The change is no part of the sum: it follows the total, under it.
  itemsTotalValue_ = new QLabel;
  itemsTotalValue_->setObjectName(QStringLiteral("itemsTotalValue"));
  itemsTotalRow_ = summaryRow(QStringLiteral("Items Total"), itemsTotalValue_);
  col->addWidget(itemsTotalRow_);
  discountRow_ = new FigureRowButton(QStringLiteral("Discount"), theme::danger, 16);
  discountRow_->setObjectName(QStringLiteral("discountRow"));
  connect(discountRow_, &QPushButton::clicked, this, &CheckoutWidget::openDiscountDialog);
  col->addWidget(discountRow_);
  subtotalValue_ = new QLabel;
  subtotalValue_->setObjectName(QStringLiteral("subtotalValue"));
  col->addWidget(summaryRow(QStringLiteral("Subtotal"), subtotalValue_));
  taxValue_ = new QLabel;
  taxValue_->setObjectName(QStringLiteral("taxValue"));
  col->addWidget(summaryRow(TaxConfigs::taxDisplayLabel(), taxValue_));

  addDiscountChip_ = new QPushButton(QStringLiteral("% Add Discount"));
  addDiscountChip_->setObjectName(QStringLiteral("addDiscount"));
  addDiscountChip_->setCursor(Qt::PointingHandCursor);
  addDiscountChip_->setStyleSheet(themed(
      QStringLiteral("QPushButton { background: @surface; border: 1px solid @brand; color: @brand; border-radius: 14px;"
                     " padding: 4px 12px; font-size: 13px; font-weight: 600; }")));
  connect(addDiscountChip_, &QPushButton::clicked, this, &CheckoutWidget::openDiscountDialog);
  auto* chipRow = new QHBoxLayout;
  chipRow->addWidget(addDiscountChip_);
  chipRow->addStretch(1);
  col->addLayout(chipRow);

  // An order paid in part before: its total, what was paid, and below the rest to pay.
  paidRows_ = new QWidget;
  auto* paidCol = new QVBoxLayout(paidRows_);
  paidCol->setContentsMargins(0, 0, 0, 0);
  paidCol->setSpacing(12);
  orderTotalValue_ = new QLabel;
  orderTotalValue_->setObjectName(QStringLiteral("orderTotalValue"));
  paidCol->addWidget(summaryRow(QStringLiteral("Order Total"), orderTotalValue_));
  alreadyPaidValue_ = new QLabel;
  alreadyPaidValue_->setObjectName(QStringLiteral("alreadyPaidValue"));
  paidCol->addWidget(summaryRow(QStringLiteral("Already Paid"), alreadyPaidValue_, theme::successBright));
  paidRows_->setVisible(input_.alreadyPaid > 0);
  col->addWidget(paidRows_);

  col->addSpacing(6);
  auto* facts = new QVBoxLayout;
  facts->setSpacing(6);
  auto fact = [&](Icon icon, const QString& value) {
    auto* h = new QHBoxLayout;
    h->addWidget(iconLabel(icon, theme::textMuted, 18));
    auto* label = text(value, {.color = theme::text, .size = 15});
    label->setWordWrap(true);
    h->addWidget(label, 1);
    facts->addLayout(h);
  };
  fact(input_.orderType == OrderType::delivery ? Icon::Schedule : Icon::TableRestaurant,
       // Written as the cart's order-type chips write it ("DINE-IN").
       orderTypeTitle(input_.orderType).toUpper().replace(QLatin1Char(' '), QLatin1Char('-')));
  if (input_.customer && !input_.customer->fullName.isEmpty()) fact(Icon::Person, input_.customer->fullName);
  if (input_.selectedTable) {
    // A table without a name of its own goes by its number, as the cart names it.
    const QString named = input_.selectedTable->name.value_or(QString()).trimmed();
    const QString name = named.isEmpty() ? input_.selectedTable->tableNumber.trimmed() : named;
    if (!name.isEmpty()) fact(Icon::TableChart, name);
  }
  if (input_.notes && !input_.notes->isEmpty()) fact(Icon::Info, *input_.notes);
  col->addLayout(facts);
  col->addStretch(1);

  auto* totalBox = new QFrame;
  totalBox->setObjectName(QStringLiteral("totalBox"));
  totalBox->setStyleSheet(themed(QStringLiteral("QFrame#totalBox { background: @surface; border-radius: 16px; }")));
  auto* tb = new QVBoxLayout(totalBox);
  tb->setContentsMargins(18, 14, 18, 14);
  // An order paid in part before asks for the rest, so the big figure, which comes from
  // balanceDue, goes by another name then.
  tb->addWidget(text(input_.alreadyPaid > 0 ? QStringLiteral("BALANCE DUE") : QStringLiteral("TOTAL PAYABLE"),
                    {.color = theme::textMuted, .fontWeight = 700, .size = 14}));
  totalValue_ = new QLabel;
  totalValue_->setObjectName(QStringLiteral("totalValue"));
  styleLabel(totalValue_, {.color = theme::brand, .fontWeight = 800, .size = 34});
  tb->addWidget(totalValue_);
  col->addWidget(totalBox);
  changeValue_ = new QLabel;
  changeValue_->setObjectName(QStringLiteral("changeValue"));
  changeRow_ = summaryRow(QStringLiteral("Change Due"), changeValue_, theme::successBright);
  col->addWidget(changeRow_);
  return panel;
}

QWidget* CheckoutWidget::buildPaymentColumn() {
  auto* panel = new QWidget;
  auto* outer = new QVBoxLayout(panel);
  outer->setContentsMargins(28, 24, 28, 24);
  outer->setSpacing(12);

  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("paymentColumn"));
  content->setStyleSheet(themed(QStringLiteral("QWidget#paymentColumn { background: @surface; }")));
  scroll->setStyleSheet(themed(QStringLiteral("QScrollArea { background: @surface; border: none; }")));
  auto* col = new QVBoxLayout(content);
  col->setContentsMargins(0, 0, 8, 0);
  col->setSpacing(10);

  col->addWidget(text(QStringLiteral("AMOUNT RECEIVED"), {.color = theme::textMuted, .fontWeight = 700, .size = 14}));
  auto* fieldRow = new QHBoxLayout;
  auto* mark = text(currencyMarkText(), {.color = theme::textMuted, .fontWeight = 700, .size = 22});
  amountField_ = new QLineEdit;
  amountField_->setObjectName(QStringLiteral("amountReceived"));
  amountField_->setMinimumHeight(56);
  amountField_->setStyleSheet(themed(
      QStringLiteral("QLineEdit { font-size: 26px; font-weight: 700; border: 2px solid @brand; border-radius: 12px;"
                     " padding: 4px 12px; }")));
  amountField_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  // Typing, the quick amounts and the keypad all end in a text change of this field, so this one
  // connection keeps the change figure current for the three of them.
  connect(amountField_, &QLineEdit::textChanged, this, &CheckoutWidget::onAmountChanged);
  auto* keyboard = new QToolButton;
  keyboard->setObjectName(QStringLiteral("keypadToggle"));
  keyboard->setText(QStringLiteral("123"));
  keyboard->setMinimumSize(56, 56);
  fieldRow->addWidget(mark);
  fieldRow->addWidget(amountField_, 1);
  fieldRow->addWidget(keyboard);
  col->addLayout(fieldRow);

  auto* quick = new QHBoxLayout;
  for (int amount : {5, 10, 20, 50, 100}) {
    auto* button = new QPushButton(QString::number(amount));
    button->setObjectName(QStringLiteral("quick%1").arg(amount));
    button->setMinimumHeight(38);
    button->setStyleSheet(themed(QStringLiteral(
        "QPushButton { background: @fill; border: 1px solid @divider; border-radius: 10px; font-size: 15px;"
        " font-weight: 600; }")));
    connect(button, &QPushButton::clicked, this, [this, amount] {
      // A quick amount replaces the field's text instead of adding to it, and is written as
      // display text, so 20 means twenty whole units of the currency and is parsed like a typed
      // amount.
      amountField_->setText(QString::number(amount));
    });
    quick->addWidget(button);
  }
  col->addLayout(quick);

  keypad_ = new QWidget;
  keypad_->setObjectName(QStringLiteral("checkoutKeypad"));
  auto* grid = new QGridLayout(keypad_);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(6);
  const QStringList names{"1", "2", "3", "4", "5", "6", "7", "8", "9", ".", "0", "backspace"};
  // The index gives the cell in a grid of three columns: the point at 9 lands in row 3, column 0,
  // and backspace at 11 in row 3, column 2. The name also forms the object name that keypadKey
  // looks for, so the two must change together.
  for (int i = 0; i < names.size(); ++i) {
    auto* key = new QPushButton(names[i] == QStringLiteral("backspace") ? QString() : names[i]);
    if (names[i] == QStringLiteral("backspace")) key->setIcon(iconOf(Icon::Backspace, theme::text, 22));
    key->setObjectName(QStringLiteral("key_") + names[i]);
    key->setMinimumHeight(44);
    key->setStyleSheet(themed(QStringLiteral(
        "QPushButton { background: @fillLight; border: 1px solid @divider; border-radius: 8px; font-size: 18px; }")));
    const QString name = names[i];
    connect(key, &QPushButton::clicked, this, [this, name] { pressKey(name); });
    grid->addWidget(key, i / 3, i % 3);
    keys_.append(key);
  }
  keypad_->setVisible(false);
  connect(keyboard, &QToolButton::clicked, this, [this] { keypad_->setVisible(!keypad_->isVisible()); });
  col->addWidget(keypad_);

  col->addWidget(text(QStringLiteral("PAYMENT METHOD"), {.color = theme::textMuted, .fontWeight = 700, .size = 14}));
  auto* methods = new QHBoxLayout;
  // The tiles are appended in this order, and setPaymentMethod matches them by index with its own
  // list. A method added or moved here needs the same change there, or the wrong tile lights up.
  const QList<std::pair<QString, PaymentMethod>> methodList{{QStringLiteral("Cash"), PaymentMethod::cash},
                                                            {QStringLiteral("Card"), PaymentMethod::card},
                                                            {QStringLiteral("Online"), PaymentMethod::online}};
  for (const auto& [label, method] : methodList) {
    auto* tile = tileButton(label, QStringLiteral("method") + label);
    const PaymentMethod m = method;
    connect(tile, &QPushButton::clicked, this, [this, m] { setPaymentMethod(m); });
    methods->addWidget(tile);
    methodTiles_.append(tile);
  }
  col->addLayout(methods);

  col->addWidget(text(QStringLiteral("PAYMENT STATUS"), {.color = theme::textMuted, .fontWeight = 700, .size = 14}));
  auto* statuses = new QHBoxLayout;
  // setStatus pairs these tiles by index with its own list in the same way, so both lists must
  // keep one order.
  const QList<std::pair<QString, Status>> statusList{{QStringLiteral("Paid"), Status::Paid},
                                                     {QStringLiteral("Unpaid"), Status::Unpaid},
                                                     {QStringLiteral("Partial"), Status::Partial}};
  for (const auto& [label, status] : statusList) {
    auto* tile = tileButton(label, QStringLiteral("status") + label);
    const Status s = status;
    connect(tile, &QPushButton::clicked, this, [this, s] { setStatus(s); });
    statuses->addWidget(tile);
    statusTiles_.append(tile);
  }
  col->addLayout(statuses);

  paidAmountBox_ = new QWidget;
  auto* paidRow = new QHBoxLayout(paidAmountBox_);
  paidRow->setContentsMargins(0, 0, 0, 0);
  paidRow->addWidget(text(QStringLiteral("Paid Amount"), {.fontWeight = 600, .size = 15}));
  paidRow->addWidget(text(currencyMarkText(), {.color = theme::textMuted, .size = 15}));
  paidAmountField_ = new QLineEdit;
  paidAmountField_->setObjectName(QStringLiteral("paidAmount"));
  paidAmountField_->setMinimumHeight(40);
  paidAmountField_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  paidRow->addWidget(paidAmountField_, 1);
  // The part payment is what the amount received is compared with under "Partial", so editing it
  // has to work out the change again too.
  connect(paidAmountField_, &QLineEdit::textChanged, this, &CheckoutWidget::onAmountChanged);
  paidAmountBox_->setVisible(false);
  col->addWidget(paidAmountBox_);
  col->addStretch(1);
  scroll->setWidget(content);
  outer->addWidget(scroll, 1);

  errorLabel_ = new QLabel;
  errorLabel_->setObjectName(QStringLiteral("checkoutError"));
  errorLabel_->setWordWrap(true);
  errorLabel_->setStyleSheet(themed(QStringLiteral(
      "QLabel { background: @dangerPale; color: @dangerDeep; border-radius: 10px; padding: 8px 12px; font-size: 14px;"
      " font-weight: 600; }")));
  errorLabel_->hide();
  outer->addWidget(errorLabel_);

  // The dialog's three actions are the till's own: the kit's large size.
  printButton_ =
      filledButton(QStringLiteral("Mark Complete && Print"), [this] { printAndComplete(); },
                   {.icon = Icon::Check, .size = ButtonSize::Large, .name = QStringLiteral("markCompletePrint")});
  outer->addWidget(printButton_);
  auto* lower = new QHBoxLayout;
  saveButton_ = tintedButton(QStringLiteral("Save"), [this] { save(); },
                             {.icon = Icon::Check,
                              .color = theme::text,
                              .size = ButtonSize::Large,
                              .name = QStringLiteral("checkoutSave"),
                              .fill = theme::divider});
  cancelButton_ = tintedButton(QStringLiteral("Cancel"), [this] { close(); },
                               {.icon = Icon::Close,
                                .color = theme::danger,
                                .size = ButtonSize::Large,
                                .name = QStringLiteral("checkoutCancel"),
                                .fill = theme::dangerPale});
  lower->addWidget(saveButton_, 1);
  lower->addWidget(cancelButton_, 1);
  outer->addLayout(lower);

  // The starting choices come last because the setters reach for the tiles, the amount field and
  // the part payment box made above.
  setPaymentMethod(PaymentMethod::cash);
  setStatus(Status::Paid);
  return panel;
}

// Gives the key for a name as listed in buildPaymentColumn, such as "7" or "backspace", and null
// for a name without a key.
QAbstractButton* CheckoutWidget::keypadKey(const QString& name) const {
  for (QAbstractButton* key : keys_) {
    if (key->objectName() == QStringLiteral("key_") + name) return key;
  }
  return nullptr;
}

// Writes the labels from the present state and computes no change itself: change_ must be up to
// date, which is why onAmountChanged sets it before calling this.
void CheckoutWidget::refreshFigures() {
  const SaleFigures shown = figures();
  itemsTotalRow_->setVisible(shown.hasDiscount());
  itemsTotalValue_->setText(amountText(shown.itemsTotal));
  discountRow_->setVisible(shown.hasDiscount());
  discountRow_->setValue(QStringLiteral("-") + amountText(shown.discount));
  // The chip and the discount row stand in for each other: without a discount the chip offers one,
  // with a discount the row shows it and opens the same popup.
  addDiscountChip_->setVisible(!shown.hasDiscount());
  subtotalValue_->setText(amountText(shown.subtotal));
  taxValue_->setText(amountText(shown.tax));
  totalValue_->setText(amountText(balanceDue()));
  // The order total leaves out earlier payments, while the big figure above has them taken off: a
  // total of 1050 with 400 paid shows 1050 here and 650 there.
  orderTotalValue_->setText(amountText(netTotal()));
  alreadyPaidValue_->setText(QStringLiteral("-") + amountText(input_.alreadyPaid));
  changeRow_->setVisible(change_ > 0);
  changeValue_->setText(amountText(change_));
}

void CheckoutWidget::onAmountChanged() {
  // Against what is paid now: the balance, or a part of it; whole minor units.
  const double received = static_cast<double>(parseDisplayAmountToMinorUnits(amountField_->text()));
  double payable = balanceDue();
  if (status_ == Status::Partial) payable = static_cast<double>(parseDisplayAmountToMinorUnits(paidAmountField_->text()));
  // With 1050 due and 2000 received the change is 950; receiving less than is due gives 0, not a
  // negative figure. Under "Partial" with 300 to pay, the untouched prefill of 1050 would show 750
  // here, which the next step sets back to 0.
  change_ = received > payable ? received - payable : 0;
  // A part payment left with the prefilled amount is handed over exactly.
  if (status_ == Status::Partial && !receivedEdited()) change_ = 0;
  refreshFigures();
}

void CheckoutWidget::setDiscountText(const QString& value) {
  discountText_ = value;
  const double before = netTotal();
  const double typed = static_cast<double>(parseDisplayAmountToMinorUnits(value));
  // The discount is held between 0 and the sum with tax: at 1000 + 100, a typed 1500 becomes 1100
  // and the total 0, and a negative entry becomes 0.
  discountFigure_ = std::min(std::max(typed, 0.0), subtotal_ + tax_);
  // The amount is prefilled anew just when the total moved, so applying an unchanged discount
  // leaves what the cashier already entered.
  if (netTotal() != before) setAmountText(toDisplayPrice(balanceDue()));
  // Called directly as well, because a QLineEdit sends no textChanged when it is given the text it
  // already holds, and the prefill may have been skipped.
  onAmountChanged();
}

// Edits the amount as text, one key at a time. Backspace on an empty field does nothing, and a
// second decimal point is ignored.
void CheckoutWidget::pressKey(const QString& name) {
  QString current = amountField_->text();
  if (name == QStringLiteral("backspace")) {
    current.chop(1);
  } else if (name == QStringLiteral(".")) {
    if (!current.contains(QLatin1Char('.'))) current += name;
  } else if (current == toDisplayPrice(balanceDue())) {
    // While the field still shows the balance, the first digit starts a new amount: on a prefilled
    // 10.50, pressing 7 and then 5 gives 75, not 10.5075.
    current = name;
  } else {
    current += name;
  }
  amountField_->setText(current);
}

void CheckoutWidget::setPaymentMethod(PaymentMethod method) {
  method_ = method;
  const QList<PaymentMethod> order{PaymentMethod::cash, PaymentMethod::card, PaymentMethod::online};
  // The position in this list stands for the tile's position in the row, so it has to follow the
  // order in which buildPaymentColumn adds the tiles.
  for (int i = 0; i < methodTiles_.size(); ++i) methodTiles_[i]->setChecked(order[i] == method);
}

void CheckoutWidget::setStatus(Status status) {
  status_ = status;
  const QList<Status> order{Status::Paid, Status::Unpaid, Status::Partial};
  for (int i = 0; i < statusTiles_.size(); ++i) statusTiles_[i]->setChecked(order[i] == status);
  paidAmountBox_->setVisible(status == Status::Partial);
  // The status decides whether the change is reckoned against the balance or the part payment, so
  // it is worked out again here. The check covers a call made before the field exists.
  if (amountField_) onAmountChanged();
}

// Cancel stays enabled, so the dialog can be closed during a save; that is why complete checks its
// guarded pointer after waiting.
void CheckoutWidget::setBusy(bool busy) {
  busy_ = busy;
  printButton_->setEnabled(!busy);
  saveButton_->setEnabled(!busy);
  // Qt reads a single & in a button's text as the mark of a shortcut key; the doubled one shows as
  // one &.
  printButton_->setText(busy ? QStringLiteral("Saving…") : QStringLiteral("Mark Complete && Print"));
}

// Opens a second dialog on top of this one. Nothing changes here until Apply is pressed, which
// passes the result to setDiscountText as display text.
void CheckoutWidget::openDiscountDialog() {
  auto* card = new DialogFrame(
      {.title = QStringLiteral("Add Discount"),
       .foot = DialogFoot{.cancel = cancelFoot(ButtonSize::Compact, QStringLiteral("discountCancel"), theme::text),
                          .primary = FootButton{.label = QStringLiteral("Apply"),
                                                .look = {.name = QStringLiteral("discountApply")}},
                          .spacing = 6},
       .width = 420,
       .margins = {24, 22, 24, 22},
       .name = QStringLiteral("discountDialog")});
  QVBoxLayout* col = card->column();
  auto* modes = new QHBoxLayout;
  auto* flat = tileButton(QStringLiteral("Flat"), QStringLiteral("modeFlat"));
  auto* percent = tileButton(QStringLiteral("Percentage"), QStringLiteral("modePercentage"));
  flat->setChecked(true);
  modes->addWidget(flat);
  modes->addWidget(percent);
  col->addLayout(modes);
  auto* label = text(QStringLiteral("Amount"), {.fontWeight = 600, .size = 14});
  col->addWidget(label);
  auto* field = new QLineEdit;
  field->setObjectName(QStringLiteral("discountField"));
  field->setMinimumHeight(44);
  field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  // The present discount is shown as an amount, also when it was entered as a percentage, because
  // the figure alone is kept. This fits the flat mode in which the popup opens.
  if (discountFigure_ != 0) field->setText(toDisplayPrice(discountFigure_));
  col->addWidget(field);
  // Switches the two tiles and the label together. The number in the field is not converted; the
  // mode checked when Apply is pressed decides how it is read.
  auto setMode = [flat, percent, label](bool isPercent) {
    flat->setChecked(!isPercent);
    percent->setChecked(isPercent);
    label->setText(isPercent ? QStringLiteral("Percentage (%)")
                             : QStringLiteral("Amount (") + currencyMarkText() + QStringLiteral(")"));
  };
  setMode(false);
  connect(flat, &QPushButton::clicked, card, [setMode] { setMode(false); });
  connect(percent, &QPushButton::clicked, card, [setMode] { setMode(true); });
  // The popup is a dialog of its own, so the handler holds a guarded pointer and skips the
  // discount if the checkout has gone by then.
  QPointer<CheckoutWidget> self(this);
  connect(card->footPrimary(), &QPushButton::clicked, card, [self, card, field, percent] {
    bool ok = false;
    double number = field->text().trimmed().toDouble(&ok);
    // An empty field or one that is no number counts as 0, so applying it removes the discount.
    if (!ok) number = 0;
    if (self) {
      if (percent->isChecked()) {
        // The percentage is taken of subtotal plus tax before any discount: 10 on 1000 + 100 gives
        // 110. Applying it again gives the same 110, because the earlier discount is not in the
        // base.
        self->setDiscountText(toDisplayPrice((self->subtotal_ + self->tax_) * number / 100.0));
      } else {
        self->setDiscountText(QString::number(number, 'f', 2));
      }
    }
    card->close();
  });
  card->open();
  field->setFocus();
}

// Differs from printAndComplete just in asking for no receipt. The button handlers drop the
// returned task, which works because a QCoro task starts at once and runs on without being
// awaited.
QCoro::Task<void> CheckoutWidget::save() { return complete(false); }

QCoro::Task<void> CheckoutWidget::printAndComplete() { return complete(true); }

QCoro::Task<void> CheckoutWidget::complete(bool print) {
  // busy_ is set further down, before the first co_await. Nothing suspends between this check and
  // that line, so a second press cannot start a run alongside the first.
  if (busy_) co_return;
  showError(QString());
  // Amounts that get booked are read strictly: a typed amount that is no number stops here.
  double paid = 0;
  // An empty part payment field is not parsed and leaves paid at 0.
  if (status_ == Status::Partial && !paidAmountField_->text().trimmed().isEmpty()) {
    const auto checked = parseDisplayAmountChecked(paidAmountField_->text());
    if (!checked) {
      showError(checked.error());
      co_return;
    }
    paid = static_cast<double>(*checked);
    // Measured against the balance on screen, before the latest prices are fetched, so the message
    // names the figure the cashier sees.
    if (paid > balanceDue()) {
      showError(QStringLiteral("The part payment is more than the balance due (") + amountText(balanceDue()) +
                QStringLiteral("): choose \"Paid\" to pay it all"));
      co_return;
    }
  }
  // Stays empty when the prefill is untouched or the field was cleared; the amount paid then takes
  // its place below.
  std::optional<double> handed;
  if (receivedEdited() && !amountField_->text().trimmed().isEmpty()) {
    const auto checked = parseDisplayAmountChecked(amountField_->text());
    if (!checked) {
      showError(checked.error());
      co_return;
    }
    handed = static_cast<double>(*checked);
  }
  setBusy(true);
  QPointer<CheckoutWidget> self(this);
  // The choices are copied before the first wait, so the sale is stored as it stood when the
  // button was pressed, even if the fields change or the dialog closes meanwhile.
  const CheckoutInput input = input_;
  const double discount = discountFigure_;
  const Status status = status_;
  const PaymentMethod method = method_;

  const QList<OrderItemModel> items = co_await OrderSubmissionService::resolveLatestPricedItems(input.items);
  // The dialog was closed while prices were fetched: the sale has not been handed over yet, so it
  // is dropped here.
  if (!self) co_return;
  const CheckoutTotals totals = OrderSubmissionService::calculateTotals(items, discount);
  // What was paid before counts: "Paid" pays the rest of the order, not its whole total again.
  const double balance = std::max(0.0, static_cast<double>(OrderSubmissionService::normalizeAmount(totals.netTotal)) -
                                           static_cast<double>(OrderSubmissionService::normalizeAmount(input.alreadyPaid)));
  // The amount follows the latest prices, not the figure on screen: if the total is now 1100 and
  // 400 was paid before, "Paid" books 700.
  if (status == Status::Paid) paid = balance;
  if (status == Status::Unpaid) paid = 0;
  // Cash handed over is the amount received the cashier entered; left as prefilled, exactly what
  // is paid now (a part payment of 30.00 handed as 30.00 gives no change).
  const double tender = handed.value_or(paid);
  // Just cash has to cover what is paid: 500 received for 700 stops here, and the buttons are
  // freed for a correction. An untouched prefill makes tender equal to paid and so passes.
  if (method == PaymentMethod::cash && status != Status::Unpaid && paid > 0 && tender < paid) {
    showError(QStringLiteral("The amount received (") + amountText(tender) +
              QStringLiteral(") is less than the amount paid (") + amountText(paid) + QStringLiteral(")"));
    setBusy(false);
    co_return;
  }

  SaleToStore sale;
  sale.end = SaleEnd::checkout;
  // An alias into sale, filled in place; it must not be used after sale is moved into
  // SaleCompletion below.
  SubmitOrderRequest& request = sale.order;
  request.deliveryPersonId = input.deliveryPersonId;
  request.items = items;
  request.orderType = input.orderType;
  request.customer = input.customer;
  // The latest prices may be lower than those on screen: a discount of 1000 against a new sum of
  // 900 is sent as 900.
  request.discount = std::min(discount, totals.subtotal + totals.tax);
  // Once stored, a further press updates that order instead of creating another.
  request.apiOrderId = storedOrder_ ? std::optional<QString>(storedOrder_->id) : input.apiOrderId;
  request.notes = input.notes;
  request.paidAmount = paid;
  // An unpaid order is sent without a payment method, whichever tile is lit.
  if (status != Status::Unpaid) request.paymentMethod = method;
  request.selectedTable = input.selectedTable;
  // Card and online send 0 as the tender, since cash alone is handed over and can give change.
  request.tenderAmount = method == PaymentMethod::cash ? tender : 0;
  // The key comes with the input and is not made anew per press, so repeated attempts from this
  // dialog carry the same one.
  request.idempotencyKey = input.idempotencyKey;
  sale.localOrderId = input.orderId;
  // Passed on separately because paidAmount holds just what is paid now, without the earlier
  // payments.
  sale.paidBefore = input.alreadyPaid;
  sale.printReceipt = print;
  // Stored: the billing screen clears its cart and the dialog closes.
  sale.onStored = [self, onComplete = input.onComplete](const OrderModel& stored) {
    // Keeping the stored order lets a further press send its id. The callback holds its own copy
    // of onComplete, so the billing screen is told even when this dialog has closed in the
    // meantime.
    if (self) self->storedOrder_ = stored;
    if (onComplete) onComplete();
    // Checked a second time because onComplete runs code of the billing screen, after which this
    // widget may be gone.
    if (self) Navigator::instance().closeRouteOf(self);
  };

  const SubmitResult result = co_await SaleCompletion::complete(std::move(sale));
  // After success the buttons are left disabled: onStored closes the dialog, and another press
  // should not start a new run.
  if (result) co_return;
  // After a failure the dialog shows the reason and frees its buttons for another try. If it has
  // been closed, a toast is the one place left to tell the cashier.
  if (self) {
    self->showError(result.error().message.isEmpty() ? QStringLiteral("The order could not be saved")
                                                     : result.error().message);
    self->setBusy(false);
  } else {
    snack(result.error().message, {theme::danger, Icon::Error});
  }
}

Route* checkout(CheckoutInput input) {
  auto* widget = new CheckoutWidget(std::move(input));
  RootWindow* window = Navigator::instance().window();
  // The dialog leaves 80 of the window free in each direction, within limits: a window of 1280 by
  // 800 gives 1000 by 700, one of 1024 by 600 gives 944 by 520. The lower limits win in a small
  // window, where the dialog may be larger than the window itself.
  const int width = std::max(600, std::min(1000, window->width() - 80));
  const int height = std::max(480, std::min(700, window->height() - 80));
  widget->setFixedSize(width, height);
  return widget->open();
}

}  // namespace norvale
