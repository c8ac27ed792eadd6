/*
 * Checks how a shift is read from the server's JSON and written back to a map. Most tests lay a
 * few changes over one complete open shift and read the result, so each row shows only what
 * differs from a valid record. Tests that expect success go through shift(), which aborts when the
 * read fails; those that expect a refusal call ShiftModel::fromMap themselves and look at the
 * error. The thread through all of them is that figures are taken as sent and not worked out
 * again, that a required one may not be missing, and that toMap() gives back a map which reads as
 * the same shift.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include "core/records/shift_records.h"
#include "support/test_main.h"

using namespace norvale;

namespace {

// Text that is not a JSON object gives an empty object here and no error, so a typing slip in a
// test shows up later as a missing key.
QJsonObject json(const QString& text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }

// An open shift as the server writes it (every total and drawer figure present, no count yet),
// with the changes laid over it; a null change removes the key.
QJsonObject openServerShift(const QJsonObject& changes = {}) {
  // The figures agree with each other: cash sales 1800 + paid in 200 = total cash in 2000, and
  // 10000 + 2000 - 500 - 200 = 11300 expected. Changing one of them alone breaks the sum, and that
  // is how the tests tell a figure taken as sent from one worked out by the client.
  QJsonObject map = json(R"({"id":"s-1","staffId":"st-1","status":"open","openedAt":"2025-03-01T09:00:00Z",
      "openingCash":10000,"expectedCash":11300,"totalSales":4000,"totalRefunds":300,"totalExpenses":200,
      "totalCashIn":2000,"totalCashOut":500,"totalCardPayments":1500,"cashSales":1800,"cashPaidIn":200,
      "cashPaidOut":500,"cashRefunds":0,"cashVoids":0,"cardRefunds":300,"cardVoids":0})");
  // The insert replaces a figure of the base map or adds a key it lacks, such as "closingCash".
  // Null has to stand for removal because an absent key could not be expressed in a set of changes
  // otherwise.
  for (auto it = changes.begin(); it != changes.end(); ++it) {
    if (it.value().isNull()) {
      map.remove(it.key());
    } else {
      map.insert(it.key(), it.value());
    }
  }
  return map;
}

// For reads that must succeed. It returns a value, so it cannot use QVERIFY, which leaves a void
// function; qFatal ends the whole test program instead of failing a single row.
ShiftModel shift(const QJsonObject& map) {
  auto s = ShiftModel::fromMap(map);
  if (!s) qFatal("shift did not read: %s", qPrintable(s.error()));
  return *s;
}

}  // namespace

class TstShiftRecords : public QObject {
  Q_OBJECT

 private slots:
  // Every figure is the server's as it sends it: a zero stays a zero whatever the movements say,
  // and an open shift, which has no count yet, has no difference of its own.
  void cashFigures_data() {
    // The four figures are read straight from the model. In several rows the movements or the
    // other totals contradict the expected figure, so a client that added them up would fail.
    QTest::addColumn<QJsonObject>("changes");  // over the server's open shift
    QTest::addColumn<double>("cashIn");
    QTest::addColumn<double>("expected");
    QTest::addColumn<double>("counted");
    QTest::addColumn<double>("difference");
    // The base map has no "closingCash" and no "difference". Both read as 0; a difference worked
    // out from them would be 0 - 11300 = -11300.
    QTest::newRow("open shift from the server") << QJsonObject{} << 2000.0 << 11300.0 << 0.0 << 0.0;
    // Summing the movements would give 1500. The zero that was sent stays, and the expected cash
    // stays at 11300 although it no longer fits the total.
    QTest::newRow("zero cash in kept beside cash-in movements")
        << QJsonObject{{"totalCashIn", 0},
                       {"cashMovements", QJsonArray{QJsonObject{{"type", "cash_in"}, {"amount", 1500}}}}}
        << 0.0 << 11300.0 << 0.0 << 0.0;
    QTest::newRow("zero expected kept beside movements")
        << QJsonObject{{"expectedCash", 0}, {"cashMovements", QJsonArray{QJsonObject{{"type", "cash_in"}, {"amount", 100}}}}}
        << 2000.0 << 0.0 << 0.0 << 0.0;
    // 11250 counted against 11300 expected is 50 short, so the sign is counted minus expected.
    QTest::newRow("closed by the server")
        << QJsonObject{{"status", "closed"}, {"closingCash", 11250}, {"difference", -50}} << 2000.0 << 11300.0
        << 11250.0 << -50.0;
    // All zeros, and all of them sent: a zero is a value here and must not be treated like a
    // missing figure.
    QTest::newRow("closed, counted as expected")
        << QJsonObject{{"status", "closed"}, {"expectedCash", 0}, {"closingCash", 0}, {"difference", 0}} << 2000.0
        << 0.0 << 0.0 << 0.0;
    // Digits in a text are accepted as numbers, sign included; letters are not, as the last row of
    // missingFigureFails_data shows.
    QTest::newRow("figures as decimal texts")
        << QJsonObject{{"status", "closed"}, {"expectedCash", "700"}, {"closingCash", "650"}, {"difference", "-50"}}
        << 2000.0 << 700.0 << 650.0 << -50.0;
  }
  void cashFigures() {
    QFETCH(QJsonObject, changes);
    QFETCH(double, cashIn);
    QFETCH(double, expected);
    QFETCH(double, counted);
    QFETCH(double, difference);
    const ShiftModel s = shift(openServerShift(changes));
    QCOMPARE(s.totalCashIn, cashIn);
    QCOMPARE(s.expectedCash, expected);
    QCOMPARE(s.closingCash, counted);
    QCOMPARE(s.difference, difference);
  }

  // A figure the server always sends that is missing fails the read with its key: the shift is
  // refused, not shown with a sum the client made up.
  void missingFigureFails_data() {
    QTest::addColumn<QJsonObject>("changes");
    QTest::addColumn<QString>("message");
    // Builds a change that takes one key out: the null makes openServerShift() remove it from the
    // base map.
    const auto without = [](const char* key) {
      QJsonObject changes;
      changes.insert(QLatin1String(key), QJsonValue(QJsonValue::Null));
      return changes;
    };
    QTest::newRow("expected cash") << without("expectedCash") << "\"expectedCash\" is missing";
    QTest::newRow("opening cash") << without("openingCash") << "\"openingCash\" is missing";
    QTest::newRow("cash in") << without("totalCashIn") << "\"totalCashIn\" is missing";
    QTest::newRow("drawer's cash sales") << without("cashSales") << "\"cashSales\" is missing";
    QTest::newRow("card voids") << without("cardVoids") << "\"cardVoids\" is missing";
    // Closing a shift makes two more figures required. This row gives the count but no difference,
    // the next one the reverse, so each message can name only the key left out. An open shift
    // reads well without both.
    QTest::newRow("closed without its difference")
        << QJsonObject{{"status", "closed"}, {"closingCash", 11250}} << "\"difference\" is missing";
    QTest::newRow("closed without its count")
        << QJsonObject{{"status", "closed"}, {"difference", -50}} << "\"closingCash\" is missing";
    // The key is there but its text is no number, so the message is about the type and does not
    // call the figure missing.
    QTest::newRow("expected cash in letters") << QJsonObject{{"expectedCash", "abc"}}
                                              << "\"expectedCash\" should be a number but is a text";
  }
  void missingFigureFails() {
    QFETCH(QJsonObject, changes);
    QFETCH(QString, message);
    // Read directly and not through shift(), which would abort on the very failure wanted here.
    const auto s = ShiftModel::fromMap(openServerShift(changes));
    QVERIFY(!s.has_value());
    QVERIFY2(s.error().contains(message), qPrintable(s.error()));
  }

  // The drawer's figures are the server's as sent, whatever its movements hold, and kept on the
  // device they read back the same.
  void drawerFigures() {
    // Seven different amounts, so that two figures swapped in reading or writing cannot go
    // unnoticed. The movements of 5000 and 400 match none of them and would show in any figure
    // summed from them.
    const ShiftModel s = shift(openServerShift(
        {{"cashSales", 700}, {"cashPaidIn", 50}, {"cashPaidOut", 20}, {"cashRefunds", 30}, {"cashVoids", 40},
         {"cardRefunds", 60}, {"cardVoids", 70},
         {"cashMovements", QJsonArray{QJsonObject{{"type", "sale"}, {"amount", 5000}},
                                      QJsonObject{{"type", "refund"}, {"amount", 400}}}}}));
    const ShiftDrawerFigures& d = s.drawer;
    QCOMPARE((QList<double>{d.cashSales, d.cashPaidIn, d.cashPaidOut, d.cashRefunds, d.cashVoids, d.cardRefunds,
                            d.cardVoids}),
             (QList<double>{700, 50, 20, 30, 40, 60, 70}));
    QCOMPARE(shift(s.toMap()).drawer, d);
  }

  void statusAndMovementTexts_data() {
    // Only "open" counts as open, in small or capital letters. Any other text, a near miss such as
    // "opened" included, and a missing status read as closed.
    QTest::addColumn<QString>("status");
    QTest::addColumn<ShiftStatus>("read");
    QTest::newRow("open") << "open" << ShiftStatus::open;
    QTest::newRow("capitals") << "OPEN" << ShiftStatus::open;
    QTest::newRow("opened") << "opened" << ShiftStatus::closed;
    QTest::newRow("blank") << "  " << ShiftStatus::closed;
    QTest::newRow("absent") << "" << ShiftStatus::closed;
  }
  void statusAndMovementTexts() {
    QFETCH(QString, status);
    QFETCH(ShiftStatus, read);
    // A shift read as closed carries its count.
    QJsonObject changes{{"closingCash", 0}, {"difference", 0}};
    // An empty text in the table stands for no key at all: it is turned into a null change, which
    // removes "status" from the base map.
    changes.insert("status", status.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(status));
    QCOMPARE(shift(openServerShift(changes)).status, read);
  }

  void movementTextsAreExact() {
    // The movements are wrapped in an object under "list" because json() returns objects only.
    // Five entries go in; the last is a text and not an object, so it is dropped and four remain.
    const ShiftModel s = shift(openServerShift({{"cashMovements", json(R"({"list":[
        {"type":"CASH_OUT","purpose":"order_void","amount":5},
        {"type":"cash_out","purpose":"drawer_withdrawal","amount":7},
        {"type":"expense","purpose":"Expense"},
        {"type":"refund","purpose":"payment_void"}, "junk"]})")["list"]}}));
    QCOMPARE(s.cashMovements.size(), 4);
    // Unlike the status, movement texts are matched with their case: "CASH_OUT" is not recognised
    // and falls back to cash in, and the purpose "order_void" falls back to general.
    QCOMPARE(s.cashMovements[0].type, CashMovementType::cashIn);
    QCOMPARE(s.cashMovements[0].purpose, CashMovementPurpose::general);
    QCOMPARE(s.cashMovements[1].type, CashMovementType::cashOut);
    QCOMPARE(s.cashMovements[1].purpose, CashMovementPurpose::drawerWithdrawal);
    QCOMPARE(s.cashMovements[2].type, CashMovementType::expense);
    // The capital letter makes "Expense" unknown, so the purpose is general even though the type
    // beside it reads as an expense.
    QCOMPARE(s.cashMovements[2].purpose, CashMovementPurpose::general);
    // The server's void of a payment: no cash in or out of its own.
    QCOMPARE(s.cashMovements[3].purpose, CashMovementPurpose::paymentVoid);
    QVERIFY(!s.cashMovements[3].isDrawerMovement());
  }

  void serverShift() {
    const ShiftModel s = shift(json(R"({"id":"s-1","staffId":"st-1","staff":{"id":"st-1","name":"Alice"},
        "licenseId":1,"deviceId":"01HZ","openedAt":"2025-03-01T09:00:00+04:00","openingCash":10000,
        "expectedCash":10000,"totalSales":0,"totalRefunds":0,"totalExpenses":0,"totalCashIn":0,"totalCashOut":0,
        "totalCardPayments":0,"status":"open","openingNotes":"float","cashSales":0,"cashPaidIn":0,"cashPaidOut":0,
        "cashRefunds":0,"cashVoids":0,"cardRefunds":0,"cardVoids":0})"));
    QCOMPARE(s.id, QStringLiteral("s-1"));
    QCOMPARE(s.staffName, QStringLiteral("Alice"));
    // 09:00 at +04:00 is 05:00 UTC. QDateTime compares points in time, so the time zone the model
    // keeps its value in does not matter.
    QCOMPARE(s.openedAt, QDateTime(QDate(2025, 3, 1), QTime(5, 0), Qt::UTC));
    QCOMPARE(s.closedAt, std::nullopt);
    QCOMPARE(s.expectedCash, 10000.0);
    // Each field under the server's one key: "shiftId", the staff member's "id" and "createdAt" are
    // not the shift's id, staff id or opening time.
    const ShiftModel others = shift(openServerShift({{"id", QJsonValue(QJsonValue::Null)},
                                                 {"staffId", QJsonValue(QJsonValue::Null)},
                                                 {"shiftId", "s-2"},
                                                 {"staff", QJsonObject{{"id", "st-9"}, {"name", ""}}},
                                                 {"openedAt", QJsonValue(QJsonValue::Null)},
                                                 {"createdAt", "2025-03-01T09:00:00Z"}}));
    // A missing id or staff id leaves an empty text and does not fail the read, in contrast to a
    // missing figure.
    QCOMPARE(others.id, QString());
    QCOMPARE(others.staffId, QString());
    // The staff object is there, but its empty name counts as no name.
    QCOMPARE(others.staffName, std::nullopt);
    QCOMPARE(others.openedAt, std::nullopt);
  }

  // The wrong kind of value for the whole list fails the read and names the key, whereas one bad
  // entry inside a list is merely skipped.
  void movementsNotAList() {
    const auto s = ShiftModel::fromMap(openServerShift({{"cashMovements", QJsonObject{{"type", "cash_in"}}}}));
    QVERIFY(!s.has_value());
    QVERIFY(s.error().contains("cashMovements"));
  }

  // What the current-shift service keeps in the main box reads back as the same shift.
  void mapRoundTrip() {
    // Each field set here must survive writing and reading. The status is closed, so the count and
    // the difference are needed for the read to succeed at all.
    ShiftModel s;
    s.id = "s-1";
    s.staffId = "st-1";
    s.staffName = "Alice";
    s.status = ShiftStatus::closed;
    s.deviceId = "01HZ";
    // The odd milliseconds, 123 here and 999 and 1 further down, reveal a time cut to whole
    // seconds or a fraction written without its leading zeros.
    s.openedAt = QDateTime(QDate(2025, 3, 1), QTime(9, 0, 0, 123), Qt::LocalTime);
    s.closedAt = QDateTime(QDate(2025, 3, 1), QTime(17, 30, 15, 999), Qt::LocalTime);
    s.openingCash = 10000;
    s.totalCashIn = 2000;
    s.totalCashOut = 500;
    s.totalRefunds = 300;
    // Half a unit checks that amounts are not rounded to whole numbers on the way.
    s.totalExpenses = 200.5;
    s.totalSales = 45000;
    s.totalCardPayments = 12000;
    s.expectedCash = 11000;
    s.closingCash = 10950;
    s.difference = -50;
    s.openingNotes = "float";
    s.closingNotes = "short by 50";
    ShiftCashMovement in;
    in.id = "m-1";
    in.shiftId = "s-1";
    in.amount = 2000;
    in.type = CashMovementType::cashIn;
    in.note = "change";
    in.createdById = "st-1";
    in.createdAt = QDateTime(QDate(2025, 3, 1), QTime(10, 0, 0, 1), Qt::LocalTime);
    // Starts as a copy and changes what should differ. Dropping its time covers a movement without
    // one, next to one that has it.
    ShiftCashMovement out = in;
    out.id = "m-2";
    out.amount = 500;
    out.type = CashMovementType::cashOut;
    out.purpose = CashMovementPurpose::drawerWithdrawal;
    out.referenceId = "e-1";
    out.createdAt.reset();
    s.cashMovements = {in, out};
    QCOMPARE(shift(s.toMap()), s);

    // Nearly everything is left at its default. toMap() has to write the zero figures too, because
    // a key left out would make the read fail as missing.
    ShiftModel open;
    open.id = "s-2";
    open.status = ShiftStatus::open;
    open.openingCash = 5000;
    open.expectedCash = 5000;
    QCOMPARE(shift(open.toMap()), open);
  }
};

NORVALE_TEST(TstShiftRecords)
#include "tst_shift_records.moc"
