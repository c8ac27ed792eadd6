#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include "core/records/shift_records.h"
#include "support/test_main.h"

using namespace norvale;

namespace {

QJsonObject json(const QString& text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }

ShiftModel shift(const QJsonObject& map) {
  auto s = ShiftModel::fromMap(map);
  if (!s) qFatal("shift did not read: %s", qPrintable(s.error()));
  return *s;
}

}  // namespace

class TstShiftRecords : public QObject {
  Q_OBJECT

 private slots:
  // expectedCash and difference: the server's figure when it gives one, else computed.
  void cashFigures_data() {
    QTest::addColumn<QString>("map");
    QTest::addColumn<double>("cashIn");
    QTest::addColumn<double>("expected");
    QTest::addColumn<double>("difference");
    QTest::newRow("open shift from the server")
        << R"({"status":"open","openingCash":10000,"totalCashIn":2000,"totalCashOut":500,"totalRefunds":300,
              "totalExpenses":200,"totalSales":99999})"
        << 2000.0 << 11000.0 << -11000.0;
    QTest::newRow("cash in from the movements")
        << R"({"openingCash":1000,"totalCashIn":0,"cashMovements":[{"type":"cash_in","amount":1500},
              {"type":"cash_in","amount":"500"},{"type":"sale","amount":700}]})"
        << 2000.0 << 3000.0 << -3000.0;
    QTest::newRow("server total kept")
        << R"({"openingCash":1000,"totalCashIn":1800,"cashMovements":[{"type":"cash_in","amount":1500},
              {"type":"cash_in","amount":500}]})"
        << 1800.0 << 2800.0 << -2800.0;
    QTest::newRow("closed, all zero, no movements")
        << R"({"status":"closed","expectedCash":0,"closingCash":0,"difference":0})" << 0.0 << 0.0 << 0.0;
    QTest::newRow("zero expected recomputed with movements")
        << R"({"openingCash":500,"expectedCash":0,"closingCash":0,"difference":0,
              "cashMovements":[{"type":"cash_in","amount":100}]})"
        << 100.0 << 600.0 << 0.0;
    QTest::newRow("zero difference recomputed without closing cash")
        << R"({"openingCash":500,"expectedCash":600,"difference":0,"cashMovements":[{"type":"cash_in","amount":100}]})"
        << 100.0 << 600.0 << -600.0;
    QTest::newRow("letters are not explicit")
        << R"({"openingCash":"700","expectedCash":"abc","closingCash":"650"})" << 0.0 << 700.0 << -50.0;
    QTest::newRow("closed by the server")
        << R"({"status":"closed","openingCash":1000,"closingCash":1450,"expectedCash":1500,"difference":-50})" << 0.0
        << 1500.0 << -50.0;
  }
  void cashFigures() {
    QFETCH(QString, map);
    QFETCH(double, cashIn);
    QFETCH(double, expected);
    QFETCH(double, difference);
    const ShiftModel s = shift(json(map));
    QCOMPARE(s.totalCashIn, cashIn);
    QCOMPARE(s.expectedCash, expected);
    QCOMPARE(s.difference, difference);
  }

  // The drawer's figures: the server's when it sends them; else told apart from the movements
  // (change handed back is less of the sales, a payment void's movements are a void, not cash
  // in or out), so that their terms still add up to the expected cash.
  void drawerFigures_data() {
    QTest::addColumn<QString>("map");
    QTest::addColumn<QList<double>>("figures");  // sales, in, out, refunds, voids, card refunds, card voids
    QTest::newRow("from the server")
        << R"({"openingCash":1000,"cashSales":700,"cashPaidIn":50,"cashPaidOut":20,"cashRefunds":30,"cashVoids":40,
              "cardRefunds":60,"cardVoids":70,"totalRefunds":90})"
        << QList<double>{700, 50, 20, 30, 40, 60, 70};
    QTest::newRow("from the movements")
        << R"({"openingCash":1000,"totalRefunds":900,"cashMovements":[{"type":"sale","amount":5000},
              {"type":"cash_out","purpose":"order_change","amount":800},{"type":"cash_in","purpose":"general","amount":300},
              {"type":"cash_out","purpose":"drawer_withdrawal","amount":200},{"type":"refund","amount":400},
              {"type":"cash_out","purpose":"payment_void","amount":1500},{"type":"cash_in","purpose":"payment_void","amount":500}]})"
        << QList<double>{4200, 300, 200, 400, 1000, 500, 0};
  }
  void drawerFigures() {
    QFETCH(QString, map);
    QFETCH(QList<double>, figures);
    const ShiftModel s = shift(json(map));
    const ShiftDrawerFigures& d = s.drawer;
    QCOMPARE((QList<double>{d.cashSales, d.cashPaidIn, d.cashPaidOut, d.cashRefunds, d.cashVoids, d.cardRefunds,
                            d.cardVoids}),
             figures);
    // Kept on the device and read back, the figures stay.
    QCOMPARE(shift(s.toMap()).drawer, d);
  }

  void statusAndMovementTexts_data() {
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
    QJsonObject map;
    if (!status.isEmpty()) map.insert("status", status);
    QCOMPARE(shift(map).status, read);
  }

  void movementTextsAreExact() {
    const ShiftModel s = shift(json(R"({"cashMovements":[
        {"type":"CASH_OUT","purpose":"order_void","amount":5},
        {"type":"cash_out","purpose":"drawer_withdrawal","amount":7},
        {"type":"expense","purpose":"Expense"},
        {"type":"refund","purpose":"payment_void"}, "junk"]})"));
    QCOMPARE(s.cashMovements.size(), 4);
    QCOMPARE(s.cashMovements[0].type, CashMovementType::cashIn);
    QCOMPARE(s.cashMovements[0].purpose, CashMovementPurpose::general);
    QCOMPARE(s.cashMovements[1].type, CashMovementType::cashOut);
    QCOMPARE(s.cashMovements[1].purpose, CashMovementPurpose::drawerWithdrawal);
    QCOMPARE(s.cashMovements[2].type, CashMovementType::expense);
    QCOMPARE(s.cashMovements[2].purpose, CashMovementPurpose::general);
    // The server's void of a payment: no cash in or out of its own.
    QCOMPARE(s.cashMovements[3].purpose, CashMovementPurpose::paymentVoid);
    QVERIFY(!s.cashMovements[3].isDrawerMovement());
    QCOMPARE(s.totalCashIn, 5.0);
    QCOMPARE(s.totalCashOut, 7.0);
  }

  void serverShift() {
    const ShiftModel s = shift(json(R"({"id":"s-1","staffId":"st-1","staff":{"id":"st-1","name":"Alice"},
        "licenseId":1,"deviceId":"01HZ","openedAt":"2025-03-01T09:00:00+04:00","openingCash":10000,
        "totalSales":0,"totalRefunds":0,"totalExpenses":0,"totalCashIn":0,"totalCashOut":0,"totalCardPayments":0,
        "status":"open","openingNotes":"float"})"));
    QCOMPARE(s.id, QStringLiteral("s-1"));
    QCOMPARE(s.staffName, QStringLiteral("Alice"));
    QCOMPARE(s.openedAt, QDateTime(QDate(2025, 3, 1), QTime(5, 0), Qt::UTC));
    QCOMPARE(s.closedAt, std::nullopt);
    QCOMPARE(s.expectedCash, 10000.0);
    const ShiftModel fromStaff = shift(json(R"({"shiftId":"s-2","staff":{"id":"st-9","name":""},"createdAt":"bad"})"));
    QCOMPARE(fromStaff.id, QStringLiteral("s-2"));
    QCOMPARE(fromStaff.staffId, QStringLiteral("st-9"));
    QCOMPARE(fromStaff.staffName, std::nullopt);
    QCOMPARE(fromStaff.openedAt, std::nullopt);
  }

  void movementsNotAList() {
    const auto s = ShiftModel::fromMap(json(R"({"cashMovements":{"type":"cash_in"}})"));
    QVERIFY(!s.has_value());
    QVERIFY(s.error().contains("cashMovements"));
  }

  // What the current-shift service keeps in the main box reads back as the same shift.
  void mapRoundTrip() {
    ShiftModel s;
    s.id = "s-1";
    s.staffId = "st-1";
    s.staffName = "Alice";
    s.status = ShiftStatus::closed;
    s.deviceId = "01HZ";
    s.openedAt = QDateTime(QDate(2025, 3, 1), QTime(9, 0, 0, 123), Qt::LocalTime);
    s.closedAt = QDateTime(QDate(2025, 3, 1), QTime(17, 30, 15, 999), Qt::LocalTime);
    s.openingCash = 10000;
    s.totalCashIn = 2000;
    s.totalCashOut = 500;
    s.totalRefunds = 300;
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
    ShiftCashMovement out = in;
    out.id = "m-2";
    out.amount = 500;
    out.type = CashMovementType::cashOut;
    out.purpose = CashMovementPurpose::drawerWithdrawal;
    out.referenceId = "e-1";
    out.createdAt.reset();
    s.cashMovements = {in, out};
    QCOMPARE(shift(s.toMap()), s);

    ShiftModel open;
    open.id = "s-2";
    open.status = ShiftStatus::open;
    open.openingCash = 5000;
    open.expectedCash = 5000;
    open.difference = -5000;
    QCOMPARE(shift(open.toMap()), open);
  }
};

NORVALE_TEST(TstShiftRecords)
#include "tst_shift_records.moc"
