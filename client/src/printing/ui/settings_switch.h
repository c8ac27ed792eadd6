// The printer settings' on/off switch: a rounded track with a knob, brand green when on.
#pragma once

#include <QAbstractButton>
#include <QPainter>

#include "shell/controls/theme.h"

namespace norvale {

// An on/off switch: a rounded track with a knob, brand green when on.
class Switch : public QAbstractButton {
 public:
  explicit Switch(QWidget* parent = nullptr) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(52, 30);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(2, 4, -2, -4);
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? theme::brand : theme::inactive);
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const double knob = track.height() + 4;
    const double x = isChecked() ? track.right() - knob + 2 : track.left() - 2;
    p.setBrush(theme::surface);
    p.setPen(QPen(isChecked() ? theme::brand : theme::inactive, 1));
    p.drawEllipse(QRectF(x, track.center().y() - knob / 2, knob, knob));
  }
};

}  // namespace norvale
