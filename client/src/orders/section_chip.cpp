// A section chip of the dining room: a tap selects the section, a long press asks to edit it.
#include "orders/section_chip.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include "shell/controls/icons.h"
#include "shell/controls/theme.h"

namespace norvale {

SectionChip::SectionChip(const Section& section, bool selected, bool editing, QWidget* parent)
    : QAbstractButton(parent), id_(section.id), selected_(selected), editing_(editing), hold_(new QTimer(this)) {
  setText(section.name);
  setAccessibleName(section.name);
  setCursor(Qt::PointingHandCursor);
  setFont(brandFont(14, selected ? 700 : 500));
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  hold_->setSingleShot(true);
  hold_->setInterval(550);
  // Fires 550 ms after the press while the button is still held. The flag is set before the signal
  // goes out, so the release that follows already finds it.
  connect(hold_, &QTimer::timeout, this, [this] {
    longPressFired_ = true;
    emit longPressed();
  });
}

QSize SectionChip::sizeHint() const {
  const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
  // The 44 covers the 1 px inset and 18 px text margin that paintEvent takes on each side, with 6
  // px to spare; the 22 makes room for the pencil. A name 60 px wide gives 104 by 38, or 126 by 38
  // while editing.
  return {textWidth + 44 + (editing_ ? 22 : 0), 38};
}

void SectionChip::mousePressEvent(QMouseEvent* event) {
  longPressFired_ = false;
  hold_->start();
  QAbstractButton::mousePressEvent(event);
}

void SectionChip::mouseReleaseEvent(QMouseEvent* event) {
  // Stopped first, so a short tap cannot turn into a long press after it has ended.
  hold_->stop();
  // The base class would emit clicked() on this release, so it is not called; the pressed look it
  // would have cleared is cleared by hand.
  if (longPressFired_) {
    // A long press is not also a tap.
    setDown(false);
    event->accept();
    return;
  }
  QAbstractButton::mouseReleaseEvent(event);
}

void SectionChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);
  QPainterPath pill;
  // A radius of half the height makes both ends full half circles.
  pill.addRoundedRect(area, area.height() / 2, area.height() / 2);
  painter.fillPath(pill, selected_ ? theme::brand : theme::divider);
  if (editing_) {
    painter.setPen(QPen(selected_ ? theme::successTint : theme::brand, 2));
    painter.drawPath(pill);
  }
  const QColor ink = selected_ ? theme::onColor : theme::text;
  painter.setPen(ink);
  painter.setFont(font());
  QRectF textRect = area.adjusted(18, 0, -18, 0);
  // Gives up 20 px on the right for the pencil: a 4 px gap and the 16 px icon drawn below.
  if (editing_) textRect.adjust(0, 0, -20, 0);
  painter.drawText(textRect, Qt::AlignCenter | Qt::TextDontClip, text());
  if (editing_) {
    painter.drawPixmap(QRectF(textRect.right() + 4, area.center().y() - 8, 16, 16), iconPixmap(Icon::Edit, ink, 16),
                       QRectF(0, 0, 16, 16));
  }
}

}  // namespace norvale
