/*
 * Builds the small styled widgets that screens are put together from, a grid that computes its own
 * geometry and a frame that answers clicks. The factory functions return widgets without a parent,
 * so the caller has to place them in a layout or parent that takes ownership. Their colours go in
 * through themed(), and the selectors match an object name or the "bo" property, which keeps each
 * sheet off other widgets. In the grid, new cells and resizes both lead to place(), which shares
 * its column arithmetic with heightForWidth().
 */
#include "shell/controls/surfaces.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <algorithm>

#include "shell/controls/theme.h"

namespace norvale {

namespace {

QPushButton* chipButton(const QString& label, std::function<void()> onTap) {
  auto* button = new QPushButton(label);
  button->setProperty("bo", QStringLiteral("filterChip"));
  button->setCursor(Qt::PointingHandCursor);
  // The button is also the context object, so the connection ends with it; an empty callback makes
  // a chip that ignores clicks.
  QObject::connect(button, &QPushButton::clicked, button, [onTap = std::move(onTap)] {
    if (onTap) onTap();
  });
  return button;
}

}  // namespace

QFrame* card(const QString& objectName, int radius) {
  auto* frame = new QFrame;
  frame->setObjectName(objectName);
  // Numbered markers are filled after themed() has put the colours in. The name selector keeps the
  // border from cascading to child frames and labels.
  frame->setStyleSheet(themed(QStringLiteral("QFrame#%1 { background: @surface; border: 1px solid @border; border-radius: %2px; }"))
                           .arg(objectName)
                           .arg(radius));
  return frame;
}

QFrame* infoBox(const QString& objectName) {
  auto* box = new QFrame;
  box->setObjectName(objectName);
  box->setStyleSheet(themed(QStringLiteral("QFrame#%1 { background: @fillLight; border: 1px solid @divider; border-radius: 12px; }"))
                         .arg(objectName));
  return box;
}

QPushButton* filterChip(const QString& label, bool selected, const QColor& color, std::function<void()> onTap) {
  auto* chip = chipButton(label, std::move(onTap));
  // A click changes nothing by itself: the callback has to call setChipSelected() for the look to
  // follow.
  chip->setCheckable(false);
  setChipSelected(chip, selected, color);
  return chip;
}

void setChipSelected(QPushButton* chip, bool selected, const QColor& color) {
  chip->setProperty("selected", selected);
  chip->setFont(brandFont(14, selected ? 700 : 500));
  // Both sheets use the same border width, radius and padding, so only the font weight can alter
  // the chip's size.
  chip->setStyleSheet(
      selected
          ? themed(QStringLiteral("QPushButton[bo=\"filterChip\"] { background: @tone; color: @onColor; border: 1px "
                                  "solid @tone; border-radius: 17px; padding: 7px 16px; }"),
                   {{u"tone", color}})
          : themed(QStringLiteral("QPushButton[bo=\"filterChip\"] { background: @fill; color: @textStrong; border: "
                                  "1px solid @controlBorder; border-radius: 17px; padding: 7px 16px; }"
                                  "QPushButton[bo=\"filterChip\"]:hover { background: @divider; }")));
}

QLabel* pill(const QString& value, const QColor& color) {
  auto* label = new QLabel(value);
  label->setProperty("bo", QStringLiteral("pill"));
  label->setFont(brandFont(12, 600));
  label->setStyleSheet(
      themed(QStringLiteral("QLabel[bo=\"pill\"] { background: @tone/12; color: @deep; border-radius: 9px;"
                            " padding: 3px 9px; }"),
             {{u"tone", color}, {u"deep", color.darker(115)}}));
  return label;
}

QLabel* letterBadge(const QString& name, int size, const QColor& background, const QColor& foreground) {
  const QString trimmed = name.trimmed();
  auto* badge = new QLabel(trimmed.isEmpty() ? QStringLiteral("?") : trimmed.left(1).toUpper());
  badge->setProperty("bo", QStringLiteral("badge"));
  badge->setAlignment(Qt::AlignCenter);
  badge->setFixedSize(size, size);
  // With size 36 the letter is 16 pixels high and the radius 18, which makes a circle.
  badge->setFont(brandFont(size * 4 / 9, 700));
  // The local "fill" is looked up before the theme's role of that name, so the caller's background
  // wins.
  badge->setStyleSheet(
      themed(QStringLiteral("QLabel[bo=\"badge\"] { background: @fill; color: @ink; border-radius: %1px; }"),
             {{u"fill", background}, {u"ink", foreground}})
          .arg(size / 2));
  return badge;
}

ResponsiveGrid::ResponsiveGrid(int maxCellWidth, int spacing, double aspect, QWidget* parent)
    : QWidget(parent), maxCellWidth_(maxCellWidth), spacing_(spacing), aspect_(aspect) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

// The new list must not contain a widget from the old one, since every old cell is scheduled for
// deletion. Old cells are hidden first because deleteLater() leaves them alive until the event
// loop runs.
void ResponsiveGrid::setCells(const QList<QWidget*>& cells) {
  for (QWidget* old : cells_) {
    old->hide();
    old->deleteLater();
  }
  cells_ = cells;
  for (QWidget* cell : cells_) {
    cell->setParent(this);
    // setParent() hides a widget, so each cell needs showing again.
    cell->show();
  }
  updateGeometry();
  // Replacing cells need not change the grid's size, so no resize event can be relied on to
  // position them.
  place();
}

int ResponsiveGrid::columnsFor(int width) const {
  if (width <= 0) return 1;
  // The fewest columns whose cells stay within the widest cell.
  int columns = (width + spacing_ + maxCellWidth_ + spacing_ - 1) / (maxCellWidth_ + spacing_);
  return std::max(columns, 1);
}

int ResponsiveGrid::heightForWidth(int width) const {
  // Without this, zero rows would yield a negative height of one spacing.
  if (cells_.isEmpty()) return 0;
  const int columns = columnsFor(width);
  const int cellWidth = (width - spacing_ * (columns - 1)) / columns;
  const int cellHeight = static_cast<int>(cellWidth / aspect_);
  // Rounds up so a partly filled last row counts: 7 cells in 3 columns take 3 rows.
  const int rows = static_cast<int>((cells_.size() + columns - 1) / columns);
  return rows * cellHeight + (rows - 1) * spacing_;
}

QSize ResponsiveGrid::sizeHint() const {
  const int w = width() > 0 ? width() : maxCellWidth_ * 3;
  return {w, heightForWidth(w)};
}

void ResponsiveGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void ResponsiveGrid::place() {
  const int width = this->width();
  if (width <= 0) return;
  const int columns = columnsFor(width);
  // Must stay the same arithmetic as in heightForWidth(), or the reserved height would not match
  // the rows. Pixels lost to integer division stay empty at the right edge.
  const int cellWidth = (width - spacing_ * (columns - 1)) / columns;
  const int cellHeight = static_cast<int>(cellWidth / aspect_);
  for (int i = 0; i < cells_.size(); ++i) {
    const int row = i / columns;
    const int col = i % columns;
    cells_[i]->setGeometry(col * (cellWidth + spacing_), row * (cellHeight + spacing_), cellWidth, cellHeight);
  }
  const int needed = heightForWidth(width);
  // The minimum keeps a parent layout from squeezing the rows. It depends on width alone, so a
  // resize it causes at the same width finds nothing left to change.
  if (minimumHeight() != needed) setMinimumHeight(needed);
}

TapFrame::TapFrame(std::function<void()> onTap, QWidget* parent) : QFrame(parent), onTap_(std::move(onTap)) {
  setCursor(Qt::PointingHandCursor);
}

void TapFrame::mouseReleaseEvent(QMouseEvent* event) {
  QFrame::mouseReleaseEvent(event);
  // A press dragged off the frame before release does not count as a tap.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) tap();
}

}  // namespace norvale
