// The slip of a refund or a void, built from the order before and after the correction as the
// server answers it: only the rows the correction booked, the lines a refund of items took
// back (with their variant), the method of each row, and the drawer pulse for cash when the
// store opens the drawer after a print.
#include <QFile>
#include <QJsonArray>
#include <QTest>

#include "support/printouts.h"
#include "core/box_fixture.h"
#include "escpos_golden.h"
#include "printing/correction_slip.h"
#include "printing/print_clock.h"
#include "support/order_answers.h"
#include "support/test_main.h"

using namespace norvale;
using norvale::test::BoxFixture;

namespace {

const QByteArray kPulse = QByteArray::fromHex("1b70303330");

QJsonObject row(const QString& id, const QString& kind, qint64 amount, const QString& method,
                const QString& reason = {}) {
  QJsonObject r{{"id", id}, {"kind", kind}, {"amount", amount}, {"paymentMethod", method}, {"status", "completed"}};
  if (!reason.isEmpty()) r.insert("reason", reason);
  return r;
}

// An order of two large lattes (9.45 each) and a croissant, paid 10.00 cash and 18.35 by card.
QJsonObject paidOrder() {
  return QJsonObject{
      {"id", "o-7"},
      {"orderNumber", 7},
      {"customer", QJsonObject{{"id", "c1"}, {"name", "Mary Ann"}}},
      {"items", QJsonArray{QJsonObject{{"id", "i-1"}, {"productName", "Latte"}, {"variantName", "Large"},
                                       {"quantity", 2}, {"price", 900}, {"total", 1800}, {"taxAmount", 90}},
                           QJsonObject{{"id", "i-2"}, {"productName", "Croissant"}, {"variantName", "Default"},
                                       {"quantity", 1}, {"price", 800}, {"total", 800}, {"taxAmount", 40}}}},
      {"grandTotal", 2835},
      {"payments", QJsonArray{row("p-1", "payment", 1000, "cash"), row("p-2", "payment", 1835, "card")}},
  };
}

OrderModel model(const QJsonObject& map) { return OrderModel::fromMap(test::withOrderFigures(map)).value(); }

QString lineWith(const QStringList& lines, const QString& start) {
  for (const QString& line : lines) {
    if (line.startsWith(start)) return line.simplified();
  }
  return {};
}

}  // namespace

class TstCorrectionSlips : public QObject {
  Q_OBJECT
  BoxFixture boxes_;

 private slots:
  void initTestCase() {
    setPrintClock([] { return QDateTime(QDate(2026, 3, 5), QTime(19, 45)); });
  }
  void cleanupTestCase() { setPrintClock({}); }
  void init() { BoxFixture::set({}); }

  // A refund of one large latte drawn from both payments: the line taken back by name and
  // variant, a row per method, and the drawer pulse since cash went back.
  void aRefundOfItemsAcrossTwoMethods() {
    DB::main().put("openDrawerAfterPrint", true);
    QJsonObject after = paidOrder();
    QJsonArray payments = after["payments"].toArray();
    payments.append(row("r-1", "refund", 500, "card", "Cold"));
    payments.append(row("r-2", "refund", 445, "cash", "Cold"));
    after["payments"] = payments;
    after["refunds"] = QJsonArray{QJsonObject{{"mode", "item_return"}, {"reason", "Cold"}, {"totalAmount", 945},
                                              {"lines", QJsonArray{QJsonObject{{"orderItemId", "i-1"}, {"quantity", 1}}}}}};
    const CorrectionSlip slip = correctionSlipOf(CorrectionKind::refund, model(paidOrder()), model(after), "Layla");
    QCOMPARE(slip.total, 945.0);
    QVERIFY(slip.openDrawer);
    const QByteArray bytes = correctionSlipBytes(slip);
    test::keepPrintout(QStringLiteral("refund-slip"), bytes);
    const QStringList lines = test::escposLines(bytes);
    QCOMPARE(lines.value(0).simplified(), QString("REFUND"));
    QCOMPARE(lineWith(lines, "INV#"), QString("INV#: 7 POS ID: P00"));
    QCOMPARE(lineWith(lines, "Customer"), QString("Customer: Mary Ann"));
    QCOMPARE(lineWith(lines, "Latte"), QString("Latte (Large) x 1"));
    QCOMPARE(lineWith(lines, "Card"), QString("Card -5 AED"));
    QCOMPARE(lineWith(lines, "Cash"), QString("Cash -4.45 AED"));
    QCOMPARE(lineWith(lines, "Total Refunded"), QString("Total Refunded 9.45 AED"));
    QCOMPARE(lineWith(lines, "Reason"), QString("Reason: Cold"));
    QCOMPARE(lineWith(lines, "Staff"), QString("Staff: Layla"));
    QVERIFY(bytes.contains(kPulse));
  }

  // Rows booked before (an earlier refund) stay off the slip of the next correction; a card
  // void leaves the drawer shut, and so does cash with the store's switch off.
  void onlyTheNewRowsAndTheDrawerForCash_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<bool>("drawerSwitch");
    QTest::addColumn<bool>("pulse");
    QTest::newRow("card, switch on") << "card" << true << false;
    QTest::newRow("cash, switch on") << "cash" << true << true;
    QTest::newRow("cash, switch off") << "cash" << false << false;
  }
  void onlyTheNewRowsAndTheDrawerForCash() {
    QFETCH(QString, method);
    QFETCH(bool, drawerSwitch);
    QFETCH(bool, pulse);
    DB::main().put("openDrawerAfterPrint", drawerSwitch);
    QJsonObject before = paidOrder();
    QJsonArray payments = before["payments"].toArray();
    payments.append(row("r-0", "refund", 300, "card", "Earlier"));
    before["payments"] = payments;
    QJsonObject after = before;
    payments.append(row("v-1", "void", method == "cash" ? 1000 : 1835, method, "Wrong payment"));
    after["payments"] = payments;
    const CorrectionSlip slip = correctionSlipOf(CorrectionKind::paymentVoid, model(before), model(after), "");
    const QStringList lines = test::escposLines(correctionSlipBytes(slip));
    QCOMPARE(lines.value(0).simplified(), QString("PAYMENT VOID"));
    QCOMPARE(slip.rows.size(), 1);
    QCOMPARE(lineWith(lines, "Total Voided"), method == "cash" ? QString("Total Voided 10 AED")
                                                                : QString("Total Voided 18.35 AED"));
    QCOMPARE(lineWith(lines, "Reason"), QString("Reason: Wrong payment"));
    QCOMPARE(lineWith(lines, "Staff"), QString("Staff: N/A"));
    QCOMPARE(correctionSlipBytes(slip).contains(kPulse), pulse);
  }

  // Every slip says whose it is: the store's name and address, and its tax number when it has one.
  void aSlipNamesTheStoreAndItsTaxNumber_data() {
    QTest::addColumn<QJsonObject>("configs");
    QTest::addColumn<QStringList>("head");  // the lines above the title
    const QJsonObject store{{"branch_name", "Cedar Grill"}, {"branch_address1", "12 Harbour Road"}};
    QJsonObject taxed = store;
    taxed.insert("tax_number", "100200300400500");
    QTest::newRow("with a tax number") << taxed
                                       << QStringList{"Cedar Grill", "12 Harbour Road", "TRN : 100200300400500", ""};
    QTest::newRow("without one") << store << QStringList{"Cedar Grill", "12 Harbour Road", ""};
  }
  void aSlipNamesTheStoreAndItsTaxNumber() {
    QFETCH(QJsonObject, configs);
    QFETCH(QStringList, head);
    BoxFixture::set(configs);
    QJsonObject after = paidOrder();
    QJsonArray payments = after["payments"].toArray();
    payments.append(row("v-1", "void", 1000, "cash", "Wrong order"));
    after["payments"] = payments;
    for (const CorrectionKind kind : {CorrectionKind::refund, CorrectionKind::orderVoid, CorrectionKind::paymentVoid}) {
      const CorrectionSlip slip = correctionSlipOf(kind, model(paidOrder()), model(after), "Layla");
      const QByteArray bytes = correctionSlipBytes(slip);
      test::keepPrintout(QStringLiteral("%1-slip-%2").arg(correctionTitle(kind).toLower().replace(' ', '-'),
                                                          QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-')),
                         bytes);
      const QStringList lines = test::escposLines(bytes);
      QStringList shown;
      for (const QString& line : lines.mid(0, head.size())) shown.append(line.simplified());
      QCOMPARE(shown, head);
      QCOMPARE(lines.value(head.size()).simplified(), correctionTitle(kind));
    }
  }
};

NORVALE_TEST(TstCorrectionSlips)
#include "tst_correction_slips.moc"
