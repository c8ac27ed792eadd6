// The main shell: its menu entries per permission, the index guard when "Reports" goes away,
// the screens taken from the registry (the "coming" panel without one, full bleed or on a
// card), the hand-over of an order into billing, the post-sign-in work, and signing out from
// the staff chip with the real server.

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include "core/box_fixture.h"
#include "core/session/auth_repository.h"
#include "platform/fonts.h"
#include "shell/index_page.h"
#include "shell/session_controller.h"
#include "shell/shell_hooks.h"
#include "shell/shell_screens.h"
#include "support/client_helpers.h"
#include "support/test_main.h"
#include "support/test_server.h"

using namespace norvale;
using namespace norvale::test;

namespace {

// Only the permissions differ from one caller to the next. The id and name are fixed and the other
// fields keep their defaults, so a change in the menu can come from the permissions alone.
AppUser staffWith(QList<UserPermission> permissions) {
  AppUser user;
  user.id = "s1";
  user.name = "Test Staff";
  user.permissions = std::move(permissions);
  return user;
}

// Keeps the order of the entries, so a comparison of the labels checks the position of each one as
// well as its presence.
QStringList labels(const QList<IndexPage::Entry>& entries) {
  QStringList out;
  for (const auto& entry : entries) out << entry.label;
  return out;
}

// Three coroutines that finish without waiting: the server counts as ready (an empty expected is
// the success value), a retry does nothing, and the health check passes. This replaces only the
// controller's readiness steps; a sign-in still talks to the running test server.
SessionController::ServerAccess readyServer() {
  SessionController::ServerAccess access;
  access.waitUntilReady = []() -> QCoro::Task<std::expected<void, QString>> { co_return {}; };
  access.retry = []() -> QCoro::Task<void> { co_return; };
  access.checkHealth = []() -> QCoro::Task<bool> { co_return true; };
  return access;
}

// A billing screen that keeps what the shell handed it.
struct BillingProbe {
  // Counts the factory calls, which tells a newly built screen from one that was only looked up.
  int built = 0;
  // A copy that outlives the factory call, so a test can read it later and call its callbacks as a
  // billing screen would.
  ShellScreenContext last;
  bool fullBleed = false;

  // Both lambdas hold a pointer to this probe, so declare it before the page: locals are destroyed
  // in reverse order, and the page then goes first. The second lambda reads fullBleed when it is
  // asked, not when it is registered.
  void install() {
    ShellScreens::registerFactory(
        shell_screen_keys::kBilling,
        [this](const ShellScreenContext& context) {
          ++built;
          last = context;
          auto* screen = new QLabel("billing");
          screen->setObjectName("billingProbe");
          return screen;
        },
        [this] { return fullBleed; });
  }
};

}  // namespace

class TstIndexPage : public QObject {
  Q_OBJECT

  BoxFixture boxes_;
  TestServer server_;

  // Takes the staff id first, while login() takes the PIN first. A failed check here returns from
  // this helper only, not from the test that called it. The message reads error() only when there
  // is no value, as an expected requires.
  void signIn(const QString& staffId, const QString& pin) {
    auto session = run(AuthRepository::instance().login(pin, staffId));
    QVERIFY2(session, qPrintable(session ? QString() : session.error().message));
  }

 private slots:
  void initTestCase() {
    registerFonts();
    QVERIFY2(server_.start(), qPrintable(server_.error()));
  }

  // Runs before each test and each data row. The repository is a singleton, so a session left by
  // the previous test would otherwise decide this one's menu.
  void init() {
    server_.useForClient();
    AuthRepository::instance().clearSession();
  }

  // Factories and hooks are global, and the ones set by tests refer to locals that are gone once
  // the test returns. They must be removed here, before the next page could call them.
  void cleanup() {
    ShellScreens::unregisterFactory(shell_screen_keys::kBilling);
    shellHooks() = {};
  }

  void reportsEntryFollowsThePermissions_data() {
    QTest::addColumn<bool>("hasStaff");
    QTest::addColumn<QStringList>("permissions");  // "key=effect"
    QTest::addColumn<bool>("reports");
    QTest::newRow("no staff record") << false << QStringList{} << true;
    QTest::newRow("no permission entries") << true << QStringList{} << true;
    // One allowed report is enough: the daily denial does not hide the entry while the monthly one
    // is allowed.
    QTest::newRow("monthly only") << true << QStringList{"reports.daily.read=deny", "reports.monthly.read=allow"}
                                  << true;
    QTest::newRow("both denied") << true << QStringList{"reports.daily.read=deny", "reports.monthly.read=deny"}
                                 << false;
    // Differs from the row without entries: an empty list shows "Reports", but a list that has
    // entries and names neither report key hides it.
    QTest::newRow("neither key named") << true << QStringList{"orders.write=allow"} << false;
  }
  void reportsEntryFollowsThePermissions() {
    QFETCH(bool, hasStaff);
    QFETCH(QStringList, permissions);
    QFETCH(bool, reports);
    QList<UserPermission> list;
    // Splits at the first equals sign: "reports.daily.read=deny" becomes the key
    // "reports.daily.read" and the effect "deny".
    for (const QString& entry : permissions) list.append({entry.section('=', 0, 0), entry.section('=', 1)});
    const auto entries = IndexPage::entriesFor(hasStaff ? std::optional<AppUser>(staffWith(list)) : std::nullopt);
    // "Reports" sits between "Credits" and "More", so the menu has nine entries with it and eight
    // without, and the last two move by one place.
    QStringList expected{"Billing", "Tables", "Orders", "Products", "Customers", "Credits"};
    if (reports) expected << "Reports";
    expected << "More"
             << "Settings";
    QCOMPARE(labels(entries), expected);
  }

  void theSignedInStaffDecidesTheMenuAndTheLastSelectionFallsBack() {
    signIn(DemoStaff::ownerId, "1111");  // the owner may see reports
    SessionController controller(readyServer());
    controller.start();
    IndexPage page(controller);
    page.resize(1280, 800);
    page.show();
    QCOMPARE(page.entries().size(), 9);
    // With nine entries, index 8 is the last one. It no longer exists once "Reports" is gone,
    // which is the case this test needs.
    page.select(8);
    QCOMPARE(page.selectedKey(), QStringLiteral("settings"));

    // The session now holds a member who may not see reports: "Settings" moves up to 7.
    AuthSession session = *AuthRepository::instance().currentSession();
    session.staff.permissions = {{"reports.daily.read", "deny"}, {"reports.monthly.read", "deny"}};
    // No event loop runs between storing the session and the checks below, so the new menu and the
    // corrected index must be there as soon as this call returns.
    AuthRepository::instance().persistSession(session);
    QCOMPARE(page.entries().size(), 8);
    QCOMPARE(page.selectedIndex(), 7);
    QCOMPARE(page.selectedKey(), QStringLiteral("settings"));
  }

  void aScreenWithoutAFactoryShowsTheComingPanel() {
    SessionController controller(readyServer());
    IndexPage page(controller);
    // Nobody is signed in, so the full menu applies and index 3 is "Products". No factory is
    // registered for it in this test.
    page.select(3);
    QCOMPARE(page.currentScreen()->objectName(), QStringLiteral("comingPanel"));
    QCOMPARE(page.currentScreen()->property("screenLabel").toString(), QStringLiteral("Products"));
    QVERIFY(!page.isContentFullBleed());
  }

  void billingFillsTheAreaOnlyWhenItsLayoutSaysSo_data() {
    QTest::addColumn<bool>("fullBleed");
    QTest::newRow("classic, on a card") << false;
    QTest::newRow("cafeteria, edge to edge") << true;
  }
  void billingFillsTheAreaOnlyWhenItsLayoutSaysSo() {
    QFETCH(bool, fullBleed);
    BillingProbe billing;
    billing.fullBleed = fullBleed;
    billing.install();
    SessionController controller(readyServer());
    IndexPage page(controller);
    page.resize(1280, 800);
    page.show();
    QCOMPARE(page.currentScreen()->objectName(), QStringLiteral("billingProbe"));
    QCOMPARE(page.isContentFullBleed(), fullBleed);
    QWidget* holder = page.currentScreen()->parentWidget();
    // Compares two truths: on a card the parent must be "screenCard", and edge to edge it must be
    // something else.
    QCOMPARE(holder->objectName() == QStringLiteral("screenCard"), !fullBleed);
  }

  void anOrderHandedOverOpensBillingOnceThenBillingStartsEmpty() {
    BillingProbe billing;
    billing.install();
    SessionController controller(readyServer());
    IndexPage page(controller);
    QCOMPARE(billing.built, 1);  // Billing is the first entry
    QVERIFY(!billing.last.pendingOrder);

    // Leaves billing first, so that the hand-over has to change the selection back to 0 as well as
    // pass the order on.
    page.select(2);  // Orders
    OrderModel order;
    order.id = "order-7";
    TableOrder shadow;
    shadow.id = "shadow-3";
    page.openTableOrderInBilling(shadow);
    QCOMPARE(page.selectedIndex(), 0);
    QCOMPARE(billing.last.pendingTableOrder->id, QStringLiteral("shadow-3"));
    page.select(2);
    page.openOrderInBilling(order);  // the order clears a waiting table order
    QCOMPARE(billing.last.pendingOrder->id, QStringLiteral("order-7"));
    QVERIFY(!billing.last.pendingTableOrder);
    QVERIFY(!page.pendingTableOrder());

    // Called through the context of the latest build. It clears the order the page was keeping,
    // which would otherwise be handed over again on the next visit.
    billing.last.onOrderLoaded();  // billing took it into its cart
    QVERIFY(!page.pendingOrder());
    // Leaving and coming back makes the page hand over a new context; the one kept so far dates
    // from when the order was still waiting.
    page.select(1);
    page.select(0);
    QVERIFY(!billing.last.pendingOrder);
    QVERIFY(!billing.last.pendingTableOrder);
  }

  void theFirstAppearanceRunsTheShiftGateAndThePrintPictures() {
    signIn(DemoStaff::cashierId, "3333");
    SessionController controller(readyServer());
    controller.start();
    int gates = 0;
    int pictures = 0;
    QString gateFor;
    // The hooks are set before the page is constructed, because the banner is looked for directly
    // after construction. The counters are captured by reference and must outlive the page.
    shellHooks().ensureShiftStartedForUser = [&](QWidget*, const AppUser& staff) {
      ++gates;
      gateFor = staff.id;
    };
    shellHooks().cachePrintItems = [&]() -> QCoro::Task<void> {
      ++pictures;
      co_return;
    };
    shellHooks().makeShiftBanner = [] {
      auto* banner = new QLabel("banner");
      banner->setObjectName("shiftBanner");
      // Returned without a parent, so findChild() on the page succeeds only if the page has taken
      // the banner into its own object tree.
      return banner;
    };
    IndexPage page(controller);
    QVERIFY(page.findChild<QLabel*>("shiftBanner"));
    QTRY_COMPARE(gates, 1);
    QCOMPARE(gateFor, DemoStaff::cashierId);
    QTRY_COMPARE(pictures, 1);
    QCOMPARE(page.findChild<QLabel*>("staffChipName")->text(), QStringLiteral("Sara Mendes"));
    QCOMPARE(page.findChild<QLabel*>("staffChipRole")->text(), QStringLiteral("CASHIER"));
  }

  void theStaffChipSignsOutAtOnceAndOnlyOnce() {
    signIn(DemoStaff::managerId, "2222");
    SessionController controller(readyServer());
    controller.start();
    IndexPage page(controller);
    page.show();
    QAbstractButton* signOut = page.signOutButton();
    QVERIFY(signOut->isEnabled());
    signOut->click();
    // Checked straight after the click, before any event is processed: the busy state and the
    // disabled button must be set within the click itself, or a quick second click would get
    // through.
    QVERIFY(controller.isLoggingOut());
    QVERIFY(!signOut->isEnabled());  // no second sign-out while one runs
    // The sign-out goes to the real server, hence the long limit. The busy flag is awaited
    // separately, since it may drop a little later than the signed-in state.
    QTRY_VERIFY_WITH_TIMEOUT(!controller.isLoggedIn(), 20000);
    QTRY_VERIFY(!controller.isLoggingOut());
    QVERIFY(!AuthRepository::instance().currentSession());
  }
};

NORVALE_TEST(TstIndexPage)
#include "tst_index_page.moc"
