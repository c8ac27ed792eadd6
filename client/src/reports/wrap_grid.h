// A box whose widgets wrap in rows, each as wide as a rule gives for the box's width.
#pragma once

#include <QResizeEvent>
#include <QWidget>
#include <algorithm>
#include <functional>

#include "shell/controls/flow_layout.h"

namespace norvale {

// A box whose widgets wrap in rows with 16 between them, each as wide as `rule` gives for the
// box's width.
class WrapGrid : public QWidget {
 public:
  explicit WrapGrid(std::function<int(int)> rule) : rule_(std::move(rule)) {
    flow_ = new FlowLayout(this, 16, 16);
    flow_->setContentsMargins(0, 0, 0, 0);
  }
  void add(QWidget* widget) {
    flow_->addWidget(widget);
    widget->setFixedWidth(std::max(1, rule_(width())));
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    const int itemWidth = std::max(1, rule_(event->size().width()));
    for (int i = 0; i < flow_->count(); ++i) {
      if (QWidget* widget = flow_->itemAt(i)->widget()) widget->setFixedWidth(itemWidth);
    }
    QWidget::resizeEvent(event);
  }

 private:
  std::function<int(int)> rule_;
  FlowLayout* flow_;
};

}  // namespace norvale
