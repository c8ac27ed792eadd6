// The pieces every delivery tab is built of: cards, scrolling, empty states, content swaps.
#pragma once

#include <qcoro/qcorotask.h>

#include <QColor>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <functional>

#include "shell/controls/icons.h"
#include "shell/controls/theme.h"

class QFrame;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace norvale::delivery_tab_parts {

// A white card of a fixed width.
QFrame* card(const QString& name, int width);
// `inner` in a frameless area that scrolls up and down only.
QScrollArea* scrolling(QWidget* inner);
// The icon and message a tab shows when it has nothing to list.
QWidget* emptyState(Icon icon, const QString& message);
// A progress ring over the message, while a tab's list is being read.
QWidget* loadingState(const QString& message);
// A time in milliseconds since the epoch, in the till's time zone.
QDateTime localTime(qint64 ms);
// Puts `next` in the column in place of `content`.
void replaceContent(QVBoxLayout* column, QPointer<QWidget>& content, QWidget* next);
// Reads the server's open orders into the device's shadows for a tab: `setLoading(true)` before,
// `setLoading(false)` once the answer is in, unless the tab has gone meanwhile.
QCoro::Task<void> loadShadows(QPointer<QWidget> tab, std::function<void(bool)> setLoading);

}  // namespace norvale::delivery_tab_parts
