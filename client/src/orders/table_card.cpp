// A table of the dining room drawn as a tile: chairs, the table in its status colour, its number.
#include "orders/table_card.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "shell/controls/icons.h"
#include "shell/controls/theme.h"

namespace norvale {

// The card keeps its own copy of the table, so later changes do not reach it; TableManagement
// builds new cards when its lists change. The expanding width fills the grid column.
TableCard::TableCard(RestaurantTable table, bool editing, QWidget* parent)
    : QAbstractButton(parent), table_(std::move(table)), editing_(editing) {
  setCursor(Qt::PointingHandCursor);
  setText(table_.tableNumber);
  setAccessibleName(QStringLiteral("Table ") + table_.tableNumber);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

std::pair<int, int> TableCard::chairRows(qint64 capacity) {
  // Negative capacities are raised to 0 before halving. Capacity 5 gives {3, 2}, capacity 1 gives
  // {1, 0}, and -1 gives {0, 0}.
  const int c = static_cast<int>(std::max<qint64>(capacity, 0));
  return {(c + 1) / 2, c / 2};
}

QColor TableCard::statusColor(TableStatus status) {
  switch (status) {
    case TableStatus::available:
      return theme::success;
    case TableStatus::occupied:
      return theme::danger;
    case TableStatus::reserved:
      return theme::warning;
    // Leaves the switch for the shared return below, which also catches a value outside the listed
    // ones. Without a default label, compilers can warn when a new status is added.
    case TableStatus::cleaning:
      break;
  }
  return theme::info;
}

// Spreads `count` chairs evenly over the area, each centred in its own slot. The lower row is
// turned round so that both rows relate to the table in the same way.
void TableCard::paintChairRow(QPainter& painter, const QRectF& area, int count, const QColor& color, bool upper) const {
  if (count <= 0) return;
  // The factor 1.4 leaves gaps between chairs when the width is the limit. Six chairs in a row 108
  // px wide and 25 px high come out at 12 px, two at the full 25.
  const int size = static_cast<int>(std::min(area.height(), area.width() / (count * 1.4)));
  if (size <= 2) return;
  const QPixmap chair = iconPixmap(Icon::Chair, color, size);
  const double step = area.width() / count;
  for (int i = 0; i < count; ++i) {
    // The half step puts each chair in the middle of its slot: two chairs in 108 px stand at 54 *
    // 0.5 = 27 and 54 * 1.5 = 81.
    const QPointF centre(area.left() + step * (i + 0.5), area.center().y());
    painter.save();
    painter.translate(centre);
    // The origin already lies on the chair's centre, so the rotation turns it in place.
    if (!upper) painter.rotate(180);
    painter.drawPixmap(QRectF(-size / 2.0, -size / 2.0, size, size), chair, chair.rect());
    painter.restore();
  }
}

void TableCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QColor color = statusColor(table_.status);
  const QRectF area = QRectF(rect()).adjusted(4, 4, -4, -4);
  if (underMouse()) {
    QPainterPath hover;
    hover.addRoundedRect(area, 14, 14);
    painter.fillPath(hover, withAlpha(color, 0.05));
  }
  // Each chair row takes 18% of the height, 12 px at least. A card of 150 px has 142 px inside its
  // margin, so each row is about 25.6 px high and the table between them about 82.9 px, after the
  // 4 px gaps.
  const double chairHeight = std::max(12.0, area.height() * 0.18);
  const auto [above, below] = chairRows(table_.capacity);
  const QRectF upperRow(area.left() + area.width() * 0.12, area.top(), area.width() * 0.76, chairHeight);
  const QRectF lowerRow(area.left() + area.width() * 0.12, area.bottom() - chairHeight, area.width() * 0.76,
                        chairHeight);
  paintChairRow(painter, upperRow, above, color, true);
  paintChairRow(painter, lowerRow, below, color, false);

  const QRectF tableRect(area.left() + 6, upperRow.bottom() + 4, area.width() - 12,
                         lowerRow.top() - upperRow.bottom() - 8);
  QPainterPath shape;
  shape.addRoundedRect(tableRect, 14, 14);
  painter.fillPath(shape, withAlpha(color, 0.10));
  QPen border(editing_ ? theme::brand : withAlpha(color, 0.5), editing_ ? 2.5 : 1.6);
  painter.setPen(border);
  painter.drawPath(shape);

  // The number, and below it the "Occupied" tag or a small restaurant mark.
  const double numberSize = std::clamp(tableRect.height() * 0.26, 12.0, 30.0);
  painter.setPen(color);
  // The size follows the table's height within 12 and 30: a table 82.9 px high gives 21.5, cut to
  // 21.
  painter.setFont(brandFont(static_cast<int>(numberSize), 800));
  const QRectF numberRect(tableRect.left() + 6, tableRect.top(), tableRect.width() - 12, tableRect.height() * 0.58);
  painter.drawText(numberRect, Qt::AlignHCenter | Qt::AlignBottom,
                   painter.fontMetrics().elidedText(table_.tableNumber, Qt::ElideRight, int(numberRect.width())));
  const QRectF below2(tableRect.left(), numberRect.bottom() + 4, tableRect.width(),
                      tableRect.bottom() - numberRect.bottom() - 8);
  // The tag depends on the linked order and not on the status, which sets only the colour. A table
  // whose status is not occupied can therefore still carry it.
  if (table_.currentOrderId && !table_.currentOrderId->isEmpty()) {
    painter.setFont(brandFont(12, 700));
    const QString tag = QStringLiteral("Occupied");
    const double w = painter.fontMetrics().horizontalAdvance(tag) + 16;
    const QRectF tagRect(below2.center().x() - w / 2, below2.top(), w, std::min(22.0, below2.height()));
    QPainterPath pill;
    pill.addRoundedRect(tagRect, tagRect.height() / 2, tagRect.height() / 2);
    painter.fillPath(pill, color);
    painter.setPen(theme::onColor);
    painter.drawText(tagRect, Qt::AlignCenter, tag);
  } else {
    const int size = static_cast<int>(std::clamp(below2.height() * 0.7, 10.0, 20.0));
    painter.drawPixmap(QRectF(below2.center().x() - size / 2.0, below2.top(), size, size),
                       iconPixmap(Icon::Restaurant, withAlpha(color, 0.7), size), QRectF(0, 0, size, size));
  }
  if (editing_) {
    const int size = 16;
    painter.drawPixmap(QRectF(tableRect.right() - size - 6, tableRect.top() + 6, size, size),
                       iconPixmap(Icon::Edit, theme::brand, size), QRectF(0, 0, size, size));
  }
}

}  // namespace norvale
