// The five printable reports built from the real server's answers for a seeded week and printed
// from their preview to a network printer on 127.0.0.1: each printout matches its golden bytes.
// Also what the preview does without a printer and when the printer does not take the job.

#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "core/box_fixture.h"
#include "core/session/auth_repository.h"
#include "golden.h"
#include "platform/fonts.h"
#include "printing/print_configs.h"
#include "report_seed.h"
#include "reports/report_builders.h"
#include "reports/report_preview_dialog.h"
#include "shell/controls/snack.h"
#include "shell/navigator.h"
#include "support/client_helpers.h"
#include "support/fake_tcp_printer.h"
#include "support/test_main.h"
#include "support/test_server.h"

using namespace norvale;
using namespace norvale::test;

namespace {

// initTestCase starts one server, seeds it and signs the client in once. Each golden test then
// builds a report through report_builders and hands it to checkPrintout, which opens the preview,
// presses its button and waits first for the dialog's printFinished signal, then for the printer
// to count one more closed job, before it compares bytes. The server, the seeded week and the fake
// printer are shared by the tests, so job counts are taken relative to a number read beforehand.
// init points the client and the default printer back at them before each test, and cleanup closes
// a preview that a test left open.
const QDateTime kNow(QDate(2025, 3, 10), QTime(9, 5));

QJsonObject storeConfigs() {
  return {{"branch_currency", "AED"},
          {"branch_name", "Cafe Norte"},
          {"branch_address1", "12 Harbour Road"},
          {"branch_address2", "Dubai"}};
}

}  // namespace

class TstReportPrintouts : public QObject {
  Q_OBJECT

  BoxFixture boxes_;
  TestServer server_;
  ReportWeek week_;
  FakeTcpPrinter printer_;

  // Calling this again replaces the default printer, which is how one test swaps the fake printer
  // set by init for a port where nothing listens.
  void usePrinter(const QString& address) {
    QJsonObject main{{"paperSize", "72mm"}};
    BoxFixture::set(storeConfigs(), main);
    QVERIFY(PrintDB::saveDefaultPrinter("Counter", "network", address));
  }

  // Opens the preview of the report and presses "Print This Report"; answers whether it was sent.
  bool printFromPreview(const PrintableReportData& report, const QString& title) {
    Route* route = ReportPreviewDialog::open(report, title);
    auto* dialog = qobject_cast<ReportPreviewDialog*>(route->findChild<ReportPreviewDialog*>());
    if (!dialog) return false;
    // The spy is attached before the click so that the signal cannot be missed. False comes back
    // in three cases: no dialog, no signal within ten seconds, or a signal carrying false. A test
    // that expects a failure therefore checks the snack text as well.
    QSignalSpy finished(dialog, &ReportPreviewDialog::printFinished);
    QTest::mouseClick(dialog->printButton(), Qt::LeftButton);
    if (!finished.wait(10000)) return false;
    return finished.first().first().toBool();
  }

  // A built report has two layers: the outer one is false when building failed and then holds the
  // error, the inner one is empty when there is nothing to show. Both are checked before the
  // double dereference. A failed check leaves only this method, so callers make it their last
  // step.
  void checkPrintout(const report_builders::BuiltReport& built, const QString& title, const QString& golden) {
    QVERIFY2(built, qPrintable(built ? QString() : built.error().message));
    QVERIFY(built->has_value());
    const int before = printer_.closedJobs();
    QVERIFY(printFromPreview(**built, title));
    // Waiting for one more closed job than before ensures that jobs().last() below is this
    // printout and that it has ended.
    QVERIFY(printer_.waitForClosedJobs(before + 1));
    QCOMPARE(currentSnackText(), title + " sent to printer");
    // A successful print closes the preview by itself, so no route is left; the two tests where
    // nothing is printed expect a depth of 1 instead.
    QCOMPARE(Navigator::instance().depth(), 0);
    QString problem;
    QVERIFY2(matchesGoldenPrintout(golden, printer_.jobs().last(), &problem), qPrintable(problem));
  }

 private slots:
  void initTestCase() {
    useUtcForTests();
    registerFonts();
    // The reports' clock stands still at Monday 10 March, 09:05, the day after the seeded week
    // ends, so that output depending on the current time is the same in each run.
    reportClock() = [] { return kNow; };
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
    usePrinter(printer_.address());
  }
  void cleanup() { Navigator::instance().closeAll(); }

  void shiftReport() {
    const QString scope = "Overall sales";
    const std::optional<QString> all;
    const QDateTime monday(ReportWeek::monday(), QTime(0, 0));
    const auto built = run(report_builders::buildShiftReport(scope, all, monday));
    QVERIFY(built && built->has_value());
    // The figures are the server's: Monday's sales, its payments, drawer and expenses.
    const auto& sections = (*built)->sections;
    QCOMPARE(sections.size(), 5);
    // The seeded orders give the expected amount independently of the server: Monday's sum is
    // formatted as the report formats money and compared with the ninth row of the first section.
    QCOMPARE(sections[0].rows[8].value, report_format::money(double(week_.soldOn(ReportWeek::monday()))));
    checkPrintout(built, "Shift Report", "shift_report.hex");
  }

  void shiftExpenseReport() {
    const QString scope = "Overall sales";
    const std::optional<QString> all;
    const QDateTime monday(ReportWeek::monday(), QTime(0, 0));
    const auto built = run(report_builders::buildShiftExpenseReport(scope, all, monday));
    QVERIFY(built && built->has_value());
    QCOMPARE((*built)->sections[2].rows.size(), 2);
    checkPrintout(built, "Shift Expense Report", "shift_expense_report.hex");
  }

  void weeklyReport() {
    // Any day picks its whole week: Monday the 3rd plus two days is Wednesday the 5th, and the
    // subtitle still runs from the 3rd to the 9th.
    const QDateTime wednesday(ReportWeek::monday().addDays(2), QTime(0, 0));
    const auto built = run(report_builders::buildWeeklyCurrentUserReport(wednesday));
    QVERIFY(built && built->has_value());
    QCOMPARE((*built)->subtitle, "03 Mar 2025 - 09 Mar 2025");
    checkPrintout(built, "Weekly Report", "weekly_report.hex");
  }

  void monthlyReport() {
    const QString scope = "Overall sales";
    const std::optional<QString> all;
    const QDateTime march(QDate(2025, 3, 5), QTime(0, 0));
    const auto built = run(report_builders::buildMonthlyReport(scope, all, march));
    QVERIFY(built && built->has_value());
    checkPrintout(built, "Monthly Report", "monthly_report.hex");
  }

  void productReport() {
    const QDateTime march(QDate(2025, 3, 5), QTime(0, 0));
    const auto built = run(report_builders::buildProductReport(march));
    QVERIFY(built && built->has_value());
    checkPrintout(built, "Product Report", "product_report.hex");
  }

  void monthWithoutSalesHasNothingToShow() {
    const QString scope = "Overall sales";
    const std::optional<QString> all;
    const QDateTime january(QDate(2025, 1, 15), QTime(0, 0));
    // A month without sales is an answer, not an error: the outer layer holds while the inner one
    // is empty.
    const auto monthly = run(report_builders::buildMonthlyReport(scope, all, january));
    QVERIFY(monthly);
    QVERIFY(!monthly->has_value());
    const auto products = run(report_builders::buildProductReport(january));
    QVERIFY(products);
    QVERIFY(!products->has_value());
  }

  void withoutDefaultPrinterNothingIsSent() {
    // Setting the configs again without a printer undoes what init saved.
    BoxFixture::set(storeConfigs());
    const int before = printer_.jobs().size();
    const PrintableReportData report{"Shift Report", "03 Mar 2025", {}, {}};
    Route* route = ReportPreviewDialog::open(report, "Shift Report");
    auto* dialog = route->findChild<ReportPreviewDialog*>();
    QTest::mouseClick(dialog->printButton(), Qt::LeftButton);
    QTRY_COMPARE(currentSnackText(), QString("No printer found"));
    QCOMPARE(Navigator::instance().depth(), 1);
    QVERIFY(!dialog->isPrinting());
    QCOMPARE(printer_.jobs().size(), before);
  }

  void printerThatDoesNotAnswerKeepsThePreviewOpen() {
    usePrinter(QStringLiteral("127.0.0.1:%1").arg(closedLoopbackPort()));
    const PrintableReportData report{"Shift Report", "03 Mar 2025", {}, {}};
    QVERIFY(!printFromPreview(report, "Shift Report"));
    QVERIFY2(currentSnackText().startsWith("Printing failed: "), qPrintable(currentSnackText()));
    QCOMPARE(Navigator::instance().depth(), 1);
    // printFromPreview answers only a bool, so the dialog is looked up again through the route
    // still on top. Both its buttons must work again, to retry or to close.
    auto* dialog = Navigator::instance().top()->findChild<ReportPreviewDialog*>();
    QVERIFY(!dialog->isPrinting());
    QVERIFY(dialog->printButton()->isEnabled());
    QVERIFY(dialog->closeButton()->isEnabled());
  }
};

NORVALE_TEST(TstReportPrintouts)
#include "tst_report_printouts.moc"
