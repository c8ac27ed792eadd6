// The day's orders on the sales screen: the rows of the list and how each row is painted.
#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QStyledItemDelegate>

#include "core/records/order_records.h"
#include "reports/sales_reports.h"

namespace norvale {

// The day's orders as rows of the list, a page at a time: the list asks for the next page when
// it is scrolled to its end (or its rows do not fill it), and the screen reads it. A row's texts
// are worked out when the list first asks for them, so only the rows in view are ever formatted.
class SalesReports::DayOrdersModel : public QAbstractListModel {
 public:
  explicit DayOrdersModel(SalesReports* screen) : QAbstractListModel(screen), screen_(screen) {}

  void setOrders(const QList<OrderModel>& orders);
  void append(const QList<OrderModel>& orders);
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(orders_.size()); }
  QVariant data(const QModelIndex& index, int role) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

 private:
  SalesReports* screen_;
  QList<OrderModel> orders_;
};

// A row of the day's orders: receipt icon, order and time, what the order adds to the day's net
// sales and its payment badge, and under them its gross where that differs.
class DayOrderDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // No width of its own: a row is as wide as the list's viewport, so nothing is drawn under
  // the list's scroll bar. A row with a gross line is taller.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace norvale
