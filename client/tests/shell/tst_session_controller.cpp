// The session controller against the real server: the start-up phases (ready, health,
// configuration, staff list, signed out or a validated session), a server that never becomes
// healthy or never ready and the retry, sign-in refusals (wrong PIN, throttle, unreachable
// server), sign-out, and an expired session.

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include "core/box_fixture.h"
#include "core/cache/app_user_db.h"
#include "core/session/auth_repository.h"
#include "core/storage/main_db.h"
#include "shell/controls/snack.h"
#include "shell/navigator.h"
#include "shell/session_controller.h"
#include "shell/shell_hooks.h"
#include "support/client_helpers.h"
#include "support/scoped_env.h"
#include "support/test_main.h"
#include "support/test_server.h"

using namespace norvale;
using namespace norvale::test;
using namespace std::chrono_literals;

namespace {

// A server access whose ready wait and health check the test scripts.
struct ScriptedServer {
  std::optional<QString> readyError;  // the ready wait's error, if any
  std::function<bool()> healthy = [] { return true; };
  int readyWaits = 0;
  int healthChecks = 0;
  int retries = 0;

  SessionController::ServerAccess access() {
    SessionController::ServerAccess a;
    a.waitUntilReady = [this]() -> QCoro::Task<std::expected<void, QString>> {
      ++readyWaits;
      if (readyError) co_return std::unexpected(*readyError);
      co_return {};
    };
    a.retry = [this]() -> QCoro::Task<void> {
      ++retries;
      co_return;
    };
    a.checkHealth = [this]() -> QCoro::Task<bool> {
      ++healthChecks;
      co_return healthy();
    };
    return a;
  }
};

SessionTimings fastTimings() {
  SessionTimings t;
  t.healthInterval = 10ms;
  t.minimumSplash = 300ms;
  return t;
}

// Every phase and status text the controller went through.
struct Trail {
  QList<BootstrapPhase> phases;
  QStringList statuses;
  void watch(SessionController& c) {
    phases.append(c.phase());
    statuses.append(c.statusText());
    QObject::connect(&c, &SessionController::changed, &c, [this, &c] {
      if (phases.last() != c.phase()) phases.append(c.phase());
      if (statuses.last() != c.statusText()) statuses.append(c.statusText());
    });
  }
};

// Starts the controller as the shell does and waits for its bootstrap to end, as the sign-in
// page does: a sign-in made while the bootstrap still restores the session would race it.
bool startedAndReady(SessionController& controller) {
  controller.start();
  return QTest::qWaitFor([&controller] { return controller.phase() == BootstrapPhase::ready; }, 60000);
}

}  // namespace

class TstSessionController : public QObject {
  Q_OBJECT

  BoxFixture boxes_;
  TestServer server_;
  int clearedShifts_ = 0;
  int validatedShifts_ = 0;

  AuthRepository& auth() { return AuthRepository::instance(); }

 private slots:
  void initTestCase() {
    QVERIFY2(server_.start(), qPrintable(server_.error()));
    shellHooks().clearLocalShift = [this] { ++clearedShifts_; };
    shellHooks().validateCurrentShift = [this]() -> QCoro::Task<void> {
      ++validatedShifts_;
      co_return;
    };
    RootWindow* window = Navigator::instance().window();
    window->resize(1280, 800);
    window->show();
  }

  void cleanupTestCase() {
    shellHooks() = {};
    Navigator::instance().reset();
  }

  void init() {
    server_.useForClient();
    auth().clearSession();
    clearedShifts_ = 0;
    validatedShifts_ = 0;
    BoxFixture::set({});
  }

  void aFreshStartEndsSignedOutWithSettingsAndStaff() {
    ScriptedServer scripted;
    // A splash far longer than any start: a start that waited for it could not pass for one
    // that did not, however loaded the machine.
    SessionTimings timings = fastTimings();
    timings.minimumSplash = 30min;
    SessionController controller(scripted.access(), timings);
    Trail trail;
    trail.watch(controller);
    QElapsedTimer clock;
    clock.start();
    run(controller.bootstrap());

    QCOMPARE(trail.phases,
             (QList<BootstrapPhase>{BootstrapPhase::idle, BootstrapPhase::loading, BootstrapPhase::ready}));
    QCOMPARE(trail.statuses,
             (QStringList{"Starting POS server...", "Starting POS Server...", "Checking server health...",
                          "Syncing device data...", "Restoring local session..."}));
    QVERIFY(!controller.isLoggedIn());
    QVERIFY(!controller.errorText());
    QCOMPARE(scripted.healthChecks, 1);
    // Signed out ends early: no minimum splash time.
    QVERIFY2(clock.elapsed() < std::chrono::milliseconds(timings.minimumSplash).count() / 2,
             qPrintable(QString::number(clock.elapsed())));
    // The snapshot and the staff list came from the server.
    QCOMPARE(MainDB::storeName().value_or(QString()), QStringLiteral("Norvale Demo Café"));
    QVERIFY(controller.syncStatus().has_value());
    // The server's own sync state: the demo back office was reached at start-up.
    QVERIFY2(controller.syncStatusLabel().startsWith(QStringLiteral("Last sync ")), qPrintable(controller.syncStatusLabel()));
    const auto staff = run(AppUserDB::fetchAll());
    QVERIFY(staff.size() >= 4);

    // Without force a second call does nothing.
    run(controller.bootstrap());
    QCOMPARE(scripted.readyWaits, 1);
  }

  void aHeldSessionIsValidatedAndLoaded() {
    QVERIFY(run(auth().login(QStringLiteral("2222"), DemoStaff::managerId)));
    ScriptedServer scripted;
    SessionController controller(scripted.access(), fastTimings());
    Trail trail;
    trail.watch(controller);
    // Started before the bootstrap, so the splash it keeps up is all inside the measure.
    QElapsedTimer clock;
    clock.start();
    controller.start();  // mirrors the held session, starts bootstrap
    QVERIFY(controller.isLoggedIn());
    QTRY_COMPARE_WITH_TIMEOUT(controller.phase(), BootstrapPhase::ready, 60000);
    QVERIFY(clock.elapsed() >= fastTimings().minimumSplash.count() - 50);
    QVERIFY(trail.statuses.contains("Validating session..."));
    QCOMPARE(controller.currentStaff()->id, DemoStaff::managerId);
    QCOMPARE(MainDB::currentUserId().value_or(QString()), DemoStaff::managerId);
    QCOMPARE(validatedShifts_, 1);
  }

  void aServerThatNeverTurnsHealthyEndsInTheErrorAndRetryStartsOver() {
    ScriptedServer scripted;
    bool serverUp = false;
    scripted.healthy = [&serverUp] { return serverUp; };
    SessionController controller(scripted.access(), fastTimings());
    QElapsedTimer clock;
    clock.start();
    run(controller.bootstrap());
    QCOMPARE(controller.phase(), BootstrapPhase::error);
    QCOMPARE(controller.errorText().value_or(QString()), QStringLiteral("Exception: Local POS server is unavailable."));
    QCOMPARE(scripted.healthChecks, 20);
    QVERIFY(clock.elapsed() >= fastTimings().minimumSplash.count() - 50);  // the failure stays on screen
    QCOMPARE(scripted.retries, 0);

    // The retry starts the server over, then runs the sequence again.
    serverUp = true;
    run(controller.bootstrap(true));
    QCOMPARE(scripted.retries, 1);
    QCOMPARE(controller.phase(), BootstrapPhase::ready);
    QVERIFY(!controller.errorText());
  }

  void aServerThatNeverBecomesReadyEndsInTheError() {
    ScriptedServer scripted;
    scripted.readyError = QStringLiteral("The POS server did not become ready within 60 seconds.");
    SessionController controller(scripted.access(), fastTimings());
    run(controller.bootstrap());
    QCOMPARE(controller.phase(), BootstrapPhase::error);
    QCOMPARE(controller.errorText().value_or(QString()),
             QStringLiteral("Exception: The POS server did not become ready within 60 seconds."));
    QCOMPARE(scripted.healthChecks, 0);

    scripted.readyError.reset();
    run(controller.bootstrap(true));
    QCOMPARE(scripted.retries, 1);
    QCOMPARE(controller.phase(), BootstrapPhase::ready);
  }

  void signInRefusals_data() {
    QTest::addColumn<QString>("staffId");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<int>("wrongBefore");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");  // how the red message begins
    QTest::newRow("wrong PIN") << DemoStaff::waiterId << "0000" << 0 << "invalid credentials"
                               << "Invalid credentials.";
    // Five wrong PINs in a row lock the member out, the right PIN included.
    QTest::newRow("throttled") << DemoStaff::ownerId << "1111" << 5 << "too many failed PIN attempts"
                               << "Too many failed PIN attempts";
  }
  void signInRefusals() {
    QFETCH(QString, staffId);
    QFETCH(QString, pin);
    QFETCH(int, wrongBefore);
    QFETCH(QString, message);
    QFETCH(QString, shown);
    ScriptedServer scripted;
    SessionController controller(scripted.access(), fastTimings());
    QVERIFY(startedAndReady(controller));
    const QString wrong = QStringLiteral("9999");
    for (int i = 0; i < wrongBefore; ++i) run(controller.login(wrong, staffId));
    const auto result = run(controller.login(pin, staffId));
    QVERIFY(!result);
    QVERIFY2(result.error().message.startsWith(message), qPrintable(result.error().message));
    QVERIFY(!controller.isLoggingIn());
    QVERIFY(!controller.isLoggedIn());
    // The same message in a red snack, as a sentence.
    QVERIFY2(currentSnackText().startsWith(shown) && currentSnackText().endsWith(QLatin1Char('.')),
             qPrintable(currentSnackText()));
  }

  void anUnreachableServerGivesTheReachabilityMessage() {
    ScriptedServer scripted;
    SessionController controller(scripted.access(), fastTimings());
    std::optional<ScopedEnv> nowhere(std::in_place, "NORVALE_SERVER_PORT", "1");  // nothing listens there
    const QString pin = QStringLiteral("3333");
    const auto result = run(controller.login(pin, DemoStaff::cashierId));
    nowhere.reset();
    QVERIFY(!result);
    QCOMPARE(result.error().message, QStringLiteral("Unable to sign in. Check that the local server is reachable."));
    QVERIFY(!controller.isLoggingIn());
  }

  void signInThenSignOutClearsEveryLocalTrace() {
    ScriptedServer scripted;
    SessionController controller(scripted.access(), fastTimings());
    QVERIFY(startedAndReady(controller));
    const QString pin = QStringLiteral("3333");
    QVERIFY(run(controller.login(pin, DemoStaff::cashierId)));
    QVERIFY(controller.isLoggedIn());
    QCOMPARE(controller.currentStaff()->name, QStringLiteral("Sara Mendes"));
    QCOMPARE(MainDB::currentUserId().value_or(QString()), DemoStaff::cashierId);
    QCOMPARE(validatedShifts_, 1);

    run(controller.logout());
    QVERIFY(!controller.isLoggedIn());
    QVERIFY(!controller.isLoggingOut());
    QVERIFY(!controller.lastLogoutExpired());
    QCOMPARE(controller.phase(), BootstrapPhase::ready);
    QVERIFY(!MainDB::currentUserId());
    QCOMPARE(clearedShifts_, 1);
    QVERIFY(!auth().currentSession());
  }

  // A sign-out while the sign-in still loads its follow-up work (the shift check here never
  // ends) leaves the controller signed out and ready for the next PIN, not "signing in".
  void aSignOutDuringTheSignInsFollowUpEndsThatSignIn() {
    ScriptedServer scripted;
    SessionController controller(scripted.access(), fastTimings());
    QVERIFY(startedAndReady(controller));
    const auto validate = shellHooks().validateCurrentShift;
    auto held = std::make_shared<bool>(true);
    shellHooks().validateCurrentShift = [held]() -> QCoro::Task<void> {
      while (*held) co_await QCoro::sleepFor(std::chrono::milliseconds(10));
      co_return;
    };
    auto signIn = controller.login(QStringLiteral("3333"), DemoStaff::cashierId);
    QTRY_VERIFY_WITH_TIMEOUT(controller.isLoggedIn(), 20000);
    QVERIFY(controller.isLoggingIn());
    run(controller.logout());
    QVERIFY(!controller.isLoggedIn());
    QVERIFY(!controller.isLoggingIn());
    *held = false;  // the follow-up work ends after the sign-out
    QVERIFY(run(std::move(signIn)));
    QVERIFY(!controller.isLoggingIn());
    QVERIFY(!controller.isLoggedIn());
    shellHooks().validateCurrentShift = validate;
  }

  void anExpiredSessionSignsOutWithTheNoticeUntilTheNextSignIn() {
    ScriptedServer scripted;
    SessionController controller(scripted.access(), fastTimings());
    QVERIFY(startedAndReady(controller));
    const QString pin = QStringLiteral("3333");
    QVERIFY(run(controller.login(pin, DemoStaff::cashierId)));

    run(auth().handleExpiredSession());  // what the link does when the session cannot be renewed
    QTRY_VERIFY(!controller.isLoggedIn());
    QVERIFY(controller.lastLogoutExpired());
    QCOMPARE(currentSnackText(), QStringLiteral("Session expired. Please sign in again."));
    QCOMPARE(clearedShifts_, 1);

    // A new sign-in clears the notice as soon as it starts.
    auto signIn = controller.login(pin, DemoStaff::cashierId);
    QVERIFY(!controller.lastLogoutExpired());
    QVERIFY(run(std::move(signIn)));
  }

  void configurationRefreshesOnlyWhileSignedIn() {
    ScriptedServer scripted;
    SessionController controller(scripted.access(), fastTimings());
    QVERIFY(startedAndReady(controller));
    QSignalSpy changes(&controller, &SessionController::changed);
    run(controller.refreshConfigs());
    run(controller.manualRefreshConfigs());
    QCOMPARE(changes.size(), 0);  // signed out: nothing runs, no message
    QVERIFY(!currentSnack() || currentSnackText() != QStringLiteral("Configurations refreshed"));

    const QString pin = QStringLiteral("2222");
    QVERIFY(run(controller.login(pin, DemoStaff::managerId)));
    DB::configs().remove(QStringLiteral("branch_name"));
    run(controller.manualRefreshConfigs());
    QCOMPARE(currentSnackText(), QStringLiteral("Configurations refreshed"));
    QVERIFY(!controller.isSyncing());
    QCOMPARE(MainDB::storeName().value_or(QString()), QStringLiteral("Norvale Demo Café"));
  }

  void syncStatusLabels_data() {
    QTest::addColumn<bool>("hasStatus");
    QTest::addColumn<bool>("inProgress");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QDateTime>("lastSyncAt");
    QTest::addColumn<int>("active");  // -1 not said, 0 off, 1 on
    QTest::addColumn<QString>("label");
    const QDateTime afternoon(QDate(2025, 3, 1), QTime(15, 7));
    const QDateTime today(QDate::currentDate(), QTime(0, 5));
    QTest::newRow("no status") << false << false << "" << QDateTime() << -1 << "Sync status unavailable";
    QTest::newRow("in progress") << true << true << "boom" << afternoon << 1 << "Sync in progress";
    QTest::newRow("error before time") << true << false << "back office unreachable" << afternoon << 1
                                       << "Sync failed: Back office unreachable";
    QTest::newRow("never synced") << true << false << "" << QDateTime() << 1 << "Not synced yet";
    QTest::newRow("no back office") << true << false << "" << QDateTime() << 0 << "Cloud sync not set up";
    QTest::newRow("today") << true << false << "" << today << 1 << "Last sync 12:05 AM";
    QTest::newRow("an earlier day") << true << false << "" << afternoon << 1 << "Last sync 01 Mar 2025, 03:07 PM";
  }
  void syncStatusLabels() {
    QFETCH(bool, hasStatus);
    QFETCH(bool, inProgress);
    QFETCH(QString, error);
    QFETCH(QDateTime, lastSyncAt);
    QFETCH(int, active);
    QFETCH(QString, label);
    std::optional<PosSyncStatus> status;
    if (hasStatus) {
      status = PosSyncStatus{lastSyncAt, inProgress, error.isEmpty() ? std::nullopt : std::optional<QString>(error),
                             active < 0 ? std::nullopt : std::optional<bool>(active == 1)};
    }
    QCOMPARE(SessionController::syncStatusLabelFor(status), label);
  }
};

NORVALE_TEST(TstSessionController)
#include "tst_session_controller.moc"
