// The sign-in screen: which staff are listed and in what order, the badge initials, the PIN
// checks before a sign-in, signing in through the keypad, a refused PIN, a refresh that keeps
// the selection, the empty list, and the notice after an expired session.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "core/box_fixture.h"
#include "core/cache/app_cache_service.h"
#include "core/session/auth_repository.h"
#include "platform/fonts.h"
#include "shell/controls/controls.h"
#include "shell/login_page.h"
#include "shell/session_controller.h"
#include "support/client_helpers.h"
#include "support/fake_http_server.h"
#include "support/fake_tcp_printer.h"
#include "support/scoped_env.h"
#include "support/test_main.h"
#include "support/test_server.h"
#include "support/waits.h"

using namespace norvale;
using namespace norvale::test;

namespace {

// The defaults describe a member who is listed, so each call spells out only what should make a
// difference. The id is the lower-cased name, for example "driver dan".
AppUser member(const QString& name, const QString& role = "cashier", const QString& status = "active") {
  AppUser user;
  user.id = name.toLower();
  user.name = name;
  user.role = role;
  user.status = status;
  return user;
}

QStringList names(const QList<AppUser>& staff) {
  QStringList out;
  for (const AppUser& user : staff) out << user.name;
  return out;
}

// Lets the controller start without waiting for a server process. Staff lists and sign-ins still
// go over HTTP to whichever port the client is pointed at.
SessionController::ServerAccess readyServer() {
  SessionController::ServerAccess access;
  access.waitUntilReady = []() -> QCoro::Task<std::expected<void, QString>> { co_return {}; };
  access.retry = []() -> QCoro::Task<void> { co_return; };
  access.checkHealth = []() -> QCoro::Task<bool> { co_return true; };
  return access;
}

// With NORVALE_SHOT_DIR set, the screen at each till size, for looking at it.
void shoot(QWidget& page, const QString& name) {
  // Without the variable nothing is resized or saved. With it, the page is left at the last size,
  // 1920x1080, so call this after any check that depends on the window size.
  const QString dir = qEnvironmentVariable("NORVALE_SHOT_DIR");
  if (dir.isEmpty()) return;
  for (const QSize size : {QSize(1024, 768), QSize(1366, 768), QSize(1920, 1080)}) {
    QVERIFY(resizeWindow(&page, size));
    QVERIFY(settleScreen());
    // For "sign-in-error" the first picture is named "sign-in-error-1024x768.png", so the three
    // sizes do not overwrite each other.
    page.grab().save(QStringLiteral("%1/%2-%3x%4.png").arg(dir, name).arg(size.width()).arg(size.height()));
  }
}

// Gives an empty string both for a label that does not exist and for one that is hidden, so
// comparing with QString() means "not shown". Visibility is taken relative to the root, so it does
// not depend on the window really being on the screen.
QString labelText(QWidget& root, const char* name) {
  auto* label = root.findChild<QLabel*>(name);
  return label && label->isVisibleTo(&root) ? label->text() : QString();
}

}  // namespace

class TstLoginPage : public QObject {
  Q_OBJECT

  BoxFixture boxes_;
  TestServer server_;
  // Answers every request with an empty staff list. It is a second server beside the real one,
  // used only by the test that points the client at its port.
  FakeHttpServer emptyStaff_;

  // Returns once the first staff load has ended. No events are processed between the isLoading()
  // check and the wait, so the signal cannot slip past the spy. A timeout is not reported here; it
  // shows in the caller's checks. The page refers to the controller, which must therefore be
  // declared first and outlive it.
  std::unique_ptr<LoginPage> openPage(SessionController& controller) {
    auto page = std::make_unique<LoginPage>(controller);
    page->resize(1280, 800);
    page->show();
    QSignalSpy loaded(page.get(), &LoginPage::usersLoaded);
    if (page->isLoading()) loaded.wait(20000);
    return page;
  }

 private slots:
  void initTestCase() {
    registerFonts();
    QVERIFY2(server_.start(), qPrintable(server_.error()));
    QVERIFY(emptyStaff_.listen());
    emptyStaff_.setHandler(
        [](const SeenRequest&) { return FakeHttpServer::json(200, R"({"success":true,"data":[]})"); });
  }

  // The session and the cached staff list outlive a single test. Both are dropped so that each
  // page starts signed out and has to read the list from the server.
  void init() {
    server_.useForClient();
    AuthRepository::instance().clearSession();
    AppCacheService::clearAll();  // forgets the staff list
  }

  // Four of the seven drop out: the driver by role, Sue by status, and two because the status must
  // be exactly "active", so neither an empty one nor "Active" counts. The rest come in as carl,
  // bob, Alice and leave as Alice, bob, carl.
  void onlyActiveNonDeliveryStaffByLowerCasedName() {
    const QList<AppUser> staff{member("carl"),
                               member("Driver Dan", "delivery_person"),
                               member("bob"),
                               member("Suspended Sue", "cashier", "suspended"),
                               member("No Status", "cashier", ""),
                               member("Active Upper", "cashier", "Active"),
                               member("Alice", "manager")};
    QCOMPARE(names(LoginPage::listedStaff(staff)), (QStringList{"Alice", "bob", "carl"}));
  }

  void initials_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("initials");
    // The first and last words count, so "mary" and "lee" give "ML" and "ann" is skipped. The
    // extra spaces must not count as words, or the first initial would be missing.
    QTest::newRow("three words, extra spaces") << "  mary   ann  lee  "
                                               << "ML";
    QTest::newRow("one word") << "cher"
                              << "C";
    QTest::newRow("empty") << ""
                           << "?";
    // Spaces alone hold no word, so this gives the same placeholder as an empty name.
    QTest::newRow("blank") << "   "
                           << "?";
  }
  void initials() {
    QFETCH(QString, name);
    QFETCH(QString, initials);
    QCOMPARE(LoginPage::_initialsFor(name), initials);
  }

  void theDemoStaffAreListedAndTheFirstIsSelected() {
    SessionController controller(readyServer());
    auto page = openPage(controller);
    // Later tests pick members by their place in this order: 0 is Layla Haddad, 1 Omar Farouk, 2
    // Ravi Nair and 3 Sara Mendes. A change to the demo staff moves those indexes too.
    QCOMPARE(names(page->staff()), (QStringList{"Layla Haddad", "Omar Farouk", "Ravi Nair", "Sara Mendes"}));
    QCOMPARE(labelText(*page, "staffCount"), QStringLiteral("4 staff available"));
    QCOMPARE(page->selectedStaff()->name, QStringLiteral("Layla Haddad"));
    QCOMPARE(labelText(*page, "selectedName"), QStringLiteral("Layla Haddad"));
    QCOMPARE(labelText(*page, "selectedRole"), QStringLiteral("OWNER"));
    QCOMPARE(page->submitButton()->text(), QStringLiteral("Sign In"));
    QVERIFY(page->submitButton()->isEnabled());
    QVERIFY(page->isSideBySide());
  }

  void aPinOfSpacesIsAskedForAgain() {
    SessionController controller(readyServer());
    auto page = openPage(controller);
    // The field is not empty, so a plain emptiness check would let this PIN through to the server.
    // It has to be treated as blank, and the message names the selected member.
    page->pinField()->setText("   ");
    run(page->submit());
    QCOMPARE(page->errorText().value_or(QString()), QStringLiteral("Enter the PIN for Layla Haddad."));
    QCOMPARE(labelText(*page, "pinError"), QStringLiteral("Enter the PIN for Layla Haddad."));
    QVERIFY(!controller.isLoggedIn());
  }

  void aWrongPinShowsTheRefusalAndKeepsTheSelection() {
    SessionController controller(readyServer());
    auto page = openPage(controller);
    // Index 2 is not the default selection, so a page that fell back to the first member after the
    // refusal would fail the id check below.
    const AppUser waiter = page->staff().at(2);
    QCOMPARE(waiter.name, QStringLiteral("Ravi Nair"));
    page->selectUser(waiter);
    page->pinField()->setText("0000");
    run(page->submit());
    QCOMPARE(labelText(*page, "pinError"), QStringLiteral("Invalid credentials."));
    // The refused PIN is cleared while the member stays selected, so the next attempt can be typed
    // straight away.
    QCOMPARE(page->pinField()->text(), QString());
    QCOMPARE(page->selectedStaff()->id, waiter.id);
    QVERIFY(!controller.isLoggedIn());
  }

  void theKeypadTypesAndSubmitsThePin() {
    SessionController controller(readyServer());
    controller.start();
    auto page = openPage(controller);
    page->selectUser(page->staff().at(3));  // Sara Mendes, the cashier
    // Each click adds one digit to the PIN field, so the keypad and the field share one text. The
    // field masks what it shows, but text() still returns the real digits.
    for (const char* digit : {"3", "3", "3", "3"}) page->keypad()->key(digit)->click();
    QCOMPARE(page->pinField()->text(), QStringLiteral("3333"));
    QCOMPARE(page->pinField()->echoMode(), QLineEdit::Password);
    // The click only starts the sign-in, and there is no task to run to its end as with submit(),
    // so the result is polled for.
    page->keypad()->key("submit")->click();
    QTRY_VERIFY_WITH_TIMEOUT(controller.isLoggedIn(), 20000);
    QCOMPARE(controller.currentStaff()->name, QStringLiteral("Sara Mendes"));
  }

  void aRefreshKeepsTheSelectedMember() {
    SessionController controller(readyServer());
    auto page = openPage(controller);
    page->selectUser(page->staff().at(1));
    // Passing true reads the list again from the server although it is already loaded. Omar is
    // second in the list, so a reload that selected the first member again would show Layla
    // instead.
    run(page->loadUsers(true));
    QCOMPARE(page->selectedStaff()->name, QStringLiteral("Omar Farouk"));
    QVERIFY(page->findChild<QPushButton*>("refreshStaff")->isEnabled());
  }

  void anEmptyListShowsTheEmptyStateAndNoSelection() {
    // Kept in a named variable so that it lives until the test ends; a temporary would be
    // destroyed at the end of this statement, before the page reads its staff.
    const auto toEmptyStaff = clientServerPort(emptyStaff_.port());
    SessionController controller(readyServer());
    auto page = openPage(controller);
    QVERIFY(page->staff().isEmpty());
    QCOMPARE(labelText(*page, "staffCount"), QStringLiteral("0 staff available"));
    QVERIFY(page->findChild<QWidget*>("emptyState")->isVisibleTo(page.get()));
    QCOMPARE(labelText(*page, "selectedName"), QStringLiteral("No Staff Selected"));
    QCOMPARE(page->submitButton()->text(), QStringLiteral("Select Staff First"));
    QVERIFY(!page->submitButton()->isEnabled());
    QVERIFY(!page->pinField()->isEnabled());
    QVERIFY(page->keypad()->isLocked());
    QCOMPARE(page->pinField()->placeholderText(), QStringLiteral("----"));
    // Calls submit() directly, past the disabled button: it must refuse by itself when nobody is
    // selected.
    run(page->submit());
    QCOMPARE(page->errorText().value_or(QString()), QStringLiteral("Select a staff user first."));
  }

  // With no staff to list, the screen says why, from what the local server said of its last
  // sync with the back office when the client started; while the list is read, no count shows.
  void anEmptyListSaysWhy_data() {
    QTest::addColumn<QByteArray>("configs");  // the answer of the configuration routes
    QTest::addColumn<QString>("reason");
    // The same configuration values go into the first four rows, so those differ only in their
    // "sync" part, which decides the reason shown.
    const QByteArray pairs = R"("configs":{"license_id":"7"})";
    // An error from the last sync wins over the other reasons. Its text is split at the colon and
    // each part becomes a sentence: "cloud request failed: connection refused" turns into "Cloud
    // request failed. Connection refused."
    QTest::newRow("back office not reached")
        << QByteArray(R"({"success":true,"data":{)" + pairs +
                      R"(,"sync":{"active":true,"lastError":"cloud request failed: connection refused"}}})")
        << "Staff could not be synced: the back office could not be reached. Cloud request failed. Connection refused.";
    QTest::newRow("no account linked") << QByteArray(R"({"success":true,"data":{)" + pairs +
                                                     R"(,"sync":{"active":false}}})")
                                       << "This POS is not linked to a back office account yet, so no staff have been "
                                          "synced.";
    // Active, but with neither an error nor a time of success: the sync is set up and has not
    // completed yet.
    QTest::newRow("not synced yet") << QByteArray(R"({"success":true,"data":{)" + pairs +
                                                  R"(,"sync":{"active":true}}})")
                                    << "No staff have been synced from the back office yet.";
    // A time of success means that the empty list is a real answer from the back office and not a
    // sync still to come.
    QTest::newRow("synced, nobody active")
        << QByteArray(R"({"success":true,"data":{)" + pairs +
                      R"(,"sync":{"active":true,"lastSuccessAt":"2025-03-01T08:00:00Z"}}})")
        << "The back office lists no active staff for this store.";
    // Sent with status 200 like the other rows, so the failure has to be recognised from
    // "success":false in the body.
    QTest::newRow("settings unreadable") << QByteArray(
                                                R"({"success":false,"error":{"message":"Internal server error"}})")
                                         << "The settings of the local POS server could not be read, so it is not "
                                            "known whether staff were synced from the back office.";
  }
  void anEmptyListSaysWhy() {
    QFETCH(QByteArray, configs);
    QFETCH(QString, reason);
    FakeHttpServer local;
    QVERIFY(local.listen());
    local.setHandler([configs](const SeenRequest& request) {
      // Matches by prefix, so every route below "/v1/configs" gets the row's answer and all other
      // requests get the empty staff list.
      if (request.path().startsWith("/v1/configs")) return FakeHttpServer::json(200, configs);
      FakeReply none = FakeHttpServer::json(200, R"({"success":true,"data":[]})");
      // Holds the staff request open long enough for the loading text to be checked. With an
      // instant reply that check would depend on timing.
      none.delayMs = 300;  // the staff list comes a moment later
      return none;
    });
    const auto viaLocal = clientServerPort(local.port());
    SessionController controller(readyServer());
    controller.start();
    // The reason comes from the configuration read while the controller starts, so the page is
    // opened only once that has finished.
    QTRY_COMPARE_WITH_TIMEOUT(controller.phase(), BootstrapPhase::ready, 20000);
    // Built by hand instead of with openPage(), which would wait for the load to end and miss the
    // loading text.
    auto page = std::make_unique<LoginPage>(controller);
    page->resize(1280, 800);
    page->show();
    QCOMPARE(labelText(*page, "staffCount"), QStringLiteral("Loading staff…"));
    QSignalSpy loaded(page.get(), &LoginPage::usersLoaded);
    QVERIFY(loaded.wait(20000));
    QCOMPARE(labelText(*page, "staffCount"), QStringLiteral("0 staff available"));
    QVERIFY(page->findChild<QWidget*>("emptyState")->isVisibleTo(page.get()));
    QCOMPARE(labelText(*page, "noStaffReason"), reason);
    // Spaces in the row's name become hyphens: "no account linked" is saved under
    // "sign-in-no-staff-no-account-linked".
    shoot(*page, QStringLiteral("sign-in-no-staff-") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
  }

  void theExpiryNoticeShowsAfterAnExpiredSession() {
    SessionController controller(readyServer());
    controller.start();
    const QString pin = QStringLiteral("2222");
    QVERIFY(run(controller.login(pin, DemoStaff::managerId)));
    // The argument marks this sign-out as an expiry, which is what brings up the notice on the
    // next sign-in page. The test of a typed PIN passes false for an ordinary one.
    run(controller.logout(true));
    auto page = openPage(controller);
    QCOMPARE(labelText(*page, "sessionExpired"),
             QStringLiteral("Your previous session expired. Sign in again to continue."));
    page->selectUser(page->staff().at(1));
    page->pinField()->setText("2222");
    // The task starts running as soon as submit() is called, so the notice can be checked while
    // the sign-in is still under way. It is then run to its end, so that it does not outlast the
    // page and the controller.
    auto signIn = page->submit();
    QCOMPARE(labelText(*page, "sessionExpired"), QString());  // gone once the sign-in starts
    run(std::move(signIn));
  }

  // A PIN typed the moment the screen is back after a sign-out, before the staff list is in and
  // before anyone clicked into the field, is kept and signs in.
  void aPinTypedRightAfterSignOutIsKept() {
    SessionController controller(readyServer());
    controller.start();
    QVERIFY(run(controller.login(QStringLiteral("1111"), DemoStaff::ownerId)));
    run(controller.logout(false));
    // With a cached list the page might have its staff at once, and the state under test, typing
    // while the list is loading, would not occur.
    AppCacheService::clearAll();  // the list is read again, as after a sign-out on a busy till
    auto page = std::make_unique<LoginPage>(controller);
    page->resize(1280, 800);
    page->show();
    QVERIFY(page->isLoading());
    // The keys are sent to the page itself, not to the PIN field, so the page has to pass them on
    // even though no member is selected yet.
    QTest::keyClicks(page.get(), "1111");
    QSignalSpy loaded(page.get(), &LoginPage::usersLoaded);
    QVERIFY(loaded.wait(20000));
    // Nobody is picked by hand: the owner is first in the list and becomes the default selection,
    // and the PIN typed earlier is hers. That selection must not clear the field.
    QCOMPARE(page->selectedStaff()->id, DemoStaff::ownerId);
    QCOMPARE(page->pinField()->text(), QStringLiteral("1111"));
    QTest::keyClick(page->pinField(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(controller.isLoggedIn(), 20000);
  }

  // A staff list that cannot be read says so; a refresh that fails keeps the list shown.
  void aStaffListThatCannotBeReadSaysSo() {
    SessionController controller(readyServer());
    auto page = openPage(controller);
    const int listed = static_cast<int>(page->staff().size());
    QVERIFY(listed > 0);
    // Nothing listens on this port, so requests from here on fail to connect. It stays in force
    // for the second page below as well.
    const auto nowhere = clientServerPort(closedLoopbackPort());
    run(page->loadUsers(true));
    QCOMPARE(labelText(*page, "pinError"), QStringLiteral("Unable to load staff from the local POS server."));
    QCOMPARE(page->staff().size(), listed);
    shoot(*page, QStringLiteral("sign-in-error"));
    QVERIFY(page->selectedStaff());

    // Without this the second page could be filled from the cache. Now it has neither a cached
    // list nor a server, so its list stays empty and the same message appears.
    AppCacheService::clearAll();
    auto fresh = openPage(controller);
    QCOMPARE(labelText(*fresh, "pinError"), QStringLiteral("Unable to load staff from the local POS server."));
    QVERIFY(fresh->staff().isEmpty());
  }

  // On a till's screen the staff cards keep their size and show whole, and the PIN keypad and
  // the sign-in button are in view without scrolling.
  void tillSizesShowEveryCardAndTheKeypad_data() {
    QTest::addColumn<QSize>("window");
    QTest::newRow("1024x768") << QSize(1024, 768);
    QTest::newRow("1366x768") << QSize(1366, 768);
    QTest::newRow("1920x1080") << QSize(1920, 1080);
  }
  void tillSizesShowEveryCardAndTheKeypad() {
    QFETCH(QSize, window);
    SessionController controller(readyServer());
    auto page = openPage(controller);
    page->resize(window);
    QTRY_VERIFY(page->isSideBySide());
    QVERIFY(settleLayouts());
    // Translates a widget's rectangle into page coordinates, so that widgets nested at different
    // depths can all be compared with the page's own rectangle.
    const auto inPage = [&](QWidget* w) { return QRect(w->mapTo(page.get(), QPoint(0, 0)), w->size()); };
    auto* cards = page->findChild<QWidget*>(QStringLiteral("staffCards"));
    QVERIFY(cards);
    const QList<QPushButton*> staff = cards->findChildren<QPushButton*>();
    // Guards the loop below, which would pass without checking anything if no cards were found. It
    // also means that the card area may hold no other push buttons.
    QCOMPARE(staff.size(), page->staff().size());
    for (QPushButton* card : staff) {
      QCOMPARE(card->size(), QSize(180, 150));
      // The whole card must fit: at a window width of 1024, one starting at x = 900 would reach
      // 1080 and fail.
      QVERIFY2(page->rect().contains(inPage(card)), qPrintable(card->text()));
    }
    QVERIFY(page->rect().contains(inPage(page->keypad())));
    auto* signIn = page->findChild<SubmitButton*>();
    QVERIFY(signIn);
    QVERIFY(page->rect().contains(inPage(signIn)));
  }

  // Goes both ways, so a page that stacks its panels must also be able to set them side by side
  // again. Since 1024 is still side by side in the test of till sizes, the switch lies between 900
  // and 1024. The layout may follow the resize a little later, hence the polling.
  void narrowWindowsStackThePanels() {
    SessionController controller(readyServer());
    auto page = openPage(controller);
    page->resize(900, 700);
    QTRY_VERIFY(!page->isSideBySide());
    page->resize(1920, 1080);
    QTRY_VERIFY(page->isSideBySide());
  }
};

NORVALE_TEST(TstLoginPage)
#include "tst_login_page.moc"
