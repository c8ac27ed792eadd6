#pragma once
// The surfaces screens are built of: cards, chips, pills, letter badges, a frame that takes a tap
// and a grid of equal cells.

#include <QColor>
#include <QFrame>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

#include "shell/controls/theme.h"

class QLabel;
class QPushButton;
class QResizeEvent;

namespace norvale {

// A white card with rounded corners and a thin border; `objectName` names it for its style.
QFrame* card(const QString& objectName, int radius = 14);

// A light grey rounded box for figures and notes inside a dialog or sheet; `objectName` names it
// for its style.
QFrame* infoBox(const QString& objectName);

// A rounded chip that can be selected: filled in `color` with white bold text when selected,
// light grey with a grey border otherwise.
QPushButton* filterChip(const QString& label, bool selected, const QColor& color, std::function<void()> onTap);
void setChipSelected(QPushButton* chip, bool selected, const QColor& color);

// A small rounded label with a tinted background.
QLabel* pill(const QString& text, const QColor& color);

// A round badge in `color` holding the first letter of `name` in capitals ("?" when empty).
QLabel* letterBadge(const QString& name, int size, const QColor& background, const QColor& foreground = theme::surface);

// A grid of equal cells: as many per row as fit at most `maxCellWidth` wide, `spacing` apart,
// each `aspect` times as wide as high. It takes the height its rows need.
class ResponsiveGrid : public QWidget {
 public:
  ResponsiveGrid(int maxCellWidth, int spacing, double aspect, QWidget* parent = nullptr);
  // Replaces the cells (the old ones are deleted).
  void setCells(const QList<QWidget*>& cells);
  const QList<QWidget*>& cells() const { return cells_; }
  int columnsFor(int width) const;

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  int maxCellWidth_;
  int spacing_;
  double aspect_;
  QList<QWidget*> cells_;
};

// A frame that calls `onTap` when clicked (anywhere a child does not take the click).
class TapFrame : public QFrame {
  Q_OBJECT

 public:
  explicit TapFrame(std::function<void()> onTap, QWidget* parent = nullptr);
  void setOnTap(std::function<void()> onTap) { onTap_ = std::move(onTap); }
  void tap() {
    if (onTap_) onTap_();
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  std::function<void()> onTap_;
};

}  // namespace norvale
