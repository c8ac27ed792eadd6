// The sale screen's strip of category chips, painted as one widget that wraps its chips into rows.
#include "billing/category_chip_strip.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <algorithm>

#include "billing/cached_picture.h"
#include "core/util/display_words.h"
#include "shell/controls/icons.h"
#include "shell/controls/theme.h"

namespace norvale {

CategoryChipStrip::CategoryChipStrip(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("chipStripRow"));
  // Mouse tracking makes Qt send move events with no button held, which mouseMoveEvent needs to
  // mark the chip under the pointer.
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
}

// setChips measures with this font and countFont, and paintEvent draws with the same two, so a
// change made here keeps chip widths and drawn text in step.
QFont CategoryChipStrip::nameFont() const {
  QFont f = font();
  f.setPixelSize(14);
  f.setWeight(QFont::Bold);
  return f;
}

QFont CategoryChipStrip::countFont() const {
  QFont f = font();
  f.setPixelSize(12);
  return f;
}

void CategoryChipStrip::setChips(const QList<POSCategory>& categories) {
  categories_ = categories;
  chips_.clear();
  const QFontMetrics nm(nameFont());
  const QFontMetrics cm(countFont());
  for (const POSCategory& category : categories) {
    Chip chip;
    chip.id = category.id.value_or(QString());
    chip.name = category.name;
    chip.count = countOf(category.productsCount, QStringLiteral("Item"), QStringLiteral("Items"));
    chip.imageUrl = category.imageUrl.value_or(QString()).trimmed();
    const int textWidth = std::max(nm.horizontalAdvance(chip.name), cm.horizontalAdvance(chip.count));
    // Just the size is final here: 10 + 40 + 8 + 14 around the wider of the two texts, so a text
    // 60 wide gives a chip of 132. The position is a placeholder that relayout replaces.
    chip.rect = QRect(0, kMarginY, kPadLeft + kIconBox + kGap + textWidth + kPadRight, kChipHeight);
    chips_.append(chip);
  }
  // Both are indexes into the former list and are dropped with it; kept, they could point at
  // another chip or past the end.
  hovered_ = -1;
  pressed_ = -1;
  // relayout works with a width of at least 33, so -1 cannot equal it and the new chips are laid
  // out even when the strip's width is unchanged.
  laidOutFor_ = -1;
  relayout();
  update();
}

void CategoryChipStrip::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

void CategoryChipStrip::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The chips are measured in the strip's font: a font that changes once the strip is shown
  // (the theme, a style sheet) would otherwise cut the names.
  if (event->type() == QEvent::FontChange && !categories_.isEmpty()) setChips(QList<POSCategory>(categories_));
}

// The chips in rows as wide as the strip: a chip that would pass the right edge starts the next
// row, so every chip shows whole, however many categories the store has.
void CategoryChipStrip::relayout() {
  const int width = std::max(this->width(), kMarginX * 2 + 1);
  // Raising the minimum height below can bring another resize at the same width; returning here
  // ends that round without a second layout.
  if (width == laidOutFor_) return;
  laidOutFor_ = width;
  int x = kMarginX;
  int y = kMarginY;
  int rows = chips_.isEmpty() ? 0 : 1;
  for (Chip& chip : chips_) {
    // In a strip 400 wide the limit is 384: chips of 132 start at 16 and 158, and the third would
    // end at 300 + 132 = 432, so it opens the second row at y 80. The test on x keeps a row's
    // first chip in place, whatever its width.
    if (x > kMarginX && x + chip.rect.width() > width - kMarginX) {
      x = kMarginX;
      y += kChipHeight + kSpacing;
      ++rows;
    }
    // A chip wider than the strip (a very long name) keeps its width at the row's start.
    chip.rect.moveTo(x, y);
    x = chip.rect.right() + 1 + kSpacing;
  }
  rows_ = rows;
  // One row gives 60 + 20 = 80, two give 120 + 10 + 20 = 150. A strip without chips keeps the
  // height of one row while rows_ is 0.
  const int height = std::max(1, rows) * kChipHeight + (std::max(1, rows) - 1) * kSpacing + 2 * kMarginY;
  setMinimumHeight(height);
  update();
  if (onRowsChanged) onRowsChanged(height);
}

void CategoryChipStrip::setSelected(const QString& id) {
  if (id == selected_) return;
  // The chip losing the tint and the one gaining it are repainted. update just schedules the
  // paint, so selected_ may be set after it.
  for (const Chip& chip : chips_) {
    if (chip.id == selected_ || chip.id == id) update(chip.rect);
  }
  selected_ = id;
}

QRect CategoryChipStrip::chipRect(const QString& id) const {
  for (const Chip& chip : chips_) {
    if (chip.id == id) return chip.rect;
  }
  return {};
}

int CategoryChipStrip::chipAt(const QPoint& point) const {
  for (int i = 0; i < chips_.size(); ++i) {
    if (chips_[i].rect.contains(point)) return i;
  }
  return -1;
}

void CategoryChipStrip::setHovered(int index) {
  if (index == hovered_) return;
  if (hovered_ >= 0 && hovered_ < chips_.size()) update(chips_[hovered_].rect);
  hovered_ = index;
  if (hovered_ >= 0) update(chips_[hovered_].rect);
}

void CategoryChipStrip::mouseMoveEvent(QMouseEvent* event) { setHovered(chipAt(event->position().toPoint())); }

void CategoryChipStrip::leaveEvent(QEvent*) { setHovered(-1); }

void CategoryChipStrip::mousePressEvent(QMouseEvent* event) {
  pressed_ = event->button() == Qt::LeftButton ? chipAt(event->position().toPoint()) : -1;
}

void CategoryChipStrip::mouseReleaseEvent(QMouseEvent* event) {
  // A tap picks the chip it started and ended on.
  const int released = event->button() == Qt::LeftButton ? chipAt(event->position().toPoint()) : -1;
  const int pressed = pressed_;
  // Cleared before onPick runs, so a handler that comes back into the strip finds no press
  // pending.
  pressed_ = -1;
  if (released >= 0 && released == pressed && onPick) onPick(chips_[released].id);
}

void CategoryChipStrip::paintEvent(QPaintEvent* event) {
  QPainter p(this);
  p.fillRect(event->rect(), theme::surface);
  p.setRenderHint(QPainter::Antialiasing);
  const QFont nameF = nameFont();
  const QFont countF = countFont();
  const QFontMetrics nm(nameF);
  const QFontMetrics cm(countF);
  for (int i = 0; i < chips_.size(); ++i) {
    const Chip& chip = chips_[i];
    if (!chip.rect.intersects(event->rect())) continue;
    const bool selected = chip.id == selected_;
    const qreal pen = selected ? 2 : 1;
    // A pen is drawn centred on its path, so the box shrinks by half the pen's width, 1 for the
    // selected chip. The outline then stays inside chip.rect, the area that setHovered and
    // setSelected repaint.
    const QRectF box = QRectF(chip.rect).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
    QPainterPath outline;
    outline.addRoundedRect(box, 12, 12);
    p.fillPath(outline, selected ? theme::brandPale : theme::surface);
    p.setPen(QPen(selected ? theme::brand : (i == hovered_ ? theme::inactive : theme::line), pen));
    p.drawPath(outline);

    const QRectF iconBox(chip.rect.x() + kPadLeft, chip.rect.y() + (kChipHeight - kIconBox) / 2.0, kIconBox, kIconBox);
    QPainterPath iconPath;
    iconPath.addRoundedRect(iconBox, 8, 8);
    p.fillPath(iconPath, theme::fill);
    if (const auto picture = cachedPicture(chip.imageUrl)) {
      p.save();
      p.setClipPath(iconPath);
      // The picture covers the square box and the clip cuts what overhangs: 80 by 40 keeps that
      // size in a box of 40 and loses 20 at either side. The restore below lifts the clip, which
      // would otherwise hide the chip's texts.
      const QSizeF scaled = QSizeF(picture->size()).scaled(iconBox.size(), Qt::KeepAspectRatioByExpanding);
      p.drawPixmap(QRectF(iconBox.center().x() - scaled.width() / 2, iconBox.center().y() - scaled.height() / 2,
                          scaled.width(), scaled.height()),
                   *picture, QRectF(picture->rect()));
      p.restore();
    } else {
      p.drawPixmap(QPointF(iconBox.center().x() - 12, iconBox.center().y() - 12),
                   iconPixmap(Icon::Category, selected ? theme::brand : theme::textMuted, 24));
    }

    const qreal left = iconBox.right() + kGap;
    const qreal top = chip.rect.y() + (kChipHeight - nm.height() - cm.height()) / 2.0;
    p.setFont(nameF);
    p.setPen(selected ? theme::brand : theme::text);
    // drawText places the baseline, not the top edge, hence the ascent added to the top of each
    // line.
    p.drawText(QPointF(left, top + nm.ascent()), chip.name);
    p.setFont(countF);
    p.setPen(theme::textMuted);
    p.drawText(QPointF(left, top + nm.height() + cm.ascent()), chip.count);
  }
}

}  // namespace norvale
