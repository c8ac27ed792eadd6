#pragma once
// Shows a screen as the main window's page, as the shell would, with dialogs opening over it.
// With NORVALE_SHOT_DIR set, `shoot` also saves the window at 1024x768, 1366x768 and 1920x1080
// (for looking at the screens; the tests' checks do not depend on it).

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTest>
#include <QWidget>

#include "platform/fonts.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"
#include "support/waits.h"

namespace norvale::test {

template <class T>
T* host(T* screen) {
  if (!qEnvironmentVariableIsEmpty("NORVALE_SHOT_DIR")) {
    // The look of the running client: its fonts and theme.
    static const bool styled = [] {
      registerFonts();
      applyTheme(*qApp);
      return true;
    }();
    Q_UNUSED(styled);
  }
  RootWindow* window = Navigator::instance().window();
  window->resize(1280, 800);
  Navigator::instance().setRoot(screen);
  window->show();
  return screen;
}

inline void shoot(const QString& name) {
  const QString dir = qEnvironmentVariable("NORVALE_SHOT_DIR");
  if (dir.isEmpty()) return;
  RootWindow* window = Navigator::instance().window();
  const QSize before = window->size();
  for (const QSize size : {QSize(1024, 768), QSize(1366, 768), QSize(1920, 1080)}) {
    QVERIFY(resizeWindow(window, size));
    QVERIFY(settleScreen());
    window->grab().save(
        QDir(dir).filePath(QStringLiteral("%1-%2x%3.png").arg(name).arg(size.width()).arg(size.height())));
  }
  (void)resizeWindow(window, before);  // back for the test's own checks; one that cannot shrink says so
}

}  // namespace norvale::test
