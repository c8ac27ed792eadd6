// The day's orders on the sales screen: the rows of the list and how each row is painted.
#include "reports/sales_day_orders.h"

#include <QPainter>
#include <algorithm>

#include "reports/reports_db.h"
#include "reports/sales_locale.h"
#include "shell/controls/currency.h"
#include "shell/controls/icons.h"
#include "shell/controls/theme.h"

namespace norvale {
namespace {


// Roles of the day's order list.
enum DayRole {
  // The numbers start above Qt::UserRole to stay clear of Qt's own roles. The model answers these
  // roles and the delegate reads them, so a new one needs a case in data as well.
  LabelRole = Qt::UserRole + 1,
  TimeRole,
  GrossRole,
  AmountRole,
  BadgeRole,
  BadgeColorRole,
};

// Matches the exact texts of paymentStateLabel, so a label reworded there falls through to the
// muted colour here. "Paid" is compared whole and does not catch "Partially Paid", while the
// refund test accepts any label that contains "Refunded".
QColor badgeColor(const QString& badge) {
  if (badge == QStringLiteral("Paid")) return theme::successBright;
  if (badge == QStringLiteral("Partially Paid")) return theme::warning;
  if (badge == QStringLiteral("Voided") || badge == QStringLiteral("Cancelled")) return theme::danger;
  if (badge.contains(QStringLiteral("Refunded"))) return theme::warningBright;
  return theme::textMuted;
}

// Falls back from the bill number to the order number and then to the id, so an order with neither
// number still has a title.
QString orderTitle(const OrderModel& order) {
  if (!order.billNo.isEmpty()) return order.billNo;
  if (order.orderNumber) return QStringLiteral("Order #%1").arg(*order.orderNumber);
  return order.id;
}

}  // namespace

void SalesReports::DayOrdersModel::setOrders(const QList<OrderModel>& orders) {
  // Tells the view to drop all it knew about the rows, which suits a new list; further pages go
  // through append, which leaves the existing rows in place.
  beginResetModel();
  orders_ = orders;
  endResetModel();
}

void SalesReports::DayOrdersModel::append(const QList<OrderModel>& orders) {
  // With no orders the last row would come before the first, a range that beginInsertRows does not
  // accept.
  if (orders.isEmpty()) return;
  const int first = static_cast<int>(orders_.size());
  // Both ends are inclusive: adding 20 orders to 50 announces rows 50 to 69. The announcement must
  // come before the list grows.
  beginInsertRows({}, first, first + static_cast<int>(orders.size()) - 1);
  orders_.append(orders);
  endInsertRows();
}

// The paging state lives in the screen, not here. A valid parent is a row, and rows have no
// children to load.
bool SalesReports::DayOrdersModel::canFetchMore(const QModelIndex& parent) const {
  return !parent.isValid() && screen_->canLoadMoreDay();
}

void SalesReports::DayOrdersModel::fetchMore(const QModelIndex& parent) {
  if (!parent.isValid() && screen_->canLoadMoreDay()) screen_->loadMoreDay();
}

QVariant SalesReports::DayOrdersModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= orders_.size()) return {};
  const OrderModel& order = orders_[index.row()];
  switch (role) {
    case LabelRole:
      return orderTitle(order);
    // The locale is fixed to English, so the time reads like "Mar 5, 2:07 PM" whatever the system
    // language.
    case TimeRole:
      return english().toString(order.createdAt, QStringLiteral("MMM d, h:mm AP"));
    case GrossRole:
      return dayOrderGrossLine(order);
    case AmountRole:
      return moneyText(order.countedNetSales());
    case BadgeRole:
      return paymentStateLabel(order);
    case BadgeColorRole:
      // Derived from the same label as BadgeRole, so the colour and the text of a badge cannot
      // disagree.
      return badgeColor(paymentStateLabel(order));
    default:
      return {};
  }
}

QSize DayOrderDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
  return {1, index.data(GrossRole).toString().isEmpty() ? 66 : 86};
}

void DayOrderDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The view uses one painter for all rows, so pen, brush, font and render hint are put back at
  // the end.
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const QRect r = option.rect.adjusted(4, 0, -8, 0);
  if (index.row() > 0) {
    painter->setPen(QPen(theme::divider, 1));
    painter->drawLine(r.left(), option.rect.top(), r.right(), option.rect.top());
  }
  // Receipt icon in a pale circle, beside the first two lines.
  const QRect iconBox(r.left(), r.top() + 15, 36, 36);
  painter->setPen(Qt::NoPen);
  painter->setBrush(theme::brandPale);
  painter->drawEllipse(iconBox);
  // The circle of 36 less 8 on each side leaves 20, the size the icon is asked for, so it is not
  // scaled.
  painter->drawPixmap(iconBox.adjusted(8, 8, -8, -8), iconPixmap(Icon::Receipt, theme::brand, 20));

  // Amount and badge on the right.
  const QString amount = index.data(AmountRole).toString();
  const QString badge = index.data(BadgeRole).toString();
  const QFont amountFont = brandFont(15, 700);
  // The right-hand texts are measured first, because the texts on the left get only the width that
  // remains.
  const int amountWidth = QFontMetrics(amountFont).horizontalAdvance(amount);
  const int right = r.right();
  const QRect amountRect(right - amountWidth, r.top() + 10, amountWidth, 22);
  painter->setPen(theme::text);
  painter->setFont(amountFont);
  painter->drawText(amountRect, Qt::AlignRight | Qt::AlignVCenter, amount);

  const QFont badgeFont = brandFont(11, 600);
  // Leaves 8 of padding on each side of the text; the corner radius of 10 is half the height,
  // which makes the ends round.
  const int badgeWidth = QFontMetrics(badgeFont).horizontalAdvance(badge) + 16;
  const QRect badgeRect(right - badgeWidth, r.top() + 36, badgeWidth, 20);
  QColor tint = index.data(BadgeColorRole).value<QColor>();
  QColor fill = tint;
  fill.setAlpha(36);
  painter->setPen(Qt::NoPen);
  painter->setBrush(fill);
  painter->drawRoundedRect(badgeRect, 10, 10);
  painter->setPen(tint);
  painter->setFont(badgeFont);
  painter->drawText(badgeRect, Qt::AlignCenter, badge);

  // Order on the left, up to the amount; its time under it, up to the badge; the gross line
  // across the row under both.
  const int textLeft = iconBox.right() + 12;
  const QFont labelFont = brandFont(15, 600);
  const QFont detailFont = brandFont(12, 500);
  auto line = [&](const QRect& box, const QFont& font, const QColor& color, const QString& text) {
    painter->setPen(color);
    painter->setFont(font);
    painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(font).elidedText(text, Qt::ElideRight, box.width()));
  };
  // A very wide amount could make the remaining width negative, hence the floor at 0. In a row 300
  // wide starting at 0, the text begins at 51; with an amount 70 wide starting at 221, the title
  // gets 162 before it is cut with an ellipsis.
  line(QRect(textLeft, r.top() + 10, std::max(0, amountRect.left() - 8 - textLeft), 22), labelFont, theme::text,
       index.data(LabelRole).toString());
  line(QRect(textLeft, r.top() + 36, std::max(0, badgeRect.left() - 8 - textLeft), 20), detailFont, theme::textMuted,
       index.data(TimeRole).toString());
  const QString gross = index.data(GrossRole).toString();
  // Must agree with the test in sizeHint: a gross line drawn in a row of 66 would run into the
  // next one.
  if (!gross.isEmpty()) {
    line(QRect(textLeft, r.top() + 58, std::max(0, right - textLeft), 20), detailFont, theme::textMuted, gross);
  }
  painter->restore();
}

}  // namespace norvale
