// The reports and products screens as a tap on the side menu opens them, against the real
// server holding the demo menu: both put up their frame first and the rest on later turns, and
// what they end with is the whole screen, in order, with its figures; a tap elsewhere or another
// member signing in while they are still being built leaves nothing half-built behind.

#include <QJsonArray>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include "app/app_fixture.h"
#include "catalogue/product_grid.h"
#include "catalogue/products_screen.h"
#include "reports/sales_reports.h"
#include "shell/controls/currency.h"

using namespace norvale;
using namespace norvale::test;

class TstScreensAsTapped : public QObject {
  Q_OBJECT

  AppFixture app_;

  void tap(const QString& key) {
    IndexPage* shell = app_.shell();
    QVERIFY(shell);
    for (int i = 0; i < shell->entries().size(); ++i) {
      if (shell->entries()[i].key == key) QTest::mouseClick(shell->menuButton(i), Qt::LeftButton);
    }
    QCOMPARE(shell->selectedKey(), key);
  }

  template <class T>
  T* shown() {
    return app_.shell() ? qobject_cast<T*>(app_.shell()->currentScreen()) : nullptr;
  }

  // The object names of the sections of the reports page, top to bottom.
  static QStringList sections(SalesReports* screen) {
    QStringList names;
    auto* content = screen->findChild<QWidget*>("salesReportsContent");
    if (!content) return names;
    QLayout* column = content->layout();
    for (int i = 0; i < column->count(); ++i) {
      if (QWidget* widget = column->itemAt(i)->widget()) names << widget->objectName();
    }
    return names;
  }

  qint64 serverDaySales() {
    return app_.server()
        .get("/v1/reports/daily?date=" + QDate::currentDate().toString(Qt::ISODate), app_.server().ownerToken())
        .data()["netSales"]
        .toInteger(-1);
  }

 private slots:
  void initTestCase() {
    QVERIFY2(app_.start(), qPrintable(app_.error()));
    QVERIFY2(app_.seedDemoMenu(), qPrintable(app_.error()));
    app_.signIn(DemoStaff::ownerId, QStringLiteral("1111"));
    if (app_.shiftGateShown()) app_.openShiftThroughGate(QStringLiteral("100"));
  }
  void cleanupTestCase() { app_.stop(); }
  void init() { Navigator::instance().closeAll(); }

  void reportsShowTheirHeaderFirstAndEndWholeWithTheServersFigures() {
    tap(QStringLiteral("more"));
    tap(QStringLiteral("reports"));
    auto* screen = shown<SalesReports>();
    QVERIFY(screen);
    // The tap itself builds the header only.
    QCOMPARE(sections(screen), QStringList{"salesReportsHeader"});
    QVERIFY(!screen->isBuilt());
    QVERIFY(screen->findChild<QLabel*>("salesOverviewTitle"));

    QSignalSpy loaded(screen, &SalesReports::figuresLoaded);
    QTRY_VERIFY_WITH_TIMEOUT(screen->isBuilt(), 10000);
    QCOMPARE(sections(screen),
             (QStringList{"salesReportsHeader", "summaryCardsBox", "printableReports", "overviewRow"}));
    // Built once: one of each card and tile, whatever turns it took.
    QCOMPARE(screen->findChildren<QWidget*>("cardDay").size(), 1);
    QCOMPARE(screen->findChildren<QWidget*>("tile_shift-report").size(), 1);
    QVERIFY(screen->lineChart() && screen->barChart());

    // The figures may already have come while the sections were built.
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 15000);
    QCOMPARE(screen->daySales(), double(serverDaySales()));
    QCOMPARE(screen->findChild<QWidget*>("cardDay")->findChild<QLabel*>("cardAmount")->text(),
             moneyText(serverDaySales()));
  }

  void leavingOrSigningInWhileTheReportsAreBuiltLeavesNothingHalfBuilt() {
    // Away at once: the screen goes, and what it had still to build never runs.
    tap(QStringLiteral("more"));
    tap(QStringLiteral("reports"));
    QPointer<SalesReports> left = shown<SalesReports>();
    QVERIFY(left);
    tap(QStringLiteral("products"));
    QTRY_VERIFY(!left);
    QVERIFY(shown<Products>());

    // The manager signing in over a page being built: the page is built again for the new
    // scope, once, and its figures are the manager's (overall) ones.
    tap(QStringLiteral("reports"));
    auto* screen = shown<SalesReports>();
    QVERIFY(screen);
    QVERIFY(!screen->isBuilt());
    // Watched before the sign-in: the figures are asked for while the page is built, and may
    // come while the sign-in is still being answered.
    QSignalSpy loaded(screen, &SalesReports::figuresLoaded);
    QVERIFY(run(AuthRepository::instance().login(QStringLiteral("2222"), DemoStaff::managerId)));
    QCOMPARE(shown<SalesReports>(), screen);
    QTRY_VERIFY_WITH_TIMEOUT(screen->isBuilt(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), 15000);
    QVERIFY(settleScreen());  // any section of the replaced build has come by now
    QCOMPARE(sections(screen),
             (QStringList{"salesReportsHeader", "summaryCardsBox", "printableReports", "overviewRow"}));
    QCOMPARE(screen->findChildren<QWidget*>("overviewRow").size(), 1);
    QCOMPARE(screen->findChildren<QWidget*>("summaryCards").size(), 1);
    QVERIFY(screen->flags().isOverall);
    QCOMPARE(screen->daySales(), double(serverDaySales()));
    QVERIFY(run(AuthRepository::instance().login(QStringLiteral("1111"), DemoStaff::ownerId)));
  }

  void productsShowTheirFrameLoadingThenTheCatalogue() {
    tap(QStringLiteral("more"));
    tap(QStringLiteral("products"));
    auto* screen = shown<Products>();
    QVERIFY(screen);
    QVERIFY(screen->isLoading());
    QCOMPARE(screen->titleText(), "All " + Products::plural());

    QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading(), 10000);
    const QJsonArray categories =
        app_.server().get("/v1/categories", app_.server().ownerToken()).data().toArray();
    const QJsonArray products = app_.server().get("/v1/products", app_.server().ownerToken()).data().toArray();
    QVERIFY(!products.isEmpty());
    QCOMPARE(screen->categoryItems().size(), categories.size() + 1);
    QCOMPARE(screen->model()->rowCount(), products.size() + 1);  // the "add new" tile first
    QCOMPARE(screen->badgeText(), QStringLiteral("(%1)").arg(products.size()));
  }

  void aCategoryChosenBeforeTheFirstLoadIsTheOneShown() {
    tap(QStringLiteral("more"));
    tap(QStringLiteral("products"));
    auto* screen = shown<Products>();
    QVERIFY(screen);
    const QJsonArray categories =
        app_.server().get("/v1/categories", app_.server().ownerToken()).data().toArray();
    QVERIFY(!categories.isEmpty());
    const QString id = categories.first()["id"].toString();
    screen->selectCategory(id);
    QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading() && !screen->categoryItems().isEmpty(), 10000);
    QVERIFY(settleScreen());  // an older read still on its way would come now and replace the products
    QCOMPARE(screen->selectedCategory(), std::optional<QString>(id));
    QCOMPARE(screen->titleText(), categories.first()["name"].toString());
    const QJsonArray inCategory =
        app_.server().get("/v1/products/category/" + id, app_.server().ownerToken()).data().toArray();
    QCOMPARE(screen->model()->rowCount(), inCategory.size() + 1);
  }
};

NORVALE_TEST(TstScreensAsTapped)
#include "tst_screens_as_tapped.moc"
