#pragma once
// Driving and timing the client's event loop: its turns, waits and settling, stall and paint probes, and series of runs.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <vector>

#include "bench_stats.h"

namespace norvale::bench {

inline double elapsedMs(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

// Stops the benchmark: unwound to main, so that the server and the demo back office it started
// are stopped with it.
struct Stopped {
  QString why;
};
[[noreturn]] inline void die(const QString& why) { throw Stopped{why}; }

// One turn of the event loop, with the deletions it has been asked for: outside a running
// exec() Qt leaves them to the caller (as QTest::qWait does), and screens left behind would stay
// on the window and be painted with every frame.
inline void turn() {
  QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Handles events until `done` holds; false after `timeoutMs`.
template <class F>
inline bool waitUntil(F done, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > timeoutMs) return false;
    turn();
  }
  return true;
}

// Handles events for `ms`.
inline void pump(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) turn();
}

// Handles events until the loop has been quiet (no turn over 5 ms) for 100 ms, 10 s at most: a
// screen that has just shown a long list lays it out (and out again as its scroll bar comes) over
// its first turns, and a measurement of what follows must not be charged with that.
inline void settle() {
  QElapsedTimer total, quiet, turnTime;
  total.start();
  quiet.start();
  while (quiet.elapsed() < 100 && total.elapsed() < 10000) {
    turnTime.start();
    turn();
    if (turnTime.nsecsElapsed() > 5'000'000) quiet.restart();
  }
}

// The longest gap between two turns of a 1 ms timer while it runs: the worst stall of the event
// loop in that time.
class StallProbe {
 public:
  StallProbe() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      worst_ = std::max(worst_, elapsedMs(since_));
      since_.restart();
    });
  }
  void start() {
    worst_ = 0;
    since_.start();
    timer_.start();
  }
  double stop() {
    timer_.stop();
    return std::max(worst_, elapsedMs(since_));
  }
  double worstSoFar() const { return std::max(worst_, elapsedMs(since_)); }

 private:
  QTimer timer_;
  QElapsedTimer since_;
  double worst_ = 0;
};

// Notes the paints of a widget and of everything inside it.
class PaintWatch : public QObject {
 public:
  explicit PaintWatch(QWidget* root = nullptr) : root_(root) { qApp->installEventFilter(this); }
  ~PaintWatch() override { qApp->removeEventFilter(this); }
  void watch(QWidget* root) {
    root_ = root;
    paints = 0;
  }
  int paints = 0;
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Paint && root_) {
      auto* widget = qobject_cast<QWidget*>(object);
      if (widget && (widget == root_ || root_->isAncestorOf(widget))) ++paints;
    }
    return false;
  }

 private:
  QPointer<QWidget> root_;
};

// The event that ran longest before the next one began (nested deliveries count for their
// outer event), to tell which piece of work a stall is.
class LongestEvent : public QObject {
 public:
  LongestEvent() { qApp->installEventFilter(this); clock_.start(); }
  ~LongestEvent() override { qApp->removeEventFilter(this); }
  double worstMs = 0;
  QString worstWhat;
  bool eventFilter(QObject* object, QEvent* event) override {
    const double now = elapsedMs(clock_);
    if (now - lastStart_ > worstMs) {
      worstMs = now - lastStart_;
      worstWhat = lastWhat_;
    }
    lastStart_ = now;
    lastWhat_ = QStringLiteral("%1 %2 (%3)").arg(QString::fromLatin1(object->metaObject()->className()),
                                                 object->objectName()).arg(static_cast<int>(event->type()));
    return false;
  }

 private:
  QElapsedTimer clock_;
  double lastStart_ = 0;
  QString lastWhat_;
};

// A series of runs, printed as its median, 95th percentile and range against a target.
struct Series {
  const char* name;
  double targetMs;
  std::vector<double> ms;
  void add(double v) { ms.push_back(v); }
  void print() const {
    const bench::Spread s = bench::spreadOf(ms);
    const double p95 = bench::rankPercentile(ms, 0.95);
    std::printf("%-60s runs %3zu  median %7.1f  p95 %7.1f  range %6.1f-%-7.1f ms", name, s.count, s.median, p95,
                s.low, s.high);
    if (targetMs > 0) std::printf("  target < %.0f ms: %s", targetMs, p95 < targetMs ? "met" : "MISSED");
    std::printf("\n");
    std::fflush(stdout);
  }
};

}  // namespace norvale::bench
