// The More page: its tiles per the signed-in member's right to the VAT report, the selection kept
// by position when the list changes, the placeholders, and module screens taken from the shell's
// registry (tables without a hand-over to billing).

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include "backoffice/more_page.h"
#include "backoffice/screen_fixture.h"
#include "core/box_fixture.h"
#include "core/session/auth_repository.h"
#include "platform/fonts.h"
#include "shell/shell_screens.h"
#include "support/test_main.h"

using namespace norvale;
using namespace norvale::test;

namespace {

// Keeps the order of the modules, so comparing the lists checks where each tile stands as well as
// which are there.
QStringList names(const QList<MoreModule>& modules) {
  QStringList out;
  for (const MoreModule& m : modules) out << m.name;
  return out;
}

// Puts a session holding a member with these permissions ("key=effect") in place; none signs out.
void holdMember(const std::optional<QStringList>& permissions) {
  // No list at all means nobody is signed in, while an empty list is a signed-in member without a
  // single permission entry. The tests need both cases.
  if (!permissions) {
    AuthRepository::instance().clearSession();
    return;
  }
  AuthSession session = madeUpSession();
  session.staff.id = QStringLiteral("s1");
  session.staff.name = QStringLiteral("Test Staff");
  // An entry is split at its first "=": "reports.vat.read=deny" gives the key "reports.vat.read"
  // and the effect "deny".
  for (const QString& entry : *permissions)
    session.staff.permissions.append({entry.section('=', 0, 0), entry.section('=', 1)});
  AuthRepository::instance().persistSession(session);
}

// The selection tests rely on these positions, counted from 0: Purchase is 0, Credits 3, Delivery
// 4 and Expenses 8.
const QStringList kAll{"Purchase",     "VAT Report", "Tables",          "Credits", "Delivery",
                       "Digital Menu", "Export",     "Kitchen Display", "Expenses"};
// Without the VAT report each tile after Purchase moves up by one, so position 3 changes from
// Credits to Delivery and position 8 no longer exists.
const QStringList kWithoutVat{"Purchase",     "Tables", "Credits",         "Delivery",
                              "Digital Menu", "Export", "Kitchen Display", "Expenses"};

}  // namespace

class TstMorePage : public QObject {
  Q_OBJECT

  BoxFixture boxes_;

 private slots:
  void initTestCase() { registerFonts(); }

  void cleanup() {
    // Registrations outlive the test that made them. Left in place, they would replace the
    // "comingPanel" that moduleScreens expects for delivery and tables. A new test that registers
    // another key has to add it here.
    for (const char* key :
         {"addon-delivery", "addon-vat-report", "addon-purchase", "addon-credits", "expenses", "tables"}) {
      ShellScreens::unregisterFactory(key);
    }
    AuthRepository::instance().clearSession();
  }

  void theVatModuleFollowsTheRightToReadIt_data() {
    QTest::addColumn<std::optional<QStringList>>("permissions");
    QTest::addColumn<QStringList>("tiles");
    QTest::newRow("nobody signed in") << std::optional<QStringList>() << kAll;
    QTest::newRow("no permission entries") << std::optional<QStringList>(QStringList{}) << kAll;
    QTest::newRow("allowed") << std::optional<QStringList>(QStringList{"reports.vat.read=allow"}) << kAll;
    QTest::newRow("denied") << std::optional<QStringList>(QStringList{"reports.vat.read=deny"}) << kWithoutVat;
    // A list that has entries but does not name the right hides the tile, whereas a list with no
    // entries at all shows it.
    QTest::newRow("not named in a list") << std::optional<QStringList>(QStringList{"orders.read=allow"}) << kWithoutVat;
  }
  void theVatModuleFollowsTheRightToReadIt() {
    QFETCH(std::optional<QStringList>, permissions);
    holdMember(permissions);
    // The tile list is worked out from the staff member alone, so no page has to be built for
    // these rows.
    QTEST(names(MoreIndex::shownModules(AuthRepository::instance().currentStaff())), "tiles");
  }

  void aSessionChangeKeepsTheSelectionByPosition() {
    // Stand-ins for screens of other folders, so nothing reaches a server.
    for (const char* key : {"addon-delivery", "addon-purchase", "addon-credits", "expenses", "tables"}) {
      // The key is captured by value because the factory is called long after the loop variable is
      // gone. The text it points to is a literal and lives on.
      ShellScreens::registerFactory(key, [key](const ShellScreenContext&) {
        auto* w = new QLabel(key);
        w->setObjectName(QStringLiteral("stub"));
        return w;
      });
    }
    holdMember(QStringList{});
    // Created only after the factories are registered, since it opens on the first tile at once
    // and takes its screen from the registry.
    MoreIndex page;
    QCOMPARE(page.shownModuleId(), QStringLiteral("addon-purchase"));  // opens on the first tile
    page.select(3);
    QCOMPARE(page.shownModuleId(), QStringLiteral("addon-credits"));
    // The session changes while the page is alive. The position stays at 3, and the module shown
    // there becomes another one.
    holdMember(QStringList{"reports.vat.read=deny"});
    QCOMPARE(page.selectedIndex(), 3);
    QCOMPARE(page.shownModuleId(), QStringLiteral("addon-delivery"));  // the fourth tile now
    QCOMPARE(page.currentScreen()->objectName(), QStringLiteral("stub"));

    // "Expenses", the ninth tile, is gone when the list shrinks: the first shows, then is selected.
    holdMember(QStringList{});
    page.select(8);
    QCOMPARE(page.shownModuleId(), QStringLiteral("expenses"));
    // Eight tiles are left, positions 0 to 7, so the selected 8 is past the end. The fallback to
    // the first module shows at once, but the index itself may follow only when the event loop
    // runs, hence the QTRY below.
    holdMember(QStringList{"reports.vat.read=deny"});
    QCOMPARE(page.shownModuleId(), QStringLiteral("addon-purchase"));
    QTRY_COMPARE(page.selectedIndex(), 0);
  }

  // The module panel is the window's height less 140 at every till size, whatever room the
  // page gets, and follows the window when it is resized.
  void theModulePanelFollowsTheWindowHeight_data() {
    QTest::addColumn<QSize>("window");
    QTest::newRow("1024x768") << QSize(1024, 768);
    QTest::newRow("1366x768") << QSize(1366, 768);
    QTest::newRow("1920x1080") << QSize(1920, 1080);
  }
  void theModulePanelFollowsTheWindowHeight() {
    QFETCH(QSize, window);
    holdMember(QStringList{});
    QWidget host;
    auto* column = new QVBoxLayout(&host);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget;  // the shell's header above the page
    header->setFixedHeight(64);
    column->addWidget(header);
    auto* page = new MoreIndex;
    column->addWidget(page, 1);
    // Shown at a size that none of the rows use, so the panel must react to the later resize and
    // cannot pass with its first height.
    host.resize(QSize(1280, 800));
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    host.resize(window);
    // For a window 768 high the panel is 628, and for 1080 it is 940. The width plays no part: the
    // two rows of 768 expect the same height.
    QTRY_COMPARE(page->modulePanel()->height(), window.height() - 140);
    // The height alone would not reveal a panel pushed out at the bottom. Its rectangle is
    // therefore taken in the window's coordinates, below the 64 of the header, and must lie wholly
    // inside.
    const QRect panel(page->modulePanel()->mapTo(&host, QPoint(0, 0)), page->modulePanel()->size());
    QVERIFY(host.rect().contains(panel));
  }

  void moduleScreens_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("shown");  // objectName, or the text of a label
    QTest::newRow("digital menu") << "addon-digital-menu"
                                  << "Module not implemented yet for addon-digital-menu";
    QTest::newRow("kitchen display") << "addon-kds"
                                     << "Module not implemented yet for addon-kds";
    QTest::newRow("unknown") << "addon-x"
                             << "Module not implemented yet for addon-x";
    QTest::newRow("delivery before it is registered") << "addon-delivery"
                                                      << "comingPanel";
    QTest::newRow("tables before they are registered") << "addon-tables"
                                                       << "comingPanel";
  }
  void moduleScreens() {
    QFETCH(QString, id);
    QFETCH(QString, shown);
    // The widget comes back without a parent to delete it, so the test owns it.
    std::unique_ptr<QWidget> screen(MoreIndex::getWidget(id));
    if (shown == "comingPanel") {
      QCOMPARE(screen->objectName(), shown);
    } else {
      QVERIFY(screen->findChild<QLabel*>());
      QCOMPARE(screen->findChild<QLabel*>()->text(), shown);
    }
  }

  void registeredModulesArePluggedInAndTablesGetNoHandOver() {
    // Starts as true, so that false at the end proves both that the factory ran and that it was
    // given no hand-over.
    bool handOver = true;
    ShellScreens::registerFactory("tables", [&handOver](const ShellScreenContext& context) {
      handOver = static_cast<bool>(context.openTableOrderInBilling);
      return new QLabel("tables");
    });
    ShellScreens::registerFactory("addon-vat-report", [](const ShellScreenContext&) { return new QLabel("vat"); });
    // The module's id is "addon-tables" but its factory is registered as "tables", so the page has
    // to translate the one into the other. The VAT report below uses the same key for both.
    std::unique_ptr<QWidget> tables(MoreIndex::getWidget("addon-tables"));
    // The cast works only if the page returns the factory's own widget and does not wrap it in
    // another.
    QCOMPARE(qobject_cast<QLabel*>(tables.get())->text(), QStringLiteral("tables"));
    QVERIFY(!handOver);
    std::unique_ptr<QWidget> vat(MoreIndex::getWidget("addon-vat-report"));
    QCOMPARE(qobject_cast<QLabel*>(vat.get())->text(), QStringLiteral("vat"));
  }
};

NORVALE_TEST(TstMorePage)
#include "tst_more_page.moc"
