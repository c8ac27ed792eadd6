// Purchase and vendor records and their in-memory stores, without a server: the totals and their
// rounding, reading the server's records, the times written back, the day's purchase numbers,
// the statistics, and the vendor look-ups that leave deactivated vendors out.

#include <QJsonDocument>
#include <QTest>

#include "backoffice/purchase_records.h"
#include "backoffice/purchase_stores.h"
#include "support/test_main.h"

using namespace norvale;

namespace {

// Text that is not valid JSON, or whose top level is not an object, gives an empty object and no
// failure here. A misspelt literal in a refusal row would thus still be refused, but for the wrong
// reason.
QJsonObject json(const QString& text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }

// The number doubles as the id, so a test can read the order of results back as short strings. The
// total is set directly and belongs to no lines; calling recalculate on such a purchase would lose
// it.
Purchase purchase(const QString& number, PurchaseStatus status, qint64 total, const QDateTime& createdAt) {
  Purchase p;
  p.id = number;
  p.purchaseNo = number;
  p.status = status;
  p.totalAmount = total;
  p.createdAt = createdAt;
  return p;
}

Vendor vendor(const QString& id, const QString& name, bool active = true) {
  // Every vendor gets the same phone, which the phone search below relies on to match all the
  // active ones.
  Vendor v = Vendor::create(name, {}, QStringLiteral("0500"), {}, {}, {}, {});
  // The id is replaced by a fixed one so that results can be compared by it.
  v.id = id;
  v.isActive = active;
  return v;
}

}  // namespace

// The slots need no server: they either build records from values and JSON, or fill a store
// through setForTest and query it. The kept records are shared state, so a temporary such as
// PurchaseDB{} sees what setForTest put there. A slot ending in _data supplies the rows for the
// slot of the same name.
class TstPurchaseRecords : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs this after each data row as well as after each plain test, so no test finds
  // records kept by an earlier one.
  void cleanup() {
    PurchaseDB::setForTest({});
    VendorDB::setForTest({});
  }

  // Quantities and unit prices are paired by index, so both lists of a row must be equally long.
  void totalsRoundHalvesAwayFromZero_data() {
    QTest::addColumn<QList<double>>("quantities");
    QTest::addColumn<QList<qint64>>("unitPrices");
    QTest::addColumn<double>("taxRate");
    QTest::addColumn<qint64>("subtotal");
    QTest::addColumn<qint64>("tax");
    QTest::addColumn<qint64>("total");
    QTest::newRow("2.5 x 399 is 997.5, rounded up")
        << QList<double>{2.5} << QList<qint64>{399} << 0.0 << 998ll << 0ll << 998ll;
    // 17.5 / 100 x 180 is just below 31.5 in double precision.
    QTest::newRow("17.5 % of 180") << QList<double>{1, 1} << QList<qint64>{100, 80} << 17.5 << 180ll << 31ll << 211ll;
    // Each line is 0.5 x 1 = 0.5 and rounds to 1, giving 2. Rounding only the sum would give 1,
    // and rounding halves to even would give 0.
    QTest::newRow("each line rounded on its own")
        << QList<double>{0.5, 0.5} << QList<qint64>{1, 1} << 0.0 << 2ll << 0ll << 2ll;
    QTest::newRow("no lines") << QList<double>{} << QList<qint64>{} << 5.0 << 0ll << 0ll << 0ll;
  }
  void totalsRoundHalvesAwayFromZero() {
    QFETCH(QList<double>, quantities);
    QFETCH(QList<qint64>, unitPrices);
    QFETCH(double, taxRate);
    QList<PurchaseItem> items;
    for (int i = 0; i < quantities.size(); ++i) items << PurchaseItem::create("p", "P", unitPrices[i], quantities[i]);
    const Purchase p = Purchase::create(items, {}, "PO-1", "v", "V", taxRate);
    QTEST(p.subtotal, "subtotal");
    QTEST(p.taxAmount, "tax");
    QTEST(p.totalAmount, "total");
    QCOMPARE(p.status, PurchaseStatus::pending);
    QCOMPARE(p.id.size(), 26);
    // An edit that keeps the totals stale is put right by recalculate.
    const Purchase stale = p.copyWith({.taxRate = 0.0});
    // copyWith changes only the fields it is given. In the 17.5 % row the tax stays 31 although
    // the rate is now 0, until recalculate brings it to 0; the other rows have no tax to begin
    // with.
    QCOMPARE(stale.taxAmount, p.taxAmount);
    QCOMPARE(stale.recalculate().taxAmount, 0);
  }

  void readsTheServersPurchase() {
    const auto p = Purchase::fromMap(json(R"({"id":"p1","purchaseNo":"PO-20250105-001","vendorId":"v1",
        "vendorName":"Fresh Farms","items":[{"productId":"custom-1","productName":"Flour","quantity":2.5,
        "unitPrice":399.6,"taxRate":0,"taxAmount":0,"total":998}],"subtotal":998,"taxRate":5,"taxAmount":50,
        "totalAmount":1048,"notes":null,"status":"completed","createdAt":"2025-01-05T00:30:00.000+04:00",
        "receivedAt":null,"createdBy":null})"));
    // error() may be read only when there is no value, hence the conditional in the message.
    QVERIFY2(p.has_value(), qPrintable(p ? QString() : p.error()));
    QCOMPARE(p->status, PurchaseStatus::pending);  // an unknown status reads as pending
    // 399.6 is rounded to the nearest whole amount, not cut to 399.
    QCOMPARE(p->items.first().unitPrice, 400);
    QVERIFY(p->items.first().isCustom());
    QCOMPARE(p->notes, QString());
    // 00:30 at +04:00 is 20:30 UTC on the day before.
    QCOMPARE(p->createdAt, QDateTime(QDate(2025, 1, 4), QTime(20, 30), Qt::UTC));
    // QDateTime's == compares instants, so the check above would pass in another zone too; the UTC
    // form needs its own check.
    QCOMPARE(p->createdAt.timeSpec(), Qt::UTC);
    QVERIFY(!p->receivedAt);
  }

  void refusesARecordWithoutItsRequiredKeys_data() {
    QTest::addColumn<QString>("map");
    QTest::addColumn<bool>("isVendor");
    QTest::newRow("purchase without a number") << R"({"id":"p","vendorId":"v","vendorName":"V",
        "createdAt":"2025-01-01T00:00:00Z"})" << false;
    QTest::newRow("line without a quantity") << R"({"id":"p","purchaseNo":"n","vendorId":"v","vendorName":"V",
        "createdAt":"2025-01-01T00:00:00Z","items":[{"productId":"a","productName":"A"}]})"
                                             << false;
    // A number in quotes is refused rather than converted.
    QTest::newRow("amount as text") << R"({"id":"p","purchaseNo":"n","vendorId":"v","vendorName":"V",
        "createdAt":"2025-01-01T00:00:00Z","subtotal":"5"})"
                                    << false;
    QTest::newRow("vendor without a phone") << R"({"id":"v","name":"V","createdAt":"2025-01-01T00:00:00Z"})" << true;
    QTest::newRow("vendor with an unreadable date")
        << R"({"id":"v","name":"V","phone":"1","createdAt":"soon"})" << true;
  }
  void refusesARecordWithoutItsRequiredKeys() {
    QFETCH(QString, map);
    QFETCH(bool, isVendor);
    if (isVendor) {
      QVERIFY(!Vendor::fromMap(json(map)).has_value());
    } else {
      QVERIFY(!Purchase::fromMap(json(map)).has_value());
    }
  }

  void vendorWithoutAFlagIsActive() {
    // These four keys are enough for a vendor.
    const auto v = Vendor::fromMap(json(R"({"id":"v","name":"V","phone":"1","createdAt":"2025-01-01T00:00:00Z"})"));
    QVERIFY(v.has_value());
    QVERIFY(v->isActive);
    QCOMPARE(v->email, QString());
  }

  void timesAreWrittenWithTheirOffset() {
    Purchase p = Purchase::create({PurchaseItem::create("a", "A", 100, 1)}, {}, "PO-1", "v", "V", 0);
    // This QDateTime names no zone, so it is local time, the case where an offset could get lost
    // in writing.
    p = p.copyWith({.status = PurchaseStatus::received, .receivedAt = QDateTime(QDate(2025, 3, 5), QTime(9, 30))});
    const QJsonObject map = p.toMap();
    const auto received = parseIsoDateTime(map.value("receivedAt").toString());
    QVERIFY(received.has_value());
    // Text without an offset would be read back as local time and still match the instant below on
    // the same machine, so this is the check that catches it.
    QVERIFY2(received->timeSpec() != Qt::LocalTime, qPrintable(map.value("receivedAt").toString()));
    QCOMPARE(received->toUTC(), QDateTime(QDate(2025, 3, 5), QTime(9, 30)).toUTC());
    // A time read from the server goes back as it came, in UTC.
    QCOMPARE(rfc3339WithOffset(QDateTime(QDate(2025, 1, 4), QTime(20, 30), Qt::UTC)),
             QStringLiteral("2025-01-04T20:30:00.000Z"));
    QCOMPARE(map.value("status").toString(), QStringLiteral("received"));
    // An unset createdBy is written as an explicit null; a missing key would read as Undefined and
    // fail here.
    QCOMPARE(map.value("createdBy"), QJsonValue(QJsonValue::Null));
    QCOMPARE(map.value("items").toArray().first().toObject().value("total").toInteger(), 100);
  }

  void theDaysNextPurchaseNumber_data() {
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<QString>("next");
    const QString day = "PO-20250105-";
    // Yesterday's 007 does not carry over.
    QTest::newRow("first of the day") << QStringList{"PO-20250104-007"} << day + "001";
    QTest::newRow("after two") << QStringList{day + "001", day + "002"} << day + "003";
    QStringList many;
    for (int i = 1; i <= 999; ++i) many << day + QString::number(i).rightJustified(3, '0');
    QTest::newRow("the thousandth is written in full") << many << day + "1000";
    // 003 is taken: a purchase of the day that is no longer listed leaves a gap.
    QTest::newRow("a gap never offers a taken number") << QStringList{day + "001", day + "003"} << day + "004";
  }
  void theDaysNextPurchaseNumber() {
    QFETCH(QStringList, kept);
    QList<Purchase> purchases;
    // The creation time is left invalid: the day is recognised by the purchase number alone.
    for (const QString& number : kept) purchases << purchase(number, PurchaseStatus::pending, 0, QDateTime());
    PurchaseDB::setForTest(purchases);
    QTEST(PurchaseDB{}.generatePurchaseNo(QDate(2025, 1, 5)), "next");
  }

  void statisticsAndOrderOfTheKeptPurchases() {
    const QDateTime t0(QDate(2025, 1, 1), QTime(8, 0));
    PurchaseDB::setForTest({purchase("a", PurchaseStatus::pending, 100, t0),
                            purchase("b", PurchaseStatus::received, 250, t0.addDays(2)),
                            purchase("c", PurchaseStatus::cancelled, 40, t0.addDays(1)),
                            purchase("d", PurchaseStatus::pending, 10, t0.addDays(3))});
    const PurchaseStatistics s = PurchaseDB{}.getStatistics();
    QCOMPARE(s.totalPurchases, 4);
    QCOMPARE(s.pendingCount, 2);
    QCOMPARE(s.receivedCount, 1);
    QCOMPARE(s.cancelledCount, 1);
    QCOMPARE(s.totalAmount, 360);  // pending and received: a cancelled purchase spent nothing
    QCOMPARE(s.pendingAmount, 110);
    QCOMPARE(s.receivedAmount, 250);
    QStringList order;
    for (const Purchase& p : PurchaseDB{}.getAllPurchases()) order << p.id;
    // Newest first. The creation times run a, c, b, d, so neither the order given nor its reverse
    // would pass.
    QCOMPARE(order, (QStringList{"d", "b", "c", "a"}));
    QCOMPARE(PurchaseDB{}.getPurchasesByStatus(PurchaseStatus::pending).size(), 2);
  }

  void vendorLookUpsLeaveDeactivatedVendorsOut_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("capitals find small letters of an e-mail") << "FRESH" << QStringList{"v1"};
    // The query is not trimmed: "bakery" has no blank and stays out.
    QTest::newRow("a blank finds names with a blank") << " " << QStringList{"v2", "v1"};
    // Names sort by character code, so "Zed Supply Co" comes before the lower-case "bakery".
    QTest::newRow("phone") << "0500" << QStringList{"v2", "v1", "v3"};
    QTest::newRow("only a deactivated vendor matches") << "Gone" << QStringList{};
  }
  void vendorLookUpsLeaveDeactivatedVendorsOut() {
    QFETCH(QString, query);
    Vendor v1 = vendor("v1", "Zed Supply Co");
    v1.email = "orders@freshfarms.test";
    VendorDB::setForTest({vendor("v2", "Acme Foods"), v1, vendor("v3", "bakery"), vendor("v4", "Gone Ltd", false)});
    QStringList ids;
    for (const Vendor& v : VendorDB{}.searchVendors(query)) ids << v.id;
    QTEST(ids, "found");
  }

  void vendorNameChecks() {
    VendorDB::setForTest(
        {vendor("v1", "Acme"), vendor("v2", "ACME"), vendor("v3", " Spaced"), vendor("v4", "Gone", false)});
    VendorDB db;
    QVERIFY(db.vendorNameExists("acme"));
    // The second argument leaves that vendor out of the check, so that an edit can keep its own
    // name.
    QVERIFY(db.vendorNameExists("ACME", QStringLiteral("v1")));  // v2 still has it
    QVERIFY(!db.vendorNameExists("Gone"));                       // a deleted vendor's name is free
    QVERIFY(!db.vendorNameExists("Spaced"));                     // names are kept as typed
    QVERIFY(db.getVendor("v4").has_value());                     // found for its purchases
    QStringList sorted;
    for (const Vendor& v : db.getVendorsSorted()) sorted << v.name;
    // A blank sorts before letters, and "ACME" before "Acme" because capital C precedes small c.
    // The deactivated "Gone" is absent.
    QCOMPARE(sorted, (QStringList{" Spaced", "ACME", "Acme"}));
  }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in a .cpp and not
// in a header.
NORVALE_TEST(TstPurchaseRecords)
#include "tst_purchase_records.moc"
