#pragma once
// What screens show while something runs: a small spinning ring and a bar with a moving
// segment.

#include <QColor>
#include <QWidget>

#include "shell/controls/theme.h"

class QVariantAnimation;

namespace norvale {

// A small spinning ring.
class ActivityIndicator : public QWidget {
  Q_OBJECT

 public:
  explicit ActivityIndicator(int radius = 10, QColor color = theme::brand, QWidget* parent = nullptr);
  void setColor(const QColor& color);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  int radius_;
  QColor color_;
  QVariantAnimation* spin_;
  int angle_ = 0;
};

// A thin bar with a segment that keeps moving across it.
class IndeterminateBar : public QWidget {
  Q_OBJECT

 public:
  explicit IndeterminateBar(QColor color = theme::brand, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {240, 4}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QColor color_;
  QVariantAnimation* run_;
  double at_ = 0;
};

// A page with a larger ring centred in it, for a stack to show while its first read runs.
QWidget* busyPage();

}  // namespace norvale
