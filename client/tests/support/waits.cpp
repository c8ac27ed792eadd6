#include "support/waits.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QGraphicsObject>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QNetworkReply>
#include <QTest>
#include <QWidget>

namespace norvale::test {
namespace {

// Counts the deliveries that change what is laid out where.
class LayoutWork : public QObject {
 public:
  int seen = 0;
  QString first;  // what a pass laid out first, for a failure's message

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    switch (event->type()) {
      case QEvent::LayoutRequest:
      case QEvent::PolishRequest:
      case QEvent::Resize:
      case QEvent::Move:
      case QEvent::Show:
      case QEvent::Hide:
      case QEvent::DeferredDelete:
        if (seen++ == 0) first = QString::fromLatin1(object->metaObject()->className()) + ' ' + object->objectName();
        break;
      default:
        break;
    }
    return false;
  }
};

// Told when an event posted behind everything queued before it comes through.
class Marker : public QObject {
 public:
  static QEvent::Type type() {
    static const auto registered = static_cast<QEvent::Type>(QEvent::registerEventType());
    return registered;
  }
  bool reached = false;

 protected:
  bool event(QEvent* event) override {
    if (event->type() != type()) return QObject::event(event);
    reached = true;
    return true;
  }
};

// Every object the client's requests and animations may hang from: the application's own
// children, every window's widgets and the items of their graphics scenes (a chart's series).
template <class T>
QList<T*> everywhere() {
  QList<T*> found = qApp->findChildren<T*>();
  for (QWidget* window : QApplication::topLevelWidgets()) {
    found += window->findChildren<T*>();
    for (const QGraphicsView* view : window->findChildren<QGraphicsView*>()) {
      if (!view->scene()) continue;
      for (QGraphicsItem* item : view->scene()->items()) {
        if (QGraphicsObject* object = item->toGraphicsObject()) found += object->findChildren<T*>();
      }
    }
  }
  return found;
}

bool requestOnItsWay() {
  for (QNetworkReply* reply : everywhere<QNetworkReply>()) {
    if (reply->isRunning()) return true;
  }
  return false;
}

// A slide or fade runs; the endless ones (a spinner while something loads) do not count.
bool transitionRunning() {
  for (QAbstractAnimation* animation : everywhere<QAbstractAnimation>()) {
    if (animation->state() == QAbstractAnimation::Running && animation->loopCount() >= 0) return true;
  }
  return false;
}

}  // namespace

bool settleLayouts(int timeoutMs) {
  LayoutWork work;
  qApp->installEventFilter(&work);
  Marker marker;
  const QDeadlineTimer deadline(timeoutMs);
  for (;;) {
    work.seen = 0;
    marker.reached = false;
    QCoreApplication::postEvent(&marker, new QEvent(Marker::type()), Qt::LowEventPriority);
    while (!marker.reached) {
      if (deadline.hasExpired()) {
        qWarning("the layouts never settled: %s still moves", qPrintable(work.first));
        return false;
      }
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (work.seen == 0) return true;
  }
}

bool settleScreen(int timeoutMs) {
  const QDeadlineTimer deadline(timeoutMs);
  return QTest::qWaitFor(
      [&] {
        return settleLayouts(static_cast<int>(deadline.remainingTime())) && !requestOnItsWay() && !transitionRunning();
      },
      timeoutMs);
}

bool resizeWindow(QWidget* window, QSize size, int timeoutMs) {
  window->resize(size);
  if (!QTest::qWaitFor([&] { return window->size() == size; }, timeoutMs)) {
    const QSize least = window->minimumSizeHint().expandedTo(window->minimumSize());
    qWarning("the window stayed %dx%d, not %dx%d (it needs %dx%d)", window->width(), window->height(), size.width(),
             size.height(), least.width(), least.height());
    return false;
  }
  return settleLayouts(timeoutMs);
}

}  // namespace norvale::test
