// A table of the dining room drawn as a tile: chairs, the table in its status colour, its number.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <utility>

#include "core/records/table_records.h"

namespace norvale {

// A table drawn as a tile: chairs above and below, the table in its status colour with its
// number, and the "Occupied" tag while the server links an order to it.
class TableCard : public QAbstractButton {
  Q_OBJECT

 public:
  TableCard(RestaurantTable table, bool editing, QWidget* parent = nullptr);
  const RestaurantTable& table() const { return table_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return width; }
  QSize sizeHint() const override { return {150, 150}; }
  // Chairs above and below for a capacity: ceil and floor of half.
  static std::pair<int, int> chairRows(qint64 capacity);
  static QColor statusColor(TableStatus status);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void paintChairRow(QPainter& painter, const QRectF& area, int count, const QColor& color, bool upper) const;

  RestaurantTable table_;
  bool editing_;
};

}  // namespace norvale
