// The product, category, customer and table clients against the real server, with the answers
// the screens get back from writes and deletes.

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include "core/api/pos_catalogue.h"
#include "core/api/pos_tables.h"
#include "core/session/auth_repository.h"
#include "core/storage/box.h"
#include "support/child_process.h"
#include "support/client_helpers.h"
#include "support/log_capture.h"
#include "support/scoped_env.h"
#include "support/test_main.h"
#include "support/test_server.h"

using namespace norvale;
using namespace norvale::test;

namespace {

// False as well when there is no answer at all. The flag must be the JSON value true; a number or
// text does not count.
bool succeeded(const PosAnswer& answer) {
  return answer && answer->toObject().value(QStringLiteral("success")) == QJsonValue(true);
}
// Gives an empty text both for no answer and for an answer without an error, so a check that it is
// not empty proves that the server sent a reason.
QString errorMessage(const PosAnswer& answer) {
  return answer ? answer->toObject().value("error").toObject().value("message").toString() : QString();
}

}  // namespace

// The cases share one real server and one stored session, that of the owner. A case that logs in
// as someone else has to log the owner back in before it ends.
class TstCatalogueClients : public QObject {
  Q_OBJECT

  QTemporaryDir boxes_;
  TestServer server_;

  AuthRepository& auth() { return AuthRepository::instance(); }

 private slots:
  void initTestCase() {
    DB::open(boxes_.path());
    QVERIFY2(server_.start(), qPrintable(server_.error()));
    const auto session = run(auth().login(QStringLiteral("1111"), DemoStaff::ownerId));
    QVERIFY(session);
  }

  // Points the client at the test server again before each case, since a case may send it
  // elsewhere.
  void init() { server_.useForClient(); }

  void categories() {
    const auto added = run(PosCategories::addCategory(POSCategory::make(QStringLiteral("Pastries"))));
    QVERIFY(added);
    QVERIFY(added->id && !added->id->isEmpty());
    QCOMPARE(added->name, QStringLiteral("Pastries"));

    const auto listed = run(PosCategories::getAllCategories());
    // Searches for the new category instead of counting, because the list may hold others.
    QVERIFY(std::any_of(listed.begin(), listed.end(), [&](const POSCategory& c) { return c.id == added->id; }));

    POSCategory renamed = added->copyWith(QStringLiteral("Bakery"), std::nullopt, std::nullopt);
    // An update hands back the server's whole answer, whereas adding gives the category record
    // itself.
    QVERIFY(succeeded(run(PosCategories::updateCategory(renamed))));
    const auto again = run(PosCategories::getAllCategories());
    QVERIFY(std::any_of(again.begin(), again.end(), [](const POSCategory& c) { return c.name == "Bakery"; }));

    // Capturing starts before the refused call so that its log line is caught. A category without
    // a name gives no record and exactly one line.
    LogCapture log;
    QCOMPARE(run(PosCategories::addCategory(POSCategory::make(QString()))), std::nullopt);
    QCOMPARE(log.startingWith("Category add failed: ").size(), 1);

    QVERIFY(succeeded(run(PosCategories::deleteCategory(*added->id))));
  }

  void productsWithVariantsAndAddons() {
    // A category made for this case alone, so that the list read by category must hold exactly one
    // product.
    const QJsonObject category = server_.createCategory(QStringLiteral("Cold drinks"));
    // Price and unit are sent with the product itself; the server turns them into a first variant,
    // which is read back below with a selling price of 1200.
    const PosAnswer added = run(PosProducts::addProduct(
        {{"name", "Iced tea"}, {"categoryId", category["id"].toString()}, {"price", 1200}, {"unit", "cup"}}));
    QVERIFY(succeeded(added));
    const QString productId = added->toObject()["data"].toObject()["id"].toString();

    const auto all = run(PosProducts::getAllProducts());
    QVERIFY(std::any_of(all.begin(), all.end(), [&](const POSProduct& p) { return p.id == productId; }));
    const auto inCategory = run(PosProducts::getAllProducts(category["id"].toString()));
    QCOMPARE(inCategory.size(), 1);
    QCOMPARE(inCategory.first().name, QStringLiteral("Iced tea"));

    const auto one = run(PosProducts::getProduct(productId));
    QVERIFY(one);
    QCOMPARE(one->productVariants.size(), 1);
    QCOMPARE(one->productVariants.first().sellingPrice, std::optional<double>(1200));

    // A successful update gives the product record directly, without the data wrapper that
    // addProduct returns. For an unknown id it gives nothing, and the reason is only logged.
    const auto updated = run(PosProducts::updateProduct(productId, {{"name", "Iced lemon tea"}}));
    QVERIFY(updated);
    QCOMPARE(updated->toObject()["name"].toString(), QStringLiteral("Iced lemon tea"));
    LogCapture log;
    QCOMPARE(run(PosProducts::updateProduct(QStringLiteral("no-such-product"), {{"name", "x"}})), std::nullopt);
    QCOMPARE(log.startingWith("Product update failed: ").size(), 1);

    const PosAnswer variant =
        run(PosProducts::addVariant(productId, {{"name", "Large"}, {"sellingPrice", 1600}, {"isActive", true}}));
    QVERIFY(succeeded(variant));
    const QString variantId = variant->toObject()["data"].toObject()["id"].toString();
    QVERIFY(succeeded(run(PosProducts::updateVariant(variantId, {{"sellingPrice", 1700}}))));
    const PosAnswer addon =
        run(PosProducts::addAddon(productId, {{"name", "Mint"}, {"price", 200}, {"isActive", true}}));
    QVERIFY(succeeded(addon));
    const QString addonId = addon->toObject()["data"].toObject()["id"].toString();
    QVERIFY(succeeded(run(PosProducts::updateAddon(addonId, {{"price", 250}}))));
    const auto withExtras = run(PosProducts::getProduct(productId));
    // The variant made together with the product and the added "Large". The add-on shows 250, its
    // price after the update.
    QCOMPARE(withExtras->productVariants.size(), 2);
    QCOMPARE(withExtras->productAddons.size(), 1);
    QCOMPARE(withExtras->productAddons.first().price(), 250.0);

    QVERIFY(succeeded(run(PosProducts::deleteAddon(addonId))));
    QVERIFY(succeeded(run(PosProducts::deleteVariant(variantId))));
    // Unlike updateProduct, the variant write passes the server's error on to the caller.
    const PosAnswer missingVariant =
        run(PosProducts::updateVariant(QStringLiteral("no-such-variant"), {{"name", "x"}}));
    QCOMPARE(errorMessage(missingVariant), QStringLiteral("Variant not found"));

    QVERIFY(succeeded(run(PosProducts::deleteProduct(productId))));
    QCOMPARE(run(PosProducts::getProduct(productId)), std::nullopt);
  }

  void productWritesHandBackTheRefusal() {
    LogCapture log;
    // Without a name the product is refused. The caller still gets an answer, one that carries the
    // error, so it must check the success flag and not just whether an answer came.
    const PosAnswer refused = run(PosProducts::addProduct({{"price", 100}}));
    QVERIFY(refused && !succeeded(refused));
    QVERIFY(!errorMessage(refused).isEmpty());
    QCOMPARE(log.startingWith("Product add failed: ").size(), 1);
  }

  // A file that is no workbook: the server's refusal comes back.
  void importOfAFileThatIsNoWorkbook() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("menu.xlsx"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("not a workbook");
    file.close();
    QList<qint64> progress;
    LogCapture log;
    // The callback keeps the bytes sent and ignores the total. Reports start at 0 and end at 14,
    // the length of the text written above.
    const PosAnswer answer =
        run(PosProducts::importProducts(path, [&](qint64 sent, qint64) { progress.append(sent); }));
    QVERIFY(answer && !succeeded(answer));
    QCOMPARE(progress.first(), 0);
    QCOMPARE(progress.last(), 14);
    QCOMPARE(log.startingWith("Product Import Response: ").size(), 1);
  }

  // The server's customer carries name, address and balance; the client's record reads them.
  void customers() {
    const auto added = run(PosCustomers::addCustomer(
        {{"name", "Mona Saleh"}, {"address", "Villa 4"}, {"phone", "+971500000001"}, {"customerType", "regular"}}));
    QVERIFY(added);
    // The record uses other names than the request: name is read into fullName and address into
    // billingAddress.
    QCOMPARE(added->fullName, QStringLiteral("Mona Saleh"));
    QCOMPARE(added->billingAddress, QStringLiteral("Villa 4"));
    const QString id = added->id.value_or(QString());

    const auto listed = run(PosCustomers::getAllCustomers());
    QVERIFY(std::any_of(listed.begin(), listed.end(), [&](const POSCustomer& c) { return c.id == id; }));
    const auto one = run(PosCustomers::getCustomer(id));
    QVERIFY(one);
    QCOMPARE(one->phone, QStringLiteral("+971500000001"));
    QCOMPARE(run(PosCustomers::getCustomer(QStringLiteral("no-such-customer"))), std::nullopt);

    const auto updated = run(PosCustomers::updateCustomer(id, {{"address", "Villa 5"}}));
    QVERIFY(updated);
    QCOMPARE(updated->billingAddress, QStringLiteral("Villa 5"));

    LogCapture log;
    // A customer without a name is refused. Customer writes give a record or nothing, so the
    // reason is found only in the log.
    QCOMPARE(run(PosCustomers::addCustomer({{"phone", "1"}})), std::nullopt);
    QCOMPARE(log.startingWith("Customer add failed: ").size(), 1);
    QCOMPARE(run(PosCustomers::updateCustomer(QStringLiteral("no-such-customer"), {{"address", "x"}})), std::nullopt);
    QCOMPARE(log.startingWith("Customer update failed: ").size(), 1);
  }

  // The server has no customer delete: the owner (who may manage permissions) gets the 405
  // answer; a cashier gets 403.
  void customerDeleteIsRefused() {
    const PosAnswer asOwner = run(PosCustomers::deleteCustomer(QStringLiteral("any")));
    QVERIFY(asOwner && !succeeded(asOwner));
    QCOMPARE(errorMessage(asOwner), QStringLiteral("Method Not Allowed"));

    // Logging in replaces the shared session, so the next delete is made as the cashier and is
    // turned down for lack of permission.
    const auto cashier = run(auth().login(QStringLiteral("3333"), DemoStaff::cashierId));
    QVERIFY(cashier);
    const PosAnswer asCashier = run(PosCustomers::deleteCustomer(QStringLiteral("any")));
    QCOMPARE(errorMessage(asCashier), QStringLiteral("You don't have permission to change customers"));
    // Puts the owner back, because the cases that follow write as the owner.
    QVERIFY(run(auth().login(QStringLiteral("1111"), DemoStaff::ownerId)));
  }

  void tablesAndSections() {
    const auto section = run(PosTables::addSection({{"name", "Terrace"}, {"displayOrder", 2}, {"isActive", true}}));
    // The error may be read only when there is no section, hence the choice inside the message.
    QVERIFY2(section, qPrintable(section ? QString() : section.error().message));
    const auto table = run(PosTables::addTable(
        {{"tableNumber", "T1"}, {"name", "T1"}, {"sectionId", section->id}, {"capacity", 4}, {"isActive", true}}));
    QVERIFY2(table, qPrintable(table ? QString() : table.error().message));
    QCOMPARE(table->sectionId, section->id);

    // A capacity of 0 is refused, and the caller gets the server's message along with the failure.
    const auto refused = run(PosTables::addTable({{"tableNumber", "T0"}, {"capacity", 0}}));
    QVERIFY(!refused);
    QVERIFY(!refused.error().message.isEmpty());

    const auto updated = run(PosTables::updateTable(table->id, {{"status", "reserved"}}));
    QVERIFY(updated);
    QCOMPARE(updated->status, TableStatus::reserved);
    // Reads the table again to show that the new status was kept by the server and not just echoed
    // in the answer.
    QCOMPARE(run(PosTables::getTable(table->id))->status, TableStatus::reserved);
    QCOMPARE(run(PosTables::getTable(QStringLiteral("no-such-table"))), std::nullopt);
    const auto tables = run(PosTables::getAllTables());
    QVERIFY(std::any_of(tables.begin(), tables.end(), [&](const RestaurantTable& t) { return t.id == table->id; }));
    const auto renamed = run(PosTables::updateSection(section->id, {{"name", "Garden"}}));
    QVERIFY(renamed);
    QCOMPARE(renamed->name, QStringLiteral("Garden"));

    // An id that would name another route is only ever an id: the section is still there.
    run(PosTables::deleteTable(QStringLiteral("sections/") + section->id));
    const auto sections = run(PosTables::getAllSections());
    QVERIFY(std::any_of(sections.begin(), sections.end(), [&](const Section& s) { return s.id == section->id; }));

    // The table refers to the section, so it is deleted first.
    QVERIFY(succeeded(run(PosTables::deleteTable(table->id))));
    QVERIFY(succeeded(run(PosTables::deleteSection(section->id))));
  }

  // Without a server: the writes' fixed texts, empty lists, none.
  void withoutAServer() {
    // A free port has nobody listening, so the connection itself fails and there is no refusal to
    // pass on.
    const auto nowhere = clientServerPort(freeLoopbackPort());
    QCOMPARE(run(PosTables::addTable({{"tableNumber", "T9"}})).error().message,
             QStringLiteral("Table creation failed"));
    QCOMPARE(run(PosTables::updateTable("t", {})).error().message, QStringLiteral("Table update failed"));
    QCOMPARE(run(PosTables::addSection({})).error().message, QStringLiteral("Section creation failed"));
    // A delete without a connection gives no answer at all, while the adds and updates above
    // report a fixed text. The list reads below give an empty list, which looks the same as a
    // server that has no entries.
    QCOMPARE(run(PosTables::deleteTable("t")), std::nullopt);
    QVERIFY(run(PosTables::getAllTables()).isEmpty());
    QVERIFY(run(PosProducts::getAllProducts()).isEmpty());
    // No answer here, unlike a refused product, where the server's error comes back.
    QCOMPARE(run(PosProducts::addProduct({{"name", "x"}})), std::nullopt);
    QCOMPARE(run(PosCustomers::getCustomer("k")), std::nullopt);
  }
};

NORVALE_TEST(TstCatalogueClients)
#include "tst_catalogue_clients.moc"
