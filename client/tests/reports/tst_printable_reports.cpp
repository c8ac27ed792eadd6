// The printable reports without a server: the formatting rules they share, the five builders on
// hand-made snapshots (sections, empty notes, reports with nothing to show), and the printout's
// layout rules on a small report (heading, rules per paper, empty notes, the foot).

#include <QTest>

#include "core/box_fixture.h"
#include "golden.h"
#include "printing/escpos_builder.h"
#include "report_seed.h"
#include "reports/report_builders.h"
#include "reports/report_receipt_controller.h"
#include "support/test_main.h"

using namespace norvale;
using namespace norvale::test;

namespace {

// The expected "Generated 05 Mar 2026 • 09:05 PM" lines in this suite come from this moment, so
// moving it means changing them too.
const QDateTime kNow(QDate(2026, 3, 5), QTime(21, 5));

// The labels come back in row order, so comparing them with one list checks which rows exist, how
// many there are and their order at once.
QStringList labels(const PrintableReportSection& section) {
  QStringList out;
  for (const auto& row : section.rows) out << row.label;
  return out;
}
QStringList values(const PrintableReportSection& section) {
  QStringList out;
  for (const auto& row : section.rows) out << row.value;
  return out;
}

}  // namespace

// Most tests build snapshots by hand and compare the finished rows. The last few send a small
// report through the receipt controller and inspect the printer bytes. Both kinds depend on the
// settings in place when the formatter or controller runs, so a test sets its own branch or paper
// before building anything.
class TstPrintableReports : public QObject {
  Q_OBJECT

  BoxFixture boxes_;

 private slots:
  void initTestCase() {
    useUtcForTests();
    // reportClock() hands out a reference to the clock function, so this assignment replaces the
    // clock for the rest of the run, not for one test.
    reportClock() = [] { return kNow; };
  }
  // Qt Test calls this before each test function and again before each data row. Tests that need
  // another branch, multiplier or paper call BoxFixture::set themselves afterwards.
  void init() { BoxFixture::set({{"branch_currency", "AED"}, {"branch_name", "Cafe Norte"}}); }

  void humanizeKey_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("label");
    QTest::newRow("snake case") << "gift_card"
                                << "Gift Card";
    QTest::newRow("camel case") << "cashIn"
                                << "Cash In";
    QTest::newRow("dashes") << "delivery-person"
                            << "Delivery Person";
    // A run of capitals is not split letter by letter, and the letters after the first go to lower
    // case: "IN_SHOP" is two words, not six.
    QTest::newRow("upper case") << "IN_SHOP"
                                << "In Shop";
    // A capital after a digit starts a word, but a digit after a letter does not, hence "Week2
    // Total" and not "Week 2 Total".
    QTest::newRow("digit before capital") << "week2Total"
                                          << "Week2 Total";
    // Empty pieces are dropped: the outer spaces and the second underscore leave no extra blanks
    // in the label.
    QTest::newRow("padded and doubled separators") << "  bank__transfer "
                                                   << "Bank Transfer";
    QTest::newRow("empty") << ""
                           << "Unknown";
    // A key of spaces alone counts as empty, so the row still gets a readable label.
    QTest::newRow("blank") << "   "
                           << "Unknown";
  }
  void humanizeKey() {
    QFETCH(QString, key);
    QFETCH(QString, label);
    QCOMPARE(report_format::humanizeKey(key), label);
  }

  // Amounts keep every decimal of the currency, so that columns of figures line up.
  void amountsShowTheCurrencysDecimals_data() {
    // The multiplier is the number of minor units in one unit, and it also decides how many
    // decimals are shown: 100 gives two, 1000 gives three and 1 gives none. So 1250 reads as
    // "1.250" at 1000, while 5 stays "5" at 1.
    QTest::addColumn<QString>("multiplier");
    QTest::addColumn<double>("minorUnits");
    QTest::addColumn<QString>("shown");
    QTest::newRow("one decimal padded") << "100" << 3360.0 << "33.60";
    QTest::newRow("whole padded") << "100" << 500.0 << "5.00";
    QTest::newRow("zero") << "100" << 0.0 << "0.00";
    QTest::newRow("negative") << "100" << -1250.0 << "-12.50";
    // The amount is a double and may hold part of a minor unit: 1234.5 / 100 is 12.345, shown as
    // 12.35.
    QTest::newRow("fraction of a minor unit rounds") << "100" << 1234.5 << "12.35";
    QTest::newRow("three decimals") << "1000" << 1250.0 << "1.250";
    QTest::newRow("no minor units") << "1" << 5.0 << "5";
  }
  void amountsShowTheCurrencysDecimals() {
    QFETCH(QString, multiplier);
    QFETCH(double, minorUnits);
    QFETCH(QString, shown);
    BoxFixture::set({{"branch_currency", "AED"}, {"currency_multiplier", multiplier}});
    QCOMPARE(report_format::amountText(minorUnits), shown);
    // money() is the amount text, a space and the currency code, so each row checks both functions
    // with one expected figure.
    QCOMPARE(report_format::money(minorUnits), shown + " AED");
  }

  void smallFormats() {
    // init() sets no currency_multiplier, and the figures still come out in hundredths: 12345
    // becomes 123.45.
    QCOMPARE(report_format::money(12345), "123.45 AED");
    QCOMPARE(report_format::money(-500), "-5.00 AED");
    // The suffix brings its own leading bullet and can be put straight after an amount. A count of
    // zero gives an empty string, so no dangling bullet is left.
    QCOMPARE(report_format::countSuffix(1, "order"), " • 1 order");
    QCOMPARE(report_format::countSuffix(2, "item"), " • 2 items");
    QCOMPARE(report_format::countSuffix(0, "order"), QString());
    QCOMPARE(report_format::dateLabel("2026-03-05"), "05 Mar 2026");
    QCOMPARE(report_format::dateLabel(""), "");
    // Text that does not parse as a date is shown as it came instead of being blanked.
    // monthLabel() keeps to the same rule with "March".
    QCOMPARE(report_format::dateLabel("not a date"), "not a date");
    QCOMPARE(report_format::shortDate("2026-03-05"), "05 Mar");
    QCOMPARE(report_format::monthLabel("2026-03"), "March 2026");
    QCOMPARE(report_format::monthLabel("March"), "March");
    // The input is 21:05 in UTC and the label shows the same clock time, which goes with the UTC
    // zone chosen in initTestCase().
    QCOMPARE(report_format::dateTimeLabel("2026-03-05T21:05:00Z"), "05 Mar, 09:05 PM");
    QCOMPARE(report_format::generationLine(), "Generated 05 Mar 2026 • 09:05 PM");
  }

  void staffSummary() {
    // An empty list means that the report was not narrowed to particular staff, so it reads "All
    // staff" and not as a blank.
    QCOMPARE(report_format::staffSummaryLabel({}), "All staff");
    // The repeated Ada entry is named once. Ben's role is a single space, which counts as no role,
    // so his name gets no brackets.
    const QList<ReportStaffSummary> staff{
        {"1", "Ada", "store_manager"}, {"1", "Ada", "store_manager"}, {"2", "Ben", " "}, {"3", "Cy", "cashier"}};
    QCOMPARE(report_format::staffSummaryLabel(staff), "Ada (Store Manager), Ben, Cy (Cashier)");
  }

  void paymentAndBucketRows() {
    // Rows are ordered by the last figure, largest first: 5000, 2000, -100. A non-zero middle
    // figure adds "net" to the value, so only the gift card row, with 300 there, carries it.
    const auto payments = report_format::paymentRows({{"cash", 0, 2000}, {"gift_card", 300, 5000}, {"card", 0, -100}});
    QCOMPARE(payments.size(), 3);
    QCOMPARE(payments[0].label, "Gift Card");
    QCOMPARE(payments[0].value, "50.00 AED net");
    QCOMPARE(payments[1].value, "20.00 AED");
    QCOMPARE(payments[2].label, "Card");
    // Buckets are ordered by amount too: 3000, 1000, 0. An empty label falls back to the humanized
    // key, so "in_shop" reads "In Shop", while a given label such as "Takeaway" wins over its key.
    // The bucket with no orders shows its amount without a count.
    const auto buckets =
        report_format::bucketRows({{"in_shop", "", 1000, 1}, {"pickup", "Takeaway", 3000, 2}, {"x", "", 0, 0}});
    QCOMPARE(buckets[0].label, "Takeaway");
    QCOMPARE(buckets[0].value, "30.00 AED • 2 orders");
    QCOMPARE(buckets[1].label, "In Shop");
    QCOMPARE(buckets[1].value, "10.00 AED • 1 order");
    QCOMPARE(buckets[2].value, "0.00 AED");
  }

  void expenseLines_data() {
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("paidBy");
    QTest::addColumn<QString>("shiftStaff");
    QTest::addColumn<QString>("invoice");  // "-" for none
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("value");
    // The category stands in for a blank description and still keeps its own place in the line.
    // The shift part appears because Ben is not the payer.
    QTest::newRow("blank description names the category twice")
        << "  "
        << "Ada"
        << "Ben"
        << "-"
        << "Office Supplies • 05 Mar, 09:05 PM • Office Supplies • Cash • Ada • Shift: Ben"
        << "12.50 AED";
    // The shift staff name is compared after trimming: " Ada " equals the payer "Ada", so the
    // "Shift:" part is left out.
    QTest::newRow("payer who ran the shift named once") << "Milk"
                                                        << "Ada"
                                                        << " Ada "
                                                        << "INV-7"
                                                        << "Milk • 05 Mar, 09:05 PM • Office Supplies • Cash • Ada"
                                                        << "12.50 AED • Inv INV-7";
    // Empty names leave no part and no bullet behind, and an invoice reference of spaces is
    // treated like a missing one.
    QTest::newRow("blank invoice reference left out") << "Milk"
                                                      << ""
                                                      << ""
                                                      << "  "
                                                      << "Milk • 05 Mar, 09:05 PM • Office Supplies • Cash"
                                                      << "12.50 AED";
  }
  void expenseLines() {
    QFETCH(QString, description);
    QFETCH(QString, paidBy);
    QFETCH(QString, shiftStaff);
    QFETCH(QString, invoice);
    QFETCH(QString, label);
    QFETCH(QString, value);
    // The rows vary only the description, names and invoice. The other fields are fixed here, so
    // each expected line contains "Office Supplies", "Cash" and 12.50, from 1250 minor units.
    ShiftExpenseReportItemSnapshot item;
    item.category = "office_supplies";
    item.description = description;
    item.amount = 1250;
    item.paymentSource = "cash";
    item.expenseDate = "2026-03-05T21:05:00Z";
    item.paidByName = paidBy;
    item.shiftStaff = shiftStaff;
    // The reference is optional, and a string column cannot say "not set" apart from "empty". The
    // "-" marker leaves the field unset, while a blank text is really assigned.
    if (invoice != "-") item.invoiceRef = invoice;
    QCOMPARE(report_format::expenseLineLabel(item), label);
    QCOMPARE(report_format::expenseLineValue(item), value);
  }

  void shiftReportSections() {
    // Only a few fields are filled. The rest keep their defaults, which is how the sections with
    // no payments, no drawer movement and no expense access come about below.
    ShiftSalesReportSnapshot r;
    r.businessDate = "2026-03-05";
    r.staff = {{"1", "Ada", "owner"}};
    r.orderCount = 3;
    r.netSales = 9000;
    const auto report = report_builders::shiftReport(r, "Overall sales");
    QCOMPARE(report.title, "Shift Report");
    QCOMPARE(report.subtitle, "05 Mar 2026");
    QCOMPARE(report.metaLines,
             (QStringList{"Scope: Overall sales", "Staff: Ada (Owner)", "Generated 05 Mar 2026 • 09:05 PM"}));
    // Without expense access there are four sections. Once the expense summary is available, the
    // category section makes a fifth.
    QCOMPARE(report.sections.size(), 4);
    QCOMPARE(labels(report.sections[0]),
             (QStringList{"Scope", "Staff", "Shift Date", "Shifts", "Orders", "Opening Cash", "Expected Cash",
                          "Total Received (net of refunds and voids)", "Net Sales", "Gross Sales", "Discounts", "Tax",
                          "Refunds"}));
    // Index 8, counted from zero, is the "Net Sales" row in the list above, so a row inserted
    // before it moves this check to another figure.
    QVERIFY(report.sections[0].rows[8].bold);
    QCOMPARE(report.sections[1].emptyText, QString("No payment totals for this day."));
    // No drawer movement: the drawer's six terms, in the shift sheet's words, with 0 and the note.
    QCOMPARE(labels(report.sections[2]),
             (QStringList{"Cash Sales", "Cash In", "Cash Out", "Cash Refunds", "Cash Voids", "Expenses"}));
    QCOMPARE(values(report.sections[2]), (QStringList(6, "0.00 AED")));
    // A section can have rows and a note together: the six zero rows stay and the note is added to
    // them.
    QCOMPARE(report.sections[2].emptyText, QString("No cash movements recorded."));
    // Without the expense permission.
    QCOMPARE(report.sections[3].title, "Expense Summary");
    QCOMPARE(report.sections[3].rows, (QList<PrintableReportRow>{{"Expense Access", "Permission required", false}}));
    // nullopt means no note at all. The single "Permission required" row already explains why
    // there are no figures.
    QCOMPARE(report.sections[3].emptyText, std::nullopt);

    // The same snapshot is built again with access granted, so the differences below come from the
    // expense summary alone.
    r.expenseSummary.available = true;
    // The smaller amount is put first on purpose: sorting by size, as bucketRows() does, would
    // turn the two rows round and fail the check.
    r.expenseSummary.byCategory = {{"supplies", "", 1200, 1}, {"rent", "Rent", 9000, 2}};
    r.expenseSummary.totalCount = 3;
    const auto withExpenses = report_builders::shiftReport(r, "Overall sales");
    QCOMPARE(withExpenses.sections.size(), 5);
    QCOMPARE(withExpenses.sections[3].emptyText, std::nullopt);
    // Categories in the answer's order, in the "item" form.
    QCOMPARE(values(withExpenses.sections[4]), (QStringList{"12.00 AED • 1 item", "90.00 AED • 2 items"}));
    QCOMPARE(labels(withExpenses.sections[4]), (QStringList{"Supplies", "Rent"}));
  }

  void monthlyAndProductReportsWithNothingToShow() {
    MonthlySalesReportSnapshot month;
    month.month = "2026-03";
    // A week row with zero sales and zero orders does not count as content, so the builder returns
    // nothing although the list is not empty.
    month.weeklySales = {{"Week 1", "2026-03-01", "2026-03-07", 0, 0}};
    QVERIFY(!report_builders::monthlyReport(month, "Overall sales"));
    // The net figure is below zero, yet this payment line is enough to make the report worth
    // building. Testing for positive totals would lose a month that holds only refunds.
    month.paymentBreakdown = {{"cash", 500, -500}};  // only a refund
    const auto built = report_builders::monthlyReport(month, "Overall sales");
    QVERIFY(built);
    QCOMPARE(built->subtitle, "March 2026");
    QCOMPARE(labels(built->sections[0]).last(), "Average Order");
    // There are no orders in this month, so the average is shown as zero instead of coming from a
    // division by zero.
    QCOMPARE(values(built->sections[0]).last(), "0.00 AED");
    QCOMPARE(values(built->sections[2]), QStringList{"-5.00 AED net"});
    QCOMPARE(labels(built->sections[1]), QStringList{"Week 1 (01 Mar - 07 Mar)"});

    ProductSalesReportSnapshot products;
    products.month = "2026-03";
    // Without items there is no product report, even though the month is set.
    QVERIFY(!report_builders::productReport(products));
    // Latte has a variant, which follows its name after a bullet. Cake has an empty one, so its
    // label ends at the name.
    products.items = {{"Latte", "Large", 3, 4500}, {"Cake", "", 1, 4000}};
    const auto productReport = report_builders::productReport(products);
    QVERIFY(productReport);
    QCOMPARE(labels(productReport->sections[1]), (QStringList{"Latte • Large", "Cake"}));
    QCOMPARE(values(productReport->sections[1]), (QStringList{"3 qty • 45.00 AED", "1 qty • 40.00 AED"}));
    // productReport() takes no scope argument, unlike the monthly builder, so this scope line is
    // the builder's own text.
    QCOMPARE(productReport->metaLines.first(), "Scope: Manager / Owner");
  }

  void weeklyReport() {
    WeeklyCurrentUserReportSnapshot r;
    r.startDate = "2026-03-02";
    r.endDate = "2026-03-08";
    // The empty role keeps the brackets off, so the meta line reads "Current User: Ada".
    r.staff = {"1", "Ada", ""};
    r.orderCount = 4;
    r.netSales = 1000;
    // The second day has no label and is named from its date, "03 Mar". It also has no orders, so
    // its value has no count suffix.
    r.dailySales = {{"Mon 02", "2026-03-02", 2, 600}, {"", "2026-03-03", 0, 0}};
    const auto report = report_builders::weeklyCurrentUserReport(r);
    QCOMPARE(report.subtitle, "02 Mar 2026 - 08 Mar 2026");
    QCOMPARE(report.metaLines, (QStringList{"Current User: Ada", "Generated 05 Mar 2026 • 09:05 PM"}));
    // The last summary row is the average order: 1000 / 4 is 250 minor units, or 2.50.
    QCOMPARE(values(report.sections[0]).last(), "2.50 AED");
    QCOMPARE(labels(report.sections[1]), (QStringList{"Mon 02", "03 Mar"}));
    QCOMPARE(values(report.sections[1]), (QStringList{"6.00 AED • 2 orders", "0.00 AED"}));
    QCOMPARE(report.sections[2].emptyText, QString("No payment totals for this week."));
    QCOMPARE(report.sections[3].emptyText, QString("No order type totals for this week."));
  }

  // A report that meets every layout rule of the printout once, on 72 mm paper.
  void printoutLayout() {
    // No paper size is given, so the printout takes the 72 mm layout, as the "not set" row of
    // rulesFollowThePaper_data() shows. The first address line is empty and the second is filled,
    // which covers a gap in the heading.
    BoxFixture::set({{"branch_currency", "AED"},
                     {"branch_name", "Cafe Norte"},
                     {"branch_address1", ""},
                     {"branch_address2", "Harbour Road 4"}});
    // The meta lines include one of spaces alone. The four sections cover the combinations of
    // content: rows without a note, rows with a note, a note without rows, and neither.
    PrintableReportData report{
        "Shift Report",
        "05 Mar 2026",
        {"Scope: Overall sales", "   ", "Staff: Ada • Ben"},
        {{"Shift Summary", {{"Orders", "3", false}, {"Net Sales", "90.00 AED", true}}, std::nullopt},
         {"Cash Movement Summary", {{"Cash In", "0.00 AED", false}}, QString("No cash movements recorded.")},
         {"Payment Summary", {}, QString("No payment totals for this day.")},
         {"Expense Categories", {}, std::nullopt}}};
    const auto bytes = ReportReceiptController().generateReport(report);
    QVERIFY(bytes);
    QString problem;
    // The whole byte stream is compared with the stored printout, so a change in spacing or style
    // shows up here even when the text stays the same. The helper's explanation in problem becomes
    // the failure message.
    QVERIFY2(matchesGoldenPrintout("layout_72mm.hex", *bytes, &problem), qPrintable(problem));
    const QString text = escposText(*bytes);
    QVERIFY(!bytes->contains("\xE2\x80\xA2"));  // bullets print as full stops
    QVERIFY(text.contains("Staff: Ada . Ben"));
  }

  // Arabic staff and product names print as pictures of their lines; the printed text carries no
  // question marks in their place, and the currency is not printed on a line of its own.
  void arabicNamesPrintAsWritten() {
    BoxFixture::set({{"branch_currency", "AED"}, {"branch_name", "Cafe Norte"}});
    // Latin and Arabic text share this line. Together with the Arabic product name below it
    // accounts for the two pictures expected in the bytes.
    const QString staff = QString::fromUtf8("Staff: \u0644\u064a\u0644\u0649 \u062d\u062f\u0627\u062f (Owner)");
    PrintableReportData report{
        "Product Report",
        "05 Mar 2026",
        {staff},
        {{"Products", {{QString::fromUtf8("\u0634\u0627\u064a \u0643\u0631\u0643"), "12 qty", false}}, std::nullopt}}};
    const auto bytes = ReportReceiptController().generateReport(report);
    QVERIFY(bytes);
    // The length 3 is given explicitly because the sequence ends in a zero byte, at which a plain
    // C string would stop. This sequence opens each picture, so counting it counts the pictures.
    QCOMPARE(bytes->count(QByteArray("\x1b\x33\x00", 3)), 2);  // two pictures
    // The printout's text with the pictures (ESC 3 0 ... ESC 2) taken out.
    QByteArray text = *bytes;
    // Picture data may contain the byte value of a question mark by chance, so the pictures go
    // before the text is searched. The search restarts after each removal because the positions
    // have shifted.
    for (qsizetype at = text.indexOf(QByteArray("\x1b\x33\x00", 3)); at >= 0;
         at = text.indexOf(QByteArray("\x1b\x33\x00", 3))) {
      // The cut runs from the opening sequence through the two bytes of ESC 2: with a start at 10
      // and ESC 2 at 50, 50 + 2 - 10 = 42 bytes go.
      text.remove(at, text.indexOf("\x1b\x32", at) + 2 - at);
    }
    QVERIFY2(!text.contains('?'), qPrintable(escposText(text)));
    // The pattern also matches an amount alone on a line. The report has only a quantity, so no
    // such line is expected.
    QVERIFY(!escposText(text).contains(QRegularExpression("^\\S*\\s*AED\\s*$", QRegularExpression::MultilineOption)));
  }

  void rulesFollowThePaper_data() {
    QTest::addColumn<QString>("paper");
    QTest::addColumn<int>("dashes");
    QTest::newRow("58 mm") << "58mm" << 32;
    QTest::newRow("72 mm") << "72mm" << 42;
    QTest::newRow("80 mm") << "80mm" << 48;
    QTest::newRow("not set") << "" << 42;
  }
  void rulesFollowThePaper() {
    QFETCH(QString, paper);
    QFETCH(int, dashes);
    QJsonObject main;
    // For the "not set" row the key is left out altogether rather than stored as an empty string.
    if (!paper.isEmpty()) main.insert("paperSize", paper);
    BoxFixture::set({{"branch_name", ""}}, main);
    // The sections have neither rows nor notes, so what is left to count is the rules: one under
    // the heading and two for the sections.
    const PrintableReportData report{"T", "S", {}, {{"A", {}, std::nullopt}, {"B", {}, std::nullopt}}};
    const auto bytes = ReportReceiptController().generateReport(report);
    QVERIFY(bytes);
    const QByteArray rule = QByteArray(dashes, '-') + '\n';
    // The rule under the heading and one after each section.
    QCOMPARE(bytes->count(rule), 3);
    // The count above would also accept the tail of a longer run of dashes, so this check is what
    // fixes the width exactly.
    QVERIFY(!bytes->contains(QByteArray(dashes + 1, '-')));
    // An empty store name still opens the printout with its (empty) line.
    QVERIFY(bytes->startsWith('\n'));
  }

  // A row's value never breaks across lines: it keeps the usual five twelfths when it fits them,
  // else takes what it needs from the label; a row too long for one line prints its label across
  // the paper, broken between words, and the value on the line under it.
  void rowValuesStayWhole_data() {
    QTest::addColumn<QString>("paper");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("labelLines");
    QTest::addColumn<bool>("valueBelow");
    // 72 mm paper holds 42 characters, and five twelfths of that is 17. The value needs 20, so it
    // takes room from the label: 17 + 20 = 37 still fits on one line.
    QTest::newRow("72 mm, product") << "72mm"
                                    << "Karak Tea • Large"
                                    << "12 qty • 1234.56 AED" << QStringList{"Karak Tea . Large"} << false;
    QTest::newRow("72 mm, large product") << "72mm"
                                          << "Chicken Shawarma"
                                          << "128 qty • 12345.67 AED" << QStringList{"Chicken Shawarma"} << false;
    QTest::newRow("72 mm, month of products") << "72mm"
                                              << "Cake • Default"
                                              << "20391 qty • 458797.50 AED" << QStringList{"Cake . Default"} << false;
    QTest::newRow("72 mm, usual") << "72mm"
                                  << "Net Sales"
                                  << "90.00 AED" << QStringList{"Net Sales"} << false;
    // Label and value are 24 characters each. Together they make 48, more than the 42 available,
    // so the value moves to its own line.
    QTest::newRow("72 mm, week bucket") << "72mm"
                                        << "Week 1 (01 Mar - 07 Mar)"
                                        << "12345.67 AED • 12 orders" << QStringList{"Week 1 (01 Mar - 07 Mar)"}
                                        << true;
    // The first line stops after 34 characters because " Supplies" would bring it to 43. The
    // bullet before the break stays at the end of that line.
    QTest::newRow("72 mm, expense line") << "72mm"
                                         << "Milk and cups • 03 Mar, 04:00 PM • Supplies • Cash • Layla Haddad"
                                         << "12.00 AED • Inv INV-7"
                                         << QStringList{"Milk and cups . 03 Mar, 04:00 PM .",
                                                        "Supplies . Cash . Layla Haddad"}
                                         << true;
    // The same row that fits on 72 mm paper needs 37 characters here against 32, so the value goes
    // below.
    QTest::newRow("58 mm, product") << "58mm"
                                    << "Karak Tea • Large"
                                    << "12 qty • 1234.56 AED" << QStringList{"Karak Tea . Large"} << true;
    QTest::newRow("58 mm, usual") << "58mm"
                                  << "Net Sales"
                                  << "1234.56 AED" << QStringList{"Net Sales"} << false;
    // A word with no space to break at is cut. Its 34 letters print as 31 and 3, on paper 32
    // characters wide.
    QTest::newRow("58 mm, one long word")
        << "58mm"
        << "Supercalifragilisticexpialidocious"
        << "1.00 AED" << QStringList{"Supercalifragilisticexpialidoci", "ous"} << true;
    // On 48 characters the usual share is 20. The value needs 24 and the label only 7, so the row
    // stays on one line.
    QTest::newRow("80 mm, bucket") << "80mm"
                                   << "Dine In"
                                   << "12345.67 AED • 12 orders" << QStringList{"Dine In"} << false;
  }
  void rowValuesStayWhole() {
    QFETCH(QString, paper);
    QFETCH(QString, label);
    QFETCH(QString, value);
    QFETCH(QStringList, labelLines);
    QFETCH(bool, valueBelow);
    BoxFixture::set({{"branch_name", "Cafe Norte"}}, QJsonObject{{"paperSize", paper}});
    // The row is bold, so style commands surround its text, and the checks below have to see past
    // them.
    const PrintableReportData report{"T", "S", {}, {{"Rows", {{label, value, true}}, std::nullopt}}};
    const auto bytes = ReportReceiptController().generateReport(report);
    QVERIFY(bytes);
    // The printed lines between the section's title and its rule.
    const QList<QByteArray> lines = bytes->split('\n');
    // Section titles print in capitals, so "Rows" is looked for as "ROWS". Matching the end of the
    // line allows for style bytes in front of it.
    qsizetype first = 0;
    while (first < lines.size() && !lines[first].endsWith("ROWS")) ++first;
    // The search starts after the title so that the rule under the heading is not taken for the
    // section's own. Five dashes are enough to recognise a rule on any of the papers.
    qsizetype end = first + 1;
    while (end < lines.size() && !lines[end].endsWith("-----")) ++end;
    // This also fails when the title was never found, since end then starts beyond the last line.
    QVERIFY(end < lines.size());
    const QList<QByteArray> rows = lines.mid(first + 1, end - first - 1);
    QCOMPARE(rows.size(), labelLines.size() + (valueBelow ? 1 : 0));
    // A line's printed characters: positions (ESC $ n n) and style steps (ESC/GS x n, FS x) left out.
    auto textOf = [](const QByteArray& line) {
      QByteArray out;
      // The loop's own step skips the command byte, so the amounts added below are only the bytes
      // that follow it: three for ESC $ with its two position bytes, two for the other ESC
      // commands and for GS, one for FS.
      for (qsizetype i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '\x1b')
          i += i + 1 < line.size() && line[i + 1] == '$' ? 3 : 2;
        else if (c == '\x1d')
          i += 2;
        else if (c == '\x1c')
          i += 1;
        else
          out += c;
      }
      return out;
    };
    // Only the start of the line is compared, because the first label line may also hold the
    // value.
    for (qsizetype i = 0; i < labelLines.size(); ++i)
      QVERIFY2(textOf(rows[i]).startsWith(labelLines[i].toLatin1()), rows[i].constData());
    const QByteArray valueLine = valueBelow ? rows.last() : rows.first();
    // The value is encoded as the printer gets it, bullet included. Finding it complete at the end
    // of one line shows that it was neither broken nor cut.
    QVERIFY2(valueLine.endsWith(encodePrintable(value)), valueLine.constData());
    QCOMPARE(bytes->count(encodePrintable(value)), 1);
    // Nothing but the value may be printed on its own line. Padding with spaces would remain in
    // textOf() and fail here, whereas a position command is left out.
    if (valueBelow) QCOMPARE(textOf(valueLine), encodePrintable(value));
  }
};

NORVALE_TEST(TstPrintableReports)
#include "tst_printable_reports.moc"
