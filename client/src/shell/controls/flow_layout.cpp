/*
 * Places items in wrapping rows, so the height follows from the width. One routine, arrange(),
 * both measures and places, which keeps the height given for a width equal to what the rows then
 * take. The layout owns its items until takeAt() hands one to the caller.
 */
#include "shell/controls/flow_layout.h"

#include <QWidget>

namespace norvale {

FlowLayout::FlowLayout(QWidget* parent, int horizontalGap, int verticalGap)
    : QLayout(parent), hGap_(horizontalGap), vGap_(verticalGap) {
  setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

QLayoutItem* FlowLayout::takeAt(int index) {
  if (index < 0 || index >= items_.size()) return nullptr;
  return items_.takeAt(index);
}

void FlowLayout::clear() {
  while (QLayoutItem* item = takeAt(0)) {
    // Deferred, so a widget whose own signal led to this call is not destroyed while still
    // running.
    if (QWidget* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  invalidate();
}

void FlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect, true);
}

QSize FlowLayout::minimumSize() const {
  QSize size;
  // The largest single item sets the minimum, since items can wrap to one per row.
  for (const QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
  const QMargins margins = contentsMargins();
  return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

int FlowLayout::arrange(const QRect& rect, bool apply) const {
  const QMargins margins = contentsMargins();
  const QRect area = rect.marginsRemoved(margins);
  int x = area.x();
  int y = area.y();
  int rowHeight = 0;
  for (QLayoutItem* item : items_) {
    if (item->widget() && item->widget()->isHidden()) continue;
    const QSize hint = item->sizeHint();
    // QRect::right() is x + width - 1, hence the + 1: in a 218 wide area with gaps of 18, two
    // items of 100 end exactly at 218 and share the row. The first test keeps an item wider than
    // the area from leaving an empty row above it.
    if (x > area.x() && x + hint.width() > area.right() + 1) {
      x = area.x();
      y += rowHeight + vGap_;
      rowHeight = 0;
    }
    if (apply) item->setGeometry(QRect(QPoint(x, y), hint));
    x += hint.width() + hGap_;
    rowHeight = std::max(rowHeight, hint.height());
  }
  return y + rowHeight - rect.y() + margins.bottom();
}

}  // namespace norvale
