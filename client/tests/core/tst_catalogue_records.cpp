/*
 * Checks how catalogue and customer records are read from JSON, resolved, copied and written back.
 * Text is parsed into an object, read() turns that into a record or aborts the run, and the tests
 * compare fields, resolved values and the JSON the record writes; some feed that JSON back in to
 * prove the round trip. Before each test the stored licence id is set to 42, which records without
 * a licence of their own must pick up; the server samples carry 7, so the two can't be confused.
 * Input that must be refused goes straight to fromJson instead of read().
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include "box_fixture.h"
#include "core/records/catalogue_records.h"
#include "support/test_main.h"

using namespace norvale;

namespace {

// Text that doesn't parse, or whose top level is no object, gives an empty object here instead of
// an error, so a typo in a sample shows up later as missing fields.
QJsonObject json(const QString& text) { return QJsonDocument::fromJson(text.toUtf8()).object(); }

// The product with its metadata as the server writes it: a JSON text.
QJsonObject serverProductJson();

// For samples that must be readable: qFatal ends the whole test program, not just the running
// test, and prints the reader's error.
template <class T>
T read(const QJsonObject& map) {
  auto r = T::fromJson(map);
  if (!r) qFatal("did not read: %s", qPrintable(r.error()));
  return *r;
}

// Also takes the bytes of QJsonDocument::toJson(), which convert to QString as UTF-8; the
// round-trip checks rely on that.
template <class T>
T read(const QString& text) {
  auto r = T::fromJson(json(text));
  if (!r) qFatal("did not read: %s", qPrintable(r.error()));
  return *r;
}

// A product as GET /v1/products answers it: metadata as JSON text, stock in the variant's inventory.
const char* kServerProduct = R"({
  "id": "p-1", "licenseId": 7, "categoryId": "c-1", "name": "Latte", "imageUrl": "", "basePrice": 1050,
  "isActive": true, "isFavorite": false, "usageCount": 12, "isVeg": true, "trackInventory": false,
  "inventoryMode": "inherit", "metadata": "set below",
  "createdAt": "2025-01-02T10:00:00+04:00", "updatedAt": "2025-01-03T10:00:00Z",
  "productVariants": [
    {"id": "v-1", "licenseId": 7, "productId": "p-1", "name": "Small", "sellingPrice": 950, "costPrice": 300,
     "wholesalePrice": 0, "discountPrice": 0, "isActive": true, "isDefault": false, "unit": "pcs",
     "inventory": {"stock": 3, "minStockAlert": 1}, "createdAt": "2025-01-02T10:00:00Z", "updatedAt": "2025-01-02T10:00:00Z"},
    {"id": "v-2", "licenseId": 7, "productId": "p-1", "name": "Large", "sellingPrice": 1050, "costPrice": 400,
     "wholesalePrice": 0, "discountPrice": 0, "isActive": true, "isDefault": true, "unit": "pcs",
     "inventory": {"stock": 7, "minStockAlert": 2}, "createdAt": "2025-01-02T10:00:00Z", "updatedAt": "2025-01-02T10:00:00Z"}
  ],
  "productAddons": [{"id": "a-1", "name": "Oat milk", "price": 200, "isActive": true, "displayOrder": 0}]
})";

// The metadata is put in afterwards because it is JSON inside a JSON string, which would need
// escaped quotes in the sample. The blanks around the barcode are deliberate: the resolved barcode
// must come back trimmed.
QJsonObject serverProductJson() {
  QJsonObject p = json(kServerProduct);
  p["metadata"] = QStringLiteral(R"({"barcode":" 6291041500213 "})");
  return p;
}

}  // namespace

// Functions ending in _data fill the table for the test of the same name, which then runs once per
// row.
class TstCatalogueRecords : public QObject {
  Q_OBJECT
  test::BoxFixture boxes_;

 private slots:
  // Runs before each test function and before each row of a table, so no test sees a licence id
  // left by another.
  void init() { test::BoxFixture::set({{"license_id", "42"}}); }

  void serverProduct() {
    const POSProduct p = read<POSProduct>(serverProductJson());
    QCOMPARE(p.licenseId, 7);
    QCOMPARE(p.productVariants.size(), 2);
    // The marked variant stands second in the list, so picking by position would give v-1 and
    // fail. The stock of 7 and the alert level of 2 below are also v-2's: neither v-1's 3 and 1
    // nor a sum over both.
    QCOMPARE(p.defaultVariant()->id, QStringLiteral("v-2"));
    QCOMPARE(p.resolvedBarcode(), QStringLiteral("6291041500213"));
    QCOMPARE(p.resolvedStockQuantity(), 7);
    QCOMPARE(p.resolvedMinStockAlert(), 2);
    QCOMPARE(p.productAddons[0].name(), QStringLiteral("Oat milk"));
    QCOMPARE(p.productAddons[0].price(), 200.0);
    // 10:00 at +04:00 is 06:00 UTC. QDateTime compares moments, not zones, so this check would
    // pass for any offset; the next one pins the offset itself, 14400 seconds.
    QCOMPARE(p.createdAt, QDateTime(QDate(2025, 1, 2), QTime(6, 0), Qt::UTC));
    QCOMPARE(p.createdAt.offsetFromUtc(), 4 * 3600);  // kept as parsed
    const QJsonObject out = p.toJson();
    // The written record repeats values of the default variant at the top level. 1050 is also the
    // base price, but the cost of 400 occurs in v-2 alone.
    QCOMPARE(out["price"].toDouble(), 1050.0);
    QCOMPARE(out["costPrice"].toDouble(), 400.0);
    QCOMPARE(out["stock"].toInteger(), 7);
    QCOMPARE(out["barcode"].toString(), QStringLiteral("6291041500213"));
    QCOMPARE(out["productAddons"].toArray()[0].toObject()["displayOrder"].toInt(), 0);
    // Variants keep their order through writing and reading, so index 1 is still v-2.
    QCOMPARE(read<POSProduct>(QJsonDocument(out).toJson()).productVariants[1].sellingPrice, 1050.0);
  }

  void legacyAndMetadata_data() {
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("metadataText");  // set as the text of "metadata" when not empty
    QTest::addColumn<int>("variants");
    // Two markers, not real prices: -2 asks for a first variant without a selling price, while -1
    // leaves the price unchecked, as there is no variant to index.
    QTest::addColumn<double>("price");  // of the first variant; -1 without variants
    QTest::addColumn<qint64>("stock");
    QTest::addColumn<QString>("barcode");
    // The server prices a product through its variants only: a price beside them makes none.
    QTest::newRow("a price outside the variants") << R"({"name":"Tea","price":"12.5"})"
                                                  << "" << 0 << -1.0 << qint64{0} << "";
    QTest::newRow("no price, no variants") << R"({"name":"Tea"})"
                                           << "" << 0 << -1.0 << qint64{0} << "";
    // Broken metadata text doesn't fail the product; it counts as having no stock and no barcode.
    QTest::newRow("metadata not JSON") << R"({"name":"Tea"})"
                                       << "[oops" << 0 << -1.0 << qint64{0} << "";
    // Metadata may also arrive as an object instead of text. Its stock of 3 goes before the
    // variant's 7.
    QTest::newRow("metadata stock wins")
        << R"({"metadata":{"stock":3},"productVariants":[{"name":"A","inventory":{"stock":7}}]})"
        << "" << 1 << -2.0 << qint64{3} << "";
    QTest::newRow("stock of the first variant when none is marked")
        << R"({"productVariants":[{"name":"A","inventory":{"stock":5}},{"name":"B","inventory":{"stock":9}}]})"
        << "" << 2 << -2.0 << qint64{5} << "";
    // The two values are treated differently: a barcode given as a number becomes the text "123",
    // but a stock given as the text "5.0" doesn't count and the result is 0.
    QTest::newRow("stock text from metadata text")
        << R"({"name":"Tea"})"
        << R"({"stock":"5.0","barcode":123})" << 0 << -1.0 << qint64{0} << "123";
  }
  void legacyAndMetadata() {
    QFETCH(QString, product);
    QFETCH(QString, metadataText);
    QFETCH(int, variants);
    QFETCH(double, price);
    QFETCH(qint64, stock);
    QFETCH(QString, barcode);
    QJsonObject map = json(product);
    // An empty column leaves the product's own metadata alone; overwriting it would wipe the
    // object that the "metadata stock wins" row depends on.
    if (!metadataText.isEmpty()) map["metadata"] = metadataText;
    const POSProduct p = read<POSProduct>(map);
    QCOMPARE(p.productVariants.size(), variants);
    if (price == -2.0) {
      QCOMPARE(p.productVariants[0].sellingPrice, std::nullopt);  // absent reads as none, not 0
    }
    QCOMPARE(p.resolvedStockQuantity(), stock);
    QCOMPARE(p.resolvedBarcode(), barcode);
    // None of the rows names a licenceId, so the value can come only from what init() stored.
    QCOMPARE(p.licenseId, 42);  // the installation's account
  }

  // Stock falls back to the first variant when none is marked as default, but price, cost and unit
  // don't: the variant's 100, 40 and "g" must not reach the top level.
  void unmarkedVariantsWriteNoPrice() {
    const POSProduct p = read<POSProduct>(R"({"name":"Tea","productVariants":[{"name":"A","sellingPrice":100,
        "costPrice":40,"unit":"g","inventory":{"stock":4}}]})");
    QCOMPARE(p.resolvedStockQuantity(), 4);
    const QJsonObject out = p.toJson();
    // isNull() is false for a missing key, so these checks also require the keys to be written,
    // with null as their value.
    QVERIFY(out["price"].isNull());
    QVERIFY(out["costPrice"].isNull());
    QVERIFY(out["unit"].isNull());
    QCOMPARE(out["stock"].toInteger(), 4);
  }

  // The first address that isn't blank after trimming wins. In the second sample the record's own
  // " " is passed over, then the empty image_url in the metadata, and " c.png" is trimmed to
  // "c.png".
  void imageUrl() {
    QCOMPARE(read<POSProduct>(R"({"imageUrl":" a.png "})").resolvedImageUrl(), QStringLiteral("a.png"));
    QCOMPARE(
        read<POSProduct>(R"({"imageUrl":" ","metadata":{"image_url":"","imageUrl":" c.png"}})").resolvedImageUrl(),
        QStringLiteral("c.png"));
  }

  // Each row spoils one field. A wrong type must fail the whole record, not fall back to a
  // default, and the error must name the key in quotes.
  void strictTypes_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("map");
    QTest::addColumn<QString>("key");
    QTest::newRow("numeric id") << "product"
                                << R"({"id":5})"
                                << "id";
    QTest::newRow("flag as text") << "product"
                                  << R"({"isActive":"true"})"
                                  << "isActive";
    // The count must be whole: 1.5 is refused, not rounded.
    QTest::newRow("fractional usage") << "product"
                                      << R"({"usageCount":1.5})"
                                      << "usageCount";
    QTest::newRow("date as number") << "product"
                                    << R"({"createdAt":1700000000})"
                                    << "createdAt";
    // A fault inside a list entry is reported under the entry's own key; an entry that isn't an
    // object at all, as in the next row, is reported under the list's key.
    QTest::newRow("variant price as text") << "product"
                                           << R"({"productVariants":[{"sellingPrice":"10"}]})"
                                           << "sellingPrice";
    QTest::newRow("variant not an object") << "product"
                                           << R"({"productVariants":["v"]})"
                                           << "productVariants";
    QTest::newRow("add-on not an object") << "product"
                                          << R"({"productAddons":[1]})"
                                          << "productAddons";
    // A category can't do without a name, whereas products and customers without one are read by
    // other tests here.
    QTest::newRow("category without name") << "category"
                                           << R"({"id":"c"})"
                                           << "name";
    QTest::newRow("category name not text") << "category"
                                            << R"({"name":7})"
                                            << "name";
    QTest::newRow("balance as text") << "customer"
                                     << R"({"name":"A","balance":"10"})"
                                     << "balance";
    QTest::newRow("phone as number") << "customer"
                                     << R"({"name":"A","phone":5551234})"
                                     << "phone";
  }
  void strictTypes() {
    QFETCH(QString, kind);
    QFETCH(QString, map);
    QFETCH(QString, key);
    // Generic because the three readers return different result types. An accepted record gives an
    // empty text, which then fails the check for the key.
    const auto errorOf = [](const auto& result) { return result ? QString() : result.error(); };
    QString error;
    if (kind == "product") error = errorOf(POSProduct::fromJson(json(map)));
    if (kind == "category") error = errorOf(POSCategory::fromJson(json(map)));
    if (kind == "customer") error = errorOf(POSCustomer::fromJson(json(map)));
    // The quotes are part of the search, so "id" isn't found by chance inside a longer key such as
    // licenseId.
    QVERIFY2(error.contains("\"" + key + "\""), qPrintable(error));
  }

  void unparsableDatesAreNow() {
    // Has to be taken before the read: "soon" is replaced by the time of reading, which can then
    // not be earlier. A date given as a number is refused instead, see strictTypes.
    const QDateTime before = QDateTime::currentDateTime();
    const POSProduct p = read<POSProduct>(R"({"createdAt":"soon","updatedAt":"2025-01-02"})");
    QVERIFY(p.createdAt >= before);
    // A date without a time is accepted; just the day is compared.
    QCOMPARE(p.updatedAt.date(), QDate(2025, 1, 2));
  }

  void categories() {
    QJsonObject map = json(R"({"name":"Hot","isActive":false,"displayOrder":3,"printer":"Kitchen",
        "deletedAt":"2025-01-01T00:00:00Z"})");
    // The same form of metadata that a product decodes, set here to show that a category leaves it
    // out.
    map["metadata"] = QStringLiteral(R"({"a":1})");
    const POSCategory both = read<POSCategory>(map);
    QVERIFY(!both.isActive);
    QCOMPARE(both.displayOrder, 3);
    QVERIFY(both.metadata.isEmpty());  // a JSON text is not decoded for categories
    QVERIFY(both.deletedAt.has_value());
    // A category read without the flag is inactive, while one created by make() starts active. A
    // product read without the flag is active, so the defaults can't be shared.
    QVERIFY(!read<POSCategory>(R"({"name":"Cold"})").isActive);
    QVERIFY(POSCategory::make("New").isActive);
    QCOMPARE(POSCategory::make("New").licenseId, 42);

    // The last argument clears the printer and wins over the "Bar" passed with it. Without it,
    // nullopt keeps "Kitchen" and a text replaces it, as the lines below show.
    const POSCategory cleared = both.copyWith("Hot drinks", QStringLiteral("h.png"), QStringLiteral("Bar"), true);
    QCOMPARE(cleared.printer, std::nullopt);
    QCOMPARE(cleared.name, QStringLiteral("Hot drinks"));
    QCOMPARE(both.copyWith("Hot", std::nullopt, std::nullopt).printer, QStringLiteral("Kitchen"));
    QCOMPARE(both.copyWith("Hot", std::nullopt, QStringLiteral("Bar")).printer, QStringLiteral("Bar"));
    const QJsonObject out = both.toJson();
    QCOMPARE(out["printer"].toString(), QStringLiteral("Kitchen"));
    // Times are written in UTC with milliseconds, so the text differs from the one that was read
    // although the moment is the same.
    QCOMPARE(out["deletedAt"].toString(), QStringLiteral("2025-01-01T00:00:00.000Z"));
  }

  void serverCustomer() {
    // As GET /v1/customers answers: name, address and balance; phone left out when empty.
    const POSCustomer c = read<POSCustomer>(R"({"id":"c-1","licenseId":7,"name":"Mary Ann","address":"12 Palm St",
        "balance":2500,"customerType":"regular","loyaltyPoints":0,"createdAt":"2025-01-02T10:00:00Z",
        "updatedAt":"2025-01-02T10:00:00Z"})");
    QCOMPARE(c.fullName, QStringLiteral("Mary Ann"));
    QCOMPARE(c.billingAddress, QStringLiteral("12 Palm St"));
    QCOMPARE(c.creditBalance, 2500.0);
    // "regular" is accepted and read as individual; it doesn't fail the record as a wrong type
    // would.
    QCOMPARE(c.customerType, CustomerType::individual);
    QCOMPARE(c.phone, QString());
    QCOMPARE(c.status, CustomerStatus::active);

    // The cart's customer kept on the device is written under the server's keys and reads back whole.
    const POSCustomer own = read<POSCustomer>(c.copyWith({.customerType = CustomerType::business}).toJson());
    QCOMPARE(own.fullName, QStringLiteral("Mary Ann"));
    QCOMPARE(own.billingAddress, QStringLiteral("12 Palm St"));
    QCOMPARE(own.creditBalance, 2500.0);
    QCOMPARE(own.customerType, CustomerType::business);
    // A status text such as this one ends as active, the same as a missing status, and isn't an
    // error.
    QCOMPARE(read<POSCustomer>(R"({"name":"A","status":"Blacklisted"})").status, CustomerStatus::active);
  }

  // Each field is read under the one key the server writes it under: a record carrying a field
  // only under another spelling (snake case, the client's former names) leaves it unset.
  void otherSpellingsAreNotRead() {
    // The values are chosen to differ from the defaults, so a field read under the wrong key would
    // show: is_active is false where the default is true, usage_count is 4 where it is 0,
    // license_id is 9 where it is 42.
    const POSProduct p = read<POSProduct>(R"({"name":"Tea","product_variants":[{"name":"A"}],
        "product_addons":[{"name":"Milk"}],"image_url":"t.png","category_id":"c-1","is_active":false,
        "is_favorite":true,"usage_count":4,"is_veg":true,"license_id":9})");
    QCOMPARE(p.productVariants.size(), 0);
    QCOMPARE(p.productAddons.size(), 0);
    QCOMPARE(p.imageUrl, std::nullopt);
    QCOMPARE(p.categoryId, std::nullopt);
    QVERIFY(p.isActive);
    QVERIFY(!p.isFavorite);
    QCOMPARE(p.usageCount, 0);
    QVERIFY(!p.isVeg);
    QCOMPARE(p.licenseId, 42);

    const POSProductVariant v =
        read<POSProductVariant>(R"({"name":"A","product_id":"p-1","is_active":false,"is_default":true})");
    QCOMPARE(v.productId, std::nullopt);
    QVERIFY(v.isActive);
    QVERIFY(!v.isDefault);

    // is_active is true here, the reverse of the product sample, because a category's default is
    // false.
    const POSCategory c = read<POSCategory>(R"({"name":"Hot","parent_id":"c-0","image_url":"h.png",
        "is_active":true,"display_order":3,"usage_count":2,"products_count":5,"deleted_at":"2025-01-01T00:00:00Z"})");
    QCOMPARE(c.parentId, std::nullopt);
    QCOMPARE(c.imageUrl, std::nullopt);
    QVERIFY(!c.isActive);
    QCOMPARE(c.displayOrder, 0);
    QCOMPARE(c.usageCount, 0);
    QCOMPARE(c.productsCount, 0);
    QCOMPARE(c.deletedAt, std::nullopt);

    // There is no "name" at all, yet the customer is read, with an empty name.
    const POSCustomer customer = read<POSCustomer>(R"({"fullName":"A","full_name":"B","billingAddress":"X",
        "billing_address":"Y","creditBalance":10,"tax_number":"T","customer_type":"business"})");
    QCOMPARE(customer.fullName, QString());
    QCOMPARE(customer.billingAddress, QString());
    QCOMPARE(customer.creditBalance, 0.0);
    QCOMPARE(customer.taxNumber, QString());
    QCOMPARE(customer.customerType, CustomerType::individual);
  }

  void customerWrites() {
    POSCustomer c = POSCustomer::make("Walk-in");
    QCOMPARE(c.licenseId, 42);
    // Only the fields named in the braces change. Designated initialisers must follow the order in
    // which the fields are declared.
    c = c.copyWith({.billingAddress = "12 Palm St", .customerType = CustomerType::business});
    const QJsonObject out = c.toJson();
    QCOMPARE(out["name"].toString(), QStringLiteral("Walk-in"));
    QCOMPARE(out["address"].toString(), QStringLiteral("12 Palm St"));
    QCOMPARE(out["balance"].toDouble(), 0.0);
    for (const char* former : {"fullName", "billingAddress", "creditBalance"}) QVERIFY(!out.contains(former));
    QCOMPARE(out["customerType"].toString(), QStringLiteral("business"));
    QCOMPARE(out["status"].toString(), QStringLiteral("active"));
    // A customer that was just made has no creation time; the key is still written, as null, and
    // the read below must accept it.
    QVERIFY(out["createdAt"].isNull());
    const POSCustomer back = read<POSCustomer>(QJsonDocument(out).toJson());
    QCOMPARE(back.billingAddress, c.billingAddress);
    QCOMPARE(back.customerType, c.customerType);
    // nullopt means "leave as it is", so a name can't be removed this way.
    QCOMPARE(c.copyWith({.fullName = std::nullopt}).fullName, QStringLiteral("Walk-in"));
  }

  void productCopyWith() {
    const POSProduct p = read<POSProduct>(serverProductJson());
    // The arguments go by position: nullopt keeps the category, while the picture and the name are
    // replaced.
    const POSProduct changed = p.copyWith(std::nullopt, QStringLiteral("b.png"), "none", QJsonObject{}, "Flat white");
    QCOMPARE(changed.categoryId, QStringLiteral("c-1"));
    QCOMPARE(changed.imageUrl, QStringLiteral("b.png"));
    QCOMPARE(changed.name, QStringLiteral("Flat white"));
    // Copying doesn't touch the time of the last change; a caller who needs a new one can't rely
    // on copyWith for it.
    QCOMPARE(changed.updatedAt, p.updatedAt);
    QCOMPARE(changed.productVariants.size(), 2);
  }
};

// The .moc include below has to stay: a Q_OBJECT class defined in a .cpp file needs its generated
// code in the same file.
NORVALE_TEST(TstCatalogueRecords)
#include "tst_catalogue_records.moc"
