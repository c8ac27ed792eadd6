#pragma once
// Waiting in tests for the condition a check needs, never for a length of time: each wait ends
// as soon as its condition holds and fails after a limit generous for a loaded build machine.

#include <QSize>

class QWidget;

namespace norvale::test {

// The longest a test waits for what it needs: a screen's list, a stored sale, a printed job.
inline constexpr int kWaitMs = 20000;

// Delivers what the event loop has queued and what that queues in turn (window resizes,
// layouts, deferred deletes) until a pass delivers none: the state between two key presses.
bool settleLayouts(int timeoutMs = kWaitMs);

// What the window shows is complete: no request of the client is on its way (lists, pictures),
// no slide or fade runs, and the layouts have settled.
bool settleScreen(int timeoutMs = kWaitMs);

// The window at `size`, with its layouts settled for it.
bool resizeWindow(QWidget* window, QSize size, int timeoutMs = kWaitMs);

}  // namespace norvale::test
