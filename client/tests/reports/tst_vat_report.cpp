// The VAT report against the real server with a seeded month of sales, refunds, a void and a
// received purchase: the figures shown for a month equal the server's VAT report; the month
// picker; the CSV export against golden files (a store name with a comma, one starting with "=");
// cancelling, a write that fails, a load that fails; the tax number box.

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "core/box_fixture.h"
#include "core/money/money.h"
#include "core/session/auth_repository.h"
#include "golden.h"
#include "platform/fonts.h"
#include "report_seed.h"
#include "reports/report_builders.h"
#include "reports/report_pickers.h"
#include "reports/reports_db.h"
#include "reports/vat_report.h"
#include "shell/controls/currency.h"
#include "shell/controls/snack.h"
#include "shell/navigator.h"
#include "support/client_helpers.h"
#include "support/scoped_env.h"
#include "support/scripted_chooser.h"
#include "support/fake_tcp_printer.h"
#include "support/test_main.h"
#include "support/test_server.h"

using namespace norvale;
using namespace norvale::test;

namespace {

// The defaults are the values of the "plain" export row, so a test overrides just the text it is
// about. An empty tax number is how taxNumberBox gets a report without the box.
QJsonObject storeConfigs(const QString& name = QStringLiteral("Cafe Norte"),
                         const QString& taxNumber = "100234567800003") {
  return {{"branch_currency", "AED"},
          {"branch_name", name},
          {"branch_address1", "12 Harbour Road"},
          {"tax_number", taxNumber}};
}

}  // namespace

// One seeded server serves the whole class. initTestCase writes the sales and purchases and the
// tests only read them, so a month's figures stay the same from test to test. A typical test opens
// a fresh screen with openScreen, moves it to a seeded month with pickMonthOf, asks the server for
// the same month with serverVat and compares the two.
class TstVatReport : public QObject {
  Q_OBJECT

  BoxFixture boxes_;
  TestServer server_;
  ReportWeek week_;
  QTemporaryDir exports_;
  QPointer<VatReportIndex> screen_;

  // Asked with the owner's token, so the answer does not depend on who is signed in to the client.
  // Months count from 1, as in QDate.
  QJsonObject serverVat(int year, int month) {
    const ServerReply reply =
        server_.get(QStringLiteral("/v1/reports/vat?year=%1&month=%2").arg(year).arg(month), server_.ownerToken());
    return reply.data().toObject();
  }

  // A fresh screen in the window; waits for its first load.
  VatReportIndex* openScreen() {
    auto* screen = new VatReportIndex;
    // Connected before the screen enters the window. QSignalSpy::wait counts only signals that
    // arrive while it waits, so the load has to end in the event loop and not inside setRoot.
    QSignalSpy loaded(screen, &VatReportIndex::loadFinished);
    Navigator::instance().setRoot(screen);
    screen_ = screen;
    // QVERIFY cannot be used in a function that returns a value, so a timeout gives null and each
    // caller verifies the pointer. A load that fails also emits loadFinished and still gives a
    // screen, which loadThatFailsShowsWhy relies on.
    if (!loaded.wait(10000)) return nullptr;
    return screen;
  }

  // Hands the screen a date directly, without the picker dialog. Any day of the month will do: the
  // tests pass the 1st, 5th, 20th and 31st. False means that no load ended within ten seconds.
  static bool pickMonthOf(VatReportIndex* screen, const QDate& month) {
    QSignalSpy loaded(screen, &VatReportIndex::loadFinished);
    screen->applyPickedMonth(month);
    return loaded.wait(10000);
  }

  // Both sides are in minor units. QCOMPARE allows doubles a tiny relative difference, so noise in
  // the last digits passes but a whole minor unit does not. A mismatch marks the test as failed
  // but returns only from this helper, so the calling test goes on.
  static void compareFigures(const VATReportData& d, const QJsonObject& server) {
    QCOMPARE(d.salesAmount, server["salesAmount"].toDouble());
    QCOMPARE(d.salesVAT, server["salesVAT"].toDouble());
    QCOMPARE(d.salesTotal, server["salesTotal"].toDouble());
    QCOMPARE(d.purchasesAmount, server["purchasesAmount"].toDouble());
    QCOMPARE(d.purchasesVAT, server["purchasesVAT"].toDouble());
    QCOMPARE(d.purchasesTotal, server["purchasesTotal"].toDouble());
    QCOMPARE(d.netSalesAmount, server["netSalesAmount"].toDouble());
    QCOMPARE(d.netVAT, server["netVAT"].toDouble());
    QCOMPARE(d.netTotal, server["netTotal"].toDouble());
  }

  // The cells have the same names in each row, so the label is searched for inside its row's
  // frame. Cell 0 is the amount, 1 the VAT and 2 the total. A missing row or cell gives an empty
  // text, which fails the comparison instead of crashing on a null pointer.
  static QString cellText(QWidget* screen, const QString& row, int cell) {
    auto* frame = screen->findChild<QWidget*>(row);
    if (!frame) return {};
    auto* label = frame->findChild<QLabel*>(QStringLiteral("cell%1").arg(cell));
    return label ? label->text() : QString();
  }

  // Ten lattes at 1000 minor units make 10000, 5 % of that is 500 of VAT, and the total is 10500.
  // Each call thus adds exactly 500 of input VAT to the month of the given time. Created and
  // received carry the same time, so both dates name the same month.
  void receivedPurchase(const QString& number, const QString& vendorId, const QString& at) {
    const ServerReply purchase = server_.post("/v1/purchases",
                                              {{"purchaseNo", number},
                                               {"vendorId", vendorId},
                                               {"items", QJsonArray{QJsonObject{{"productId", week_.productLatte},
                                                                                {"productName", "Latte"},
                                                                                {"quantity", 10},
                                                                                {"unitPrice", 1000},
                                                                                {"taxRate", 5},
                                                                                {"taxAmount", 500},
                                                                                {"total", 10500}}}},
                                               {"subtotal", 10000},
                                               {"taxRate", 5},
                                               {"taxAmount", 500},
                                               {"totalAmount", 10500},
                                               {"status", "received"},
                                               {"createdAt", at},
                                               {"receivedAt", at}},
                                              server_.ownerToken());
    QVERIFY2(purchase.status < 300, purchase.body.constData());
  }

 private slots:
  void initTestCase() {
    // The seeded times are in UTC. In another zone an order near midnight at the end of a month
    // could count in the neighbouring month.
    useUtcForTests();
    registerFonts();
    BoxFixture::set(storeConfigs());
    QVERIFY2(server_.start(), qPrintable(server_.error()));
    // Has to come before the purchases, which refer to the seeded latte by its id.
    QVERIFY2(week_.seed(server_), qPrintable(week_.error));
    // Received purchases: in March 2025 beside the sales, and in January 2025 without any.
    const ServerReply vendor =
        server_.post("/v1/vendors", {{"name", "Gulf Dairy"}, {"phone", "+971500000001"}}, server_.ownerToken());
    QVERIFY2(vendor.status < 300, vendor.body.constData());
    receivedPurchase("PO-1", vendor.data()["id"].toString(), "2025-03-12T10:00:00Z");
    // January holds this purchase and no sales, so its net VAT is 0 - 500 = -500.
    // moreInputThanOutputVatShowsRed needs exactly that.
    receivedPurchase("PO-2", vendor.data()["id"].toString(), "2025-01-10T10:00:00Z");
    // The report needs a permission that the owner has and the waiter lacks, see
    // refusalShowsTheServersMessage.
    QVERIFY(signInClient("1111", DemoStaff::ownerId));
    RootWindow* window = Navigator::instance().window();
    window->resize(1280, 800);
    window->show();
  }

  // Runs before each test and each data row. An earlier one may have left the client pointing at a
  // closed port, or other store texts or another currency multiplier in the settings.
  void init() {
    server_.useForClient();
    BoxFixture::set(storeConfigs());
  }
  // Runs after a failed test too. Dialogs are closed first, then an empty widget takes the
  // screen's place, and the chooser is dropped so that no later test gets a path scripted by this
  // one.
  void cleanup() {
    Navigator::instance().closeAll();
    Navigator::instance().setRoot(new QWidget);
    setFileChooser(nullptr);
  }

  void monthFiguresEqualTheServers() {
    VatReportIndex* screen = openScreen();
    QVERIFY(screen);
    QVERIFY(screen->figures());
    // The screen opens on this month.
    compareFigures(*screen->figures(), serverVat(QDate::currentDate().year(), QDate::currentDate().month()));

    // The last day of the month must give the whole of March, just as the first would.
    QVERIFY(pickMonthOf(screen, QDate(2025, 3, 31)));
    QVERIFY(screen->figures());
    const QJsonObject march = serverVat(2025, 3);
    compareFigures(*screen->figures(), march);
    // Two empty reports would also be equal, so the month has to hold real sales for the
    // comparison to mean anything.
    QVERIFY(march["salesVAT"].toDouble() > 0);
    // PO-1 is the one purchase of March: 5 % of 10000.
    QCOMPARE(march["purchasesVAT"].toDouble(), 500.0);
    // The sales here are those with payment taken: the table says so, since the Sales Overview
    // counts unpaid orders too.
    QCOMPARE(screen->findChild<QLabel*>("vatSalesBasis")->text(), vat_csv::salesBasisText());
    QVERIFY(vat_csv::salesBasisText().contains("unpaid orders are left out"));
    QCOMPARE(screen->findChild<QLabel*>("vatHeading")->text(), "VAT PAYABLE REPORT FOR THE MONTH OF MARCH 2025");
    QCOMPARE(screen->findChild<QPushButton*>("vatMonthButton")->text(), "March 2025");
    // One cell is taken from each row and each time from a different column, so swapped rows or
    // columns would show up here.
    QCOMPARE(cellText(screen, "vatSalesRow", 1), moneyText(march["salesVAT"].toDouble()));
    QCOMPARE(cellText(screen, "vatPurchasesRow", 2), moneyText(march["purchasesTotal"].toDouble()));
    QCOMPARE(cellText(screen, "vatNetRow", 0), moneyText(march["netSalesAmount"].toDouble()));
    // VAT to pay shows green.
    auto* netVat = screen->findChild<QWidget*>("vatNetRow")->findChild<QLabel*>("cell1");
    // The colour depends on the sign, so this makes sure first that March is a month with VAT to
    // pay.
    QVERIFY(march["netVAT"].toDouble() >= 0);
    QVERIFY2(netVat->styleSheet().contains("2e7d32", Qt::CaseInsensitive), qPrintable(netVat->styleSheet()));
  }

  // The two screens count March apart by exactly the order not paid yet: the Sales Overview's
  // month counts it, the VAT report's sales (orders with payment taken) do not, and the line
  // under the VAT table says so.
  void vatSalesAndTheOverviewsMonthDifferByTheUnpaidOrder() {
    VatReportIndex* screen = openScreen();
    QVERIFY(screen);
    QVERIFY(pickMonthOf(screen, QDate(2025, 3, 5)));
    // In minor units with VAT included, as salesTotal is, so the two can be subtracted directly.
    const double overviewMonth = run(ReportsDB().getSalesForMonth(QDateTime(QDate(2025, 3, 5), QTime(0, 0)), {}));
    qint64 unpaid = 0;
    for (const SeededOrder& o : week_.orders)
      if (!o.paid && o.at.date().month() == 3) unpaid += o.grandTotal;
    // Without an unpaid order in March both figures would agree and the next comparison would
    // prove nothing.
    QVERIFY(unpaid > 0);
    QCOMPARE(qint64(overviewMonth - screen->figures()->salesTotal), unpaid);
    QVERIFY(screen->findChild<QLabel*>("vatSalesBasis")->text().contains("unpaid orders are left out"));
  }

  // Goes the user's way through the button and the dialog, where the other tests call
  // applyPickedMonth.
  void monthPickerLoadsThePickedMonth() {
    VatReportIndex* screen = openScreen();
    QVERIFY(screen);
    QTest::mouseClick(screen->findChild<QPushButton*>("vatMonthButton"), Qt::LeftButton);
    QTRY_VERIFY(Navigator::instance().top());
    auto* picker = Navigator::instance().top()->findChild<MonthPickerPanel*>();
    QVERIFY(picker);
    // No month before January 2020 nor after this one.
    picker->showYear(2020);
    QVERIFY(picker->monthButton(1)->isEnabled());
    // A year before the range is held at its first year, so asking for 2019 leaves the picker at
    // 2020.
    picker->showYear(2019);
    QCOMPARE(picker->year(), 2020);
    picker->showYear(QDate::currentDate().year());
    // In December there is no following month within the year to look at.
    if (QDate::currentDate().month() < 12) QVERIFY(!picker->monthButton(QDate::currentDate().month() + 1)->isEnabled());
    picker->showYear(2025);
    QSignalSpy loaded(screen, &VatReportIndex::loadFinished);
    QTest::mouseClick(picker->monthButton(2), Qt::LeftButton);
    QVERIFY(loaded.wait(10000));
    // The picker hands over the first day of the chosen month.
    QCOMPARE(screen->selectedDate().date(), QDate(2025, 2, 1));
    compareFigures(*screen->figures(), serverVat(2025, 2));
  }

  void moreInputThanOutputVatShowsRed() {
    VatReportIndex* screen = openScreen();
    QVERIFY(screen);
    QVERIFY(pickMonthOf(screen, QDate(2025, 1, 20)));
    const QJsonObject january = serverVat(2025, 1);
    compareFigures(*screen->figures(), january);
    QCOMPARE(january["netVAT"].toDouble(), -500.0);
    auto* netVat = screen->findChild<QWidget*>("vatNetRow")->findChild<QLabel*>("cell1");
    // The minus sign stays in the text; the colour comes on top of it.
    QCOMPARE(netVat->text(), moneyText(-500));
    QVERIFY2(netVat->styleSheet().contains("d32f2f", Qt::CaseInsensitive), qPrintable(netVat->styleSheet()));
  }

  // Two rules meet here. A text with a comma, a quote or a line break is put in quotes, with inner
  // quotes doubled. A text starting with =, +, - or @ gets an apostrophe in front, so that a
  // spreadsheet takes it as text and not as a formula. The formula row needs both: the apostrophe
  // comes first and ends up inside the quotes.
  void csvField_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("field");
    QTest::newRow("plain") << "Cafe Norte"
                           << "Cafe Norte";
    QTest::newRow("comma") << "Norte, Dubai"
                           << "\"Norte, Dubai\"";
    QTest::newRow("quote") << "The \"Best\" Cafe"
                           << "\"The \"\"Best\"\" Cafe\"";
    QTest::newRow("formula") << "=HYPERLINK(\"x\")"
                             << "\"'=HYPERLINK(\"\"x\"\")\"";
    QTest::newRow("plus") << "+971 4"
                          << "'+971 4";
    QTest::newRow("minus") << "-5"
                           << "'-5";
    QTest::newRow("at") << "@cafe"
                        << "'@cafe";
    QTest::newRow("line break") << "a\nb"
                                << "\"a\nb\"";
    QTest::newRow("empty") << ""
                           << "";
  }
  void csvField() {
    QFETCH(QString, text);
    QFETCH(QString, field);
    QCOMPARE(vat_csv::field(text), field);
  }

  // Amounts are written in major units with the currency's decimals, as the table shows them.
  void csvAmounts_data() {
    QTest::addColumn<QString>("multiplier");
    QTest::addColumn<double>("minorUnits");
    QTest::addColumn<QString>("written");
    QTest::newRow("whole") << "100" << 150000.0 << "1500.00";
    QTest::newRow("zero") << "100" << 0.0 << "0.00";
    QTest::newRow("negative") << "100" << -4200.0 << "-42.00";
    // 12.5 / 100 is 0.125, which a double holds exactly, so this is a true tie. It goes up to
    // 0.13; rounding half to even would write 0.12.
    QTest::newRow("part of a minor unit") << "100" << 12.5 << "0.13";
    QTest::newRow("once written 24328.0") << "100" << 24328.0 << "243.28";
    // The multiplier sets both the divisor and the number of decimals: 24328 / 1000 is 24.328,
    // while the row above gives 243.28 for the same number.
    QTest::newRow("three decimals") << "1000" << 24328.0 << "24.328";
  }
  void csvAmounts() {
    QFETCH(QString, multiplier);
    QFETCH(double, minorUnits);
    QFETCH(QString, written);
    BoxFixture::set({{"currency_multiplier", multiplier}});
    QCOMPARE(vat_csv::amount(minorUnits), written);
  }

  void exportMatchesGolden_data() {
    QTest::addColumn<QString>("storeName");
    QTest::addColumn<QString>("taxNumber");
    QTest::addColumn<QString>("golden");
    QTest::newRow("plain") << "Cafe Norte"
                           << "100234567800003"
                           << "vat_march_2025.csv";
    QTest::newRow("comma in the name") << "Norte, Harbour Branch"
                                       << "100234567800003"
                                       << "vat_comma_name.csv";
    // This name holds a comma and starts with =, so it is both quoted and given an apostrophe. The
    // row also covers an export without a tax number.
    QTest::newRow("name starting with =") << "=SUM(1,2)"
                                          << ""
                                          << "vat_formula_name.csv";
  }
  void exportMatchesGolden() {
    QFETCH(QString, storeName);
    QFETCH(QString, taxNumber);
    QFETCH(QString, golden);
    // Replaces the default texts that init has just set, and has to come before the screen is
    // opened.
    BoxFixture::set(storeConfigs(storeName, taxNumber));
    VatReportIndex* screen = openScreen();
    QVERIFY(screen);
    QVERIFY(pickMonthOf(screen, QDate(2025, 3, 5)));
    const QString path = exports_.filePath(golden);
    // The export asks the chooser every other export asks (which opens in the user's documents),
    // not a dialog of its own opening wherever the process was started.
    auto chooser = std::make_shared<ScriptedChooser>();
    chooser->savePath = path;
    setFileChooser(chooser);
    QTest::mouseClick(screen->findChild<QPushButton*>("vatExport"), Qt::LeftButton);
    // The scripted chooser answers at once and the export runs inside the click, so the checks
    // from here on need no waiting.
    QCOMPARE(chooser->asked, 1);
    QCOMPARE(chooser->lastTitle, "Export VAT report");
    QCOMPARE(chooser->lastSuggestedName, "vat-report-2025-03.csv");
    QCOMPARE(screen->messageText(), "VAT report exported to " + path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    QString problem;
    QVERIFY2(matchesGoldenFile(golden, content, &problem), qPrintable(problem));
    // Every line keeps its columns: the store texts never add one.
    const QList<QByteArray> lines = content.split('\n');
    QCOMPARE(lines.size(), 11);  // ten lines and the end after the last line feed
    QVERIFY(lines[0].startsWith("Store,"));
    // "Store," takes six characters, so index 6 is the first character of the name's field. In a
    // quoted field that is the quote, and index 7 is the first character of the text itself.
    // Neither may be the = that would start a formula.
    QVERIFY(!lines[0].mid(6).startsWith('='));
    QVERIFY(!lines[0].mid(7).startsWith('='));
    // Each figure, read back in major units, is the server's to the minor unit.
    const QJsonObject march = serverVat(2025, 3);
    // In the order of the table read row by row, so row * 3 + c finds the figure: row 1 and column
    // 2 give index 5, purchasesTotal.
    const QStringList keys{"salesAmount",     "salesVAT",     "salesTotal",    "purchasesAmount", "purchasesVAT",
                           "purchasesTotal", "netSalesAmount", "netVAT", "netTotal"};
    for (int row = 0; row < 3; ++row) {
      const QList<QByteArray> cells = lines[6 + row].split(',');
      QCOMPARE(cells.size(), 4);
      for (int c = 0; c < 3; ++c) {
        const QString key = keys[row * 3 + c];
        QVERIFY2(cells[c + 1].contains('.') && cells[c + 1].split('.').last().size() == 2, cells[c + 1].constData());
        // Multiplying the parsed decimal by 100 can land a hair beside the whole number, so it is
        // rounded before the comparison.
        QCOMPARE(qRound64(cells[c + 1].toDouble() * 100), march[key].toInteger());
      }
    }
  }

  void cancellingWritesNothing() {
    VatReportIndex* screen = openScreen();
    QVERIFY(screen);
    // A chooser without a savePath answers like a dialog the user cancelled.
    setFileChooser(std::make_shared<ScriptedChooser>());  // cancelled
    const int before = int(QDir(exports_.path()).entryList(QDir::Files).size());
    QTest::mouseClick(screen->findChild<QPushButton*>("vatExport"), Qt::LeftButton);
    QCOMPARE(screen->messageText(), QString());
    QCOMPARE(int(QDir(exports_.path()).entryList(QDir::Files).size()), before);
  }

  void writeThatFailsIsReported() {
    VatReportIndex* screen = openScreen();
    QVERIFY(screen);
    // Opening a file for writing does not create its folder, so the write fails at the open. Only
    // the start of the message is compared, since the reason follows it.
    const QString path = exports_.filePath("missing-folder/vat.csv");
    auto chooser = std::make_shared<ScriptedChooser>();
    chooser->savePath = path;
    setFileChooser(chooser);
    QTest::mouseClick(screen->findChild<QPushButton*>("vatExport"), Qt::LeftButton);
    QVERIFY2(screen->messageText().startsWith("Failed to export VAT report: "), qPrintable(screen->messageText()));
    QVERIFY(!QFile::exists(path));
    QVERIFY(screen->figures());  // the figures stay
  }

  void taxNumberBox() {
    VatReportIndex* screen = openScreen();
    QVERIFY(screen);
    QCOMPARE(screen->findChild<QLabel*>("vatTrnNumber")->text(), "100234567800003");
    BoxFixture::set(storeConfigs("Cafe Norte", ""));
    // A new screen is opened for the changed settings. The box must then be absent altogether, not
    // just empty.
    screen = openScreen();
    QVERIFY(screen);
    QVERIFY(!screen->findChild<QWidget*>("vatTrn"));
  }

  void loadThatFailsShowsWhy() {
    // Nothing listens on this port, so the load ends in an error within the time openScreen waits.
    const auto nowhere = clientServerPort(closedLoopbackPort());
    VatReportIndex* screen = openScreen();
    QVERIFY(screen);
    QVERIFY(screen->hasFailed());
    // A failed load leaves no figures at all, so that zeros cannot be mistaken for a month without
    // sales.
    QVERIFY(!screen->figures());
    QCOMPARE(currentSnackText(), "Loading VAT report failed");
    QCOMPARE(screen->findChild<QLabel*>("vatFailureText")->text(), "Loading VAT report failed");
    // Choosing a month loads again.
    server_.useForClient();
    QVERIFY(screen->findChild<QPushButton*>("vatMonthButton")->isEnabled());
    QVERIFY(pickMonthOf(screen, QDate(2025, 3, 1)));
    QVERIFY(!screen->hasFailed());
    compareFigures(*screen->figures(), serverVat(2025, 3));
  }

  void refusalShowsTheServersMessage() {
    // The waiter's policy does not hold reports.vat.read.
    QVERIFY(signInClient("4444", DemoStaff::waiterId));
    VatReportIndex* screen = openScreen();
    QVERIFY(screen);
    // A refusal counts as a failed load, but the snack gives the server's own reason instead of
    // the general text.
    QVERIFY(screen->hasFailed());
    QCOMPARE(currentSnackText(), "You don't have permission to see the VAT report");
    // The session outlives the test, so the owner is signed in again as initTestCase left it.
    QVERIFY(signInClient("1111", DemoStaff::ownerId));
  }
};

NORVALE_TEST(TstVatReport)
#include "tst_vat_report.moc"
