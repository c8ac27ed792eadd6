/*
 * Shows one order in a dialog and runs its three corrections: voiding the order, refunding it and
 * voiding a payment. Members such as order_, refreshing_ and error_ hold the state, and render()
 * throws the old body away and builds a new one from them, so a change to that state shows only
 * after the next render(). The slow work runs in coroutines that may outlive the dialog; they
 * watch it through a QPointer and keep the result in a shared DialogOutcome.
 * showOrderDetailsDialog() opens the dialog, starts the first read and hands that result to its
 * caller once things have settled.
 */
#include "orders/order_details_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <exception>

#include "core/api/pos_orders.h"
#include "core/cart/sale_figures.h"
#include "core/money/business_terms.h"
#include "core/money/money.h"
#include "core/net/refusal_words.h"
#include "billing/sale_printing.h"
#include "orders/correction_dialogs.h"
#include "orders/order_chips.h"
#include "orders/orders_services.h"
#include "core/util/date_texts.h"
#include "core/util/display_words.h"
#include "shell/controls/buttons.h"
#include "shell/controls/currency.h"
#include "shell/controls/dialogs.h"
#include "shell/controls/flow_layout.h"
#include "shell/controls/progress.h"
#include "shell/controls/snack.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"

namespace norvale {

namespace {

// Used for the four frame margins and again in sizeHint(), which takes it off twice per direction,
// so changing it here keeps the two in step.
constexpr int kCardPadding = 25;

// The rows come in without a parent; adding them to the layout hands them to the panel, which then
// owns them. The style rule is tied to the object name, so the background stays on the panel and
// is not applied to the rows inside it. The name and the selector must stay the same word.
QFrame* detailsSection(const QString& heading, const QList<QWidget*>& rows) {
  auto* panel = new QFrame;
  panel->setObjectName(QStringLiteral("detailsSection"));
  panel->setStyleSheet(themed(QStringLiteral("QFrame#detailsSection { background: @page; border-radius: 14px; }")));
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(14, 12, 14, 12);
  column->setSpacing(6);
  column->addWidget(title(heading, {.color = theme::brand, .size = 17}));
  for (QWidget* row : rows) column->addWidget(row);
  return panel;
}

// The label has a fixed width, so the values of rows stacked in a section start at the same x. The
// value wraps, and the label is aligned to the top so that it stays level with the value's first
// line.
QWidget* detailRow(const QString& label, const QString& value) {
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 1, 0, 1);
  line->setSpacing(8);
  auto* name = text(label, {.color = theme::textMuted, .size = 13});
  name->setFixedWidth(92);
  line->addWidget(name, 0, Qt::AlignTop);
  auto* shown = text(value, {.color = theme::text, .fontWeight = 600, .size = 13});
  shown->setWordWrap(true);
  line->addWidget(shown, 1);
  return row;
}

QLabel* tinyBadge(const QString& value, const QColor& color) {
  auto* badge = text(value, {.color = color, .fontWeight = 600, .size = 11});
  // setStyleSheet() replaces the whole sheet, so the badge's rules are appended to what text() has
  // already set. The @tone placeholder is filled from the color passed in, which lets one rule
  // serve badges of different colors.
  badge->setStyleSheet(badge->styleSheet() +
                       themed(QStringLiteral("QLabel { background: @tone/8; border: 1px solid"
                                             " @tone/18; border-radius: 8px; padding: 1px 7px; }"),
                              {{u"tone", color}}));
  return badge;
}

QLabel* inlineNotice(const QString& message) {
  auto* notice = text(message, {.color = theme::danger, .fontWeight = 600, .size = 13});
  notice->setObjectName(QStringLiteral("inlineNotice"));
  notice->setWordWrap(true);
  notice->setStyleSheet(notice->styleSheet() +
                        themed(QStringLiteral("QLabel#inlineNotice { background: @danger/8; border-radius: 10px;"
                                              " padding: 10px 12px; }")));
  return notice;
}

QString refundModeName(const QString& mode) { return keyWords(mode); }

// Builds one line of the order: the name, variant, add-ons and refunded quantity on the left, the
// amount and discount on the right. The refunded quantity is passed in because it is worked out
// from the order as a whole, not from the item alone.
QWidget* itemTile(const OrderItemModel& item, qint64 refunded) {
  auto* tile = new QWidget;
  auto* row = new QHBoxLayout(tile);
  row->setContentsMargins(0, 8, 0, 8);
  auto* left = new QVBoxLayout;
  left->setSpacing(2);
  // A blank name falls back to the product id, so the line can still be told apart from the
  // others.
  QLabel* name = text(item.name.trimmed().isEmpty() ? item.productId : item.name,
                      {.color = theme::text, .fontWeight = 700, .ellipsis = true, .size = 14});
  name->setObjectName(QStringLiteral("itemName"));
  left->addWidget(name);
  // The variant as sold (the stand-in "Default" too: it is what the sale chose) and the
  // quantity, then every add-on of the line.
  const QString variant = item.variantName.value_or(QString()).trimmed();
  const QString quantity = QStringLiteral("x ") + QString::number(item.quantity);
  // With the variant "Large" and a quantity of 2 this reads "Large x 2"; without a variant it
  // reads "x 2", with no leading space.
  QLabel* sold = text(variant.isEmpty() ? quantity : variant + QStringLiteral(" ") + quantity,
                      {.color = theme::textMuted, .size = 12});
  sold->setObjectName(QStringLiteral("itemVariant"));
  left->addWidget(sold);
  // Every amount of the line with its tax, as the cart and the receipt show it.
  const LineFigures figures = storedLineFigures(item);
  for (const auto& [name, price] : figures.addons) {
    QString line = QStringLiteral("+ ") + name;
    // An add-on that costs nothing is listed by its name alone, without a zero amount beside it.
    if (price > 0) line += QStringLiteral("  ") + moneyText(price);
    QLabel* addon = text(line, {.color = theme::textMuted, .size = 12});
    addon->setObjectName(QStringLiteral("itemAddon"));
    left->addWidget(addon);
  }
  if (refunded > 0) {
    left->addWidget(
        text(QStringLiteral("Refunded qty: ") + QString::number(refunded), {.color = theme::warning, .size = 12}));
  }
  row->addLayout(left, 1);
  auto* right = new QVBoxLayout;
  right->setSpacing(2);
  auto* amount = new Currency(QJsonValue(figures.amount), {.color = theme::text, .size = 14, .fontWeight = 700});
  amount->setObjectName(QStringLiteral("itemAmount"));
  right->addWidget(amount, 0, Qt::AlignRight);
  if (item.discount > 0) {
    right->addWidget(text(QStringLiteral("Discount ") + moneyText(item.discount), {.color = theme::warning, .size = 12}),
                     0, Qt::AlignRight);
  }
  row->addLayout(right);
  return tile;
}

// Builds one entry of the refund history. A blank reason gets no label, so it leaves no empty line
// between the mode and the time.
QWidget* refundTile(const OrderRefundInfo& refund) {
  auto* tile = new QWidget;
  auto* row = new QHBoxLayout(tile);
  row->setContentsMargins(0, 4, 0, 4);
  auto* left = new QVBoxLayout;
  left->setSpacing(1);
  left->addWidget(text(refundModeName(refund.mode), {.color = theme::text, .fontWeight = 700, .size = 13}));
  if (!refund.reason.trimmed().isEmpty()) {
    auto* reason = text(refund.reason, {.color = theme::textMuted, .size = 12});
    reason->setWordWrap(true);
    left->addWidget(reason);
  }
  left->addWidget(text(shortDateTime(refund.createdAt), {.color = theme::textMuted, .size = 12}));
  row->addLayout(left, 1);
  row->addWidget(new Currency(QJsonValue(refund.totalAmount), {.color = theme::danger, .size = 14, .fontWeight = 700}),
                 0, Qt::AlignTop);
  return tile;
}

}  // namespace

// The outcome must not be null, since isChanged() and the correction handlers use it without a
// check. The first render() here runs with loading_ still true, so it builds only the header and
// the large spinner; the order passed in supplies the number, time and type shown until the first
// read ends.
OrderDetailsDialog::OrderDetailsDialog(OrderModel order, std::shared_ptr<DialogOutcome> outcome, QWidget* parent)
    : DialogFrame({.margins = {kCardPadding, kCardPadding, kCardPadding, kCardPadding},
                   .spacing = 10,
                   .name = QStringLiteral("orderDetailsDialog")},
                  parent),
      order_(std::move(order)),
      outcome_(std::move(outcome)) {
  column_ = column();
  // The message bar stays above the content and outlives its rebuilds, so a message is not lost
  // when the order is read again right after it.
  messageBar_ = new QFrame;
  messageBar_->setObjectName(QStringLiteral("detailsMessageBar"));
  auto* bar = new QHBoxLayout(messageBar_);
  bar->setContentsMargins(14, 8, 8, 8);
  messageText_ = text(QString(), {.color = theme::onColor, .fontWeight = 600, .size = 14});
  messageText_->setWordWrap(true);
  bar->addWidget(messageText_, 1);
  dismissMessage_ = iconButton(QStringLiteral("Dismiss"), {}, {.icon = Icon::Close, .color = theme::onColor});
  // The bar is only hidden, not cleared, and message() goes by its visibility, so a dismissed
  // message is no longer reported.
  connect(dismissMessage_, &QToolButton::clicked, messageBar_, &QWidget::hide);
  bar->addWidget(dismissMessage_, 0, Qt::AlignVCenter);
  messageBar_->hide();
  column_->addWidget(messageBar_);
  render();
}

QSize OrderDetailsDialog::sizeHint() const {
  // At least the usual size, and taller when the summary column needs it, so that its last
  // rows show without scrolling where the window allows; the route caps it to the window.
  QSize size(980 - 2 * kCardPadding, 820 - 2 * kCardPadding);
  if (leftColumn_ && leftColumn_->widget()) {
    // A scroll area's own hint can be smaller than its content, and the difference is the height
    // that would need scrolling. If the content wants 900, the area 500 and the whole dialog 650,
    // then 400 is hidden and the height becomes 1050 instead of 770. The inner max() keeps a
    // content shorter than its area from reducing the height.
    const int hidden = leftColumn_->widget()->sizeHint().height() - leftColumn_->sizeHint().height();
    size.setHeight(std::max(size.height(), QWidget::sizeHint().height() + std::max(hidden, 0)));
  }
  return size;
}

bool OrderDetailsDialog::isChanged() const { return outcome_->changed; }

// Collects what decides whether a correction is allowed: two staff permissions, whether a read is
// running and whether a shift is open. The values are those of the moment of the call, so the
// handlers ask again after their read instead of reusing the ones the buttons were built with.
CorrectionContext OrderDetailsDialog::context() const {
  return {.canVoidOrders = staffAllows(QStringLiteral("orders.void")),
          .canRefundOrders = staffAllows(QStringLiteral("orders.refund")),
          .refreshing = refreshing_,
          .hasOpenShift = currentOpenShift().has_value()};
}

// The list holds only the rows that were given a button in the last render(), so an unknown id and
// a payment that cannot be voided both give null.
QPushButton* OrderDetailsDialog::voidPaymentButton(const QString& paymentId) const {
  for (const auto& [id, button] : voidPayments_) {
    if (id == paymentId) return button;
  }
  return nullptr;
}

QStringList OrderDetailsDialog::notices() const { return notices_; }

// isVisible() is also false while the dialog itself is not on screen, so a message set before it
// is shown reads as empty until then.
QString OrderDetailsDialog::message() const { return messageBar_->isVisible() ? messageText_->text() : QString(); }

void OrderDetailsDialog::showMessage(const QString& message, bool isError) {
  messageIsError_ = isError;
  // Only errors go through refusalSentence(); a success message is shown word for word.
  messageText_->setText(isError ? refusalSentence(message) : message);
  messageBar_->setStyleSheet(
      themed(isError ? QStringLiteral("QFrame#detailsMessageBar { background: @danger; border-radius: 10px; }")
                     : QStringLiteral("QFrame#detailsMessageBar { background: @success; border-radius: 10px; }")));
  messageBar_->show();
}

// Static and given a QPointer, so that a coroutine can call it after the dialog has been
// destroyed.
void OrderDetailsDialog::tell(QPointer<OrderDetailsDialog> dialog, const QString& message, bool isError) {
  if (dialog) {
    dialog->showMessage(message, isError);
  } else if (isError) {
    snack(message, {.color = theme::danger, .icon = Icon::Error});
  } else {
    snack(message);
  }
}

// Rebuilds the body from the current members and then emits rendered(). Callers must set their
// state first, since the new widgets read it once, while they are built. Pointers to the old
// controls must not be kept across this call.
void OrderDetailsDialog::render() {
  // The old content goes after this turn: a button of it may be the one whose press led here.
  if (content_) {
    content_->hide();
    content_->setParent(nullptr);  // out of the dialog at once; a lookup finds only what is shown
    content_->deleteLater();
  }
  // Both lists are refilled by buildContent(), so they are emptied first; otherwise rows of the
  // former state would still be found.
  voidPayments_.clear();
  notices_.clear();
  content_ = buildContent();
  column_->addWidget(content_);
  // Shown in this turn, not the next: a press right after a reload reaches the new buttons.
  if (isVisible()) content_->show();
  emit rendered();
}

// Builds the body from the top down: header, chips, notices, actions and the two columns. It also
// sets the member pointers to the current controls and fills notices_, so it has to run through
// render(), which clears the lists beforehand.
QWidget* OrderDetailsDialog::buildContent() {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);

  // Header: type tile, number and time, refresh and close.
  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  auto* tile = new QLabel;
  tile->setFixedSize(48, 48);
  tile->setAlignment(Qt::AlignCenter);
  tile->setPixmap(iconPixmap(deliveryTypeIcon(order_.deliveryType), theme::brand, 26));
  tile->setStyleSheet(themed(QStringLiteral("background: @brand/10; border-radius: 14px;")));
  header->addWidget(tile);
  auto* names = new QVBoxLayout;
  names->setSpacing(2);
  names->addWidget(title(QStringLiteral("Order #") + order_.orderLabel(), {.color = theme::text, .size = 22}));
  names->addWidget(text(longDateTime(order_.createdAt), {.color = theme::textMuted, .size = 13}));
  header->addLayout(names, 1);
  // During a read the ring takes the place of the refresh button. The button is still created,
  // hidden and disabled, so refreshButton() has something to return in that state too.
  if (refreshing_) {
    header->addWidget(new ActivityIndicator(9), 0, Qt::AlignVCenter);
  }
  refresh_ = iconButton(QStringLiteral("Refresh"), {}, {.icon = Icon::Refresh});
  refresh_->setEnabled(!refreshing_);
  refresh_->setVisible(!refreshing_);
  connect(refresh_, &QToolButton::clicked, this, [this] { refreshOrder(); });
  header->addWidget(refresh_, 0, Qt::AlignVCenter);
  close_ = iconButton(QStringLiteral("Close"), {}, {.icon = Icon::Close, .color = theme::text});
  connect(close_, &QToolButton::clicked, this, [this] { Navigator::instance().closeRouteOf(this); });
  header->addWidget(close_, 0, Qt::AlignVCenter);
  column->addLayout(header);

  // While the first read runs the body ends here, so no correction can be started from the order
  // passed in before the server's copy has arrived or the read has failed. No notices are
  // collected on this path either.
  if (loading_) {
    column->addStretch();
    column->addWidget(new ActivityIndicator(16), 0, Qt::AlignCenter);
    column->addStretch();
    return content;
  }

  // Chips.
  auto* chipsBox = new QWidget;
  auto* chips = new FlowLayout(chipsBox, 6, 6);
  chips->setContentsMargins(0, 0, 0, 0);
  for (const OrderChipSpec& chip : orderChipSpecs(order_, detailsPaymentLabel(order_), true, true)) {
    chips->addWidget(new OrderChip(chip.label, chip.color, chip.icon));
  }
  column->addWidget(chipsBox);

  // Notices.
  const CorrectionContext gates = context();
  // A failed read leaves its text in error_, and it stays among the notices through later renders
  // until the next read resets it.
  if (error_) notices_.append(*error_);
  if (!gates.hasOpenShift) notices_.append(QStringLiteral("Open a shift before processing refunds or voids."));
  for (const QString& notice : std::as_const(notices_)) column->addWidget(inlineNotice(notice));

  // Actions: hidden without the permission, disabled while the order does not allow them.
  refund_ = nullptr;
  voidOrder_ = nullptr;
  auto* actions = new QHBoxLayout;
  actions->setSpacing(10);
  if (gates.canRefundOrders) {
    refund_ = outlinedButton(QStringLiteral("Refund"), {}, {.icon = Icon::AssignmentReturn});
    // The enabled state is decided once, when the button is built. A shift opened or closed
    // elsewhere therefore shows only at the next render(), and handleRefund() checks the same
    // condition again after its own read.
    refund_->setEnabled(canRefundAction(order_, gates));
    connect(refund_, &QPushButton::clicked, this, [this] { handleRefund(); });
    actions->addWidget(refund_);
  }
  if (gates.canVoidOrders) {
    voidOrder_ = filledButton(QStringLiteral("Void Order"), {}, {.icon = Icon::Block, .color = theme::danger});
    voidOrder_->setEnabled(canVoidOrderAction(order_, gates));
    connect(voidOrder_, &QPushButton::clicked, this, [this] { handleVoidOrder(); });
    actions->addWidget(voidOrder_);
  }
  actions->addStretch();
  // A copy of the customer receipt, as the order stands now.
  printAgain_ = outlinedButton(QStringLiteral("Print again"), {}, {.icon = Icon::Print});
  printAgain_->setObjectName(QStringLiteral("printAgainButton"));
  // Taken from printing_ instead of being simply enabled, so a render() in the middle of a print
  // does not bring back a button that can be pressed.
  printAgain_->setEnabled(!printing_);
  connect(printAgain_, &QPushButton::clicked, this, [this] { printAgain(); });
  actions->addWidget(printAgain_);
  column->addLayout(actions);

  auto* columns = new QHBoxLayout;
  columns->setSpacing(14);
  // The left column has a fixed width; the right one has the stretch and takes the rest.
  columns->addWidget(buildLeftColumn());
  columns->addWidget(buildRightColumn(), 1);
  column->addLayout(columns, 1);
  return content;
}

// Builds the summary side: overview, pricing and refund history, in a scroll area that moves only
// vertically. The area is kept in leftColumn_ for sizeHint(), which measures how much of its
// content would be hidden.
QWidget* OrderDetailsDialog::buildLeftColumn() {
  auto* scroll = new QScrollArea;
  scroll->setFixedWidth(330);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 6, 0);
  column->setSpacing(12);

  QList<QWidget*> overview;
  const QString customer = order_.customerName.value_or(QString());
  // A name made only of spaces counts as no name and shows the walk-in text.
  overview.append(detailRow(QStringLiteral("Customer"),
                            customer.trimmed().isEmpty() ? QStringLiteral("Walk-in customer") : customer));
  overview.append(detailRow(BusinessTerms::tableFor(), order_.tableLabel().value_or(QStringLiteral("-"))));
  overview.append(detailRow(QStringLiteral("Cashier"), order_.cashierName().value_or(QStringLiteral("-"))));
  if (const auto driver = order_.deliveryPersonName()) overview.append(detailRow(QStringLiteral("Driver"), *driver));
  overview.append(detailRow(QStringLiteral("Type"), deliveryTypeToString(order_.deliveryType)));
  if (!order_.notes.trimmed().isEmpty()) overview.append(detailRow(QStringLiteral("Notes"), order_.notes));
  column->addWidget(detailsSection(QStringLiteral("Order Overview"), overview));

  QList<QWidget*> pricing;
  // The one layout of a sale's figures, from the server's: the items and the discount off them,
  // then the total split into what comes before the tax and the tax collected (what the receipt
  // and the VAT report carry).
  const SaleFigures shown = saleFigures(order_);
  // The items total and the discount appear together or not at all. The discount is negated for
  // display, so a discount of 5 is shown as -5.
  if (shown.hasDiscount()) {
    pricing.append(new CurrencyDetailRow(QStringLiteral("Items Total"), shown.itemsTotal));
    pricing.append(new CurrencyDetailRow(QStringLiteral("Discount"), -shown.discount, false, theme::danger));
  }
  pricing.append(new CurrencyDetailRow(QStringLiteral("Subtotal"), shown.subtotal));
  pricing.append(new CurrencyDetailRow(QStringLiteral("Tax"), shown.tax));
  pricing.append(new CurrencyDetailRow(QStringLiteral("Gross Total"), shown.total));
  if (order_.refundedAmount > 0) {
    // What a void gave back is the void's, not a refund.
    pricing.append(new CurrencyDetailRow(order_.isVoided() ? QStringLiteral("Voided") : QStringLiteral("Refunded"),
                                         order_.refundedAmount, false, theme::danger));
  }
  pricing.append(new CurrencyDetailRow(QStringLiteral("Net Total"), order_.netTotal(), true));
  pricing.append(new CurrencyDetailRow(QStringLiteral("Paid Amount"), order_.paidAmount, false, theme::success));
  const double balance = order_.balanceDue();
  pricing.append(
      new CurrencyDetailRow(QStringLiteral("Balance Due"), balance, false, balance > 0 ? theme::danger : theme::success));
  if (order_.changeAmount > 0) pricing.append(new CurrencyDetailRow(QStringLiteral("Change"), order_.changeAmount));
  column->addWidget(detailsSection(QStringLiteral("Pricing Summary"), pricing));

  // The list is checked as well as hasRefunds(), so the section does not appear as a heading with
  // nothing under it.
  if (order_.hasRefunds() && !order_.refunds.isEmpty()) {
    QList<QWidget*> refunds;
    for (const auto& refund : order_.refunds) refunds.append(refundTile(refund));
    column->addWidget(detailsSection(QStringLiteral("Refund History"), refunds));
  }
  column->addStretch();
  scroll->setWidget(box);
  leftColumn_ = scroll;
  return scroll;
}

// Builds the scrolling panel with the order's lines and, when there are payments, the payment
// history below them. It also fills voidPayments_, which voidPaymentButton() searches.
QWidget* OrderDetailsDialog::buildRightColumn() {
  auto* panel = new QFrame;
  panel->setObjectName(QStringLiteral("itemsPanel"));
  panel->setStyleSheet(
      themed(QStringLiteral("QFrame#itemsPanel { background: @surface; border: 1px solid @border;"
                            " border-radius: 14px; }")));
  auto* outer = new QVBoxLayout(panel);
  outer->setContentsMargins(1, 1, 1, 1);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("itemsBox"));
  box->setStyleSheet(themed(QStringLiteral("QWidget#itemsBox { background: @surface; }")));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(16, 14, 16, 14);
  column->setSpacing(0);

  // Counts the lines, not the pieces: a single line with a quantity of 3 gives "Order Items (1)".
  column->addWidget(title(QStringLiteral("Order Items (") + QString::number(order_.items.size()) + QStringLiteral(")"),
                          {.color = theme::text, .size = 17}));
  column->addWidget(br(6));
  if (order_.items.isEmpty()) {
    column->addWidget(text(QStringLiteral("No items in this order"), {.color = theme::textMuted, .size = 13}));
  }
  // In the order they were rung up, as the receipt prints them.
  const QList<OrderItemModel> lines = inRungUpOrder(order_.items);
  for (int i = 0; i < lines.size(); ++i) {
    if (i > 0) column->addWidget(divider());
    const OrderItemModel& item = lines[i];
    // The refunded quantity is looked up by the item's id, so it does not depend on the order in
    // which the lines were sorted.
    column->addWidget(itemTile(item, refundedQuantityForItem(order_, item.id)));
  }

  if (!order_.payments.isEmpty()) {
    column->addWidget(br(16));
    column->addWidget(title(QStringLiteral("Payment History"), {.color = theme::text, .size = 17}));
    column->addWidget(br(6));
    const CorrectionContext gates = context();
    for (int i = 0; i < order_.payments.size(); ++i) {
      if (i > 0) column->addWidget(divider());
      const OrderPaymentInfo& payment = order_.payments[i];
      // Rows of kind "refund" or "void" are money going back; they get the danger color and a
      // badge with the payment method. A row of another kind shows its own kind in a neutral
      // badge.
      const bool reversal = payment.kind == QLatin1String("refund") || payment.kind == QLatin1String("void");
      auto* tile = new QWidget;
      auto* row = new QHBoxLayout(tile);
      row->setContentsMargins(0, 8, 0, 8);
      auto* left = new QVBoxLayout;
      left->setSpacing(3);
      auto* heading = new QHBoxLayout;
      heading->setSpacing(6);
      const QString word = paymentRowHeading(order_, payment);
      heading->addWidget(text(word, {.color = theme::text, .fontWeight = 700, .size = 14}));
      // A reversal's badge names the method the money went back to; a payment's says it is one.
      heading->addWidget(tinyBadge(reversal ? paymentMethodLabel(payment.paymentMethod) : keyWords(payment.kind),
                                   reversal ? theme::danger : theme::neutral));
      if (!payment.status.trimmed().isEmpty()) heading->addWidget(tinyBadge(keyWords(payment.status), theme::textMuted));
      heading->addStretch();
      left->addLayout(heading);
      left->addWidget(text(shortDateTime(payment.paidAt), {.color = theme::textMuted, .size = 12}));
      // The reason and the note are each shown on a line of their own, and a blank one is skipped.
      for (const QString& line : {payment.reason, payment.note}) {
        if (line.trimmed().isEmpty()) continue;
        auto* shown = text(line, {.color = theme::textMuted, .size = 12});
        shown->setWordWrap(true);
        left->addWidget(shown);
      }
      row->addLayout(left, 1);
      auto* right = new QVBoxLayout;
      right->setSpacing(2);
      right->addWidget(new Currency(QJsonValue(payment.amount),
                                    {.color = reversal ? theme::danger : theme::text, .size = 14, .fontWeight = 700}),
                       0, Qt::AlignRight);
      // These amounts appear only when above zero. A payment of 15 with 20 tendered and 5 in
      // change shows all three figures, while one without a tendered amount shows just its own.
      if (payment.tenderAmount > 0) {
        right->addWidget(
            text(QStringLiteral("Tendered ") + moneyText(payment.tenderAmount), {.color = theme::textMuted, .size = 12}), 0,
            Qt::AlignRight);
      }
      if (payment.changeAmount > 0) {
        right->addWidget(
            text(QStringLiteral("Change ") + moneyText(payment.changeAmount), {.color = theme::textMuted, .size = 12}), 0,
            Qt::AlignRight);
      }
      // Unlike the order's own actions, which are shown disabled, this button is left out
      // altogether when the payment cannot be voided.
      if (canVoidPayment(order_, payment, gates)) {
        auto* button = outlinedButton(QStringLiteral("Void Payment"), {}, {.icon = Icon::Block, .color = theme::danger});
        // The id is copied because payment refers into order_, which a later read replaces while
        // this button may still exist.
        const QString id = payment.id;
        connect(button, &QPushButton::clicked, this, [this, id] { handleVoidPayment(id); });
        right->addWidget(button, 0, Qt::AlignRight);
        voidPayments_.append({id, button});
      }
      row->addLayout(right);
      column->addWidget(tile);
    }
  }
  column->addStretch();
  scroll->setWidget(box);
  outer->addWidget(scroll);
  return panel;
}

// Marks the read as running, renders, waits for the server and renders again with the result. The
// flag is set before the first wait, so a second call made meanwhile returns at once without
// waiting for the first one to finish. With showSpinner the body gives way to the large spinner;
// otherwise the old figures stay visible during the read.
QCoro::Task<void> OrderDetailsDialog::refreshOrder(bool showSpinner) {
  if (refreshing_) co_return;
  QPointer<OrderDetailsDialog> self(this);
  refreshing_ = true;
  if (showSpinner) loading_ = true;
  error_.reset();
  // Rendering before the wait shows the ring and builds the action buttons with the refreshing
  // gate set.
  render();
  const QString id = order_.id;
  std::optional<OrderModel> fresh;
  try {
    fresh = co_await PosOrders::getOrder(id);
  } catch (const std::exception& e) {
    // The dialog may have been closed during the wait, so its members may be touched only while
    // self is set. A failure is kept as text here and becomes a notice in the render() below.
    if (self) error_ = QString::fromLocal8Bit(e.what());
  }
  if (!self) co_return;
  // After a failure order_ stays as it was, so the last known figures remain on screen beside the
  // error.
  if (fresh) order_ = *fresh;
  // Both flags must drop before render(), or the new body would again be built as if the read were
  // still going on.
  refreshing_ = false;
  loading_ = false;
  render();
}

// Prints from a receipt made before the wait, so a read that replaces order_ meanwhile does not
// alter what is printed. The printing_ flag blocks a second print until the first has answered,
// and the result is reported in the message bar.
QCoro::Task<void> OrderDetailsDialog::printAgain() {
  if (printing_) co_return;
  QPointer<OrderDetailsDialog> self(this);
  printing_ = true;
  if (printAgain_) printAgain_->setEnabled(false);
  // A stored order's receipt, which never opens the drawer; it names the first payment's method.
  SaleReceipt receipt = SalePrinting::receiptOfOrder(order_);
  for (const OrderPaymentInfo& payment : std::as_const(order_.payments)) {
    // Reversals also stand in the payments list, so the first row of kind "payment" is looked for.
    // If there is none, the method stays as receiptOfOrder() left it.
    if (payment.kind == QLatin1String("payment")) {
      receipt.paymentMethod = paymentMethodLabel(payment.paymentMethod);
      break;
    }
  }
  const auto problem = co_await printSaleReceipt(receipt);
  if (!self) co_return;
  printing_ = false;
  // The button may have been rebuilt during the print, so the member is used again here; it points
  // to the current one, or is null if that is gone.
  if (printAgain_) printAgain_->setEnabled(true);
  if (!problem) {
    showMessage(QStringLiteral("Receipt printed."));
  } else if (problem->noPrinter) {
    showMessage(QStringLiteral("No receipt printer is set up. Add one in Settings, then print again."), true);
  } else {
    showMessage(QStringLiteral("The receipt could not be printed: ") + problem->message, true);
  }
}

// Reads the current shift again through the hooks of ordersShiftSource(). Either hook may be
// unset, and there may be no shift or one without an id; in those cases there is nothing to read
// and it returns quietly.
QCoro::Task<void> OrderDetailsDialog::refreshShift() {
  const auto shift = ordersShiftSource().currentShift ? ordersShiftSource().currentShift() : std::nullopt;
  if (!shift || shift->id.isEmpty() || !ordersShiftSource().refreshShiftById) co_return;
  const QString id = shift->id;
  co_await ordersShiftSource().refreshShiftById(id);
}

// Static, with its arguments taken by value, because the dialog may be destroyed at either wait.
// The outcome is filled before the first wait, so the change is kept for the caller even if the
// dialog closes right after.
QCoro::Task<void> OrderDetailsDialog::finishCorrection(QPointer<OrderDetailsDialog> dialog,
                                                       std::shared_ptr<DialogOutcome> outcome, OrderModel changed,
                                                       QString successMessage) {
  outcome->order = changed;
  outcome->changed = true;
  if (dialog) {
    dialog->order_ = changed;
    dialog->render();
  }
  // The server has changed the drawer's figures: the current shift is read again even when the
  // details were closed meanwhile.
  co_await refreshShift();
  // Checked anew after the shift was read, since the dialog may have closed during that wait. If
  // it has, the outcome keeps the order the correction returned.
  if (dialog) {
    co_await dialog->refreshOrder();
    // The order as read again is the one the list shows next.
    if (dialog) outcome->order = dialog->order_;
  }
  // The money has moved on the server whatever became of the details: the user is told so, also
  // when they were closed before the answer came.
  tell(dialog, successMessage);
}

// Reads the order, checks that it can still be voided, asks through the correction dialog and
// passes the changed order to finishCorrection(). When that dialog returns no order, nothing is
// recorded and no message appears.
QCoro::Task<void> OrderDetailsDialog::handleVoidOrder() {
  QPointer<OrderDetailsDialog> self(this);
  // A copy of the shared pointer, since outcome_ is gone if the dialog is destroyed during a wait,
  // while end() below must still be reached.
  std::shared_ptr<DialogOutcome> outcome = outcome_;
  outcome->begin();
  co_await refreshOrder();
  if (self) {
    const CorrectionContext gates = context();
    if (canVoidOrderAction(order_, gates)) {
      // The copy belongs to this coroutine, so the order being corrected does not change or vanish
      // if the details are read again or closed during the wait.
      const OrderModel shown = order_;
      const auto result = co_await showVoidOrderDialog(shown);
      if (result) co_await finishCorrection(self, outcome, *result, QStringLiteral("Order voided."));
    } else {
      // Without an open shift the shift is named as the reason; any other refusal is put down to
      // the state of the order.
      showMessage(gates.hasOpenShift ? QStringLiteral("This order can no longer be voided.")
                                     : QStringLiteral("Open a shift before voiding an order."),
                  true);
    }
  }
  // Pairs with begin() above. waitUntilSettled() in showOrderDetailsDialog() waits on this
  // outcome, so a new path out of this method must also pass through here.
  outcome->end();
}

// Follows the same steps as handleVoidOrder(), with the refund check and the refund dialog. Once
// that dialog has answered, only self and outcome are used, because the details may have been
// closed in the meantime.
QCoro::Task<void> OrderDetailsDialog::handleRefund() {
  QPointer<OrderDetailsDialog> self(this);
  std::shared_ptr<DialogOutcome> outcome = outcome_;
  outcome->begin();
  co_await refreshOrder();
  if (self) {
    const CorrectionContext gates = context();
    if (canRefundAction(order_, gates)) {
      const OrderModel shown = order_;
      const auto result = co_await showRefundDialog(shown);
      if (result) co_await finishCorrection(self, outcome, *result, QStringLiteral("Refund recorded."));
    } else {
      showMessage(gates.hasOpenShift ? QStringLiteral("This order does not have any refundable balance.")
                                     : QStringLiteral("Open a shift before processing a refund."),
                  true);
    }
  }
  outcome->end();
}

// The id is taken by value: the button that passed it is removed by the render() inside
// refreshOrder(), and the id held by its click handler goes with it.
QCoro::Task<void> OrderDetailsDialog::handleVoidPayment(QString paymentId) {
  QPointer<OrderDetailsDialog> self(this);
  std::shared_ptr<DialogOutcome> outcome = outcome_;
  outcome->begin();
  co_await refreshOrder();
  if (self) {
    // The payment is searched for again by its id after the read, because the read may have
    // replaced the whole list. If it is no longer there, row stays empty and the user gets the
    // refusal below.
    std::optional<OrderPaymentInfo> row;
    for (const auto& payment : order_.payments) {
      if (payment.id == paymentId) {
        row = payment;
        break;
      }
    }
    if (row && canVoidPayment(order_, *row, context())) {
      const OrderModel shown = order_;
      const OrderPaymentInfo payment = *row;
      const auto result = co_await showVoidPaymentDialog(shown, payment);
      if (result) co_await finishCorrection(self, outcome, *result, QStringLiteral("Payment voided."));
    } else {
      showMessage(QStringLiteral("This payment can no longer be voided."), true);
    }
  }
  outcome->end();
}

QCoro::Task<std::optional<OrderModel>> showOrderDetailsDialog(OrderModel order) {
  auto outcome = std::make_shared<DialogOutcome>();
  auto* dialog = new OrderDetailsDialog(std::move(order), outcome);
  Route* route = dialog->open();
  // Started but not awaited: the read goes on by itself while this coroutine waits below for the
  // dialog to settle. The dialog pointer is not used after this line, as the dialog may be gone by
  // then.
  dialog->refreshOrder(true);
  co_await waitUntilSettled(route, outcome);
  // The flag is set only by finishCorrection(), so plain reads, even those that brought newer
  // figures, count as no change and return nothing.
  if (outcome->changed) co_return outcome->order;
  co_return std::nullopt;
}

}  // namespace norvale
