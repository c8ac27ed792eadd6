/*
 * Tells a scanner from a typist by the time between key presses: the application-wide event filter
 * hands presses to feed(), which gathers their text and emits it as a code when Enter comes in
 * time.
 */
#include "billing/barcode_wedge.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>

namespace norvale {
namespace {

qint64 steadyNow() {
  static QElapsedTimer timer = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return timer.elapsed();
}

}  // namespace

BarcodeWedge::BarcodeWedge(std::function<qint64()> clock, QObject* parent) : QObject(parent) { setClock(clock); }

void BarcodeWedge::setClock(std::function<qint64()> clock) { clock_ = clock ? std::move(clock) : steadyNow; }

void BarcodeWedge::setListening(bool listening) {
  if (listening == listening_) return;
  listening_ = listening;
  if (listening) {
    QCoreApplication::instance()->installEventFilter(this);
  } else {
    QCoreApplication::instance()->removeEventFilter(this);
    buffer_.clear();
  }
}

void BarcodeWedge::feed(const QString& text, bool isEnter) {
  const qint64 now = clock_();
  // A gap of exactly 100 ms still counts. At 101 ms an Enter emits nothing, and a character starts
  // a new code.
  const bool inTime = !buffer_.isEmpty() && now - last_ <= kMaxGapMs;
  if (isEnter) {
    const QString code = inTime ? buffer_ : QString();
    buffer_.clear();
    if (!code.isEmpty()) emit scanned(code);
    return;
  }
  // Keys without printable text, such as Shift, neither end the code nor renew its time.
  if (text.isEmpty() || !text.at(0).isPrint()) return;
  if (!inTime) buffer_.clear();
  buffer_ += text;
  last_ = now;
}

bool BarcodeWedge::eventFilter(QObject* watched, QEvent* event) {
  // Key presses pass each window once before they reach the focused widget: reading them there
  // counts every press exactly once.
  if (event->type() == QEvent::KeyPress && watched->isWindowType() && (!active_ || active_())) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    feed(key->text(), enter);
  }
  // The press is not consumed, so the focused field still receives it.
  return QObject::eventFilter(watched, event);
}

}  // namespace norvale
