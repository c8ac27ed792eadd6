/*
 * Takes back money or whole orders: it voids an order, voids one of its payments, or refunds it by
 * returned lines or by a plain amount. Each show function creates a shared DialogOutcome, opens a
 * dialog that writes to it, and waits until the route is closed and no request is in flight. The
 * dialog checks the shift, the user and the input before it sends its request through PosOrders; a
 * booked correction goes into the outcome first, and only then is the request marked as ended. A
 * refusal keeps the dialog open with its message for another attempt. After a booked correction
 * the show function prints a slip from the order as it was and as it became.
 */
#include "orders/correction_dialogs.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>
#include <exception>

#include "core/api/pos_orders.h"
#include "core/cache/table_db.h"
#include "core/cart/cart_pricing.h"
#include "core/money/decimal_input_formatter.h"
#include "core/money/money.h"
#include "core/money/tax_configs.h"
#include "core/net/refusal_words.h"
#include "core/storage/main_db.h"
#include "core/util/display_words.h"
#include "core/util/helpers.h"
#include "orders/order_chips.h"
#include "orders/orders_services.h"
#include "printing/correction_slip.h"
#include "shell/controls/buttons.h"
#include "shell/controls/currency.h"
#include "shell/controls/dialogs.h"
#include "shell/controls/numeric_keypad.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"

namespace norvale {

namespace {

// The refund dialog's tab content, and the width of its keypad (its four rows of keys and the
// amount page's top margin fit the content's height).
constexpr int kPageHeight = 280;
constexpr int kKeypadWidth = 280;

QLineEdit* lineField(const QString& hint) {
  auto* field = new QLineEdit;
  field->setPlaceholderText(hint);
  field->setMinimumHeight(40);
  field->setFont(brandFont(14));
  return field;
}

// The field is held between two and three lines of text plus 18 pixels: at a line spacing of 20
// that is 58 to 78 pixels. Tab moves on to the next field instead of being typed into the note.
QPlainTextEdit* makeNoteField() {
  auto* field = new QPlainTextEdit;
  field->setPlaceholderText(QStringLiteral("Optional note"));
  field->setFont(brandFont(14));
  const int line = field->fontMetrics().lineSpacing();
  field->setMinimumHeight(2 * line + 18);
  field->setMaximumHeight(3 * line + 18);
  field->setTabChangesFocus(true);
  return field;
}

// The shift and member every correction is booked under, or the message that stops it.
struct Actor {
  QString shiftId;
  QString staffId;
};
// The shift is checked before the user, so when both are missing the message is about the shift. A
// source without a currentShift callback counts as having no open shift.
std::expected<Actor, QString> correctionActor() {
  const auto& source = ordersShiftSource();
  const auto shift = source.currentShift ? source.currentShift() : std::nullopt;
  if (!shift || shift->id.isEmpty()) return std::unexpected(QStringLiteral("No open shift found."));
  const QString staff = MainDB::currentUserId().value_or(QString());
  if (staff.isEmpty()) return std::unexpected(QStringLiteral("Current user not found."));
  return Actor{shift->id, staff};
}

QString labelErrorText(const QLabel* label) {
  return label->isVisible() || !label->text().isEmpty() ? label->text() : QString();
}

// The add-ons of a line by name, in the order they were chosen.
QString addonNames(const OrderItemModel& item) {
  QStringList names;
  for (const auto& [id, price] : item.kotOptions) {
    // An add-on whose name is missing or blank is shown by its id, so it still appears in the
    // list.
    const QString name = item.kotOptionNames.value(id).trimmed();
    names << (name.isEmpty() ? id : name);
  }
  return names.join(QStringLiteral(", "));
}

// What follows a correction the server has booked: the dialog's outcome, the device's shadow of
// the order and everyone showing orders learn of it at once.
void booked(DialogOutcome& outcome, const OrderModel& order, const QString& orderId) {
  // The outcome is filled before the signal goes out, and nothing here touches the dialog, so a
  // correction is passed on even if the dialog was closed while the server was answering.
  outcome.order = order;
  outcome.changed = true;
  TableOrderDB::followStored(order);
  emit CorrectionFeed::instance().orderCorrected(orderId);
}

}  // namespace

// --- CorrectionFeed ---

CorrectionFeed& CorrectionFeed::instance() {
  // Created on first use and handed the application object, so that object should exist by then.
  // Later calls return the same feed, which is what lets the sender and the listeners meet.
  static auto* feed = new CorrectionFeed(QCoreApplication::instance());
  return *feed;
}

// --- DialogOutcome ---

void DialogOutcome::end() {
  // Each begin() needs one end(). With two requests running, the first end() leaves the count at 1
  // and stays silent; the second brings it to 0 and emits settled(), which wakes
  // waitUntilSettled(). The count does not go below zero.
  if (inFlight_ > 0) --inFlight_;
  if (inFlight_ == 0) emit settled();
}

// Waits for the route first and then for the requests, because a dialog can be closed while its
// request is still running and the answer must still count. The outcome is taken by value, so the
// waiting coroutine keeps it alive after the dialog is gone. A null route skips the first wait.
QCoro::Task<void> waitUntilSettled(Route* route, std::shared_ptr<DialogOutcome> outcome) {
  if (route) co_await Navigator::waitFor(route);
  while (outcome->inFlight()) co_await qCoro(outcome.get(), &DialogOutcome::settled);
}

// The layout gives the field to the returned box, which then owns it. Callers keep their own
// pointer to the field to read it later, but must not delete it.
QWidget* labelledField(const QString& label, QWidget* field) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  column->addWidget(text(label, {.color = theme::textStrong, .fontWeight = 600, .size = 13}));
  column->addWidget(field);
  return box;
}

// --- CurrencyDetailRow ---

CurrencyDetailRow::CurrencyDetailRow(const QString& label, double amount, bool emphasised, std::optional<QColor> color,
                                     QWidget* parent)
    : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 2, 0, 2);
  const int size = emphasised ? 16 : 14;
  label_ = text(
      label, {.color = color.value_or(theme::textSecondary), .fontWeight = emphasised ? 700 : 500, .size = size});
  row->addWidget(label_, 1);
  // The colour is passed on as an optional, so without one the amount keeps the default of
  // Currency while the label falls back to the secondary text colour. The icon is two pixels
  // smaller than the text: 14 beside an emphasised 16.
  amount_ = new Currency(QJsonValue(amount),
                         {.color = color, .size = size, .iconSize = size - 2, .fontWeight = emphasised ? 700 : 600});
  row->addWidget(amount_, 0, Qt::AlignRight | Qt::AlignVCenter);
}

// Also serves as the key by which RefundOrderDialog::previewRow() finds a row, so changing a label
// changes what that lookup matches.
QString CurrencyDetailRow::label() const { return label_->text(); }
QString CurrencyDetailRow::amountText() const { return amount_->amountText(); }
void CurrencyDetailRow::setAmount(double amount) { amount_->setPrice(QJsonValue(amount)); }

// --- VoidDialog ---

namespace {

// A correction's dialog: its heading, then the body's rows `spacing` apart, and "Cancel" beside
// the submission (`action`, in `color`).
DialogSpec correctionSpec(const QString& heading, const QString& action, const QColor& color, int width,
                          const QString& name, int spacing) {
  // The primary button must stay of kind Submit: both dialogs cast it to SubmitButton and use the
  // result without a null check.
  return {
      .title = heading,
      .foot = DialogFoot{.cancel = cancelFoot(),
                         .primary = FootButton{.label = action, .kind = ButtonKind::Submit, .look = {.color = color}}},
      .width = width,
      .spacing = spacing,
      .name = name};
}

}  // namespace

// The kind decides the wording, the colour and later which request is sent; a payment is expected
// for Kind::Payment. The key is drawn once here, so every attempt made from this dialog carries
// the same one, while opening a new dialog starts a new request.
VoidDialog::VoidDialog(Kind kind, OrderModel order, std::optional<OrderPaymentInfo> payment,
                       std::shared_ptr<DialogOutcome> outcome, QWidget* parent)
    : DialogFrame(kind == Kind::Order ? correctionSpec(QStringLiteral("Void Order"), QStringLiteral("Void Order"),
                                                       theme::danger, 460, QStringLiteral("voidOrderDialog"), 14)
                                      : correctionSpec(QStringLiteral("Void Payment"), QStringLiteral("Void Payment"),
                                                       theme::brand, 460, QStringLiteral("voidPaymentDialog"), 14),
                  parent),
      kind_(kind),
      order_(std::move(order)),
      payment_(std::move(payment)),
      outcome_(std::move(outcome)),
      key_(uuid()) {
  QVBoxLayout* column = this->column();
  const bool wholeOrder = kind_ == Kind::Order;
  auto* intro = text(wholeOrder ? QStringLiteral("This will mark the order as voided and create immutable reversal "
                                                 "records for any captured payments.")
                                : QStringLiteral("Use this only for a mistaken entry where no money actually moved."),
                     {.color = theme::textMuted, .size = 14});
  intro->setWordWrap(true);
  column->addWidget(intro);
  if (!wholeOrder && payment_) {
    auto* row = new QHBoxLayout;
    row->addWidget(text(paymentMethodLabel(payment_->paymentMethod), {.fontWeight = 700, .size = 15}), 1);
    row->addWidget(new Currency(QJsonValue(payment_->amount), {.size = 15, .fontWeight = 700}));
    column->addLayout(row);
  }
  // The reason starts empty: a reason typed into a filled field would be appended to the text
  // already there. The usual reason is offered as the hint.
  reason_ = lineField(wholeOrder ? QStringLiteral("Why is this order being voided?")
                                 : QStringLiteral("For example: mistaken entry, no money actually moved"));
  column->addWidget(labelledField(QStringLiteral("Reason"), reason_));
  note_ = makeNoteField();
  column->addWidget(labelledField(QStringLiteral("Note"), note_));
  errorLabel_ = problemLine();
  cancel_ = footCancel();
  submit_ = qobject_cast<SubmitButton*>(footPrimary());
  connect(submit_, &QPushButton::clicked, this, [this] { submit(); });
  // Enter in the reason field does not go through the button, so the button's loading state cannot
  // hold it back; the flag does. submit() checks the flag again for its other callers.
  connect(reason_, &QLineEdit::returnPressed, this, [this] {
    if (!submitting_) submit();
  });
}

QString VoidDialog::errorText() const { return labelErrorText(errorLabel_); }

// Carries error_ and submitting_ over to the widgets. Code that changes either of them has to call
// this afterwards, or the dialog keeps showing the old state.
void VoidDialog::render() {
  showProblem(error_.value_or(QString()));
  submit_->setLoading(submitting_);
  cancel_->setEnabled(!submitting_);
}

QCoro::Task<void> VoidDialog::submit() {
  if (submitting_) co_return;
  // Shift and user are read at each attempt rather than when the dialog opens, so a retry is
  // booked under whoever is current by then.
  const auto actor = correctionActor();
  const QString reason = reason_->text().trimmed();
  if (!actor) {
    error_ = actor.error();
  } else if (reason.isEmpty()) {
    error_ = QStringLiteral("Reason is required.");
  }
  if (!actor || reason.isEmpty()) {
    render();
    co_return;
  }

  // The dialog may be destroyed while the request is awaited. What is needed afterwards is
  // therefore held in locals of the coroutine: a guarded pointer to the dialog, a share of the
  // outcome and copies of the ids.
  QPointer<VoidDialog> self(this);
  std::shared_ptr<DialogOutcome> outcome = outcome_;
  const QJsonObject body =
      voidRequestBody({actor->shiftId, actor->staffId, reason, note_->toPlainText().trimmed(), key_});
  const QString orderId = order_.id;
  const QString paymentId = payment_ ? payment_->id : QString();
  const bool wholeOrder = kind_ == Kind::Order;
  submitting_ = true;
  error_.reset();
  render();

  // The request is counted before the first suspension, so a dialog closed straight after the
  // click still leaves waitUntilSettled() something to wait for.
  outcome->begin();
  // Only a starting value, since the result type needs one before the branch; both branches
  // overwrite it.
  OrderResult<OrderModel> result = std::unexpected(PosApiException{});
  if (wholeOrder) {
    result = co_await PosOrders::voidOrder(orderId, body);
  } else {
    result = co_await PosOrders::voidPayment(orderId, paymentId, body);
  }
  // The order of these steps matters: end() can resume the waiting show function at once, and that
  // reads outcome->changed. If end() came first, a booked void could be reported as no change and
  // its slip would not be printed.
  if (result) booked(*outcome, *result, orderId);
  outcome->end();
  // No member may be touched before this check. The booking above uses only locals, so it is
  // complete even when the dialog no longer exists.
  if (!self) co_return;
  if (result) {
    Navigator::instance().closeRouteOf(self);
    co_return;
  }
  // The same request may be tried again: its key stays, so the server books it once.
  submitting_ = false;
  error_ = refusalSentence(result.error().message);
  render();
}

// --- RefundItemSelector ---

RefundItemSelector::RefundItemSelector(const OrderItemModel& item, qint64 remaining, QWidget* parent)
    : QWidget(parent), remaining_(remaining) {
  // Builds one line of the order with its names on the left and the stepper on the right. The
  // count starts at 0 and is bounded by the remaining units given here, which this widget does not
  // change later.
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(4, 8, 4, 8);
  auto* names = new QVBoxLayout;
  names->setSpacing(2);
  // The line as it was sold: its variant and add-ons tell two lines of one product apart.
  names->addWidget(text(item.name.trimmed().isEmpty() ? item.productId : cartLineTitle(item),
                        {.fontWeight = 700, .ellipsis = true, .size = 14}));
  // The add-ons get a row of their own only when there are some, so plain lines stay lower.
  if (const QString addons = addonNames(item); !addons.isEmpty()) {
    QLabel* extras = text(QStringLiteral("+ ") + addons, {.color = theme::textMuted, .ellipsis = true, .size = 12});
    extras->setObjectName(QStringLiteral("refundLineAddons"));
    names->addWidget(extras);
  }
  remainingLabel_ = text(QString(), {.size = 12});
  names->addWidget(remainingLabel_);
  row->addLayout(names, 1);

  auto stepper = [](Icon icon, const QString& name) {
    auto* button = new QPushButton;
    button->setAccessibleName(name);
    button->setIcon(iconOf(icon, theme::brand, 18));
    button->setFixedSize(34, 34);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        themed(QStringLiteral("QPushButton { border: 1px solid @fieldBorder; border-radius: 17px;"
                              " background: @surface; }"
                              "QPushButton:disabled { border-color: @divider; background: @fill; }")));
    return button;
  };
  minus_ = stepper(Icon::Remove, QStringLiteral("Fewer"));
  plus_ = stepper(Icon::Add, QStringLiteral("More"));
  count_ = text(QStringLiteral("0"), {.fontWeight = 700, .size = 15, .textAlign = Qt::AlignCenter});
  count_->setMinimumWidth(36);
  row->addWidget(minus_);
  row->addWidget(count_);
  row->addWidget(plus_);
  // The signal is sent from the two click handlers only, after the count has been updated, so a
  // listener that reads the selector sees the new number.
  connect(minus_, &QPushButton::clicked, this, [this] {
    if (selected_ > 0) {
      setSelected(selected_ - 1);
      emit changed(selected_);
    }
  });
  connect(plus_, &QPushButton::clicked, this, [this] {
    if (selected_ < remaining_) {
      setSelected(selected_ + 1);
      emit changed(selected_);
    }
  });
  render();
}

// Keeps the count within 0 and the remaining units: with 3 remaining, 5 becomes 3 and -1 becomes
// 0. It does not emit changed(), so the refund dialog's own record of selected units does not
// follow a call made directly from code.
void RefundItemSelector::setSelected(qint64 units) {
  selected_ = std::clamp<qint64>(units, 0, remaining_);
  render();
}

QString RefundItemSelector::remainingText() const { return remainingLabel_->text(); }

// With nothing left to refund, the remaining quantity turns red and both buttons are disabled.
// Otherwise each button is disabled at its own end of the range: with 2 remaining, "Fewer" at 0
// and "More" at 2.
void RefundItemSelector::render() {
  remainingLabel_->setText(QStringLiteral("Remaining refundable qty: ") + QString::number(remaining_));
  styleLabel(remainingLabel_, {.color = remaining_ < 1 ? theme::danger : theme::textMuted, .size = 12});
  count_->setText(QString::number(selected_));
  minus_->setEnabled(remaining_ > 0 && selected_ > 0);
  plus_->setEnabled(remaining_ > 0 && selected_ < remaining_);
}

// --- RefundOrderDialog ---

RefundOrderDialog::RefundOrderDialog(OrderModel order, std::shared_ptr<DialogOutcome> outcome, QWidget* parent)
    : DialogFrame(correctionSpec(QStringLiteral("Refund Order"), QStringLiteral("Submit Refund"), theme::brand, 640,
                                 QStringLiteral("refundOrderDialog"), 12),
                  parent),
      order_(std::move(order)),
      outcome_(std::move(outcome)) {
  // Everything between the heading and the error scrolls when the window is too low for it all
  // (the keypad, the preview and its methods), so that nothing is squeezed or cut off.
  body_ = new QScrollArea;
  body_->setWidgetResizable(true);
  body_->setFrameShape(QFrame::NoFrame);
  body_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* bodyBox = new QWidget;
  auto* column = new QVBoxLayout(bodyBox);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);

  // The order of the tabs is fixed by other code: index 0 is the item return and 1 the amount,
  // both in mode() and setMode() and in the order in which the pages are added below.
  tabs_ = new QTabBar;
  tabs_->addTab(QStringLiteral("Returned items"));
  tabs_->addTab(QStringLiteral("Amount only"));
  tabs_->setExpanding(true);
  tabs_->setDrawBase(false);
  tabs_->setFont(brandFont(14, 600));
  tabs_->setStyleSheet(
      themed(QStringLiteral("QTabBar::tab { padding: 8px 18px; color: @textSecondary; border-bottom: 2px solid @border; }"
                            "QTabBar::tab:selected { color: @brand; border-bottom: 2px solid @brand; }")));
  column->addWidget(tabs_);

  pages_ = new QStackedWidget;
  pages_->setObjectName(QStringLiteral("refundTabArea"));
  // One height for both pages, so switching tabs does not move the fields below them.
  pages_->setFixedHeight(kPageHeight);
  // Returned items: every line with its remaining units.
  auto* itemsScroll = new QScrollArea;
  itemsScroll->setWidgetResizable(true);
  itemsScroll->setFrameShape(QFrame::NoFrame);
  auto* itemsBox = new QWidget;
  auto* itemsColumn = new QVBoxLayout(itemsBox);
  itemsColumn->setContentsMargins(0, 0, 8, 0);
  itemsColumn->setSpacing(0);
  for (int i = 0; i < order_.items.size(); ++i) {
    const OrderItemModel& item = order_.items[i];
    if (i > 0) itemsColumn->addWidget(divider());
    auto* selector = new RefundItemSelector(item, remainingQuantity(order_, item));
    selectors_.insert(item.id, selector);
    const QString id = item.id;
    connect(selector, &RefundItemSelector::changed, this, [this, id](qint64 units) {
      // Stepping back down to nothing leaves an entry of 0 here rather than removing it, which is
      // why intentSignature() and submit() skip lines without units.
      selected_.insert(id, units);
      changed();
    });
    itemsColumn->addWidget(selector);
  }
  itemsColumn->addStretch();
  itemsScroll->setWidget(itemsBox);
  pages_->addWidget(itemsScroll);

  // Amount only: the field with a decimal keypad beside it, for a till worked by touch.
  auto* amountPage = new QWidget;
  auto* amountRow = new QHBoxLayout(amountPage);
  amountRow->setContentsMargins(0, 8, 0, 0);
  amountRow->setSpacing(14);
  auto* amountColumn = new QVBoxLayout;
  amount_ = lineField(QStringLiteral("Up to ") + moneyText(order_.refundableAmount()));
  amount_->setValidator(priceFormatter());
  amount_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  amountColumn->addWidget(labelledField(QStringLiteral("Refund amount"), amount_));
  auto* hint = text(QStringLiteral("Use amount-only for goodwill, price correction, or non-item adjustments."),
                    {.color = theme::textMuted, .size = 13});
  hint->setWordWrap(true);
  amountColumn->addWidget(hint);
  amountColumn->addStretch();
  amountRow->addLayout(amountColumn, 1);
  keypad_ = new NumericKeypad(amount_, nullptr, true, false);
  // The keypad's height follows from its width, so its size has to be changed through
  // kKeypadWidth, with kPageHeight checked against it.
  keypad_->setFixedSize(kKeypadWidth, keypad_->heightForWidth(kKeypadWidth));
  amountRow->addWidget(keypad_, 0, Qt::AlignTop);
  pages_->addWidget(amountPage);
  column->addWidget(pages_);

  reason_ = lineField(QStringLiteral("Why is this refund being issued?"));
  column->addWidget(labelledField(QStringLiteral("Reason"), reason_));
  note_ = makeNoteField();
  column->addWidget(labelledField(QStringLiteral("Note"), note_));

  // Preview.
  auto* preview = new QFrame;
  preview->setObjectName(QStringLiteral("refundPreview"));
  preview->setStyleSheet(themed(QStringLiteral("QFrame#refundPreview { background: @page; border-radius: 12px; }")));
  auto* previewColumn = new QVBoxLayout(preview);
  previewColumn->setContentsMargins(14, 10, 14, 10);
  previewColumn->setSpacing(2);
  previewColumn->addWidget(text(QStringLiteral("Preview"), {.fontWeight = 700, .size = 15}));
  // renderPreview() fills these rows by position, 0 to 3, so the order of the labels must match
  // the amounts set there.
  for (const QString& label : {QStringLiteral("Refundable now"), QStringLiteral("Refund amount"),
                               QStringLiteral("Resulting net total"), QStringLiteral("Resulting paid amount")}) {
    auto* row = new CurrencyDetailRow(label, 0);
    previewRows_.append(row);
    previewColumn->addWidget(row);
  }
  allocationBox_ = new QWidget;
  allocationRows_ = new QVBoxLayout(allocationBox_);
  allocationRows_->setContentsMargins(0, 4, 0, 0);
  allocationRows_->setSpacing(2);
  previewColumn->addWidget(allocationBox_);
  column->addWidget(preview);
  column->addStretch();
  body_->setWidget(bodyBox);
  // Inside this constructor, column is the layout of the scrolled content, so the frame's own
  // layout has to be reached through this->.
  this->column()->addWidget(body_, 1);

  errorLabel_ = problemLine();
  cancel_ = footCancel();
  submit_ = qobject_cast<SubmitButton*>(footPrimary());
  connect(submit_, &QPushButton::clicked, this, [this] { submit(); });

  // Neither the typed amount nor the selected units are cleared on a switch. The preview is worked
  // out again from the tab now open, and returning to the other tab finds its input as it was
  // left.
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
    pages_->setCurrentIndex(index);
    changed();
  });
  connect(amount_, &QLineEdit::textChanged, this, [this](const QString& typed) {
    // The keypad sets the text straight, past the field's validator: an edit the input rule
    // refuses is undone, as it would be from the keyboard.
    const QString kept = priceFormatter()->formatEditUpdate(amountText_, typed);
    // Setting the text back fires this handler again with the kept text. That second call records
    // it and updates the preview, so the outer call must stop here and not store the refused text.
    if (kept != typed) {
      amount_->setText(kept);
      return;
    }
    amountText_ = typed;
    changed();
  });
  // The affected methods of a refund of everything still refundable take the most room: it is
  // kept from the start, so that the dialog neither grows nor starts to scroll while an amount
  // is typed or lines are picked.
  for (const auto& row : previewAllocations(order_, order_.refundableAmount())) {
    if (allocationRows_->isEmpty()) {
      allocationRows_->addWidget(divider());
      allocationRows_->addWidget(text(QStringLiteral("Affected methods"), {.fontWeight = 700, .size = 13}));
    }
    allocationRows_->addWidget(new CurrencyDetailRow(row.methodName, row.amount));
  }
  // The rows added above serve only to be measured. The render() call below replaces them with
  // those for the current amount, while the minimum height stays.
  allocationBox_->setMinimumHeight(allocationBox_->sizeHint().height());
  render();
}

QSize RefundOrderDialog::sizeHint() const {
  // All of the body when there is room for it; the route makes it smaller on a low window.
  const QSize base = QWidget::sizeHint();
  // The part of the content that the scroll area's own hint leaves out is added to the dialog's
  // height: content of 700 against a hint of 400 adds 300. Content smaller than the hint adds
  // nothing.
  const int hidden = body_->widget()->sizeHint().height() - body_->sizeHint().height();
  return {base.width(), base.height() + std::max(hidden, 0)};
}

RefundMode RefundOrderDialog::mode() const {
  return tabs_->currentIndex() == 0 ? RefundMode::itemReturn : RefundMode::amountOnly;
}

// Goes through the tab bar, which holds the only record of the mode. Its currentChanged signal
// then switches the page and refreshes the preview, just as a click on the tab would.
void RefundOrderDialog::setMode(RefundMode mode) { tabs_->setCurrentIndex(mode == RefundMode::itemReturn ? 0 : 1); }

// Gives null for an id that is not a line of this order.
RefundItemSelector* RefundOrderDialog::selector(const QString& orderItemId) const {
  return selectors_.value(orderItemId);
}

// The single source of the amount for the preview, the checks and the request. It is in minor
// units in both modes: worked out from the selected units on the first tab, parsed from the field
// on the second.
double RefundOrderDialog::selectedRefundAmount() const {
  if (mode() == RefundMode::itemReturn) {
    return static_cast<double>(itemReturnAmount(order_, selected_, TaxConfigs::isInclusive()));
  }
  return static_cast<double>(parseDisplayAmountToMinorUnits(amount_->text()));
}

QList<PaymentAllocationPreview> RefundOrderDialog::allocations() const {
  return previewAllocations(order_, selectedRefundAmount());
}

QString RefundOrderDialog::errorText() const { return labelErrorText(errorLabel_); }

// Matches the label exactly and returns null when none of the preview rows has it.
CurrencyDetailRow* RefundOrderDialog::previewRow(const QString& label) const {
  for (CurrencyDetailRow* row : previewRows_) {
    if (row->label() == label) return row;
  }
  return nullptr;
}

// Describes what is refunded so that equal refunds give equal text. Lines are walked in the
// order's sequence, not in the order of picking: two units of a and one of b give "items:a=2;b=1;"
// either way. The prefix keeps the two modes apart, and an amount is compared as parsed, not as
// typed. Reason and note are left out, so editing them keeps the key.
QString RefundOrderDialog::intentSignature() const {
  if (mode() == RefundMode::amountOnly) {
    return QStringLiteral("amount:") + QString::number(parseDisplayAmountToMinorUnits(amount_->text()));
  }
  QString signature = QStringLiteral("items:");
  for (const auto& item : order_.items) {
    const qint64 units = selected_.value(item.id, 0);
    if (units > 0) signature += item.id + QLatin1Char('=') + QString::number(units) + QLatin1Char(';');
  }
  return signature;
}

// An earlier message was about the earlier input, so any edit to the selection or the amount
// removes it.
void RefundOrderDialog::changed() {
  error_.reset();
  render();
}

void RefundOrderDialog::renderPreview() {
  const double amount = selectedRefundAmount();
  previewRows_[0]->setAmount(order_.refundableAmount());
  previewRows_[1]->setAmount(amount);
  // While typing, the amount may exceed what can be refunded, since that is checked only on
  // submission. The results therefore stop at zero: 3000 against a paid amount of 2500 shows 0,
  // not -500.
  previewRows_[2]->setAmount(std::max(order_.netTotal() - amount, 0.0));
  previewRows_[3]->setAmount(std::max(order_.paidAmount - amount, 0.0));

  // takeAt() hands over the layout item, which does not own its widget, so both are deleted. It
  // returns null once the layout is empty, and that ends the loop.
  while (QLayoutItem* item = allocationRows_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const auto rows = previewAllocations(order_, amount);
  // Without affected methods, the divider and the heading are left out too.
  if (rows.isEmpty()) return;
  allocationRows_->addWidget(divider());
  allocationRows_->addWidget(text(QStringLiteral("Affected methods"), {.fontWeight = 700, .size = 13}));
  for (const auto& row : rows) allocationRows_->addWidget(new CurrencyDetailRow(row.methodName, row.amount));
}

void RefundOrderDialog::render() {
  renderPreview();
  showProblem(error_.value_or(QString()));
  submit_->setLoading(submitting_);
  cancel_->setEnabled(!submitting_);
  tabs_->setEnabled(!submitting_);
  keypad_->setLocked(submitting_);
  // Comes last because the preview rows and the error line above can change the height the dialog
  // needs.
  refitRoute(this);
}

QCoro::Task<void> RefundOrderDialog::submit() {
  if (submitting_) co_return;
  // Everything is read and checked before the first suspension, and the first failed check decides
  // the message. The zero check comes before the upper limit, so an order with nothing left to
  // refund and nothing selected asks for a selection.
  const auto actor = correctionActor();
  const QString reason = reason_->text().trimmed();
  const double amount = selectedRefundAmount();
  const bool items = mode() == RefundMode::itemReturn;
  error_.reset();
  if (!actor) {
    error_ = actor.error();
  } else if (reason.isEmpty()) {
    error_ = QStringLiteral("Reason is required.");
  } else if (amount <= 0) {
    error_ = items ? QStringLiteral("Select at least one item to refund.")
                   : QStringLiteral("Enter a refund amount greater than zero.");
  } else if (amount > order_.refundableAmount()) {
    error_ = QStringLiteral("Refund amount exceeds the remaining refundable balance.");
  }
  if (error_) {
    render();
    co_return;
  }

  RefundRequest request;
  request.mode = mode();
  request.shiftId = actor->shiftId;
  request.createdByUserId = actor->staffId;
  request.reason = reason;
  request.note = note_->toPlainText().trimmed();
  // The same key as the last attempt unless what is refunded changed: a retry after a time-out
  // or an unreadable answer is the same refund, booked once.
  request.idempotencyKey = keys_.keyFor(intentSignature());
  // An item return sends lines and units but sets no amount here; the amount worked out on this
  // device serves the preview and the checks. An amount-only refund sets the amount and leaves the
  // lines empty.
  if (items) {
    for (const auto& item : order_.items) {
      const qint64 units = selected_.value(item.id, 0);
      if (units > 0) request.items.append({item.id, units});
    }
  } else {
    // The amount was carried as a double for the preview, so it is rounded back to a whole number
    // of minor units for the request.
    request.amount = static_cast<qint64>(std::llround(amount));
  }
  const QJsonObject body = refundRequestBody(request);
  const QString orderId = order_.id;
  QPointer<RefundOrderDialog> self(this);
  std::shared_ptr<DialogOutcome> outcome = outcome_;
  submitting_ = true;
  render();

  outcome->begin();
  const auto result = co_await PosOrders::refundOrder(orderId, body);
  // As with a void, the outcome must be filled before end() can wake the show function, and
  // members may be used again only after the check of self.
  if (result) booked(*outcome, *result, orderId);
  outcome->end();
  if (!self) co_return;
  if (result) {
    Navigator::instance().closeRouteOf(self);
    co_return;
  }
  // The selection, the amount and the reason are still in place after a refusal, so the user can
  // correct them or simply submit again.
  submitting_ = false;
  error_ = refusalSentence(result.error().message);
  render();
}

// --- opening ---

namespace {

// The dialog pointer is not used after open(), since the dialog may be gone once the route closes;
// the result is read from the shared outcome. Nothing is returned when the dialog was cancelled or
// no attempt was booked.
QCoro::Task<std::optional<OrderModel>> runDialog(DialogFrame* dialog, std::shared_ptr<DialogOutcome> outcome) {
  Route* route = dialog->open();
  co_await waitUntilSettled(route, outcome);
  if (outcome->changed) co_return outcome->order;
  co_return std::nullopt;
}

}  // namespace

// The dialog gets a copy of the order, and this coroutine keeps its own by value across the wait,
// so the slip can be given the state before the void beside the corrected one. Cancelling prints
// nothing.
QCoro::Task<std::optional<OrderModel>> showVoidOrderDialog(OrderModel order) {
  auto outcome = std::make_shared<DialogOutcome>();
  auto* dialog = new VoidDialog(VoidDialog::Kind::Order, order, std::nullopt, outcome);
  const auto changed = co_await runDialog(dialog, outcome);
  if (changed) printCorrectionSlip(CorrectionKind::orderVoid, order, *changed);
  co_return changed;
}

// The payment is handed over to the dialog entirely. The slip is given only the order before and
// after, so it has to find the voided payment from those two.
QCoro::Task<std::optional<OrderModel>> showVoidPaymentDialog(OrderModel order, OrderPaymentInfo payment) {
  auto outcome = std::make_shared<DialogOutcome>();
  auto* dialog = new VoidDialog(VoidDialog::Kind::Payment, order, std::move(payment), outcome);
  const auto changed = co_await runDialog(dialog, outcome);
  if (changed) printCorrectionSlip(CorrectionKind::paymentVoid, order, *changed);
  co_return changed;
}

// The slip is printed once, after the dialog has closed, however many refused attempts came before
// the booked refund.
QCoro::Task<std::optional<OrderModel>> showRefundDialog(OrderModel order) {
  auto outcome = std::make_shared<DialogOutcome>();
  auto* dialog = new RefundOrderDialog(order, outcome);
  const auto changed = co_await runDialog(dialog, outcome);
  if (changed) printCorrectionSlip(CorrectionKind::refund, order, *changed);
  co_return changed;
}

}  // namespace norvale
