#include "shell/controls/after_paint.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace norvale {

namespace {

// Watches one widget for its next paint; lives with the context and goes once it has fired.
class PaintWaiter : public QObject {
 public:
  PaintWaiter(QWidget* widget, QObject* context, std::function<void()> then, int fallbackMs)
      : QObject(context), widget_(widget), then_(std::move(then)) {
    widget->installEventFilter(this);
    fallback_.setSingleShot(true);
    connect(&fallback_, &QTimer::timeout, this, &PaintWaiter::fire);
    fallback_.start(fallbackMs);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    // Posted, so that it runs after this frame's painting has ended, not in the middle of it.
    if (watched == widget_ && event->type() == QEvent::Paint && !fired_) {
      fallback_.stop();
      QTimer::singleShot(0, this, &PaintWaiter::fire);
      fired_ = true;
    }
    return false;
  }

 private:
  void fire() {
    fallback_.stop();
    if (widget_) widget_->removeEventFilter(this);
    std::function<void()> then = std::move(then_);
    then_ = nullptr;
    deleteLater();
    if (then) then();
  }

  QPointer<QWidget> widget_;
  std::function<void()> then_;
  QTimer fallback_;
  bool fired_ = false;
};

}  // namespace

void afterNextPaint(QWidget* widget, QObject* context, std::function<void()> then, int fallbackMs) {
  if (!widget || !context || !then) return;
  new PaintWaiter(widget, context, std::move(then), fallbackMs);
}

}  // namespace norvale
