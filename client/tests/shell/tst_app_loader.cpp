// The start-up router and the window: the splash for its minimum time even when the start-up
// is done sooner, the error view with its retry that shows the splash again and runs the
// sequence again, the sign-in screen and the main shell; the close button stops the server once
// and closes the window after it, and with a server found running the first close request (the
// close button, Ctrl-C) closes it at once; MainController keeps the shop type read at start.

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "core/box_fixture.h"
#include "core/session/auth_repository.h"
#include "core/storage/main_db.h"
#include "platform/fonts.h"
#include "platform/quit_signals.h"
#include "shell/app_loader.h"
#include "shell/index_page.h"
#include "shell/login_page.h"
#include "shell/main_controller.h"
#include "shell/navigator.h"
#include "shell/norvale_app.h"
#include "shell/pos_server_manager.h"
#include "shell/session_controller.h"
#include "support/scoped_env.h"
#include "support/child_process.h"
#include "support/client_helpers.h"
#include "support/programs.h"
#include "support/test_main.h"
#include "support/test_server.h"

using namespace norvale;
using namespace norvale::test;
using namespace std::chrono_literals;

namespace {

// Stands in for the server access of the start-up sequence. The functions capture this, so the
// object must outlive the controller; the tests declare it first, which destroys it last.
struct ScriptedServer {
  // Read anew at each health check, so a test can change it between two attempts.
  bool healthy = true;
  int sequences = 0;
  SessionController::ServerAccess access() {
    SessionController::ServerAccess a;
    // Waiting always succeeds and only counts the run, so a start-up can fail here through the
    // health checks alone.
    a.waitUntilReady = [this]() -> QCoro::Task<std::expected<void, QString>> {
      ++sequences;
      co_return {};
    };
    a.retry = []() -> QCoro::Task<void> { co_return; };
    a.checkHealth = [this]() -> QCoro::Task<bool> { co_return healthy; };
    return a;
  }
};

// Three checks 10 ms apart bring the error view quickly. The controller's own minimum splash of 50
// ms is kept far below the loader's kSplash, so the time the tests measure is the loader's.
SessionTimings quick() {
  SessionTimings t;
  t.healthChecks = 3;
  t.healthInterval = 10ms;
  t.minimumSplash = 50ms;
  return t;
}

constexpr auto kSplash = 600ms;

}  // namespace

// The start-up sequence is scripted, but sign-ins go to a real server shared by the class. Each
// test builds its own controller and its own loader or app.
class TstAppLoader : public QObject {
  Q_OBJECT

  BoxFixture boxes_;
  TestServer server_;

 private slots:
  void initTestCase() {
    registerFonts();
    QVERIFY2(server_.start(), qPrintable(server_.error()));
  }

  void init() {
    server_.useForClient();
    // A session left by an earlier test would lead the start-up to the shell instead of the
    // sign-in screen.
    AuthRepository::instance().clearSession();
  }

  void cleanup() { Navigator::instance().reset(); }

  void theSplashStaysItsMinimumThenTheSignInScreenShows() {
    ScriptedServer scripted;
    SessionController controller(scripted.access(), quick());
    // Started before the loader exists, so the measured time cannot be shorter than the splash
    // itself. The check below allows 20 ms for a timer that fires slightly early: with 600 ms, 580
    // passes.
    QElapsedTimer clock;
    clock.start();
    AppLoader loader(controller, kSplash);
    controller.start();
    QCOMPARE(loader.view(), AppLoader::View::Splash);
    QTRY_VERIFY_WITH_TIMEOUT(loader.view() != AppLoader::View::Splash, 20000);
    QCOMPARE(loader.view(), AppLoader::View::SignIn);
    QVERIFY2(clock.elapsed() >= kSplash.count() - 20, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(controller.phase(), BootstrapPhase::ready);
    QVERIFY(qobject_cast<LoginPage*>(loader.page()));
  }

  void theErrorViewRetriesWithTheSplashAgain() {
    ScriptedServer scripted;
    scripted.healthy = false;
    SessionController controller(scripted.access(), quick());
    AppLoader loader(controller, kSplash);
    controller.start();
    QTRY_COMPARE_WITH_TIMEOUT(loader.view(), AppLoader::View::Error, 5000);
    QCOMPARE(loader.errorView()->message(), QStringLiteral("Exception: Local POS server is unavailable."));
    // Several failed health checks still belong to one run of the sequence.
    QCOMPARE(scripted.sequences, 1);

    scripted.healthy = true;
    QElapsedTimer clock;
    clock.start();
    loader.retry();
    // retry switches the view and starts the sequence before it returns, so neither check waits.
    QCOMPARE(loader.view(), AppLoader::View::Splash);
    QCOMPARE(scripted.sequences, 2);  // the sequence runs again
    QTRY_COMPARE_WITH_TIMEOUT(loader.view(), AppLoader::View::SignIn, 5000);
    QVERIFY(clock.elapsed() >= kSplash.count() - 20);
  }

  void aSignInSwitchesToTheShellAndASignOutBack() {
    ScriptedServer scripted;
    SessionController controller(scripted.access(), quick());
    AppLoader loader(controller, 0ms);
    controller.start();
    QTRY_COMPARE_WITH_TIMEOUT(loader.view(), AppLoader::View::SignIn, 20000);
    const QString pin = QStringLiteral("3333");
    QVERIFY(run(controller.login(pin, DemoStaff::cashierId)));
    // The view has already changed when the login task ends. The same holds for the logout below.
    QCOMPARE(loader.view(), AppLoader::View::Shell);
    QVERIFY(qobject_cast<IndexPage*>(loader.page()));
    run(controller.logout());
    QCOMPARE(loader.view(), AppLoader::View::SignIn);
  }

  void closingTheWindowStopsTheServerOnceThenCloses() {
    ScriptedServer scripted;
    SessionController controller(scripted.access(), quick());
    int shutdowns = 0;
    bool releaseShutdown = false;
    // This shutdown hangs until the test releases it, which leaves time for a second close
    // request. The captured variables are declared before the app and so outlive it.
    NorvaleApp app(controller, [&]() -> QCoro::Task<void> {
      ++shutdowns;
      while (!releaseShutdown) co_await QCoro::sleepFor(10ms);
    });
    RootWindow* window = app.window();
    QCOMPARE(window->windowTitle(), QStringLiteral("Norvale"));
    window->show();
    QSignalSpy closed(&app, &NorvaleApp::closed);
    window->close();
    window->close();  // a second click while the server stops
    // The close request is held back: the window stays until the shutdown has ended.
    QVERIFY(window->isVisible());
    QCOMPARE(shutdowns, 1);
    releaseShutdown = true;
    QTRY_COMPARE(closed.size(), 1);
    QVERIFY(!window->isVisible());
    QCOMPARE(shutdowns, 1);
  }

  // The client that found the server already running (started by hand, as the README shows)
  // has nothing to stop: the first close request, the close button or Ctrl-C, closes the window
  // at once, and the server keeps running.
  void theFirstCloseActsWhenTheServerWasFoundRunning_data() {
    QTest::addColumn<bool>("byCtrlC");
    QTest::newRow("close button") << false;
    QTest::newRow("Ctrl-C") << true;
  }
  void theFirstCloseActsWhenTheServerWasFoundRunning() {
    QFETCH(bool, byCtrlC);
    QTemporaryDir elsewhere;
    QTemporaryDir support;
    const quint16 port = freeLoopbackPort();
    const auto onPort = clientServerPort(port);
    // Started by the test with a data folder of its own, so the manager below finds a running
    // server that it did not start.
    const auto external = startServer(serverBinary(), elsewhere.path(), port);
    QVERIFY(external);
    PosServerManager::Options options;
    options.programSource = serverBinary();
    options.supportFolder = support.path();
    PosServerManager manager(options);
    run(manager.initializeAndStart());
    QVERIFY(run(manager.waitUntilReady()));
    QVERIFY(manager.isReusingExternalServer());

    ScriptedServer scripted;
    SessionController controller(scripted.access(), quick());
    NorvaleApp app(controller, [&manager] { return manager.shutdown(); });
    RootWindow* window = app.window();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    handleQuitSignals([window] { window->close(); });
    // The handler holds a pointer to the app's window. The guard is declared after the app, so the
    // handler is gone before the window is.
    const auto forget = qScopeGuard([] { handleQuitSignals(nullptr); });
    QSignalSpy closed(&app, &NorvaleApp::closed);
    // With no handler in place SIGINT would end the test process itself.
    if (byCtrlC) {
      ::raise(SIGINT);
    } else {
      window->close();
    }
    QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 5000);
    QVERIFY(!window->isVisible());
    // The process must still be there and must also still answer.
    QVERIFY(external->isRunning());
    QVERIFY(isHealthy(port));
  }

  void mainControllerKeepsTheShopTypeReadAtStart() {
    BoxFixture::set({{"shop_type", "restaurant"}, {"branch_currency", "OMR"}});
    MainController& main = MainController::registerInstance();
    QCOMPARE(main.shopType(), QStringLiteral("restaurant"));
    QCOMPARE(main.currency(), QStringLiteral("OMR"));
    MainDB::setLicenseData({{"shop_type", "grocery"}});
    // Registering again after the licence data names another shop type must not change what was
    // read first.
    QCOMPARE(MainController::registerInstance().shopType(), QStringLiteral("restaurant"));
  }
};

NORVALE_TEST(TstAppLoader)
#include "tst_app_loader.moc"
