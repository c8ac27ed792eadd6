// The sales figures of the reports screen against the real server with a seeded week of sales,
// refunds and a void: every figure equals the server's own day and month reports and what the
// seeded orders sold; the staff scope; a store open past midnight; store hours that do not read
// and a server that does not answer.

#include <QTest>

#include "core/api/pos_orders.h"
#include "core/box_fixture.h"
#include "core/session/auth_repository.h"
#include "report_seed.h"
#include "reports/reports_db.h"
#include "support/client_helpers.h"
#include "support/fake_tcp_printer.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/test_main.h"
#include "support/test_server.h"

using namespace norvale;
using namespace norvale::test;

namespace {

// The client's figures from ReportsDB are checked along two separate paths: the server's own daily
// and monthly reports, fetched with the owner's token, and sums over the orders that ReportWeek
// seeded. The server and the seeded week are set up once and shared, and the tests only read from
// them. init restores the client's server and the daytime hours before each test, because later
// tests switch to overnight hours, to hours that cannot be read or to a closed port. Helpers below
// fetch the server's side and page through a day's orders.
QJsonObject dayStoreConfigs() {
  return {{"branch_currency", "AED"}, {"branch_opening_time", "09:00"}, {"branch_closing_time", "21:00"}};
}

// Closing at 02:30 lies earlier on the clock than opening at 18:00, so the store is open past
// midnight and its business days turn at 02:30 instead of 00:00.
QJsonObject overnightConfigs() {
  return {{"branch_currency", "AED"}, {"branch_opening_time", "18:00"}, {"branch_closing_time", "02:30"}};
}

OrderModel orderWith(const QString& status, double grandTotal, double netTotal, double refunded) {
  OrderModel o;
  o.status = status;
  o.grandTotalAmount = grandTotal;
  o.netTotalAmount = netTotal;
  o.refundedAmount = refunded;
  return o;
}

}  // namespace

class TstSalesFigures : public QObject {
  Q_OBJECT

  BoxFixture boxes_;
  TestServer server_;
  ReportWeek week_;

  // Without a staff id the filter is left out and the report covers everyone. A reply that has no
  // netSales number gives -1, so a failed request does not pass for a day with no sales; its body
  // is logged to show why.
  qint64 serverDay(const QDate& day, const QString& staffId = {}) {
    QString path = "/v1/reports/daily?date=" + day.toString(Qt::ISODate);
    if (!staffId.isEmpty()) path += "&staffId=" + staffId;
    const ServerReply reply = server_.get(path, server_.ownerToken());
    if (reply.status != 200) qWarning() << reply.body;
    return reply.data()["netSales"].toInteger(-1);
  }
  // Only the year and month of the day are sent, so any day of a month asks for the same report.
  QJsonObject serverMonth(const QDate& day, const QString& staffId = {}) {
    QString path = "/v1/reports/monthly?month=" + day.toString("yyyy-MM");
    if (!staffId.isEmpty()) path += "&staffId=" + staffId;
    return server_.get(path, server_.ownerToken()).data().toObject();
  }
  // The server's 7-day blocks of a month gathered into the screen's four weeks.
  QList<double> serverWeeks(const QDate& day, const QString& staffId = {}) {
    QList<double> weeks{0, 0, 0, 0};
    for (const QJsonValue& block : serverMonth(day, staffId)["weeklySales"].toArray()) {
      const int first = QDate::fromString(block["startDate"].toString(), Qt::ISODate).day();
      // The index comes from the block's first day: 1, 8, 15 and 22 give 0 to 3, while 29 gives
      // (29 - 1) / 7 = 4 and is capped at 3. The short block at the end of a month is therefore
      // added to the fourth week, which is why the line adds rather than assigns.
      weeks[std::min(3, (first - 1) / 7)] += block["salesTotal"].toDouble();
    }
    return weeks;
  }
  static std::optional<QString> none() { return std::nullopt; }

  // Every page of the business day, `limit` rows asked for at a time; the requests made.
  static QList<OrderModel> wholeDay(const QDateTime& date, const std::optional<QString>& staff, int limit,
                                    int* requests = nullptr) {
    ReportsDB db;
    QList<OrderModel> orders;
    // The loop runs on whatever following() returns and ends when that is empty. With three orders
    // and a limit of 2 it reads two rows, then one, and leaves 2 in requests. A page that fails
    // discards the rows read so far and gives an empty list, so callers compare with the expected
    // ids rather than trust the list's length.
    std::optional<PageQuery> query = PageQuery{.limit = limit};
    for (int n = 1; query; ++n) {
      const auto page = run(db.getOrderPageForDay(date, staff, *query));
      if (!page) return {};
      orders.append(page->rows);
      query = page->following();
      if (requests) *requests = n;
    }
    return orders;
  }

 private slots:
  void initTestCase() {
    // The tests build their dates as local times, so the time zone is fixed before anything is
    // seeded or asked for.
    useUtcForTests();
    BoxFixture::set(dayStoreConfigs());
    QVERIFY2(server_.start(), qPrintable(server_.error()));
    QVERIFY2(week_.seed(server_), qPrintable(week_.error));
    QVERIFY(signInClient("1111", DemoStaff::ownerId));
  }

  void init() {
    server_.useForClient();
    BoxFixture::set(dayStoreConfigs());
  }

  void whatCountsAsSold_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<double>("grandTotal");
    QTest::addColumn<double>("netTotal");
    QTest::addColumn<double>("refunded");
    QTest::addColumn<bool>("counts");
    QTest::addColumn<double>("counted");
    QTest::newRow("completed, net total kept") << "completed" << 3150.0 << 3150.0 << 0.0 << true << 3150.0;
    QTest::newRow("part refunded") << "completed" << 3150.0 << 2650.0 << 500.0 << true << 2650.0;
    // A net total of 0 does not by itself mean that nothing was sold. Total less refund fits this
    // row and the next: 3150 - 3150 = 0 here, 3150 - 500 = 2650 there.
    QTest::newRow("fully refunded, net 0") << "completed" << 3150.0 << 0.0 << 3150.0 << true << 0.0;
    // As the server's reports take a row without its net total: its total less what was refunded.
    QTest::newRow("no net total kept") << "completed" << 3150.0 << 0.0 << 500.0 << true << 2650.0;
    QTest::newRow("open and unpaid") << "open" << 1575.0 << 1575.0 << 0.0 << true << 1575.0;
    QTest::newRow("voided") << "voided" << 4200.0 << 0.0 << 4200.0 << false << 0.0;
    QTest::newRow("voided with its net total") << "voided" << 4200.0 << 4200.0 << 0.0 << false << 0.0;
    // The leading space and the capital letter check that the status is trimmed and compared
    // without regard to case.
    QTest::newRow("cancelled, any case") << " Cancelled" << 4200.0 << 4200.0 << 0.0 << false << 0.0;
  }
  void whatCountsAsSold() {
    QFETCH(QString, status);
    QFETCH(double, grandTotal);
    QFETCH(double, netTotal);
    QFETCH(double, refunded);
    QFETCH(bool, counts);
    QFETCH(double, counted);
    const OrderModel order = orderWith(status, grandTotal, netTotal, refunded);
    QCOMPARE(order.countsAsSale(), counts);
    QCOMPARE(order.countedNetSales(), counted);
  }

  void weekOfMonth_data() {
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("week");
    // The days sit on both sides of each border: 7 is still week 0 and 8 is week 1, while 29 and
    // 31 stay in week 3 instead of opening a fifth. The first pair is spelled out because the
    // list's element type is deduced from it; the others can then be plain braces.
    for (auto [day, week] : {std::pair{1, 0}, {7, 0}, {8, 1}, {14, 1}, {15, 2}, {21, 2}, {22, 3}, {29, 3}, {31, 3}})
      QTest::addRow("day %d", day) << day << week;
  }
  void weekOfMonth() {
    QFETCH(int, day);
    QFETCH(int, week);
    QCOMPARE(ReportsDB::weekOfMonth(QDate(2025, 3, day)), week);
  }

  void figuresEqualTheServersReports() {
    const QDate wed(2025, 3, 5);
    const QDateTime date(wed, QTime(15, 40));
    const std::optional<QString> all;
    ReportsDB db;

    const double day = run(db.getSalesForDay(date, all));
    QCOMPARE(day, double(serverDay(wed)));
    QCOMPARE(day, double(week_.soldOn(wed)));
    // Without this the equalities above would also hold for a day on which nothing was seeded.
    QVERIFY(day > 0);
    // The day's sums are the server's: Wednesday's cakes were part refunded on Thursday.
    const SalesSums totals = run(db.getDayTotals(date, all));
    const QJsonObject serverTotals =
        server_.get("/v1/reports/daily?date=2025-03-05", server_.ownerToken()).data().toObject();
    // The fields are order count, gross sales, refunds and net sales. The last is the figure from
    // getSalesForDay, which ties the two client calls to each other as well as to the server.
    QCOMPARE(totals, (SalesSums{serverTotals["orderCount"].toInteger(), serverTotals["grossSales"].toDouble(),
                                serverTotals["refundAmount"].toDouble(), day}));
    QVERIFY(totals.refunds > 0);
    QCOMPARE(totals.grossSales - totals.refunds, totals.netSales);

    // Wednesday the 5th stands for its whole week, Monday the 3rd to Sunday the 9th. Seven daily
    // reports added up must give the same sum as the seeded orders from that Monday's midnight to
    // the next.
    const double weekSales = run(db.getSalesForWeek(date, all));
    qint64 serverWeek = 0;
    for (int i = 0; i < 7; ++i) serverWeek += serverDay(ReportWeek::monday().addDays(i));
    QCOMPARE(weekSales, double(serverWeek));
    const QDateTime monday(ReportWeek::monday(), QTime(0, 0));
    QCOMPARE(weekSales, double(week_.soldBetween(monday, monday.addDays(7))));

    const double month = run(db.getSalesForMonth(date, all));
    QCOMPARE(month, serverMonth(wed)["netSales"].toDouble());
    QCOMPARE(month, double(week_.soldBetween(QDateTime(QDate(2025, 3, 1), QTime(0, 0)),
                                             QDateTime(QDate(2025, 4, 1), QTime(0, 0)))));

    const DailySales last7 = run(db.getLast7DaysSales(date, all));
    // The window ends on the day asked for and reaches back six more, here across the end of
    // February. Days are present by key even where nothing was sold, so the chart gets seven
    // points.
    QCOMPARE(last7.keys(), (QStringList{"2025-02-27", "2025-02-28", "2025-03-01", "2025-03-02", "2025-03-03",
                                        "2025-03-04", "2025-03-05"}));
    for (const auto& [key, value] : last7) QCOMPARE(value, double(serverDay(QDate::fromString(key, Qt::ISODate))));

    const MonthlyWeeklySales weeks = run(db.getMonthlyWeeklySales(date, all));
    QCOMPARE(weeks.thisMonth, serverWeeks(wed));
    QCOMPARE(weeks.lastMonth, serverWeeks(QDate(2025, 2, 1)));
    // The 29th belongs to the fourth week; February's cake to its second.
    QCOMPARE(weeks.thisMonth[3], double(week_.soldBetween(QDateTime(QDate(2025, 3, 22), QTime(0, 0)),
                                                          QDateTime(QDate(2025, 4, 1), QTime(0, 0)))));
    // February must hold a sale in its second week and none in its first; otherwise four zeros on
    // both sides would satisfy the comparison with the server.
    QVERIFY(weeks.lastMonth[1] > 0);
    QCOMPARE(weeks.lastMonth[0], 0.0);
  }

  // Read two at a time, the pages hold every order of the day once, newest first, the last page
  // saying nothing follows.
  void dayPagesHoldEveryOrderNewestFirst() {
    const QDate tue(2025, 3, 4);
    const std::optional<QString> all;
    const QDateTime midnight(tue, QTime(0, 0));
    int requests = 0;
    const QList<OrderModel> orders = wholeDay(midnight, all, 2, &requests);
    QStringList expected;
    for (const SeededOrder& o : week_.orders) {
      // Prepending turns the seeding order round, giving the newest-first order that the pages are
      // expected to have.
      if (o.at.date() == tue) expected.prepend(o.id);  // seeded oldest first
    }
    QStringList ids;
    for (const OrderModel& o : orders) ids << o.id;
    QCOMPARE(ids, expected);
    QCOMPARE(requests, 2);  // three orders: a full page, then the last one
    // The voided sale is listed with its state, though it sold nothing.
    QVERIFY(std::any_of(orders.begin(), orders.end(), [](const OrderModel& o) { return o.status == "voided"; }));
    // The list reads the orders' summaries: what a row shows is what the whole order gives.
    for (const OrderModel& o : orders) {
      const std::optional<OrderModel> whole = run(PosOrders::getOrder(o.id));
      QVERIFY(whole);
      // The listed order carries no items and the fetched one does, which proves that two
      // different forms of the order are being compared below.
      QVERIFY(o.items.isEmpty() && !whole->items.isEmpty());
      QCOMPARE(o.grandTotal(), whole->grandTotal());
      QCOMPARE(o.countedNetSales(), whole->countedNetSales());
      QCOMPARE(o.createdAt, whole->createdAt);
      QCOMPARE(o.cashierId, whole->cashierId);
      QCOMPARE(QStringList({o.status, o.paymentStatus, o.refundStatus, o.billNo}),
               QStringList({whole->status, whole->paymentStatus, whole->refundStatus, whole->billNo}));
      QCOMPARE(o.orderNumber, whole->orderNumber);
    }
  }

  void staffScope() {
    const QDate wed(2025, 3, 5);
    const QDateTime date(wed, QTime(9, 0));
    const std::optional<QString> cashier = DemoStaff::cashierId;
    ReportsDB db;
    QCOMPARE(run(db.getSalesForDay(date, cashier)), double(week_.soldOn(wed, DemoStaff::cashierId)));
    QCOMPARE(run(db.getSalesForDay(date, cashier)), double(serverDay(wed, DemoStaff::cashierId)));
    QCOMPARE(run(db.getSalesForMonth(date, cashier)),
             double(week_.soldBetween(QDateTime(QDate(2025, 3, 1), QTime(0, 0)),
                                      QDateTime(QDate(2025, 4, 1), QTime(0, 0)), DemoStaff::cashierId)));
    QCOMPARE(run(db.getMonthlyWeeklySales(date, cashier)).thisMonth, serverWeeks(wed, DemoStaff::cashierId));
    // One row per page puts a page border between any two orders, so an order skipped or repeated
    // at a border would show in the ids.
    const QList<OrderModel> orders = wholeDay(date, cashier, 1);
    QStringList expected;
    for (const SeededOrder& o : week_.orders) {
      if (o.at.date() == wed && o.staffId == DemoStaff::cashierId) expected.prepend(o.id);
    }
    QStringList ids;
    for (const OrderModel& o : orders) ids << o.id;
    QVERIFY(!ids.isEmpty());
    QCOMPARE(ids, expected);
    const SalesSums own = run(db.getDayTotals(date, cashier));
    QCOMPARE(own.netSales, double(serverDay(wed, DemoStaff::cashierId)));
    // The count must cover the cashier's orders alone, matching the ids gathered from the seed
    // above.
    QCOMPARE(own.orderCount, qint64(expected.size()));
    // An empty id counts everyone.
    const std::optional<QString> empty = QString();
    QCOMPARE(run(db.getSalesForDay(date, empty)), double(week_.soldOn(wed)));
  }

  // Open from 18:00 to 02:30: a sale before half past two belongs to the day before.
  void storeOpenPastMidnight() {
    BoxFixture::set(overnightConfigs());
    const std::optional<QString> all;
    const QDate mon = ReportWeek::monday();
    // Gives the moment a business day begins; the next day's start is its end. Monday therefore
    // runs from 3 March 02:30 up to, but not including, 4 March 02:30.
    auto businessStart = [](const QDate& d) { return QDateTime(d, QTime(2, 30)); };
    // The date picker's midnight of Tuesday stands for Monday's business day.
    const QDateTime tuesdayMidnight(mon.addDays(1), QTime(0, 0));
    ReportsDB db;
    const double monday = run(db.getSalesForDay(tuesdayMidnight, all));
    QCOMPARE(monday, double(week_.soldBetween(businessStart(mon), businessStart(mon.addDays(1)))));
    // This shows that the seed can tell the two rules apart: if Monday sold the same by calendar
    // day and by business day, ignoring the store hours would go unnoticed.
    QVERIFY(monday != double(week_.soldOn(mon)));  // Tuesday's 01:30 sale moved over

    QCOMPARE(run(db.getSalesForWeek(tuesdayMidnight, all)),
             double(week_.soldBetween(businessStart(mon), businessStart(mon.addDays(7)))));
    // The month's borders move with the hours too: March runs from 1 March 02:30 to 1 April 02:30,
    // so a sale at 01:00 on 1 April would still be March's.
    QCOMPARE(run(db.getSalesForMonth(tuesdayMidnight, all)),
             double(week_.soldBetween(businessStart(QDate(2025, 3, 1)), businessStart(QDate(2025, 4, 1)))));
    // Monday 10 March at 01:00 lies before 02:30, so the seven days end with Sunday the 9th, whose
    // sales run until 02:30 on the 10th.
    const QDateTime nextMondayNight(mon.addDays(7), QTime(1, 0));
    const DailySales last7 = run(db.getLast7DaysSales(nextMondayNight, all));
    QCOMPARE(last7.keys().last(), "2025-03-09");  // Monday 01:00 is still Sunday
    QCOMPARE(last7.value("2025-03-09"),
             double(week_.soldBetween(businessStart(mon.addDays(6)), businessStart(mon.addDays(7)))));
    const MonthlyWeeklySales weeks = run(db.getMonthlyWeeklySales(tuesdayMidnight, all));
    QCOMPARE(weeks.thisMonth[0],
             double(week_.soldBetween(businessStart(QDate(2025, 3, 1)), businessStart(QDate(2025, 3, 8)))));
    QCOMPARE(weeks.thisMonth[1],
             double(week_.soldBetween(businessStart(QDate(2025, 3, 8)), businessStart(QDate(2025, 3, 15)))));

    QStringList ids;
    for (const OrderModel& o : wholeDay(tuesdayMidnight, all, 1)) ids << o.id;
    QStringList expected;
    for (const SeededOrder& o : week_.orders) {
      // The start is included and the end is not, so an order at exactly 02:30 belongs to the day
      // that begins then and is never counted twice.
      if (o.at >= businessStart(mon) && o.at < businessStart(mon.addDays(1))) expected.prepend(o.id);
    }
    QCOMPARE(ids, expected);
    // The day's sums move the same orders: Tuesday's 01:30 sale is Monday's.
    const SalesSums mondayTotals = run(db.getDayTotals(tuesdayMidnight, all));
    QCOMPARE(mondayTotals.netSales, monday);
    QCOMPARE(mondayTotals.orderCount, qint64(ids.size()));
  }

  void hoursThatDoNotReadGiveZeros() {
    // The closing time "2" is not a time in hours and minutes, so no business day can be worked
    // out. The sums fall back to zeros or an empty map.
    BoxFixture::set({{"branch_opening_time", "18:00"}, {"branch_closing_time", "2"}});
    LogCapture log;
    ReportsDB db;
    const QDateTime date(QDate(2025, 3, 5), QTime(12, 0));
    const std::optional<QString> all;
    QCOMPARE(run(db.getSalesForDay(date, all)), 0.0);
    QCOMPARE(run(db.getSalesForWeek(date, all)), 0.0);
    QCOMPARE(run(db.getSalesForMonth(date, all)), 0.0);
    QVERIFY(run(db.getLast7DaysSales(date, all)).isEmpty());
    QCOMPARE(run(db.getMonthlyWeeklySales(date, all)).thisMonth, (QList<double>{0, 0, 0, 0}));
    // Unlike the sums, the page call reports its failure to the caller, so a day that could not be
    // read differs from a day without orders.
    QVERIFY(!run(db.getOrderPageForDay(date, all, PageQuery{})));
    QCOMPARE(run(db.getDayTotals(date, all)), SalesSums{});
    // Zeros alone look just like a day without sales, so the log is what shows that each call
    // failed. The operation's name is the failure message and tells which one logged nothing.
    for (const char* op : {"getSalesForDay", "getSalesForWeek", "getSalesForMonth", "getLast7DaysSales",
                           "getMonthlyWeeklySales", "getOrderPageForDay", "getDayTotals"}) {
      QVERIFY2(!log.startingWith(QStringLiteral("Error in %1: ").arg(op)).isEmpty(), op);
    }
  }

  void serverThatDoesNotAnswerGivesZeros() {
    // The hours set by init are readable here, so it is the request to the closed port that fails,
    // and the log text checked at the end names the loading of the daily report.
    const auto nowhere = clientServerPort(closedLoopbackPort());
    LogCapture log;
    ReportsDB db;
    const QDateTime date(QDate(2025, 3, 5), QTime(12, 0));
    const std::optional<QString> all;
    QCOMPARE(run(db.getSalesForDay(date, all)), 0.0);
    // Even on failure the list keeps its four entries, so code that reads it by week number stays
    // within range.
    QCOMPARE(run(db.getMonthlyWeeklySales(date, all)).lastMonth, (QList<double>{0, 0, 0, 0}));
    QVERIFY(!log.startingWith("Error in getSalesForDay: Loading daily report failed").isEmpty());
  }
};

NORVALE_TEST(TstSalesFigures)
#include "tst_sales_figures.moc"
