// A section chip of the dining room: a tap selects the section, a long press asks to edit it.
#pragma once

#include <QAbstractButton>
#include <QString>

#include "core/records/table_records.h"

class QTimer;

namespace norvale {

// A section chip: a tap selects it, a long press asks to edit it.
class SectionChip : public QAbstractButton {
  Q_OBJECT

 public:
  SectionChip(const Section& section, bool selected, bool editing, QWidget* parent = nullptr);
  const QString& sectionId() const { return id_; }
  bool isSelected() const { return selected_; }
  QSize sizeHint() const override;

 signals:
  void longPressed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString id_;
  bool selected_;
  bool editing_;
  QTimer* hold_;
  bool longPressFired_ = false;
};

}  // namespace norvale
