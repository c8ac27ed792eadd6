// The report client: the request of each report, the message of each kind of failure against a
// scripted server, and the reading rules of the snapshots (what a missing, odd or wrongly typed
// value reads as).

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include "core/session/auth_repository.h"
#include "core/storage/box.h"
#include "reports/pos_reports.h"
#include "support/client_helpers.h"
#include "support/fake_http_server.h"
#include "support/fake_tcp_printer.h"
#include "support/scoped_env.h"
#include "support/test_main.h"

using namespace norvale;
using namespace norvale::test;

namespace {

// Text that is not valid JSON gives an empty object, not an error, so a typing mistake in a test's
// literal would read as missing keys.
QJsonObject object(const QByteArray& json) { return QJsonDocument::fromJson(json).object(); }

}  // namespace

// One scripted server serves the whole suite. init() points the client at it and clears it before
// each test, the test then sets a handler and loads a report through PosReports. The reading rules
// skip the server and call fromMap() directly.
class TstReportClient : public QObject {
  Q_OBJECT

  QTemporaryDir boxes_;
  FakeHttpServer fake_;
  // It is optional because the port is known only once the server listens. The value is held as a
  // member so that the setting lasts through the test.
  std::optional<ScopedEnv> toFake_;

 private slots:
  void initTestCase() {
    DB::open(boxes_.path());
    // Listening has to come first: init() reads the port, and Qt Test runs it after this function.
    QVERIFY(fake_.listen());
    AuthRepository::instance().clearSession();
  }

  void init() {
    // emplace() destroys the scope of the test before, then makes the new one, so two scopes for
    // the same variable are not alive together.
    toFake_.emplace("NORVALE_SERVER_PORT", QByteArray::number(fake_.port()));
    // Requests recorded by an earlier test would upset the count in requestGoesOutAsBuilt().
    fake_.clear();
  }

  void requestPaths_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    const QDate date(2025, 3, 5);
    // The staff filter has three states here: not given, given but empty, and a real id. The first
    // two must lead to the same path.
    const std::optional<QString> none;
    const std::optional<QString> empty = QString();
    const std::optional<QString> staff = QStringLiteral("st-9");
    QTest::newRow("shift, all staff") << PosReports::shiftReportPath(date, none) << "reports/shift?date=2025-03-05";
    QTest::newRow("shift, empty staff id left out")
        << PosReports::shiftReportPath(date, empty) << "reports/shift?date=2025-03-05";
    QTest::newRow("shift, one member") << PosReports::shiftReportPath(date, staff)
                                       << "reports/shift?date=2025-03-05&staffId=st-9";
    QTest::newRow("shift expenses") << PosReports::shiftExpenseReportPath(date, staff)
                                    << "reports/shift-expenses?date=2025-03-05&staffId=st-9";
    QTest::newRow("weekly") << PosReports::weeklyCurrentUserReportPath(date)
                            << "reports/weekly/current-user?date=2025-03-05";
    QTest::newRow("monthly") << PosReports::monthlySalesReportPath(date, none) << "reports/monthly?month=2025-03";
    // The early year shows that it is padded to four digits in the month parameter: 987 becomes
    // "0987".
    QTest::newRow("products") << PosReports::productSalesReportPath(QDate(987, 11, 30))
                              << "reports/products?month=0987-11";
    // The VAT path takes year and month as numbers and writes them unpadded, unlike the "2025-03"
    // form of the monthly path.
    QTest::newRow("VAT month without leading zero")
        << PosReports::vatReportPath(2025, 3) << "reports/vat?year=2025&month=3";
    QTest::newRow("daily") << PosReports::dailySalesReportPath(date, staff)
                           << "reports/daily?date=2025-03-05&staffId=st-9";
    // An id never adds a parameter of its own.
    QTest::newRow("staff id encoded") << PosReports::monthlySalesReportPath(date, QStringLiteral("a&month=1999-01"))
                                      << "reports/monthly?month=2025-03&staffId=a%26month%3D1999-01";
  }
  void requestPaths() {
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(path, expected);
  }

  void requestGoesOutAsBuilt() {
    // An empty data object is enough for a successful load, so the test can look at the request
    // alone.
    fake_.setHandler([](const SeenRequest&) { return FakeHttpServer::json(200, R"({"success":true,"data":{}})"); });
    const QDate date(2025, 3, 5);
    const std::optional<QString> staff = QStringLiteral("st-9");
    QVERIFY(run(PosReports::getShiftReport(date, staff)));
    QCOMPARE(fake_.requests().size(), 1);
    // The builders return paths without a leading slash or version. The client puts "/v1/" in
    // front before sending.
    QCOMPARE(fake_.requests().first().target, QStringLiteral("/v1/reports/shift?date=2025-03-05&staffId=st-9"));
  }

  void failureMessages_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QString>("message");
    // For a refused permission the server's own "Forbidden" is replaced by a fixed text. The rows
    // after it show where other messages come from: the nested error message, the top-level
    // message, or a plain-text body as it stands.
    QTest::newRow("permission refused") << 403 << QByteArray(R"({"success":false,"error":{"message":"Forbidden"}})")
                                        << QByteArray("application/json")
                                        << "You don't have permission to see daily reports";
    QTest::newRow("bad date") << 400 << QByteArray(R"({"success":false,"error":{"message":"invalid date"}})")
                              << QByteArray("application/json") << "invalid date";
    QTest::newRow("top-level message") << 500 << QByteArray(R"({"message":"store is busy"})")
                                       << QByteArray("application/json") << "store is busy";
    QTest::newRow("plain-text answer") << 404 << QByteArray("Cannot GET /v1/reports/shift") << QByteArray("text/plain")
                                       << "Cannot GET /v1/reports/shift";
    // A 200 answer still fails when data is not an object. The server gave no message, so the
    // report's fixed text is used.
    QTest::newRow("data is a list") << 200 << QByteArray(R"({"success":true,"data":[]})")
                                    << QByteArray("application/json") << "Loading shift report failed";
    QTest::newRow("nothing to read") << 200 << QByteArray(R"({"success":true})") << QByteArray("application/json")
                                     << "Loading shift report failed";
  }
  void failureMessages() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    QFETCH(QString, message);
    // The handler refers to this row's local variables, which is fine as long as the answer is
    // served before the function returns, as run() does by handing back the result.
    fake_.setHandler([&](const SeenRequest&) { return FakeReply{status, body, contentType}; });
    const QDate date(2025, 3, 5);
    const std::optional<QString> none;
    const auto report = run(PosReports::getShiftReport(date, none));
    QVERIFY(!report);
    QCOMPARE(report.error().message, message);
    // These failures are told apart from an answer that arrived but held the wrong kind of value,
    // for which typeError is set.
    QVERIFY(!report.error().typeError);
  }

  void noAnswerGivesTheFixedTextOfEachReport() {
    // The returned object is kept in a named variable. As a temporary it would be gone at the end
    // of this line, before the first load.
    const auto nowhere = clientServerPort(closedLoopbackPort());
    const QDate date(2025, 3, 5);
    const std::optional<QString> none;
    // With no answer there is no server message to show, so each load falls back on a text that
    // names its own report.
    QCOMPARE(run(PosReports::getShiftReport(date, none)).error().message, "Loading shift report failed");
    QCOMPARE(run(PosReports::getShiftExpenseReport(date, none)).error().message, "Loading shift expense report failed");
    QCOMPARE(run(PosReports::getWeeklyCurrentUserReport(date)).error().message, "Loading weekly report failed");
    QCOMPARE(run(PosReports::getMonthlySalesReport(date, none)).error().message, "Loading monthly report failed");
    QCOMPARE(run(PosReports::getProductSalesReport(date)).error().message, "Loading product report failed");
    QCOMPARE(run(PosReports::getMonthlyVATReport(2025, 3)).error().message, "Loading VAT report failed");
  }

  // The envelope's success flag is not what decides: a data object is read.
  void dataObjectIsReadWhateverTheFlag() {
    // The answer says success false but comes with status 200 and a data object. Most keys are
    // absent as well, which does not stop the load.
    fake_.setHandler([](const SeenRequest&) {
      return FakeHttpServer::json(200, R"({"success":false,"data":{"month":"2025-03","orderCount":4}})");
    });
    const QDate date(2025, 3, 5);
    const std::optional<QString> none;
    const auto report = run(PosReports::getMonthlySalesReport(date, none));
    QVERIFY(report);
    QCOMPARE(report->month, "2025-03");
    QCOMPARE(report->orderCount, 4);
  }

  void wrongKindOfValueFailsTheLoad() {
    fake_.setHandler([](const SeenRequest&) {
      // The key items should hold a list. An object there is an error, not an empty list, so a
      // malformed answer cannot pass for a day without expenses.
      return FakeHttpServer::json(200, R"({"success":true,"data":{"items":{"amount":1}}})");
    });
    const QDate date(2025, 3, 5);
    const std::optional<QString> none;
    const auto report = run(PosReports::getShiftExpenseReport(date, none));
    QVERIFY(!report);
    QVERIFY(report.error().typeError);
    // The message names the offending key, which tells a reader of the error which part of the
    // answer was wrong.
    QVERIFY2(report.error().message.contains("items"), qPrintable(report.error().message));
  }

  void emptyDataReadsAsEmptySnapshots() {
    // An empty map is valid input: missing texts read as empty, missing numbers as zero, missing
    // lists as empty and missing flags as false.
    const auto shift = ShiftSalesReportSnapshot::fromMap({});
    QVERIFY(shift);
    QCOMPARE(shift->businessDate, QString());
    QVERIFY(shift->staff.isEmpty());
    QCOMPARE(shift->netSales, 0);
    QCOMPARE(shift->expenseSummary.available, false);
    QCOMPARE(shift->expenseSummary.totalAmount, 0);
    QCOMPARE(shift->cashMovements.cashIn, 0);
    const auto weekly = WeeklyCurrentUserReportSnapshot::fromMap({});
    QVERIFY(weekly);
    // The weekly report has a single staff member, not a list, so a missing one is a record with
    // empty fields.
    QCOMPARE(weekly->staff.id, QString());
    QCOMPARE(weekly->staff.name, QString());
    QCOMPARE(weekly->staff.role, QString());
    QVERIFY(weekly->dailySales.isEmpty());
  }

  void readingRules_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("reads");
    // For rows that must fail to read, this column stays empty and is not looked at.
    QTest::addColumn<QString>("check");  // "field=value" of the shift expense report
    QTest::newRow("fraction truncated") << QByteArray(R"({"totalAmount":1050.7})") << true << "totalAmount=1050";
    // Fractions are cut toward zero: -12.9 gives -12, where rounding down would give -13.
    QTest::newRow("negative fraction toward zero")
        << QByteArray(R"({"totalAmount":-12.9})") << true << "totalAmount=-12";
    QTest::newRow("number as text fails") << QByteArray(R"({"totalAmount":"1050"})") << false << "";
    QTest::newRow("boolean fails") << QByteArray(R"({"shiftCount":true})") << false << "";
    QTest::newRow("null is zero") << QByteArray(R"({"shiftCount":null})") << true << "shiftCount=0";
    // The conversion works one way only: a number is accepted where text is expected, but text is
    // refused where a number is expected.
    QTest::newRow("number under a text key") << QByteArray(R"({"businessDate":5})") << true << "businessDate=5";
    // The staff list is lenient and reads an object as no staff, while the next row shows the same
    // shape failing for items.
    QTest::newRow("staff object is an empty list") << QByteArray(R"({"staff":{"id":"a"}})") << true << "staff=0";
    QTest::newRow("items object fails") << QByteArray(R"({"items":{"amount":1}})") << false << "";
    QTest::newRow("items number fails") << QByteArray(R"({"items":7})") << false << "";
    // Two of the three entries are not objects and are passed over, so one item is left.
    QTest::newRow("non-object items skipped") << QByteArray(R"({"items":[1,{"amount":250},"x"]})") << true << "items=1";
    // A wrong value deep inside one bucket fails the whole snapshot, not just that bucket.
    QTest::newRow("bucket count as text fails") << QByteArray(R"({"byCategory":[{"count":"2"}]})") << false << "";
    QTest::newRow("invoice reference missing") << QByteArray(R"({"items":[{}]})") << true << "invoiceRef=none";
    QTest::newRow("invoice reference null")
        << QByteArray(R"({"items":[{"invoiceRef":null}]})") << true << "invoiceRef=none";
    // The reference is text, so the number 42 arrives as "42". A missing or null one stays unset,
    // which is different from empty.
    QTest::newRow("invoice reference number")
        << QByteArray(R"({"items":[{"invoiceRef":42}]})") << true << "invoiceRef=42";
  }
  void readingRules() {
    QFETCH(QByteArray, data);
    QFETCH(bool, reads);
    QFETCH(QString, check);
    const auto report = ShiftExpenseReportSnapshot::fromMap(object(data));
    QCOMPARE(bool(report), reads);
    if (!reads) return;
    // The text before the first "=" is the field, and all that follows is the value, even if it
    // contains another "=".
    const QString field = check.section('=', 0, 0);
    const QString value = check.section('=', 1);
    // Each line below handles one field name. A new name in the table needs its own line here,
    // otherwise its row would pass without comparing anything.
    if (field == "totalAmount") QCOMPARE(QString::number(report->totalAmount), value);
    if (field == "shiftCount") QCOMPARE(QString::number(report->shiftCount), value);
    if (field == "businessDate") QCOMPARE(report->businessDate, value);
    if (field == "staff") QCOMPARE(QString::number(report->staff.size()), value);
    if (field == "items") QCOMPARE(QString::number(report->items.size()), value);
    if (field == "invoiceRef") {
      // The count is checked first because first() must not be called on an empty list.
      QCOMPARE(report->items.size(), 1);
      QCOMPARE(report->items.first().invoiceRef.value_or("none"), value);
    }
  }

  void nestedAndDroppedKeys_data() {
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("reads");
    // A flag given as text reads as false and does not fail, unlike a number given as text. Access
    // is therefore not granted by the word "true".
    QTest::newRow("available as text is false") << QByteArray(R"({"expenseSummary":{"available":"true"}})") << true;
    // The kind of paymentsTotal is checked although the snapshot does not keep the value, so it
    // can still fail the load.
    QTest::newRow("payments total as text fails though dropped")
        << QByteArray(R"({"paymentBreakdown":[{"paymentMethod":"cash","paymentsTotal":"12"}]})") << false;
    // A list in place of the cash movements object counts as missing, and its figures read as
    // zero.
    QTest::newRow("cash movements not an object") << QByteArray(R"({"cashMovements":[1,2]})") << true;
    QTest::newRow("cash in as text fails") << QByteArray(R"({"cashMovements":{"cashIn":"5"}})") << false;
  }
  void nestedAndDroppedKeys() {
    QFETCH(QByteArray, data);
    QFETCH(bool, reads);
    const auto report = ShiftSalesReportSnapshot::fromMap(object(data));
    QCOMPARE(bool(report), reads);
    if (reads) {
      // Both rows that read successfully hold a value of the wrong kind, so what is expected here
      // is the defaults.
      QCOMPARE(report->expenseSummary.available, false);
      QCOMPARE(report->cashMovements.cashIn, 0);
    }
  }

  void vatFiguresAreReals() {
    // Unlike the shift figures, which lose their fraction, 12.5 stays 12.5 here. Null still reads
    // as zero, and a number given as text still fails.
    const auto vat = VATReportSnapshot::fromMap(object(R"({"salesAmount":12.5,"netVAT":-300,"salesVAT":null})"));
    QVERIFY(vat);
    QCOMPARE(vat->salesAmount, 12.5);
    QCOMPARE(vat->netVAT, -300.0);
    QCOMPARE(vat->salesVAT, 0.0);
    QVERIFY(!VATReportSnapshot::fromMap(object(R"({"netTotal":"1"})")));
  }
};

NORVALE_TEST(TstReportClient)
#include "tst_report_client.moc"
