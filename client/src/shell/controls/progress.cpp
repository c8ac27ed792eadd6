/*
 * Draws two endless progress animations and a page that centres one of them. In both widgets a
 * QVariantAnimation, owned as a child, stores its current value in a field and asks for a repaint,
 * and paintEvent() draws from that field alone. The animations start in showEvent() and stop in
 * hideEvent(), so a hidden indicator costs no timer ticks or repaints.
 */
#include "shell/controls/progress.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace norvale {

// --- ActivityIndicator ---

ActivityIndicator::ActivityIndicator(int radius, QColor color, QWidget* parent)
    : QWidget(parent), radius_(radius), color_(std::move(color)), spin_(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("activityIndicator"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // Needs radius_, which the initialiser list has already set; a radius of 18 gives a square of
  // 36.
  setFixedSize(sizeHint());
  spin_->setStartValue(0);
  spin_->setEndValue(360);
  spin_->setDuration(900);
  // -1 repeats until stop(). 360 degrees looks the same as 0, so the turn has no visible jump.
  spin_->setLoopCount(-1);
  connect(spin_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    angle_ = value.toInt();
    update();
  });
}

void ActivityIndicator::setColor(const QColor& color) {
  color_ = color;
  update();
}

QSize ActivityIndicator::sizeHint() const { return {2 * radius_, 2 * radius_}; }

void ActivityIndicator::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // A quarter of the radius but at least 2: radius 10 gives 2.5, radius 18 gives 4.5.
  const qreal stroke = std::max(2.0, radius_ / 4.0);
  QPen pen(color_, stroke);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  // The pen is centred on the arc, so half its width is taken off each side to keep the ring from
  // being cut at the edge.
  const QRectF ring = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
  // Qt counts arcs in sixteenths of a degree, anticlockwise. The negated start makes the ring turn
  // clockwise; its length stays three quarters of a circle.
  painter.drawArc(ring, -angle_ * 16, 270 * 16);
}

void ActivityIndicator::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  spin_->start();
}

void ActivityIndicator::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  spin_->stop();
}

// --- IndeterminateBar ---

IndeterminateBar::IndeterminateBar(QColor color, QWidget* parent)
    : QWidget(parent), color_(std::move(color)), run_(new QVariantAnimation(this)) {
  setObjectName(QStringLiteral("indeterminateBar"));
  setFixedHeight(4);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  run_->setStartValue(0.0);
  run_->setEndValue(1.0);
  run_->setDuration(1400);
  run_->setLoopCount(-1);
  run_->setEasingCurve(QEasingCurve::InOutQuad);
  connect(run_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    at_ = value.toDouble();
    update();
  });
}

void IndeterminateBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF track = rect();
  QPainterPath clip;
  clip.addRoundedRect(track, track.height() / 2, track.height() / 2);
  // Rounds the ends of both the track and the segment, which is itself a plain rectangle.
  painter.setClipPath(clip);
  QColor pale = color_;
  pale.setAlphaF(0.18);
  painter.fillRect(track, pale);
  const double segment = track.width() * 0.35;
  // Runs from just off the left edge to just off the right, so the restart is not seen. At width
  // 240 the segment is 84 wide and x goes from -84 to 240, passing 78 (centred) when at_ is 0.5.
  const double x = -segment + (track.width() + segment) * at_;
  painter.fillRect(QRectF(x, 0, segment, track.height()), color_);
}

void IndeterminateBar::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  run_->start();
}

void IndeterminateBar::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  run_->stop();
}

// --- busyPage ---

QWidget* busyPage() {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->addStretch();
  column->addWidget(new ActivityIndicator(18), 0, Qt::AlignCenter);
  column->addStretch();
  return page;
}

}  // namespace norvale
