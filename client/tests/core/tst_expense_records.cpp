/*
 * Checks how expense JSON becomes typed records through the fromMap calls of ExpenseModel,
 * ExpenseReport and ExpenseReportSummary. Literal JSON goes through json() into fromMap, which
 * returns either the record or an error text, and the tests look at one or the other. Between them
 * they pin which gaps are filled with defaults, which odd values are dropped and which refuse the
 * whole record. The tests share no state, so their order does not matter.
 */
#include <QJsonDocument>
#include <QTest>

#include "core/records/expense_records.h"
#include "support/test_main.h"

using namespace norvale;

namespace {
// Text that does not parse as an object gives an empty object, so a typo in a literal shows up as
// missing keys and not as a parse error.
QJsonObject json(const QString& text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }
}  // namespace

class TstExpenseRecords : public QObject {
  Q_OBJECT

 private slots:
  void serverEntry() {
    // As POST /v1/expenses answers.
    const auto e = ExpenseModel::fromMap(json(R"({"id":"e-1","entryType":"expense","shiftId":"s-1",
        "category":"Supplies","description":"Milk","amount":1250.9,"paymentSource":"cash","paymentStatus":"paid",
        "supplierId":null,"invoiceRef":null,"expenseDate":"2025-03-01T09:00:00.000+04:00",
        "paidAt":"2025-03-01T09:00:00.000+04:00","paidBy":"st-1","paidByStaff":{"id":"st-1","name":"Alice"},
        "shift":{"id":"s-1","status":"open"},"attachments":[],"createdAt":"2025-03-01T05:00:00.000Z",
        "updatedAt":"2025-03-01T05:00:00.000Z"})"));
    QVERIFY2(e.has_value(), qPrintable(e ? QString() : e.error()));
    // The fraction is cut off, not rounded: 1250.9 becomes 1250, where rounding would give 1251.
    QCOMPARE(e->amount, 1250);
    // 09:00 at +04:00 is 05:00 UTC. QDateTime equality compares moments whatever the time spec, so
    // the local time spec needs its own check below.
    QCOMPARE(e->expenseDate, QDateTime(QDate(2025, 3, 1), QTime(5, 0), Qt::UTC));
    QCOMPARE(e->expenseDate.timeSpec(), Qt::LocalTime);
    QCOMPARE(e->paidByStaff->name, QStringLiteral("Alice"));
    QVERIFY(e->shift.has_value());
    QVERIFY(!e->shift->staff.has_value());
    // A JSON null reads the same as a missing key.
    QCOMPARE(e->invoiceRef, std::nullopt);
  }

  void defaults() {
    const auto e = ExpenseModel::fromMap(json(R"({"expenseDate":"2025-03-01T00:00:00Z"})"));
    QVERIFY(e.has_value());
    QCOMPARE(e->entryType, QStringLiteral("expense"));
    QCOMPARE(e->category, QString());
    QCOMPARE(e->amount, 0);
    QCOMPARE(e->paymentSource, QStringLiteral("cash"));
    QCOMPARE(e->shiftId, std::nullopt);
    QVERIFY(!e->paidByStaff.has_value());
  }

  void refused_data() {
    QTest::addColumn<QString>("map");
    // The key that the error text must name, in quotes.
    QTest::addColumn<QString>("key");
    QTest::newRow("amount as text") << R"({"expenseDate":"2025-03-01T00:00:00Z","amount":"12"})"
                                    << "amount";
    QTest::newRow("no date") << R"({"amount":12})"
                             << "expenseDate";
    QTest::newRow("unreadable date") << R"({"expenseDate":"March"})"
                                     << "expenseDate";
    QTest::newRow("attachments as text") << R"({"expenseDate":"2025-03-01T00:00:00Z","attachments":"[]"})"
                                         << "attachments";
    QTest::newRow("unreadable paidAt") << R"({"expenseDate":"2025-03-01T00:00:00Z","paidAt":"later"})"
                                       << "paidAt";
  }
  void refused() {
    QFETCH(QString, map);
    QFETCH(QString, key);
    const auto e = ExpenseModel::fromMap(json(map));
    QVERIFY(!e.has_value());
    QVERIFY2(e.error().contains("\"" + key + "\""), qPrintable(e.error()));
  }

  void report() {
    const auto r = ExpenseReport::fromMap(json(R"({"items":[{"expenseDate":"2025-03-01T00:00:00Z","amount":300},
        "skip",{"entryType":"drawer_withdrawal","expenseDate":"2025-03-02T00:00:00Z","amount":200}]})"));
    QVERIFY(r.has_value());
    QCOMPARE(r->items.size(), 2);
    QCOMPARE(r->items[1].entryType, QStringLiteral("drawer_withdrawal"));
    // The summary is not worked out from the items: they add up to 500, yet without a "summary"
    // the total stays 0.
    QCOMPARE(r->summary.totalAmount, 0);
    QVERIFY(r->summary.byDay.isEmpty());

    const auto summary = ExpenseReportSummary::fromMap(json(R"({"totalCount":2,"totalAmount":500.7,
        "byCategory":[{"key":"supplies","label":"Supplies","amount":300,"count":1},7],"byDay":{"key":"x"}})"));
    QVERIFY(summary.has_value());
    QCOMPARE(summary->totalAmount, 500);
    // The bare 7 is dropped from the list, and a "byDay" that is no array reads as empty.
    QCOMPARE(summary->byCategory.size(), 1);
    QCOMPARE(summary->byCategory[0].label, QStringLiteral("Supplies"));
    QVERIFY(summary->byDay.isEmpty());
    QVERIFY(!ExpenseReport::fromMap(json(R"({"summary":{"cashAmount":"5"}})")).has_value());
    // Only entries that are not objects are skipped. An object without its date fails the whole
    // report.
    QVERIFY(!ExpenseReport::fromMap(json(R"({"items":[{"amount":5}]})")).has_value());
  }
};

NORVALE_TEST(TstExpenseRecords)
#include "tst_expense_records.moc"
