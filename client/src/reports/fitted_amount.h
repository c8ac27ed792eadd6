// A card's amount on one line, its font stepped down until the whole amount fits.
#pragma once

#include <QFontMetrics>
#include <QLabel>
#include <QResizeEvent>
#include <QString>

#include "shell/controls/theme.h"

namespace norvale {

// A card's amount on one line: the font steps down (to no less than 14 px) until the whole
// amount fits the card, so a large month never wraps or is cut.
class FittedAmount : public QLabel {
 public:
  explicit FittedAmount(int largest) : largest_(largest) {
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setMinimumHeight(QFontMetrics(brandFont(largest_, 700)).height());
    setFont(brandFont(largest_, 700));
  }
  void setAmount(const QString& amount) {
    setText(amount);
    fit();
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    fit();
  }

 private:
  void fit() {
    int size = largest_;
    while (size > 14 && QFontMetrics(brandFont(size, 700)).horizontalAdvance(text()) > width()) --size;
    if (font().pixelSize() != size) setFont(brandFont(size, 700));
  }
  int largest_;
};

}  // namespace norvale
