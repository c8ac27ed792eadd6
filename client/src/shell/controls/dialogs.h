#pragma once
// Routes every screen opens over the main window: a plain dialog card, the bottom sheet, the
// right-hand panel and the confirmation dialog. Each returns at once with its route (see Navigator::waitFor to wait
// for it to close).

#include <qcoro/qcorotask.h>

#include <QString>
#include <functional>
#include <optional>

#include "shell/controls/theme.h"

class QFrame;
class QWidget;

namespace norvale {

class Route;

// A white card with rounded corners around `content`, `padding` inside.
QFrame* dialogCard(QWidget* content, int padding = 25);

// Opens `content` on a dialog card in the middle of the window. A tap outside closes it when
// `dismissible`.
Route* showDialog(QWidget* content, bool dismissible = true);

// Opens `content` on a white sheet rising from the bottom edge of the window, as high as it
// needs (the top of the window stays free) and as wide as it asks; a tap above it, or Escape,
// closes it.
Route* showBottomSheet(QWidget* content);

// Opens a panel at the right edge of the window, the window's full height and `width` wide (45 %
// of the window, but at least 560 where the window allows, when not given), sliding in: the title and a close button over a divider, then
// `content` with 20 around it. A tap on the dimmed barrier closes it.
Route* showSidebar(QWidget* content, const QString& title, std::optional<int> width = std::nullopt);

// The one confirmation dialog of the application, 380 wide: `heading`, then `message` (or
// `body`, for a question that needs more than words), then "Cancel" and the button `action`
// filled in the colour of `tone`. True only when `action` was pressed; "Cancel", a tap outside
// or Escape answer false. The dialog is closed before the answer comes back.
QCoro::Task<bool> confirm(QString heading, QString message, QString action, Tone tone = Tone::Danger);
QCoro::Task<bool> confirm(QString heading, QWidget* body, QString action, Tone tone = Tone::Danger);

// Fits the dialog route holding `inside` to its content again (after a message appeared or went
// away), so nothing is pushed off the card. Outside a route it does nothing.
void refitRoute(QWidget* inside);

}  // namespace norvale
