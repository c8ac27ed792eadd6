// The day's orders on the sales screen: the rows of the list and how each row is painted.
#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QStyledItemDelegate>

#include "core/records/order_records.h"
#include "reports/sales_reports.h"

namespace norvale {

// The day's orders as rows of the list. A row's texts are worked out when the list first asks
// for them, so a day of a thousand orders is shown at once and only the rows in view are ever
// formatted.
class SalesReports::DayOrdersModel : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  void setOrders(const QList<OrderModel>& orders);
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(orders_.size()); }
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  QList<OrderModel> orders_;
};

// A row of the day's orders: receipt icon, order and time, amount and payment badge.
class DayOrderDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // No width of its own: a row is as wide as the list's viewport, so nothing is drawn under
  // the list's scroll bar.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {1, 66}; }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace norvale
