// The sale screen's strip of category chips, painted as one widget that wraps its chips into rows.
#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>

#include "core/records/catalogue_records.h"

namespace norvale {

// The strip of category chips, painted as one widget: per chip a box with the category's icon
// (or picture), its name and its item count, the selected chip tinted and outlined in the brand
// colour. One widget rather than a button per chip keeps a strip of a hundred chips quick to build,
// show and lay out.
class CategoryChipStrip : public QWidget {
 public:
  explicit CategoryChipStrip(QWidget* parent = nullptr);
  // Runs with the id of a chip tapped.
  std::function<void(const QString&)> onPick;
  // Runs with the strip's height whenever its chips take another number of rows.
  std::function<void(int)> onRowsChanged;
  // How many rows the chips take at the strip's width.
  int rows() const { return rows_; }
  void setChips(const QList<POSCategory>& chips);
  void setSelected(const QString& id);
  QRect chipRect(const QString& id) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 public:
  static constexpr int kMarginY = 10;

 private:
  static constexpr int kMarginX = 16;
  static constexpr int kSpacing = 10;
  static constexpr int kChipHeight = 60;
  static constexpr int kPadLeft = 10;
  static constexpr int kPadRight = 14;
  static constexpr int kIconBox = 40;
  static constexpr int kGap = 8;

 public:
  // The strip's own height: one row of chips with its margins.
  static constexpr int kStripHeight = kChipHeight + 2 * kMarginY;

 private:

  struct Chip {
    QString id;
    QString name;
    QString count;
    QString imageUrl;
    QRect rect;
  };
  QFont nameFont() const;
  QFont countFont() const;
  int chipAt(const QPoint& point) const;
  void setHovered(int index);
  void relayout();

  QList<POSCategory> categories_;
  QList<Chip> chips_;
  int rows_ = 0;
  int laidOutFor_ = -1;
  QString selected_;
  int hovered_ = -1;
  int pressed_ = -1;
};

}  // namespace norvale
