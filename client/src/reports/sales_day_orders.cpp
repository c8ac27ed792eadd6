// The day's orders on the sales screen: the rows of the list and how each row is painted.
#include "reports/sales_day_orders.h"

#include <QPainter>
#include <algorithm>

#include "reports/reports_db.h"
#include "shell/controls/currency.h"
#include "shell/controls/icons.h"
#include "shell/controls/theme.h"

namespace norvale {
namespace {


// Roles of the day's order list.
enum DayRole {
  LabelRole = Qt::UserRole + 1,
  DetailRole,
  AmountRole,
  BadgeRole,
  BadgeColorRole,
};

QColor badgeColor(const QString& badge) {
  if (badge == QStringLiteral("Paid")) return theme::successBright;
  if (badge == QStringLiteral("Partially Paid")) return theme::warning;
  if (badge == QStringLiteral("Voided") || badge == QStringLiteral("Cancelled")) return theme::danger;
  if (badge.contains(QStringLiteral("Refunded"))) return theme::warningBright;
  return theme::textMuted;
}

QString orderTitle(const OrderModel& order) {
  if (!order.billNo.isEmpty()) return order.billNo;
  if (order.orderNumber) return QStringLiteral("Order #%1").arg(*order.orderNumber);
  return order.id;
}

}  // namespace

void SalesReports::DayOrdersModel::setOrders(const QList<OrderModel>& orders) {
  beginResetModel();
  orders_ = orders;
  endResetModel();
}

void SalesReports::DayOrdersModel::append(const QList<OrderModel>& orders) {
  if (orders.isEmpty()) return;
  const int first = static_cast<int>(orders_.size());
  beginInsertRows({}, first, first + static_cast<int>(orders.size()) - 1);
  orders_.append(orders);
  endInsertRows();
}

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
    case DetailRole:
      return dayOrderDetail(order);
    case AmountRole:
      return moneyText(order.countedNetSales());
    case BadgeRole:
      return paymentStateLabel(order);
    case BadgeColorRole:
      return badgeColor(paymentStateLabel(order));
    default:
      return {};
  }
}

void DayOrderDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  const QRect r = option.rect.adjusted(4, 0, -8, 0);
  if (index.row() > 0) {
    painter->setPen(QPen(theme::divider, 1));
    painter->drawLine(r.left(), option.rect.top(), r.right(), option.rect.top());
  }
  // Receipt icon in a pale circle.
  const QRect iconBox(r.left(), r.center().y() - 18, 36, 36);
  painter->setPen(Qt::NoPen);
  painter->setBrush(theme::brandPale);
  painter->drawEllipse(iconBox);
  painter->drawPixmap(iconBox.adjusted(8, 8, -8, -8), iconPixmap(Icon::Receipt, theme::brand, 20));

  // Amount and badge on the right.
  const QString amount = index.data(AmountRole).toString();
  const QString badge = index.data(BadgeRole).toString();
  const QFont amountFont = brandFont(15, 700);
  const int amountWidth = QFontMetrics(amountFont).horizontalAdvance(amount);
  const int right = r.right();
  const QRect amountRect(right - amountWidth, r.top() + 10, amountWidth, 22);
  painter->setPen(theme::text);
  painter->setFont(amountFont);
  painter->drawText(amountRect, Qt::AlignRight | Qt::AlignVCenter, amount);

  const QFont badgeFont = brandFont(11, 600);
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

  // Order on the left, up to the amount; its time (and gross) under it, up to the badge.
  const int textLeft = iconBox.right() + 12;
  const int labelRight = amountRect.left() - 8;
  const int detailRight = badgeRect.left() - 8;
  const QFont labelFont = brandFont(15, 600);
  const QFont detailFont = brandFont(12, 500);
  painter->setPen(theme::text);
  painter->setFont(labelFont);
  const QRect labelRect(textLeft, r.top() + 10, std::max(0, labelRight - textLeft), 22);
  painter->drawText(
      labelRect, Qt::AlignLeft | Qt::AlignVCenter,
      QFontMetrics(labelFont).elidedText(index.data(LabelRole).toString(), Qt::ElideRight, labelRect.width()));
  painter->setPen(theme::textMuted);
  painter->setFont(detailFont);
  const QRect detailRect(textLeft, r.top() + 36, std::max(0, detailRight - textLeft), 20);
  painter->drawText(
      detailRect, Qt::AlignLeft | Qt::AlignVCenter,
      QFontMetrics(detailFont).elidedText(index.data(DetailRole).toString(), Qt::ElideRight, detailRect.width()));
  painter->restore();
}

}  // namespace norvale
