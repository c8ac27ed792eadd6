// The sales reports screen against the real server with a seeded week of sales, refunds and a
// void: what each member may see; every card, chart point and day-list row equals the server's
// reports; the printable reports panel (one preview at a time, a month with nothing to show, a
// load that fails, printing to a network printer on 127.0.0.1); the locked page.

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QLabel>
#include <QLineSeries>
#include <QListView>
#include <QLocale>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QValueAxis>

#include "support/printouts.h"
#include "core/box_fixture.h"
#include "core/money/money.h"
#include "core/session/auth_repository.h"
#include "platform/fonts.h"
#include "printing/print_configs.h"
#include "report_seed.h"
#include "reports/report_preview_dialog.h"
#include "reports/reports_db.h"
#include "reports/sales_charts.h"
#include "reports/sales_reports.h"
#include "shell/controls/currency.h"
#include "shell/controls/progress.h"
#include "shell/controls/snack.h"
#include "shell/navigator.h"
#include "support/client_helpers.h"
#include "support/fake_http_server.h"
#include "support/fake_tcp_printer.h"
#include "support/scoped_env.h"
#include "support/test_main.h"
#include "support/test_server.h"
#include "support/waits.h"

Q_DECLARE_METATYPE(std::optional<norvale::AppUser>)
Q_DECLARE_METATYPE(std::optional<QString>)

using namespace norvale;
using namespace norvale::test;

namespace {

QJsonObject storeConfigs() {
  return {{"branch_currency", "AED"},
          {"branch_name", "Cafe Norte"},
          {"branch_opening_time", "09:00"},
          {"branch_closing_time", "21:00"}};
}

AppUser member(const QString& role, const QStringList& allowed, const QString& name = "Sara") {
  AppUser user;
  user.id = "staff-7";
  user.name = name;
  user.role = role;
  for (const QString& key : allowed) user.permissions.append({key, "allow"});
  return user;
}

}  // namespace

class TstSalesReports : public QObject {
  Q_OBJECT

  BoxFixture boxes_;
  TestServer server_;
  ReportWeek week_;
  FakeTcpPrinter printer_;

  qint64 serverDay(const QDate& day) {
    return server_.get("/v1/reports/daily?date=" + day.toString(Qt::ISODate), server_.ownerToken())
        .data()["netSales"]
        .toInteger(-1);
  }
  QJsonObject serverMonth(const QDate& day) {
    return server_.get("/v1/reports/monthly?month=" + day.toString("yyyy-MM"), server_.ownerToken()).data().toObject();
  }
  QList<double> serverWeeks(const QDate& day) {
    QList<double> weeks{0, 0, 0, 0};
    for (const QJsonValue& block : serverMonth(day)["weeklySales"].toArray()) {
      const int first = QDate::fromString(block["startDate"].toString(), Qt::ISODate).day();
      weeks[std::min(3, (first - 1) / 7)] += block["salesTotal"].toDouble();
    }
    return weeks;
  }

  // A new screen in the window, with its figures loaded for `day` (none: today).
  SalesReports* openScreen(std::optional<QDate> day = std::nullopt) {
    auto* screen = new SalesReports;
    Navigator::instance().setRoot(screen);
    QSignalSpy loaded(screen, &SalesReports::figuresLoaded);
    if (!loaded.wait(15000)) return nullptr;
    if (day) {
      loaded.clear();
      screen->applyPickedDate(*day);
      if (!loaded.wait(15000)) return nullptr;
    }
    return screen;
  }

  static QString cardAmount(SalesReports* screen, const QString& card) {
    auto* frame = screen->findChild<QWidget*>(card);
    if (!frame) return "<no card>";
    return frame->findChild<QLabel*>("cardAmount")->text();
  }

  static QPushButton* tileButton(SalesReports* screen, const QString& id) {
    return screen->findChild<QPushButton*>("preview_" + id);
  }

 private slots:
  void initTestCase() {
    useUtcForTests();
    registerFonts();
    BoxFixture::set(storeConfigs());
    QVERIFY2(server_.start(), qPrintable(server_.error()));
    QVERIFY2(week_.seed(server_), qPrintable(week_.error));
    QVERIFY(signInClient("1111", DemoStaff::ownerId));
    RootWindow* window = Navigator::instance().window();
    window->resize(1280, 800);
    window->show();
  }

  void init() {
    server_.useForClient();
    BoxFixture::set(storeConfigs(), {{"paperSize", "80mm"}});
    QVERIFY(PrintDB::saveDefaultPrinter("Counter", "network", printer_.address()));
  }
  void cleanup() {
    Navigator::instance().closeAll();
    Navigator::instance().setRoot(new QWidget);
  }

  void whatEachMemberSees_data() {
    QTest::addColumn<std::optional<AppUser>>("user");
    QTest::addColumn<bool>("overview");
    QTest::addColumn<bool>("overall");
    QTest::addColumn<std::optional<QString>>("staffFilter");
    QTest::addColumn<QString>("scope");
    QTest::addColumn<QStringList>("reports");
    const std::optional<QString> all;
    const std::optional<QString> own = QString("staff-7");
    QTest::newRow("nobody signed in") << std::optional<AppUser>() << true << false << all << "Staff only"
                                      << QStringList{"shift-report", "shift-expense-report", "monthly-report"};
    QTest::newRow("cashier with an empty list")
        << std::optional<AppUser>(member("cashier", {})) << true << false << own << "Sara only"
        << QStringList{"shift-report", "shift-expense-report", "weekly-report", "monthly-report"};
    QTest::newRow("monthly only") << std::optional<AppUser>(member("cashier", {"reports.monthly.read"})) << true
                                  << false << own << "Sara only" << QStringList{"monthly-report"};
    QTest::newRow("expenses only") << std::optional<AppUser>(member("cashier", {"expenses.read"})) << false << false
                                   << own << "Sara only" << QStringList{"shift-expense-report"};
    QTest::newRow("nameless waiter") << std::optional<AppUser>(member("waiter", {"reports.daily.read"}, "")) << true
                                     << false << own << "Staff only" << QStringList{"shift-report", "weekly-report"};
    QTest::newRow("manager") << std::optional<AppUser>(member("manager", {})) << true << true << all << "Overall sales"
                             << QStringList{"shift-report", "shift-expense-report", "weekly-report", "monthly-report",
                                            "product-report"};
    QTest::newRow("owner without audit")
        << std::optional<AppUser>(member("owner", {"reports.daily.read", "reports.monthly.read", "products.read"}))
        << true << true << all << "Overall sales" << QStringList{"shift-report", "weekly-report", "monthly-report"};
  }
  void whatEachMemberSees() {
    QFETCH(std::optional<AppUser>, user);
    QFETCH(bool, overview);
    QFETCH(bool, overall);
    QFETCH(std::optional<QString>, staffFilter);
    QFETCH(QString, scope);
    QFETCH(QStringList, reports);
    const SalesReports::Flags flags = SalesReports::flagsFor(user);
    QCOMPARE(flags.showOverview, overview);
    QCOMPARE(flags.isOverall, overall);
    QCOMPARE(flags.staffFilterId, staffFilter);
    QCOMPARE(flags.scopeLabel, scope);
    QStringList ids;
    for (const auto& option : SalesReports::optionsFor(flags)) ids << option.id;
    QCOMPARE(ids, reports);
  }

  void everyFigureEqualsTheServersReports() {
    const QDate wed(2025, 3, 5);
    SalesReports* screen = openScreen(wed);
    QVERIFY(screen);
    QCOMPARE(screen->selectedDate(), QDateTime(wed, QTime(0, 0)));

    QCOMPARE(screen->daySales(), double(serverDay(wed)));
    qint64 week = 0;
    for (int i = 0; i < 7; ++i) week += serverDay(ReportWeek::monday().addDays(i));
    QCOMPARE(screen->weekSales(), double(week));
    QCOMPARE(screen->monthSales(), serverMonth(wed)["netSales"].toDouble());
    // As every screen shows money: the currency's mark, then the amount by the display rule.
    QCOMPARE(cardAmount(screen, "cardDay"), moneyText(serverDay(wed)));
    QCOMPARE(cardAmount(screen, "cardWeek"), moneyText(week));
    QCOMPARE(cardAmount(screen, "cardMonth"), moneyText(serverMonth(wed)["netSales"].toDouble()));
    QVERIFY(cardAmount(screen, "cardWeek").startsWith(currencyMarkText()));
    QCOMPARE(screen->findChild<QWidget*>("cardDay")->findChild<QLabel*>("cardTitle")->text(), "Sales (Mar 5)");
    QCOMPARE(screen->findChild<QLabel*>("salesOverviewDateLine")->text(), "Wednesday, 5 March 2025 • Overall sales");
    QCOMPARE(screen->findChild<QPushButton*>("salesReportsDate")->text(), "Mar 5");

    // The line chart's seven points are the server's days, oldest first, in dirhams: each reads
    // back as the server's figure to the fils.
    auto* line = screen->lineChart();
    QVERIFY(line);
    QLineSeries* points = line->line();
    QCOMPARE(points->count(), 7);
    double highest = 0;
    for (int i = 0; i < 7; ++i) {
      QCOMPARE(qRound64(points->at(i).y() * 100), serverDay(wed.addDays(i - 6)));
      highest = std::max(highest, points->at(i).y());
    }
    QVERIFY(highest > 10 && highest < 1000);  // major units, not minor
    QCOMPARE(line->bottomLabels(), (QStringList{"27", "28", "01", "02", "03", "04", "05"}));
    QCOMPARE(line->valueAxis()->titleText(), "AED");
    const auto lineTicks = sales_charts::niceTicks(0, highest);
    QCOMPARE(line->valueAxis()->max(), lineTicks.top);
    QCOMPARE(line->valueAxis()->tickInterval(), lineTicks.step);

    // The bars are the server's blocks of the month and the month before, in dirhams.
    const QList<double> thisMonth = serverWeeks(wed);
    const QList<double> lastMonth = serverWeeks(QDate(2025, 2, 1));
    double highestWeek = 0;
    for (int i = 0; i < 4; ++i) {
      QCOMPARE(qRound64(screen->barChart()->thisMonthSet()->at(i) * 100), qint64(thisMonth[i]));
      QCOMPARE(qRound64(screen->barChart()->lastMonthSet()->at(i) * 100), qint64(lastMonth[i]));
      highestWeek = std::max({highestWeek, thisMonth[i] / 100, lastMonth[i] / 100});
    }
    const auto barTicks = sales_charts::niceTicks(0, highestWeek);
    QCOMPARE(screen->barChart()->valueAxis()->max(), barTicks.top);
    QCOMPARE(screen->barChart()->valueAxis()->tickInterval(), barTicks.step);
    QCOMPARE(screen->barChart()->valueAxis()->titleText(), "AED");

    // The day's orders, newest first, each with its payment state.
    auto* list = screen->findChild<QListView*>("dayOrders");
    QVERIFY(list->isVisibleTo(screen));
    QStringList expected;
    for (const SeededOrder& o : week_.orders) {
      if (o.at.date() == wed) expected.prepend(o.id);
    }
    QCOMPARE(list->model()->rowCount(), int(expected.size()));
    for (int i = 0; i < expected.size(); ++i) QCOMPARE(screen->dayOrders()[i].id, expected[i]);
    // Its head reconciles with the day card: the server's gross, less its refunds, is the net.
    const QJsonObject day = server_.get("/v1/reports/daily?date=2025-03-05", server_.ownerToken()).data().toObject();
    QVERIFY(day["refundAmount"].toInteger() > 0);
    QCOMPARE(screen->findChild<QLabel*>("dayGross")->text(), moneyText(day["grossSales"].toDouble()));
    QCOMPARE(screen->findChild<QLabel*>("dayRefunds")->text(), moneyText(-day["refundAmount"].toDouble()));
    QCOMPARE(screen->findChild<QLabel*>("dayNet")->text(), cardAmount(screen, "cardDay"));
    QCOMPARE(screen->findChild<QLabel*>("dayOrdersScope")->text(),
             QString("Overall sales • %1 orders counted").arg(day["orderCount"].toInteger()));
    // Each row shows what it adds to the day's net, and its gross where that differs: the rows
    // add up to the card.
    double rows = 0;
    for (int i = 0; i < list->model()->rowCount(); ++i) {
      const OrderModel& order = screen->dayOrders()[i];
      rows += order.countedNetSales();
      const QString gross = SalesReports::dayOrderGrossLine(order);
      QCOMPARE(gross, order.refundedAmount > 0
                          ? "Gross " + moneyText(order.grandTotal()) + " • Refunded " + moneyText(order.refundedAmount)
                          : QString());
    }
    QCOMPARE(rows, screen->daySales());
    QVERIFY(!screen->dayHasMore());
  }

  // A day of more orders than a page: the list holds one page until it is scrolled to its end,
  // then the next, until every order of the day is shown once, newest first. The weekly
  // report's order types are the server's, and add up to what was sold.
  void busyDayIsReadAPageAtATime() {
    const int count = SalesReports::kDayPageSize * 2 + 20;
    const QString token = server_.ownerToken();
    const QStringList types{"in_shop", "pickup", "delivery"};
    QMap<QString, qint64> soldByType;
    QMap<QString, qint64> ordersByType;
    for (int i = 0; i < count; ++i) {
      const QString type = types[i % 3];
      const ServerReply made = server_.post(
          "/v1/orders",
          {{"orderType", type},
           {"orderChannel", "pos"},
           {"orderContext", "counter"},
           {"shiftId", week_.ownerShiftId},
           {"items", QJsonArray{QJsonObject{{"productId", i % 2 ? week_.productLatte : week_.productCake},
                                            {"quantity", 1 + i % 3}}}},
           {"payments",
            QJsonArray{QJsonObject{{"amount", 50000}, {"paymentMethod", "cash"}, {"shiftId", week_.ownerShiftId}}}}},
          token);
      QVERIFY2(made.status == 201, made.body.constData());
      soldByType[type] += made.data()["grandTotal"].toInteger();
      ++ordersByType[type];
    }
    const QDate today = QDate::currentDate();

    FakeHttpServer relay;
    QVERIFY(relay.listen());
    relay.setHandler([&](const SeenRequest& request) { return server_.relayed(request); });
    const auto viaRelay = clientServerPort(relay.port());
    auto dayPages = [&] {
      QList<SeenRequest> pages;
      for (const SeenRequest& r : relay.requestsTo("/v1/orders"))
        if (r.target.contains("view=summary")) pages << r;
      return pages;
    };

    SalesReports* screen = openScreen();
    QVERIFY(screen);
    auto* list = screen->findChild<QListView*>("dayOrders");
    QVERIFY(list->isVisibleTo(screen));
    QCOMPARE(list->model()->rowCount(), SalesReports::kDayPageSize);
    QVERIFY(screen->dayHasMore());
    QCoreApplication::processEvents();  // the list looks at its rows on the next turn
    QCOMPARE(dayPages().size(), 1);
    QVERIFY(dayPages().first().target.contains(QString("limit=%1").arg(SalesReports::kDayPageSize)));
    QCOMPARE(screen->daySales(), double(serverDay(today)));

    QScrollBar* bar = list->verticalScrollBar();
    for (int page = 2; screen->dayHasMore(); ++page) {
      QVERIFY(page <= 3);
      // Scrolled to the end (again once the rows before are laid out), as a person would.
      QTRY_VERIFY_WITH_TIMEOUT(
          [&] {
            if (dayPages().size() < page && !screen->isLoadingMoreDay()) bar->setValue(bar->maximum());
            return dayPages().size() == page;
          }(),
          10000);
      QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoadingMoreDay(), 10000);
      QVERIFY(dayPages().last().target.contains("cursor="));
      QCOMPARE(list->model()->rowCount(), std::min(count, page * SalesReports::kDayPageSize));
    }
    QStringList shown;
    for (const OrderModel& o : screen->dayOrders()) shown << o.id;
    QStringList expected;
    const QString range =
        "/v1/orders?view=summary&startDate=" + today.toString(Qt::ISODate) + "&endDate=" + today.toString(Qt::ISODate);
    for (const QJsonValue& o : server_.get(range, token).data().toArray()) expected << o["id"].toString();
    QCOMPARE(shown.size(), count);
    QCOMPARE(shown, expected);
    if (const QString dir = qEnvironmentVariable("NORVALE_SHOT_DIR"); !dir.isEmpty()) {
      auto* page = screen->findChild<QScrollArea*>("salesReportsScroll");
      auto* transactions = screen->findChild<QWidget*>("dayTransactions");
      page->verticalScrollBar()->setValue(transactions->mapTo(page->widget(), QPoint(0, 0)).y() - 16);
      bar->setValue(bar->maximum() / 2);
      QVERIFY(Navigator::instance().window()->grab().save(dir + "/reports-busy-day.png"));
    }

    // The weekly report of the store: its order types are the server's figures of the week.
    QSignalSpy opened(screen, &SalesReports::previewOpened);
    QTest::mouseClick(tileButton(screen, "weekly-report"), Qt::LeftButton);
    QVERIFY(opened.wait(10000));
    auto* dialog = Navigator::instance().top()->findChild<ReportPreviewDialog*>();
    QVERIFY(dialog);
    QStringList mix;
    for (const auto& section : dialog->report().sections)
      if (section.title == "Order Type Mix")
        for (const auto& row : section.rows) mix << row.label + " = " + row.value;
    const QJsonArray serverTypes =
        server_.get("/v1/reports/weekly/current-user?date=" + today.toString(Qt::ISODate), token)
            .data()["orderTypeBreakdown"]
            .toArray();
    QStringList expectedMix;
    for (const QJsonValue& bucket : serverTypes) {
      const QString key = bucket["key"].toString();
      QCOMPARE(bucket["amount"].toInteger(), soldByType[key]);
      QCOMPARE(bucket["count"].toInteger(), ordersByType[key]);
      expectedMix << bucket["label"].toString() + " = " + report_format::money(soldByType[key]) +
                         report_format::countSuffix(ordersByType[key], "order");
    }
    QCOMPARE(serverTypes.size(), 3);
    QCOMPARE(mix, expectedMix);
    // The printout carries the same lines ("•" prints as ".").
    const int before = printer_.closedJobs();
    QTest::mouseClick(dialog->printButton(), Qt::LeftButton);
    QVERIFY(printer_.waitForClosedJobs(before + 1));
    const QByteArray printed = printer_.jobs().last();
    QVERIFY(printed.contains("ORDER TYPE MIX"));
    for (const QString& line : expectedMix) {
      QVERIFY2(printed.contains(line.section(" = ", 1).replace("•", ".").toLatin1()), qPrintable(line));
    }
    QVERIFY(test::keepPrintout(QStringLiteral("weekly-report-busy-day"), printed));
    // Read from the day reports: no order list of the week was read for it.
    for (const SeenRequest& r : relay.requestsTo("/v1/orders"))
      QVERIFY2(r.target.contains("limit="), qPrintable(r.target));
  }

  // A member who sees only their own sales, on a day where a page of the store's newer orders
  // comes before theirs: the list goes on to the next pages by itself until it has what is theirs
  // and the day is read, and shows no "no orders" note on the way.
  void aMembersOwnOrdersBehindAFullPageAreFound() {
    const QString owner = server_.ownerToken();
    const ServerReply allowed = server_.request(
        "PUT", "/v1/permissions/staff/" + DemoStaff::cashierId,
        {{"policies", QJsonArray{QJsonObject{{"permissionKey", "reports.daily.read"}, {"effect", "allow"}}}}}, owner);
    QVERIFY2(allowed.status == 200, allowed.body.constData());
    const auto restore = qScopeGuard([&] {
      server_.request("PUT", "/v1/permissions/staff/" + DemoStaff::cashierId, {{"policies", QJsonArray{}}}, owner);
      QVERIFY(signInClient("1111", DemoStaff::ownerId));
    });
    const QString cashier = server_.signIn(DemoStaff::cashierId, "3333").value("accessToken").toString();
    auto sale = [&](const QString& token, const QString& shift) {
      const ServerReply made =
          server_.post("/v1/orders",
                       {{"orderType", "in_shop"},
                        {"orderChannel", "pos"},
                        {"orderContext", "counter"},
                        {"shiftId", shift},
                        {"items", QJsonArray{QJsonObject{{"productId", week_.productLatte}, {"quantity", 1}}}}},
                       token);
      return made.data()["id"].toString();
    };
    const QString own = sale(cashier, week_.cashierShiftId);
    QVERIFY(!own.isEmpty());
    for (int i = 0; i < SalesReports::kOwnDayPageSize; ++i) QVERIFY(!sale(owner, week_.ownerShiftId).isEmpty());

    QVERIFY(signInClient("3333", DemoStaff::cashierId));
    auto* screen = new SalesReports;
    QVERIFY(screen->flags().dailyAllowed && screen->flags().staffFilterId == DemoStaff::cashierId);
    QSignalSpy loaded(screen, &SalesReports::figuresLoaded);
    Navigator::instance().setRoot(screen);
    QVERIFY(loaded.wait(15000));
    QVERIFY(screen->dayOrders().isEmpty());  // the first page held only the owner's orders
    auto* empty = screen->findChild<QLabel*>("dayOrdersEmpty");
    bool noteShown = false;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          noteShown = noteShown || empty->isVisibleTo(screen);
          return !screen->dayOrders().isEmpty() && !screen->dayHasMore() && !screen->isLoadingMoreDay();
        }(),
        20000);
    QVERIFY(!noteShown);
    QStringList ids;
    for (const OrderModel& o : screen->dayOrders()) ids << o.id;
    QCOMPARE(ids, QStringList{own});
    QCOMPARE(screen->dayTotals().orderCount, 1);
    QCOMPARE(screen->findChild<QLabel*>("dayNet")->text(), cardAmount(screen, "cardDay"));
  }

  void dayListTellsEachOrdersState() {
    // Tuesday: a sale after midnight, a cash sale and a voided card sale.
    SalesReports* screen = openScreen(QDate(2025, 3, 4));
    QVERIFY(screen);
    QStringList badges;
    for (const OrderModel& order : screen->dayOrders()) badges << SalesReports::paymentStateLabel(order);
    QCOMPARE(badges, (QStringList{"Voided", "Paid", "Paid"}));
    // The voided sale adds nothing to the day; its gross is shown, not counted.
    const OrderModel& voided = screen->dayOrders().first();
    QCOMPARE(voided.countedNetSales(), 0.0);
    QCOMPARE(SalesReports::dayOrderGrossLine(voided), "Gross " + moneyText(voided.grandTotal()) + " • not counted");
    QCOMPARE(SalesReports::dayOrderGrossLine(screen->dayOrders().last()), QString());
    // Thursday's unpaid order and Wednesday's part refund.
    QVERIFY(openScreen(QDate(2025, 3, 6)));
    auto* thursday = qobject_cast<SalesReports*>(Navigator::instance().window()->findChild<SalesReports*>());
    QStringList thursdayBadges;
    for (const OrderModel& order : thursday->dayOrders()) thursdayBadges << SalesReports::paymentStateLabel(order);
    QCOMPARE(thursdayBadges, (QStringList{"Unpaid"}));
  }

  void emptyDayShowsItsNote() {
    SalesReports* screen = openScreen(QDate(2025, 3, 7));  // Friday: nothing sold
    QVERIFY(screen);
    QCOMPARE(screen->daySales(), 0.0);
    QVERIFY(screen->findChild<QLabel*>("dayOrdersEmpty")->isVisibleTo(screen));
    QVERIFY(!screen->findChild<QListView*>("dayOrders")->isVisibleTo(screen));
  }

  void pickingTheSameMomentDoesNotReload() {
    SalesReports* screen = openScreen(QDate(2025, 3, 5));
    QVERIFY(screen);
    QSignalSpy loaded(screen, &SalesReports::figuresLoaded);
    screen->applyPickedDate(QDate(2025, 3, 5));
    QVERIFY(settleScreen());  // a reload it started would have come by now
    QCOMPARE(loaded.count(), 0);
  }

  void onePreviewAtATimeAndPrintingIt() {
    SalesReports* screen = openScreen(QDate(2025, 3, 3));
    QVERIFY(screen);
    QSignalSpy opened(screen, &SalesReports::previewOpened);
    QTest::mouseClick(tileButton(screen, "shift-report"), Qt::LeftButton);
    QCOMPARE(tileButton(screen, "shift-report")->text(), "Loading Preview...");
    QVERIFY(!tileButton(screen, "shift-report")->isEnabled());
    // A second tile pressed while the first loads opens nothing.
    QTest::mouseClick(tileButton(screen, "weekly-report"), Qt::LeftButton);
    QVERIFY(opened.wait(10000));
    QCOMPARE(Navigator::instance().depth(), 1);
    auto* dialog = Navigator::instance().top()->findChild<ReportPreviewDialog*>();
    QVERIFY(dialog);
    QCOMPARE(dialog->report().title, "Shift Report");
    QCOMPARE(dialog->report().subtitle, "03 Mar 2025");
    QCOMPARE(screen->activeReportId(), std::optional<QString>("shift-report"));
    // Behind its open preview the tile no longer says it is loading, and still waits for it.
    QCOMPARE(tileButton(screen, "shift-report")->text(), "Preview Report");
    QVERIFY(!tileButton(screen, "shift-report")->isEnabled());
    QVERIFY(tileButton(screen, "shift-report")->findChild<ActivityIndicator*>("tileRing")->isHidden());

    const int before = printer_.closedJobs();
    QTest::mouseClick(dialog->printButton(), Qt::LeftButton);
    QVERIFY(printer_.waitForClosedJobs(before + 1));
    QTRY_COMPARE(Navigator::instance().depth(), 0);
    QCOMPARE(currentSnackText(), "Shift Report sent to printer");
    QVERIFY(printer_.jobs().last().contains("SHIFT REPORT"));
    QTRY_VERIFY(!screen->activeReportId());
    QCOMPARE(tileButton(screen, "shift-report")->text(), "Preview Report");
    QVERIFY(tileButton(screen, "shift-report")->isEnabled());
  }

  // The weekly report of a member who sees everyone's sales is the store's week: its figures are
  // the week card's and the server's days, also for a manager who rang up nothing that week.
  void weeklyReportAgreesWithTheWeekCard_data() {
    QTest::addColumn<QString>("staffId");
    QTest::addColumn<QString>("pin");
    QTest::newRow("owner") << DemoStaff::ownerId << "1111";
    QTest::newRow("manager without sales of their own") << DemoStaff::managerId << "2222";
  }
  void weeklyReportAgreesWithTheWeekCard() {
    QFETCH(QString, staffId);
    QFETCH(QString, pin);
    QVERIFY(signInClient(pin, staffId));
    const QDate wed(2025, 3, 5);
    SalesReports* screen = openScreen(wed);
    QVERIFY(screen);
    QVERIFY(screen->flags().isOverall);
    QSignalSpy opened(screen, &SalesReports::previewOpened);
    QTest::mouseClick(tileButton(screen, "weekly-report"), Qt::LeftButton);
    QVERIFY(opened.wait(10000));
    auto* dialog = Navigator::instance().top()->findChild<ReportPreviewDialog*>();
    QVERIFY(dialog);
    const PrintableReportData& report = dialog->report();
    QCOMPARE(report.subtitle, "03 Mar 2025 - 09 Mar 2025");
    QCOMPARE(report.metaLines.value(0), "Scope: Overall sales");

    qint64 week = 0;
    for (int i = 0; i < 7; ++i) week += serverDay(ReportWeek::monday().addDays(i));
    QVERIFY(week > 0);
    QCOMPARE(screen->weekSales(), double(week));
    auto rowOf = [&](const QString& section, const QString& label) {
      for (const auto& s : report.sections) {
        if (s.title != section) continue;
        for (const auto& row : s.rows)
          if (row.label == label) return row.value;
      }
      return QString("<none>");
    };
    QCOMPARE(rowOf("Weekly Summary", "Net Sales"), report_format::money(double(week)));
    // Each day is the server's day, the line chart's point.
    for (int i = 0; i < 7; ++i) {
      const QDate day = ReportWeek::monday().addDays(i);
      const QString label = QLocale(QLocale::English).toString(day, "ddd dd");
      QVERIFY2(rowOf("Daily Breakdown", label).startsWith(report_format::money(double(serverDay(day)))),
               qPrintable(label + ": " + rowOf("Daily Breakdown", label)));
    }
    // The order types add up to the week.
    qint64 types = 0;
    for (const auto& s : report.sections) {
      if (s.title != "Order Type Mix") continue;
      for (const auto& row : s.rows) types += qRound64(row.value.section(' ', 0, 0).toDouble() * 100);
    }
    QCOMPARE(types, week);
    Navigator::instance().closeAll();
    QVERIFY(signInClient("1111", DemoStaff::ownerId));
  }

  // A store open past midnight counts the first hours of Monday 10 March to Sunday: a day
  // picked there (its midnight) stands for Sunday, so the weekly report is the week the card
  // counts, 3 to 9 March, in both its forms.
  void weeklyReportTakesTheBusinessWeek() {
    QJsonObject late = storeConfigs();
    late["branch_opening_time"] = "18:00";
    late["branch_closing_time"] = "02:30";
    BoxFixture::set(late);
    const QDateTime mondayMidnight(QDate(2025, 3, 10), QTime(0, 0));
    const auto own = run(report_builders::buildWeeklyCurrentUserReport(mondayMidnight));
    QVERIFY(own && own->has_value());
    QCOMPARE((*own)->subtitle, "03 Mar 2025 - 09 Mar 2025");
    const auto store = run(report_builders::buildStoreWeeklyReport("Overall sales", {}, mondayMidnight));
    QVERIFY(store && store->has_value());
    QCOMPARE((*store)->subtitle, "03 Mar 2025 - 09 Mar 2025");
  }

  // The Sales Overview counts an unpaid order (the VAT report does not, and says so): the line
  // under its cards says what they count.
  void overviewSaysItCountsUnpaidOrders() {
    SalesReports* screen = openScreen(QDate(2025, 3, 6));  // Thursday: the unpaid order
    QVERIFY(screen);
    auto* basis = screen->findChild<QLabel*>("salesBasis");
    QVERIFY(basis && basis->isVisibleTo(screen));
    QCOMPARE(basis->text(), SalesReports::salesBasisText());
    QVERIFY(basis->text().contains("unpaid orders included"));
    QVERIFY(basis->text().contains("net of refunds"));
    qint64 unpaid = 0;
    for (const SeededOrder& o : week_.orders)
      if (!o.paid) unpaid += o.grandTotal;
    QVERIFY(unpaid > 0);
    QCOMPARE(screen->daySales(), double(unpaid));
  }

  void monthWithNothingToShow() {
    SalesReports* screen = openScreen(QDate(2025, 1, 15));
    QVERIFY(screen);
    QSignalSpy changed(screen, &SalesReports::activeReportChanged);
    QTest::mouseClick(tileButton(screen, "monthly-report"), Qt::LeftButton);
    QTRY_VERIFY(!screen->activeReportId());
    QCOMPARE(currentSnackText(), "No data found for monthly report");
    QCOMPARE(Navigator::instance().depth(), 0);
  }

  void reportThatCannotLoad() {
    SalesReports* screen = openScreen(QDate(2025, 3, 3));
    QVERIFY(screen);
    const auto nowhere = clientServerPort(closedLoopbackPort());
    QTest::mouseClick(tileButton(screen, "product-report"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!screen->activeReportId(), 10000);
    QCOMPARE(currentSnackText(), "Unable to load product report: Loading product report failed");
    QCOMPARE(Navigator::instance().depth(), 0);
  }

  void tilesPerRow_data() {
    QTest::addColumn<int>("panelWidth");
    QTest::addColumn<int>("tileWidth");
    QTest::newRow("wide") << 1000 << (1000 - 32) / 3;
    QTest::newRow("exactly 900") << 900 << (900 - 16) / 2;
    QTest::newRow("exactly 600") << 600 << 600;
  }
  void tilesPerRow() {
    QFETCH(int, panelWidth);
    QFETCH(int, tileWidth);
    SalesReports* screen = openScreen();
    QVERIFY(screen);
    auto* tiles = screen->findChild<QWidget*>("reportTiles");
    tiles->resize(panelWidth, tiles->height());
    QCOMPARE(screen->findChild<QWidget*>("tile_shift-report")->width(), tileWidth);
  }

  void memberWithoutAnyReportSeesTheLockedPage() {
    // The demo cashier's policy refuses the daily reports; monthly, VAT and expenses are the
    // owner's and manager's.
    QVERIFY(signInClient("3333", DemoStaff::cashierId));
    auto* screen = new SalesReports;
    Navigator::instance().setRoot(screen);
    QVERIFY(!screen->flags().anyReportAllowed);
    QVERIFY(screen->findChild<QWidget*>("reportsLocked"));
    QVERIFY(!screen->findChild<QWidget*>("summaryCards"));
    QTRY_COMPARE(screen->daySales(), 0.0);
    // Signing in as the owner rebuilds the screen with everything.
    QVERIFY(signInClient("1111", DemoStaff::ownerId));
    QTRY_VERIFY(screen->findChild<QWidget*>("summaryCards"));
    QVERIFY(screen->flags().isOverall);
  }
};

NORVALE_TEST(TstSalesReports)
#include "tst_sales_reports.moc"
