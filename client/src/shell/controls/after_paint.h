#pragma once
// Staged building of a screen: the part the eye lands on is built and painted first, and each
// further part waits for the frame before it, so no single turn of the event loop builds,
// styles, lays out and paints a whole screen.

#include <functional>

class QObject;
class QWidget;

namespace norvale {

// Runs `then` once, on a turn of the event loop after `widget` has next been painted (its frame
// is on the screen), or after `fallbackMs` when no paint comes by then (a widget that is hidden
// or covered). Never runs once `context` is gone.
void afterNextPaint(QWidget* widget, QObject* context, std::function<void()> then, int fallbackMs = 100);

}  // namespace norvale
