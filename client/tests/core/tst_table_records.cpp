/*
 * Checks how tables and sections are read from JSON maps and written back, and how tables and
 * table orders are copied, all without a server. Literal JSON goes through fromMap, which answers
 * a value or an error, and the checks pin the defaults for absent keys, the refusal of wrong types
 * and what toMap writes. Copies made with copyWith are compared with their source. The tests share
 * no state, so their order does not matter.
 */
#include <QJsonDocument>
#include <QTest>

#include "core/records/table_records.h"
#include "support/test_main.h"

using namespace norvale;

namespace {

// Text that does not parse gives an empty object, not an error, so a typo in a literal looks like
// a map with every key missing.
QJsonObject json(const QString& text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }

// Ends the whole run when the map does not read, so callers get a plain table without checking.
// Cases that expect a failure call fromMap themselves.
RestaurantTable table(const QString& text) {
  auto t = RestaurantTable::fromMap(json(text));
  if (!t) qFatal("table did not read: %s", qPrintable(t.error()));
  return *t;
}

}  // namespace

class TstTableRecords : public QObject {
  Q_OBJECT

 private slots:
  void serverTable() {
    // As GET /v1/tables answers: name may be null, shape "rectangle", current order left out when none.
    const RestaurantTable t = table(R"({"id":"t-1","licenseId":7,"sectionId":"s-1","tableNumber":"4","capacity":4,
        "status":"occupied","isActive":true,"x":12.5,"y":0,"shape":"rectangle","name":null,
        "currentOrderId":"o-9","occupiedAt":"2025-03-01T09:00:00Z"})");
    QCOMPARE(t.status, TableStatus::occupied);
    QCOMPARE(t.name, std::nullopt);
    QCOMPARE(t.shape, QStringLiteral("rectangle"));
    QCOMPARE(t.x, 12.5);
    QCOMPARE(t.currentOrderId, QStringLiteral("o-9"));
    QCOMPARE(t.occupiedAt, QStringLiteral("2025-03-01T09:00:00Z"));
    const QJsonObject out = t.toMap();
    // The record has no name, yet its map carries one: toMap falls back to the table number, here
    // "4".
    QCOMPARE(out["name"].toString(), QStringLiteral("4"));
    QCOMPARE(out["status"].toString(), QStringLiteral("occupied"));
    // Reading the written map back gives the same table except for the name, which is now "4"
    // instead of empty, hence the copy on the right.
    QCOMPARE(table(QJsonDocument(out).toJson()), t.copyWith({.name = QStringLiteral("4")}));
  }

  void readingRules_data() {
    QTest::addColumn<QString>("map");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<TableStatus>("status");
    QTest::addColumn<QString>("currentOrder");
    QTest::addColumn<qint64>("capacity");
    QTest::newRow("position") << R"({"x":120,"y":80})" << 120.0 << 80.0 << TableStatus::available << ""
                              << qint64{0};
    // The server places a table by "x" and "y" only, and names its order "currentOrderId".
    QTest::newRow("other spellings are not read") << R"({"posX":120,"y":null,"posY":5,"activeOrderId":"o-2"})"
                                                  << 0.0 << 0.0 << TableStatus::available << "" << qint64{0};
    QTest::newRow("status is exact") << R"({"status":"Occupied"})" << 0.0 << 0.0 << TableStatus::available << ""
                                     << qint64{0};
    // A fractional capacity is cut, not rounded: 6.9 reads as 6.
    QTest::newRow("active order") << R"({"status":"reserved","currentOrderId":"o-2","capacity":6.9})" << 0.0 << 0.0
                                  << TableStatus::reserved << "o-2" << qint64{6};
    // Numbers under text keys do not fail the read. The row checks that much and the defaults, not
    // the texts they become.
    QTest::newRow("number texts") << R"({"tableNumber":12,"sectionId":3})" << 0.0 << 0.0 << TableStatus::available << ""
                                  << qint64{0};
  }
  void readingRules() {
    QFETCH(QString, map);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(TableStatus, status);
    QFETCH(QString, currentOrder);
    QFETCH(qint64, capacity);
    const RestaurantTable t = table(map);
    QCOMPARE(t.x, x);
    QCOMPARE(t.y, y);
    QCOMPARE(t.status, status);
    // An absent order and an empty id look alike here, so rows without an order expect "".
    QCOMPARE(t.currentOrderId.value_or(QString()), currentOrder);
    QCOMPARE(t.capacity, capacity);
    // No row gives a shape or isActive, so these two checks pin the defaults. "rect" only stands
    // in for a missing shape; the server's "rectangle" is kept as sent.
    QCOMPARE(t.shape, QStringLiteral("rect"));
    QVERIFY(t.isActive);
  }

  void wrongTypesFail_data() {
    QTest::addColumn<QString>("map");
    QTest::addColumn<QString>("key");
    QTest::newRow("capacity as text") << R"({"capacity":"4"})"
                                      << "capacity";
    QTest::newRow("x as text") << R"({"x":"1"})"
                               << "x";
    QTest::newRow("y as text") << R"({"y":"1"})"
                               << "y";
    QTest::newRow("isActive as text") << R"({"isActive":"yes"})"
                                      << "isActive";
  }
  void wrongTypesFail() {
    QFETCH(QString, map);
    QFETCH(QString, key);
    const auto t = RestaurantTable::fromMap(json(map));
    QVERIFY(!t.has_value());
    // The error has to name the offending key in quotes, so a bad field can be found from the
    // message alone.
    QVERIFY2(t.error().contains("\"" + key + "\""), qPrintable(t.error()));
    QVERIFY(!Section::fromMap(json(R"({"displayOrder":"2"})")).has_value());
    QVERIFY(!Section::fromMap(json(R"({"isActive":1})")).has_value());
  }

  void nameIsTrimmedNumberWhenMissing() {
    const RestaurantTable t = table(R"({"tableNumber":" T4 "})");
    QCOMPARE(t.toMap()["name"].toString(), QStringLiteral("T4"));
    // Only the derived name is trimmed; the table number goes back out with its spaces.
    QCOMPARE(t.toMap()["tableNumber"].toString(), QStringLiteral(" T4 "));
    const RestaurantTable made = RestaurantTable::make("7", "s-1", 2);
    QCOMPARE(made.name, QStringLiteral("7"));
    QVERIFY(made.id.isEmpty());
    QCOMPARE(made.status, TableStatus::available);
  }

  void copyWithCannotClearTheOrder() {
    const RestaurantTable t = table(R"({"id":"t-1","currentOrderId":"o-2","status":"occupied"})");
    // A field left out of the argument keeps its old value, so an empty currentOrderId means
    // "unchanged" and the freed table still carries "o-2".
    const RestaurantTable freed = t.copyWith({.status = TableStatus::available});
    QCOMPARE(freed.status, TableStatus::available);
    QCOMPARE(freed.currentOrderId, QStringLiteral("o-2"));
    QCOMPARE(freed.id, QStringLiteral("t-1"));
  }

  void sections() {
    auto s = Section::fromMap(json(R"({"id":"s-1","name":"Terrace","displayOrder":2.7,"description":null})"));
    QVERIFY(s.has_value());
    QCOMPARE(s->color, QStringLiteral("#FFFFFF"));
    // Cut like a table's capacity: 2.7 reads as 2.
    QCOMPARE(s->displayOrder, 2);
    QCOMPARE(s->description, std::nullopt);
    QVERIFY(s->isActive);
    QCOMPARE(*Section::fromMap(s->toMap()), *s);
  }

  void shadowCopyWith() {
    TableOrder shadow;
    shadow.id = "1740800000000";
    shadow.tableId = "t-1";
    shadow.items = {OrderItemModel::fromProduct("", "Tea", "p-1", "unit", std::nullopt, 500, 0, std::nullopt)};
    shadow.total = 500;
    shadow.orderType = OrderType::delivery;
    const TableOrder settled = shadow.copyWith({.isSettled = true});
    QVERIFY(settled.isSettled);
    QCOMPARE(settled.items, shadow.items);
    QCOMPARE(settled.total, 500.0);
    // Settling sets the flag alone; the status stays active until a copy changes it by name.
    QCOMPARE(settled.status, TableOrderStatus::active);
    const TableOrder assigned = settled.copyWith({.status = TableOrderStatus::completed, .deliveryPersonId = "d-1"});
    QCOMPARE(assigned.deliveryPersonId, QStringLiteral("d-1"));
    QVERIFY(assigned.isSettled);
  }
};

// The test class is declared in a .cpp, so its moc output is included below; QTest finds the
// private slots through that meta-object.
NORVALE_TEST(TstTableRecords)
#include "tst_table_records.moc"
