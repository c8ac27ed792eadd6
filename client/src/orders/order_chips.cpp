/*
 * Turns the stored fields of an order into what the order lists and details show, and provides the
 * small widgets that show it. The free functions map statuses, payment states and delivery types
 * to words, colours and icons, and orderChipSpecs combines them into an ordered list of plain chip
 * descriptions, without creating a widget. OrderChip takes the same three values, label, colour
 * and optional icon, and draws them as a pill. The other widgets receive their content in the
 * constructor; of these only the sidebar row changes later, through its selection.
 */
#include "orders/order_chips.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/util/display_words.h"
#include "shell/controls/buttons.h"
#include "shell/controls/text.h"
#include "shell/controls/theme.h"

namespace norvale {

QString orderContextLabel(const OrderModel& order) {
  // A table label comes first, even for a delivery order.
  if (const auto table = order.tableLabel(); table && !table->isEmpty()) return QStringLiteral("Table ") + *table;
  if (order.deliveryType == DeliveryType::delivery) {
    if (const auto driver = order.deliveryPersonName()) return QStringLiteral("Assigned to ") + *driver;
    return QStringLiteral("Delivery order");
  }
  // A name of only spaces counts as no customer. The name is read directly below only when the
  // trimmed text is not empty, which also proves that the optional holds a value.
  const QString customer = order.customerName.value_or(QString()).trimmed();
  return customer.isEmpty() ? QStringLiteral("Walk-in customer") : *order.customerName;
}

QColor statusChipColor(const QString& status) {
  const QString s = status.toLower();
  if (s == QLatin1String("closed") || s == QLatin1String("completed")) return theme::success;
  if (s == QLatin1String("voided") || s == QLatin1String("cancelled")) return theme::danger;
  return theme::neutral;
}

QColor paymentStatusColor(const QString& paymentStatus, const QString& fallbackLabel) {
  QString s = paymentStatus.trimmed().toLower();
  // The fallback counts only when the stored status is blank: blank with "Partial" gives the
  // warning colour, while a stored "paid" ignores the fallback.
  if (s.isEmpty()) s = fallbackLabel.toLower();
  if (s == QLatin1String("paid")) return theme::success;
  if (s == QLatin1String("partial") || s == QLatin1String("partially_paid")) return theme::warning;
  return theme::danger;
}

QString paymentMethodLabel(PaymentMethod method) {
  switch (method) {
    case PaymentMethod::cash:
      return QStringLiteral("Cash");
    case PaymentMethod::card:
      return QStringLiteral("Card");
    case PaymentMethod::online:
      return QStringLiteral("Online");
    // Leaving the switch here, instead of using a default case, lets the compiler warn when a new
    // method is added to the enum but not handled.
    case PaymentMethod::other:
      break;
  }
  return QStringLiteral("Unknown");
}

Icon deliveryTypeIcon(DeliveryType type) {
  switch (type) {
    case DeliveryType::delivery:
      return Icon::DeliveryDining;
    case DeliveryType::pickup:
      return Icon::ShoppingBag;
    case DeliveryType::inShop:
      break;
  }
  return Icon::Storefront;
}

QString paymentLabelAgainst(double paidAmount, double total) {
  // A total of zero is never "Paid": 0 against 0, and also 5 against 0, falls through to "Unpaid".
  // With a total of 80, paying 50 is "Partial", and 80 or 90 is "Paid".
  if (paidAmount >= total && total > 0) return QStringLiteral("Paid");
  if (paidAmount > 0 && paidAmount < total) return QStringLiteral("Partial");
  return QStringLiteral("Unpaid");
}

QList<OrderChipSpec> orderChipSpecs(const OrderModel& order, const QString& paymentLabel, bool refundChips,
                                    bool icons) {
  // Applies to the status, payment and refund chips only; the type and table chips carry their
  // icons whatever `icons` says.
  const auto iconIf = [icons](Icon icon) { return icons ? std::optional<Icon>(icon) : std::nullopt; };
  QList<OrderChipSpec> chips;
  chips.append({deliveryTypeToString(order.deliveryType), theme::brand, deliveryTypeIcon(order.deliveryType)});
  // A blank status is worded as open, but the chip's colour is taken from the stored value, which
  // for a blank one is neutral.
  const QString status = orderStatusWords(order.status.trimmed().isEmpty() ? QStringLiteral("open") : order.status);
  chips.append({status, statusChipColor(order.status), iconIf(Icon::Info)});
  const QString payment =
      order.paymentStatus.trimmed().isEmpty() ? paymentLabel : paymentStatusWords(order.paymentStatus);
  // The words are compared, not the stored keys, since two different keys may read the same on
  // screen.
  if (payment.compare(status, Qt::CaseInsensitive) != 0) {
    chips.append({payment, paymentStatusColor(order.paymentStatus, paymentLabel), iconIf(Icon::Payments)});
  }
  if (refundChips && !order.isVoided()) {
    const QString refundStatus = order.refundStatus.trimmed().toLower();
    if (refundStatus == QLatin1String("partial")) {
      // A full refund gets no chip of its own when the payment state already reads "Refunded".
      // Even if the payment chip was left out above, the word is then on the status chip.
      chips.append({QStringLiteral("Partially Refunded"), theme::warning, iconIf(Icon::AssignmentReturn)});
    } else if (refundStatus == QLatin1String("full") &&
               payment.compare(QStringLiteral("Refunded"), Qt::CaseInsensitive) != 0) {
      chips.append({QStringLiteral("Refunded"), theme::danger, iconIf(Icon::AssignmentReturn)});
    }
  }
  if (const auto table = order.tableLabel(); table && !table->trimmed().isEmpty()) {
    chips.append({*table, theme::accentTeal, Icon::TableRestaurant});
  }
  return chips;
}

QString paymentRowHeading(const OrderModel& order, const OrderPaymentInfo& payment) {
  // Reversal rows are named by their kind before the payment method is looked at, so a refund of a
  // card payment reads "Refund" and not "Card".
  if (payment.kind == QLatin1String("void")) return QStringLiteral("Void");
  if (payment.kind == QLatin1String("refund")) return order.isVoided() ? QStringLiteral("Void") : QStringLiteral("Refund");
  return paymentMethodLabel(payment.paymentMethod);
}

// --- OrderChip ---

OrderChip::OrderChip(const QString& label, const QColor& color, std::optional<Icon> icon, QWidget* parent)
    : QFrame(parent), label_(label), color_(color) {
  // The style below selects by this name, so the tint and the rounded corners apply to the pill
  // and not to the labels inside it.
  setObjectName(QStringLiteral("orderChip"));
  setStyleSheet(
      themed(QStringLiteral("QFrame#orderChip { background: @tone/12; border-radius: 11px; }"), {{u"tone", color}}));
  // Keeps the pill at the size of its content when a layout has room to spare.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 3, 10, 3);
  row->setSpacing(4);
  if (icon) row->addWidget(iconLabel(*icon, color, 14));
  text_ = text(label.toUpper(), {.color = color, .fontWeight = 700, .letterSpacing = 0.4, .oneLine = true, .size = 11});
  row->addWidget(text_);
}

QString OrderChip::shownText() const { return text_->text(); }

// --- OrderMeta ---

OrderMeta::OrderMeta(Icon icon, const QString& value, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  row->addWidget(iconLabel(icon, theme::textMuted, 15));
  // The qualifier is needed because the member function text() hides the free function of the same
  // name inside this class.
  text_ = norvale::text(value, {.color = theme::textSecondary, .ellipsis = true, .size = 13});
  // The text gets all the width beside the icon.
  row->addWidget(text_, 1);
}

QString OrderMeta::text() const { return text_->text(); }

// --- OrdersMessageState ---

OrdersMessageState::OrdersMessageState(Icon icon, const QString& titleText, const QString& messageText,
                                       const QString& actionLabel, std::function<void()> action, QWidget* parent)
    : QWidget(parent) {
  auto* outer = new QHBoxLayout(this);
  outer->addStretch();
  auto* box = new QWidget;
  // Together with the stretches on both sides this keeps the block centred and at most 360 pixels
  // wide, so long messages wrap instead of running across the screen.
  box->setMaximumWidth(360);
  auto* column = new QVBoxLayout(box);
  column->setSpacing(10);
  column->addStretch();
  column->addWidget(iconLabel(icon, theme::textFaint, 56), 0, Qt::AlignHCenter);
  title_ = text(titleText, {.fontWeight = 700, .size = 18, .textAlign = Qt::AlignCenter});
  title_->setWordWrap(true);
  column->addWidget(title_);
  message_ = text(messageText, {.color = theme::textMuted, .size = 14, .textAlign = Qt::AlignCenter});
  message_->setWordWrap(true);
  column->addWidget(message_);
  // Without both a label and a callable action no button is made, and actionButton() returns null,
  // which callers have to expect.
  if (!actionLabel.isEmpty() && action) {
    action_ = outlinedButton(actionLabel, {}, {.icon = Icon::Refresh});
    // The action is moved into the handler, so the parameter must not be used after this line.
    // With `this` as context the connection ends with the widget.
    connect(action_, &QPushButton::clicked, this, [action = std::move(action)] { action(); });
    column->addWidget(action_, 0, Qt::AlignHCenter);
  }
  column->addStretch();
  outer->addWidget(box, 1);
  outer->addStretch();
}

QString OrdersMessageState::title() const { return title_->text(); }
QString OrdersMessageState::message() const { return message_->text(); }

// --- OrdersSidebarItem ---

OrdersSidebarItem::OrdersSidebarItem(Icon icon, const QString& label, QWidget* parent)
    : QAbstractButton(parent), icon_(icon) {
  // The label is kept as the button's own text, which paintEvent reads back through text().
  setText(label);
  setCursor(Qt::PointingHandCursor);
  setAccessibleName(label);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Only records the state and asks for a repaint. A click does not select the row by itself; the
// selection changes through this call alone.
void OrdersSidebarItem::setSelected(bool selected) {
  selected_ = selected;
  update();
}

// With the fixed vertical policy the height stays at 46, while the width is only a preference and
// may grow.
QSize OrdersSidebarItem::sizeHint() const { return {196, 46}; }

void OrdersSidebarItem::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF area = QRectF(rect()).adjusted(2, 2, -2, -2);
  // Selection wins over hovering: a selected row keeps the brand tint under the mouse, and the
  // faint grey is for unselected rows.
  if (selected_ || underMouse()) {
    QPainterPath path;
    path.addRoundedRect(area, 10, 10);
    painter.fillPath(path, selected_ ? withAlpha(theme::brand, 0.10) : withAlpha(theme::textMuted, 0.06));
  }
  const QColor color = selected_ ? theme::brand : theme::textSecondary;
  const int iconSize = 20;
  // Centred vertically: in a row 46 high the icon starts at (46 - 20) / 2 = 13.
  const QRect iconRect(14, (height() - iconSize) / 2, iconSize, iconSize);
  painter.drawPixmap(iconRect, iconPixmap(icon_, color, iconSize));
  painter.setPen(color);
  painter.setFont(brandFont(14, selected_ ? 700 : 500));
  // The text starts at 14 + 20 + 12 = 46 and leaves 8 free on the right, so a row 196 wide has 142
  // pixels before the label is shortened with an ellipsis.
  const QRect textRect = rect().adjusted(14 + iconSize + 12, 0, -8, 0);
  painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                   painter.fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
}

}  // namespace norvale
