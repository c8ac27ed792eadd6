// The shell as the program wires it, against the real server: a sign-in brings the main shell
// with the shift banner and runs the shift gate (open with opening cash that must read as an
// amount, or resume a shift left open); the banner leads to cash in and to closing the shift,
// after which the first tap on "Sign out" signs out; a sign-out forgets the shift on this
// device; "Settings" is the settings hub.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "core/box_fixture.h"
#include "core/session/auth_repository.h"
#include "core/storage/main_db.h"
#include "platform/fonts.h"
#include "shell/app_loader.h"
#include "shell/controls/currency.h"
#include "shell/controls/snack.h"
#include "shell/index_page.h"
#include "shell/navigator.h"
#include "shell/session_controller.h"
#include "shell/settings/settings_page.h"
#include "shell/shell_hooks.h"
#include "shell/shell_wiring.h"
#include "shell/shift/shift_banner.h"
#include "shell/shift/shift_service.h"
#include "support/client_helpers.h"
#include "support/taps.h"
#include "support/test_main.h"
#include "support/test_server.h"

using namespace norvale;
using namespace norvale::test;
using namespace std::chrono_literals;

namespace {

SessionController::ServerAccess readyServer() {
  SessionController::ServerAccess access;
  access.waitUntilReady = []() -> QCoro::Task<std::expected<void, QString>> { co_return {}; };
  access.retry = []() -> QCoro::Task<void> { co_return; };
  access.checkHealth = []() -> QCoro::Task<bool> { co_return true; };
  return access;
}

SessionTimings quick() {
  SessionTimings t;
  t.healthChecks = 3;
  t.healthInterval = 10ms;
  t.minimumSplash = 10ms;
  return t;
}

template <class T>
T* inTop(const char* name) {
  Route* top = Navigator::instance().top();
  return top ? top->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

// The amount shown in a row of the shift sheet (the lowest route).
QString shownAmount(const char* rowName) {
  Route* sheet = Navigator::instance().routes().value(0);
  QWidget* row = sheet ? sheet->findChild<QWidget*>(QString::fromLatin1(rowName)) : nullptr;
  auto* amount = row ? row->findChild<Currency*>() : nullptr;
  return amount ? amount->amountText() : QStringLiteral("<none>");
}

bool topHas(const char* name) { return inTop<QWidget>(name) != nullptr; }

void click(const char* name) {
  auto* button = inTop<QPushButton>(name);
  QVERIFY2(button, name);
  QTest::mouseClick(button, Qt::LeftButton);
}

}  // namespace

class TstShiftInTheShell : public QObject {
  Q_OBJECT

  BoxFixture boxes_;
  TestServer server_;
  SessionController* controller_ = nullptr;
  AppLoader* loader_ = nullptr;

  IndexPage* shell() { return qobject_cast<IndexPage*>(loader_->page()); }
  ShiftStatusBanner* banner() { return shell() ? shell()->findChild<ShiftStatusBanner*>("shiftBanner") : nullptr; }

  void signIn(const QString& staffId, const QString& pin) {
    QVERIFY(run(controller_->login(pin, staffId)));
    QTRY_COMPARE_WITH_TIMEOUT(loader_->view(), AppLoader::View::Shell, 10000);
  }

  QJsonObject shiftOnServer(const QString& id) {
    return server_.get(QStringLiteral("/v1/shifts/") + id, server_.ownerToken()).data().toObject();
  }

  void expectSnack(const QString& message) { QTRY_COMPARE_WITH_TIMEOUT(currentSnackText(), message, 15000); }

 private slots:
  void initTestCase() {
    registerFonts();
    QVERIFY2(server_.start(), qPrintable(server_.error()));
    server_.useForClient();
    AuthRepository::instance().clearSession();
    registerShellScreens();

    controller_ = new SessionController(readyServer(), quick(), this);
    RootWindow* window = Navigator::instance().window();
    window->resize(1280, 800);
    loader_ = new AppLoader(*controller_, 0ms);
    Navigator::instance().setRoot(loader_);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    controller_->start();
    QTRY_COMPARE_WITH_TIMEOUT(loader_->view(), AppLoader::View::SignIn, 20000);
  }

  void cleanupTestCase() {
    Navigator::instance().reset();
    shellHooks() = {};
  }

  // The gate offers the open-shift form over the new shell; an unreadable amount is refused in
  // the form, a readable one opens the shift and the banner turns green. The banner's sheet then
  // books a cash in and closes the shift with the counted cash; the server computes the figures.
  void aSignInOpensAShiftThroughTheGateAndTheBannerClosesIt() {
    signIn(DemoStaff::managerId, QStringLiteral("2222"));
    QVERIFY(banner());
    QTRY_VERIFY_WITH_TIMEOUT(topHas("openShiftForm"), 15000);
    QCOMPARE(banner()->headline(), QStringLiteral("No Open Shift"));

    auto* cash = inTop<QLineEdit>("openingCashField");
    cash->setText(QStringLiteral("2,50"));
    click("openShiftButton");
    QVERIFY(topHas("openShiftForm"));
    QVERIFY(inTop<QLabel>("openingCashError")->isVisible());
    cash->setText(QStringLiteral("250"));
    click("openShiftButton");
    QTRY_COMPARE_WITH_TIMEOUT(banner()->headline(), QStringLiteral("Shift Open"), 15000);
    QCOMPARE(Navigator::instance().depth(), 0);
    QVERIFY2(banner()->summary().startsWith(QStringLiteral("Omar Farouk • ")), qPrintable(banner()->summary()));
    const QString id = ShiftService::currentShift()->id;
    QCOMPARE(shiftOnServer(id).value("openingCash").toInteger(), 25000);

    QTest::mouseClick(banner(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(topHas("activeShiftSheet"), 15000);
    click("cashInButton");
    QTRY_VERIFY(topHas("cashMovementDialog"));
    inTop<QLineEdit>("amountField")->setText(QStringLiteral("10"));
    click("saveButton");
    expectSnack(QStringLiteral("Cash In recorded successfully."));
    QTRY_COMPARE_WITH_TIMEOUT(shownAmount("rowCashIn"), QStringLiteral("10"), 10000);

    click("closeShiftButton");
    QTRY_VERIFY(topHas("closeShiftDialog"));
    QCOMPARE(inTop<QLineEdit>("countedCashField")->text(), QStringLiteral("260"));
    click("confirmCloseButton");
    expectSnack(QStringLiteral("Shift closed successfully."));
    QTRY_COMPARE_WITH_TIMEOUT(banner()->headline(), QStringLiteral("No Open Shift"), 10000);
    const QJsonObject closed = shiftOnServer(id);
    QCOMPARE(closed.value("status").toString(), QStringLiteral("closed"));
    QCOMPARE(closed.value("expectedCash").toInteger(), 26000);
    QCOMPARE(closed.value("closingCash").toInteger(), 26000);
    QCOMPARE(closed.value("difference").toInteger(), 0);

    // The summary's "Done" leads back to the shell: the first tap on "Sign out" signs out.
    QTRY_VERIFY(topHas("closedDoneButton"));
    click("closedDoneButton");
    QTRY_COMPARE_WITH_TIMEOUT(Navigator::instance().depth(), 0, 5000);
    tapOnScreen(shell()->signOutButton());
    QTRY_COMPARE_WITH_TIMEOUT(loader_->view(), AppLoader::View::SignIn, 10000);
  }

  // A sign-out forgets the shift on this device only; the next sign-in offers to resume the
  // shift the server still has open.
  void aShiftLeftOpenIsOfferedAgainAtTheNextSignIn() {
    if (loader_->view() != AppLoader::View::Shell) signIn(DemoStaff::managerId, QStringLiteral("2222"));
    const QJsonObject opened = server_.openShift(DemoStaff::managerId, QStringLiteral("2222"), 4000);
    const QString id = opened.value("id").toString();
    QVERIFY(!id.isEmpty());
    Navigator::instance().closeAll();

    run(controller_->logout());
    QCOMPARE(loader_->view(), AppLoader::View::SignIn);
    QVERIFY(!ShiftService::currentShift());
    QVERIFY(!MainDB::currentShiftId());
    QCOMPARE(shiftOnServer(id).value("status").toString(), QStringLiteral("open"));

    signIn(DemoStaff::managerId, QStringLiteral("2222"));
    QTRY_VERIFY_WITH_TIMEOUT(topHas("resumeShiftDialog"), 15000);
    click("resumeShiftButton");
    QTRY_COMPARE_WITH_TIMEOUT(banner()->headline(), QStringLiteral("Shift Open"), 10000);
    QCOMPARE(ShiftService::currentShift()->id, id);
    QCOMPARE(MainDB::currentShiftId(), std::optional<QString>(id));
  }

  void theSettingsEntryIsTheSettingsHub() {
    if (loader_->view() != AppLoader::View::Shell) signIn(DemoStaff::managerId, QStringLiteral("2222"));
    Navigator::instance().closeAll();
    const int settings = static_cast<int>(shell()->entries().size()) - 1;
    QCOMPARE(shell()->entries()[settings].label, QStringLiteral("Settings"));
    QTest::mouseClick(shell()->menuButton(settings), Qt::LeftButton);
    auto* hub = qobject_cast<SettingsPage*>(shell()->currentScreen());
    QVERIFY(hub);
    QStringList names;
    for (const auto& tab : hub->tabs()) names << tab.name;
    QCOMPARE(names, (QStringList{"Print", "Backup", "Factory Reset"}));
  }
};

NORVALE_TEST(TstShiftInTheShell)
#include "tst_shift_in_the_shell.moc"
