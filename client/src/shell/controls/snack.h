#pragma once
// The transient message of every screen: one card near the top of the main window, shown for
// 1.8 s. A new message replaces the shown one at once. The card never takes a tap: whatever lies
// beneath it stays usable.
//
// Colours by meaning: the default green for a success, the brand green for a completed sale,
// red (700) with Icon::Error for a failure or refusal, orange for a warning (Icon::Lock when a
// permission is missing).

#include <QColor>
#include <QString>
#include <chrono>

#include "shell/controls/icons.h"
#include "shell/controls/theme.h"

class QWidget;

namespace norvale {

struct SnackOptions {
  QColor color = theme::successBright;
  Icon icon = Icon::CheckCircle;
};

// Shows the message and returns at once. Before the main window is on screen the message waits
// one turn of the event loop; if the window is still not shown then, it appears as a bar at the
// bottom of the window for 1.5 s; without any window it is dropped.
void snack(const QString& message, SnackOptions options = {});

// The outcome messages every screen shows: a success in green with a check; a refusal or failure
// in red with the error sign; a refusal of the client's own permission check in orange with the
// lock sign.
void showSuccess(const QString& message);
void showFailure(const QString& message);
void showLocked(const QString& message);

struct SnackTimings {
  std::chrono::milliseconds shown{1800};
  std::chrono::milliseconds fallbackShown{1500};
};
SnackTimings& snackTimings();

// The card on screen (the top overlay's, else the bottom bar's), or null.
QWidget* currentSnack();
// Its message; empty when none is shown.
QString currentSnackText();
// Whether the shown card is the bottom bar.
bool currentSnackIsBottomBar();

}  // namespace norvale
