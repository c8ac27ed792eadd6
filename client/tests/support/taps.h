#pragma once
// Taps as staff make them: where a widget shows on the window, so that whatever lies on top
// there (a dialog's barrier, say) takes the tap, as it would on the till.

#include <QTest>
#include <QWidget>
#include <QWindow>

#include "shell/navigator.h"

namespace norvale::test {

// Taps the middle of `widget` through the main window, once the widget shows.
inline void tapOnScreen(QWidget* widget) {
  QVERIFY(widget);
  QVERIFY(QTest::qWaitFor([widget] { return widget->isVisible(); }, 5000));
  QWidget* window = Navigator::instance().window();
  QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window, widget->rect().center()));
}

}  // namespace norvale::test
