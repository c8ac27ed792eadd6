// Paints a product tile of the sale grid: picture or icon, price badge, wrapped name, variant count.
#pragma once

#include <QSize>
#include <QStyledItemDelegate>

namespace norvale {

class ProductTileDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize tileSize;

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return tileSize; }

  void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace norvale
