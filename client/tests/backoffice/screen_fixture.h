#pragma once
// Helpers of the back-office screen tests: a signed-in member, the screen in the main window at a
// till's size, the routes opened over it, and the widgets and messages on them.

#include <QAbstractButton>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include "core/session/auth_repository.h"
#include "core/storage/main_db.h"
#include "shell/controls/snack.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"
#include "support/client_helpers.h"
#include "support/waits.h"

namespace norvale::test {

// Signs the member in through the client, as the session controller does.
inline bool signInMember(const QString& staffId, const QString& pin) {
  auto session = run(AuthRepository::instance().login(pin, staffId));
  if (!session) return false;
  MainDB::setCurrentUserId(staffId);
  return true;
}

// Shows `screen` as the window's page at 1280 x 800.
inline void showScreen(QWidget* screen) {
  RootWindow* window = Navigator::instance().window();
  window->resize(1280, 800);
  Navigator::instance().setRoot(screen);
  window->show();
  QCoreApplication::processEvents();
}

// The topmost route's content when it is a T named `name` (a page pushed as it is), else the
// first widget of type T named `name` inside it (a dialog's body).
template <class T = QWidget>
T* onTop(const QString& name = {}) {
  Route* top = Navigator::instance().top();
  if (!top) return nullptr;
  if (auto* content = qobject_cast<T*>(top->content()); content && (name.isEmpty() || content->objectName() == name)) {
    return content;
  }
  return top->content()->findChild<T*>(name);
}

template <class T = QWidget>
T* within(const QWidget* root, const QString& name = {}) {
  return root ? root->findChild<T*>(name) : nullptr;
}

// The button showing `label` below `root`.
inline QAbstractButton* buttonLabelled(const QWidget* root, const QString& label) {
  if (!root) return nullptr;
  for (QAbstractButton* b : root->findChildren<QAbstractButton*>()) {
    if (b->text() == label && b->isVisible()) return b;
  }
  return nullptr;
}

inline void click(QWidget* widget) {
  QVERIFY(widget);
  QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

inline void type(QLineEdit* field, const QString& text) {
  QVERIFY(field);
  field->clear();
  QTest::keyClicks(field, text);
}

inline bool snackIsRed() {
  QWidget* card = currentSnack();
  return card && card->styleSheet().contains(theme::danger.name(), Qt::CaseInsensitive);
}

// For a person looking at the screens: with NORVALE_SHOT_DIR set (and the tests run on an X
// display), the window is put at a small till's size, a common laptop's and full HD, and each is
// saved from the display as <dir>/<name>-<width>.png. Without it, nothing happens.
inline void shoot(const QString& name) {
  const QString dir = qEnvironmentVariable("NORVALE_SHOT_DIR");
  if (dir.isEmpty()) return;
  RootWindow* window = Navigator::instance().window();
  const QSize before = window->size();
  for (const QSize size : {QSize(1024, 768), QSize(1366, 768), QSize(1920, 1080)}) {
    window->move(0, 0);
    QVERIFY(resizeWindow(window, size));
    QVERIFY(settleScreen());
    const QString file =
        dir + QStringLiteral("/") + name + QStringLiteral("-") + QString::number(size.width()) + QStringLiteral(".png");
    const QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty() ||
        QProcess::execute(
            QStringLiteral("import"),
            {QStringLiteral("-display"), display, QStringLiteral("-window"), QStringLiteral("root"),
             QStringLiteral("-crop"), QStringLiteral("%1x%2+0+0").arg(size.width()).arg(size.height()), file}) != 0) {
      window->grab().save(file);
    }
  }
  (void)resizeWindow(window, before);  // back for the test's own checks; one that cannot shrink says so
}

}  // namespace norvale::test
