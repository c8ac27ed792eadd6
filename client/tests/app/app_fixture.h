/*
 * Brings up a server and the client's root window in one process, then drives them by finding
 * widgets by object name and clicking them. The calls build on each other: start() first,
 * seedDemoMenu() if products are needed, signIn(), shiftGateShown(), openShiftThroughGate(), and
 * stop() at the end. Waiting is done with QtTest's polling calls, which keep the event loop
 * turning so that the client's tasks can go on.
 */
#pragma once
// The client as the program wires it (every library's screens, the session controller, the
// start-up loader in the root window) against the real server of this build, for tests that go
// across screens as a till does: sign in, open the shift, move through the side menu.

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include "app/client_screens.h"
#include "core/box_fixture.h"
#include "core/session/auth_repository.h"
#include "platform/fonts.h"
#include "shell/app_loader.h"
#include "shell/controls/theme.h"
#include "shell/index_page.h"
#include "shell/navigator.h"
#include "shell/session_controller.h"
#include "shell/shell_hooks.h"
#include "shell/shift/shift_banner.h"
#include "support/client_helpers.h"
#include "support/programs.h"
#include "support/test_main.h"
#include "support/test_server.h"
#include "support/waits.h"

namespace norvale::test {

// Failures come out in two ways. The bool steps of set-up return false and leave the reason in
// error(). The void steps use QVERIFY and its relatives, which return only from the helper they
// stand in, so a caller runs on after a failure unless it checks QTest::currentTestFailed().
class AppFixture {
 public:
  bool start() {
    registerFonts();
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) applyTheme(*app);
    if (!server_.start()) return fail(server_.error());
    server_.useForClient();
    // A session kept from before could lead past the sign-in screen, which the last wait of
    // start() requires.
    AuthRepository::instance().clearSession();
    registerClientScreens();
    if (shellHooks().bootstrapFromStorage) shellHooks().bootstrapFromStorage();

    SessionController::ServerAccess access;
    // The server has already started by this point, so the controller is told at once that it is
    // ready and healthy, and a retry has nothing to do.
    access.waitUntilReady = []() -> QCoro::Task<std::expected<void, QString>> { co_return {}; };
    access.retry = []() -> QCoro::Task<void> { co_return; };
    access.checkHealth = []() -> QCoro::Task<bool> { co_return true; };
    SessionTimings timings;
    timings.healthChecks = 3;
    timings.healthInterval = std::chrono::milliseconds(10);
    timings.minimumSplash = std::chrono::milliseconds(10);
    controller_ = new SessionController(access, timings);

    RootWindow* window = Navigator::instance().window();
    window->resize(1366, 768);
    loader_ = new AppLoader(*controller_, std::chrono::milliseconds(0));
    Navigator::instance().setRoot(loader_);
    window->show();
    if (!QTest::qWaitForWindowExposed(window)) return fail(QStringLiteral("the window never showed"));
    controller_->start();
    if (!QTest::qWaitFor([&] { return loader_->view() == AppLoader::View::SignIn; }, 20000)) {
      return fail(QStringLiteral("the sign-in screen never showed"));
    }
    return true;
  }

  // The navigator is reset before the controller is deleted, because the loader it holds as root
  // was built on a reference to that controller.
  void stop() {
    Navigator::instance().reset();
    shellHooks() = {};
    delete controller_;
    controller_ = nullptr;
  }

  // The demo menu of a new shop (tools/demo-menu), created through the server's API.
  bool seedDemoMenu() {
    QProcess menu;
    menu.start(demoMenuBinary(), {QStringLiteral("--server"), QStringLiteral("http://127.0.0.1:%1").arg(server_.port())});
    // The exit code is read only once the process has finished; a timeout of 60 seconds or a
    // program that could not start fails first.
    if (!menu.waitForFinished(60000) || menu.exitCode() != 0) {
      return fail(QStringLiteral("demo menu: ") + QString::fromUtf8(menu.readAllStandardError()));
    }
    return true;
  }

  TestServer& server() { return server_; }
  SessionController& controller() { return *controller_; }
  AppLoader& loader() { return *loader_; }
  IndexPage* shell() const { return qobject_cast<IndexPage*>(loader_->page()); }
  const QString& error() const { return error_; }

  void resize(QSize size) { QVERIFY(resizeWindow(Navigator::instance().window(), size)); }

  void signIn(const QString& staffId, const QString& pin) {
    // login() takes the PIN first, the reverse of this method's order. Both are strings, so a swap
    // would still compile.
    QVERIFY(run(controller_->login(pin, staffId)));
    QTRY_COMPARE_WITH_TIMEOUT(loader_->view(), AppLoader::View::Shell, 10000);
  }

  void signOutIfSignedIn() {
    Navigator::instance().closeAll();
    if (loader_->view() == AppLoader::View::Shell) run(controller_->logout());
    QTRY_COMPARE_WITH_TIMEOUT(loader_->view(), AppLoader::View::SignIn, 10000);
  }

  // The shift gate of the first appearance of the shell: the open-shift form, or the offer to
  // resume a shift left open.
  bool shiftGateShown() {
    (void)QTest::qWaitFor([&] { return topHas("openShiftForm") || topHas("resumeShiftDialog"); }, 5000);
    // Looked up again because the wait's own result is dropped; after a timeout this gives false.
    return topHas("openShiftForm") || topHas("resumeShiftDialog");
  }

  // Call it once shiftGateShown() is true. With a shift left open, openingCash is ignored and that
  // shift is resumed.
  void openShiftThroughGate(const QString& openingCash) {
    if (topHas("resumeShiftDialog")) {
      click("resumeShiftButton");
    } else {
      auto* cash = inTop<QLineEdit>("openingCashField");
      QVERIFY(cash);
      cash->setText(openingCash);
      click("openShiftButton");
    }
    auto* banner = shell()->findChild<ShiftStatusBanner*>(QStringLiteral("shiftBanner"));
    QVERIFY(banner);
    QTRY_COMPARE_WITH_TIMEOUT(banner->headline(), QStringLiteral("Shift Open"), 15000);
  }

  void openShiftSheet() {
    auto* banner = shell()->findChild<ShiftStatusBanner*>(QStringLiteral("shiftBanner"));
    QVERIFY(banner);
    QTest::mouseClick(banner, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(topHas("activeShiftSheet"), 15000);
  }

  // Searches only the topmost route, so a widget in a covered dialog or in the shell beneath is
  // not found. Null also when the name belongs to a widget of another type.
  template <class T>
  static T* inTop(const char* name) {
    Route* top = Navigator::instance().top();
    return top ? top->findChild<T*>(QString::fromLatin1(name)) : nullptr;
  }
  static bool topHas(const char* name) { return inTop<QWidget>(name) != nullptr; }
  static void click(const char* name) {
    auto* button = inTop<QPushButton>(name);
    QVERIFY2(button, name);
    QTest::mouseClick(button, Qt::LeftButton);
  }

 private:
  bool fail(const QString& message) {
    error_ = message;
    return false;
  }

  // Declared before the server, so it is built first and destroyed last.
  BoxFixture boxes_;
  TestServer server_;
  // Owned here but deleted only in stop(), as there is no destructor to do it.
  SessionController* controller_ = nullptr;
  // Handed to the navigator as its root in start(); this class never deletes it.
  AppLoader* loader_ = nullptr;
  QString error_;
};

}  // namespace norvale::test
