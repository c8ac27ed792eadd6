// The in-memory caches with their lifetimes and the writes that drop them, the staff lists, the
// mirror of tables and sections, and the shadows of open orders, against a scripted server that
// counts what is asked.

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "core/api/pos_catalogue.h"
#include "core/api/pos_orders.h"
#include "core/cache/app_cache_service.h"
#include "core/cache/app_user_db.h"
#include "core/cache/table_db.h"
#include "core/session/auth_repository.h"
#include "core/storage/box.h"
#include "core/storage/main_db.h"
#include "support/client_helpers.h"
#include "support/order_answers.h"
#include "support/fake_http_server.h"
#include "support/scoped_env.h"
#include "support/test_main.h"

using namespace norvale;
using namespace norvale::test;

namespace {

// Wraps a payload the way the server reports success: a true success flag beside the payload under
// data. Scripted answers go through here so the clients meet one shape.
QByteArray envelope(const QJsonValue& data) {
  return QJsonDocument(QJsonObject{{"success", true}, {"data", data}}).toJson(QJsonDocument::Compact);
}

// The creation time is the caller's to choose because the newest-first ranking is tested through
// it. The variant list is present but empty.
QJsonObject product(const QString& id, const QString& createdAt) {
  return {{"id", id}, {"name", "Product " + id}, {"createdAt", createdAt}, {"productVariants", QJsonArray{}}};
}

// `count` products, p1 the oldest.
QJsonArray products(int count) {
  QJsonArray list;
  const QDateTime base(QDate(2024, 1, 1), QTime(8, 0), Qt::UTC);
  // Products are one minute apart, so sorting by creation time never ties: p1 is made at 08:01 and
  // p30 at 08:30.
  for (int i = 1; i <= count; ++i) {
    list.append(product(QStringLiteral("p%1").arg(i), base.addSecs(60 * i).toString(Qt::ISODate)));
  }
  return list;
}

// Each entry has quantity 1, so only the position in the list carries the ranking. An id given
// twice yields two entries.
QJsonArray summaries(const QStringList& ids) {
  QJsonArray list;
  for (const auto& id : ids) list.append(QJsonObject{{"productId", id}, {"totalQuantity", 1}});
  return list;
}

// The driver here differs from the one in shadow(), so that after a merge the surviving name tells
// which side won. The creation time carries 250 milliseconds to show whether fractions survive the
// reading.
QJsonObject order(const QString& id, const QString& tableId = {}) {
  return withOrderFigures({{"id", id},
          {"orderType", "in_shop"},
          {"tableId", tableId},
          {"status", "open"},
          {"grandTotal", 1050},
          {"discountAmount", 0},
          {"deliveryPersonId", "server-driver"},
          {"createdAt", "2024-05-01T10:00:00.250Z"},
          {"items", QJsonArray{}}});
}

// A local copy of an order. The stored flag stays at its default, and a case sets it where the
// order must count as one the server already has.
TableOrder shadow(const QString& id, TableOrderStatus status, bool settled = false) {
  TableOrder o;
  o.id = id;
  o.status = status;
  o.isSettled = settled;
  o.deliveryPersonId = QStringLiteral("local-driver");
  return o;
}

// A product without an id still takes a place in the result, so a comparison of positions and
// lengths stays meaningful.
QStringList idsOf(const QList<POSProduct>& list) {
  QStringList ids;
  for (const auto& p : list) ids << p.id.value_or("<none>");
  return ids;
}

}  // namespace

// The caches and stores under test are reached through static calls and outlive a single case, so
// each case starts from what init() resets and scripts its own answers. What is held or dropped is
// mostly proved by counting requests: a list still held costs none.
class TstCachesAndStores : public QObject {
  Q_OBJECT

  QTemporaryDir boxes_;
  FakeHttpServer fake_;
  // Optional so that init() can put a new override in place for each case; emplace destroys the
  // previous one before it builds the next.
  std::optional<ScopedEnv> toFake_;
  QHash<QString, QByteArray> answers_;  // path → body of a 200 answer

  // GETs of `target` so far.
  int asked(const QString& target) const {
    // The target is compared whole, query string included, and counting starts at the last
    // fake_.clear(). Writes to the same target are left out.
    int n = 0;
    for (const auto& r : fake_.requests()) n += r.method == "GET" && r.target == target ? 1 : 0;
    return n;
  }

 private slots:
  // Runs once for the class. The made-up session is stored directly, so the cases need no login
  // request that would disturb the counts.
  void initTestCase() {
    DB::open(boxes_.path());
    QVERIFY(fake_.listen());
    AuthRepository::instance().persistSession(madeUpSession());
  }

  // Runs before each case and before each data row, so no row sees the requests, scripted answers
  // or cached lists of the one before.
  void init() {
    toFake_.emplace("NORVALE_SERVER_PORT", QByteArray::number(fake_.port()));
    fake_.clear();
    answers_.clear();
    // The handler looks into answers_ at the time of each request, so a case can add, change or
    // clear answers midway without setting a new handler. A target that is not scripted is refused
    // with 400, which the cases also use as their failing server.
    fake_.setHandler([this](const SeenRequest& r) {
      if (answers_.contains(r.target)) return FakeHttpServer::json(200, answers_.value(r.target));
      return FakeHttpServer::json(400, refusal("not scripted"));
    });
    AppCacheService::clearAll();
  }

  // --- AppCacheService ---

  void productListsAreKeptPerCategory() {
    // The category has two products and the full list three, so a list served under the wrong key
    // shows up in its size.
    answers_["/v1/products/category/c1"] = envelope(products(2));
    answers_["/v1/products"] = envelope(products(3));
    answers_["/v1/categories"] = envelope(QJsonArray{QJsonObject{{"id", "c1"}, {"name", "Tea"}}});
    // Served whole from the cache again and again.
    for (int i = 0; i < 3; ++i) QCOMPARE(run(AppCacheService::getProducts(QStringLiteral("c1"))).size(), 2);
    QCOMPARE(run(AppCacheService::getProducts()).size(), 3);
    QCOMPARE(run(AppCacheService::getProducts()).size(), 3);
    QCOMPARE(asked("/v1/products/category/c1"), 1);
    QCOMPARE(asked("/v1/products"), 1);

    // The second argument forces a read although the kept list is still fresh, which makes the
    // second request for this category.
    run(AppCacheService::getProducts(QStringLiteral("c1"), true));
    QCOMPARE(asked("/v1/products/category/c1"), 2);

    run(AppCacheService::getCategories());
    run(AppCacheService::getCategories());
    QCOMPARE(asked("/v1/categories"), 1);
    // Dropping the categories drops the product lists with them: the category's list goes from 2
    // requests to 3 and the full list from 1 to 2.
    AppCacheService::invalidateCategories();
    run(AppCacheService::getCategories());
    run(AppCacheService::getProducts(QStringLiteral("c1")));
    run(AppCacheService::getProducts());
    QCOMPARE(asked("/v1/categories"), 2);
    QCOMPARE(asked("/v1/products/category/c1"), 3);
    QCOMPARE(asked("/v1/products"), 2);
  }

  // An entry is fresh while younger than its lifetime; a failed read is kept as an empty list.
  void lifetimes() {
    TimingGuard guard;
    // One second is short enough to wait out. The catalogue lifetime is far longer than that wait,
    // so the categories below cannot age out during the case.
    timing().customerCacheAge = std::chrono::seconds(1);
    timing().catalogueCacheAge = std::chrono::seconds(600);
    answers_["/v1/customers"] = envelope(QJsonArray{QJsonObject{{"id", "k1"}, {"name", "Mona"}}});
    QCOMPARE(run(AppCacheService::getCustomers()).size(), 1);
    QCOMPARE(run(AppCacheService::getCustomers()).size(), 1);
    QCOMPARE(asked("/v1/customers"), 1);
    // Waits 1000 + 100 ms, taken from the setting itself so that the wait follows a changed
    // lifetime.
    QTest::qWait(static_cast<int>(std::chrono::milliseconds(timing().customerCacheAge).count()) + 100);  // its life
    run(AppCacheService::getCustomers());
    QCOMPARE(asked("/v1/customers"), 2);

    // Categories are refused: the empty list is served until it ages out or is dropped.
    QVERIFY(run(AppCacheService::getCategories()).isEmpty());
    QVERIFY(run(AppCacheService::getCategories()).isEmpty());
    // If a failed read were not kept, the second call would have asked again and the count would
    // be 2.
    QCOMPARE(asked("/v1/categories"), 1);
  }

  // The client asks for 24 entries. With 10 the list is short of that and is not reused, so three
  // calls make three requests; with 30 it is full, so one request serves all three calls and the
  // result is cut to 24.
  void mostOrderedListIsReusedOnlyWhenFull_data() {
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("requestsForThreeCalls");
    QTest::addColumn<int>("served");
    QTest::newRow("10 entries") << 10 << 3 << 10;
    QTest::newRow("30 entries") << 30 << 1 << 24;
  }
  void mostOrderedListIsReusedOnlyWhenFull() {
    QFETCH(int, entries);
    QFETCH(int, requestsForThreeCalls);
    QFETCH(int, served);
    QStringList ids;
    for (int i = 0; i < entries; ++i) ids << QStringLiteral("p%1").arg(i);
    // The fake server does not apply the limit in the target; it gives back as many entries as
    // were scripted, which is how 30 can arrive.
    answers_["/v1/orders/most-ordered?limit=24"] = envelope(summaries(ids));
    run(AppCacheService::getMostOrderedItems());
    run(AppCacheService::getMostOrderedItems());
    QCOMPARE(run(AppCacheService::getMostOrderedItems()).size(), served);
    QCOMPARE(asked("/v1/orders/most-ordered?limit=24"), requestsForThreeCalls);
  }

  // In the second row the ranked ids come first in their order, p2, p9, p2, with "gone" skipped
  // because no product has that id. The products not ranked follow, newest first: p5, p4, p3, p1.
  // That makes 3 + 4 = 7. In the first row nothing is ranked, so the 30 products are sorted newest
  // first and cut to 24.
  void mostOrderedProducts_data() {
    QTest::addColumn<QStringList>("summary");
    QTest::addColumn<int>("productCount");
    QTest::addColumn<QStringList>("firstIds");
    QTest::addColumn<int>("size");
    QTest::newRow("no history: the newest") << QStringList{} << 30 << QStringList{"p30", "p29", "p28"} << 24;
    QTest::newRow("most ordered first, twice listed twice, unknown skipped")
        << QStringList{"p2", "p9", "gone", "p2"} << 5 << QStringList{"p2", "p9", "p2", "p5", "p4", "p3", "p1"} << 7;
  }
  void mostOrderedProducts() {
    QFETCH(QStringList, summary);
    QFETCH(int, productCount);
    QFETCH(QStringList, firstIds);
    QFETCH(int, size);
    answers_["/v1/orders/most-ordered?limit=24"] = envelope(summaries(summary));
    QJsonArray list = products(productCount);
    // p9 is not among the five generated products, so it is added here with a date older than all
    // of them. Its second place can then come only from the ranking and not from its age.
    if (summary.contains("p9")) list.append(product("p9", "2023-01-01T00:00:00Z"));
    answers_["/v1/products"] = envelope(list);
    const auto result = run(AppCacheService::getMostOrderedProducts());
    QCOMPARE(result.size(), size);
    // Only as many ids as the row names are compared; in the first row the size check covers the
    // other 21.
    QCOMPARE(idsOf(result).mid(0, firstIds.size()), firstIds);
  }

  // Writes of the resource clients drop the lists they make stale, some whatever the answer,
  // some only when the server gave the record back.
  void writesDropTheirLists() {
    // Thirty entries make the list full and therefore reusable. A shorter one would be asked for
    // on each call, and a repeated request would no longer prove that a write had dropped it.
    answers_["/v1/orders/most-ordered?limit=24"] = envelope(summaries(QStringList(30, "p1")));
    answers_["/v1/customers"] = envelope(QJsonArray{});
    answers_["/v1/products"] = envelope(products(1));
    answers_["/v1/categories"] = envelope(QJsonArray{});
    // Reads all four lists. Those still held cost no request, so the counts after a fill show
    // which lists the writes before it dropped.
    auto fill = [] {
      run(AppCacheService::getMostOrderedItems());
      run(AppCacheService::getCustomers());
      run(AppCacheService::getProducts());
      run(AppCacheService::getCategories());
    };
    fill();
    // Refused: the most-ordered list goes all the same; customers and products stay.
    QVERIFY(!run(PosOrders::createOrder({})));
    QCOMPARE(run(PosCustomers::addCustomer({{"name", "x"}})), std::nullopt);
    QCOMPARE(run(PosProducts::updateProduct("p1", {})), std::nullopt);
    fill();
    QCOMPARE(asked("/v1/orders/most-ordered?limit=24"), 2);
    QCOMPARE(asked("/v1/customers"), 1);
    QCOMPARE(asked("/v1/products"), 1);
    QCOMPARE(asked("/v1/categories"), 1);

    // Answered with the record: customers and products go; a variant write always drops products.
    answers_["/v1/customers"] = envelope(QJsonArray{});
    // Adding a customer posts to the same target that the customer list is read from, so the
    // method has to be checked before answers_ is searched. Otherwise the write would get the
    // empty list back instead of a record.
    fake_.setHandler([this](const SeenRequest& r) {
      if (r.method == "POST" && r.target == "/v1/customers")
        return FakeHttpServer::json(201, envelope(QJsonObject{{"id", "k9"}, {"name", "New"}}));
      // Every PUT is answered with a product record, which is what updateProduct needs to count as
      // answered.
      if (r.method == "PUT") return FakeHttpServer::json(200, envelope(product("p1", "2024-01-01T00:00:00Z")));
      if (answers_.contains(r.target)) return FakeHttpServer::json(200, answers_.value(r.target));
      return FakeHttpServer::json(400, refusal("not scripted"));
    });
    QVERIFY(run(PosCustomers::addCustomer({{"name", "New"}})));
    QVERIFY(run(PosProducts::updateProduct("p1", {{"name", "x"}})));
    fill();
    QCOMPARE(asked("/v1/customers"), 2);
    QCOMPARE(asked("/v1/products"), 2);
    // Neither delete is scripted, so both are refused, and still the next fill asks for the
    // products a third time and the categories a second time.
    run(PosProducts::deleteVariant("v1"));
    run(PosCategories::deleteCategory("c1"));
    fill();
    QCOMPARE(asked("/v1/products"), 3);
    QCOMPARE(asked("/v1/categories"), 2);
  }

  // A successful import drops the category list and every product list; a refused one nothing.
  void importDropsTheCatalogueOnlyWhenItSucceeds() {
    QTemporaryDir dir;
    QFile file(dir.filePath("menu.xlsx"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The fake server does not parse the upload, so any bytes in an existing file will do.
    file.write("xlsx");
    file.close();
    answers_["/v1/products"] = envelope(products(1));
    answers_["/v1/categories"] = envelope(QJsonArray{});
    run(AppCacheService::getProducts());
    run(AppCacheService::getCategories());
    run(PosProducts::importProducts(file.fileName()));  // refused: not scripted
    run(AppCacheService::getProducts());
    run(AppCacheService::getCategories());
    // After the refused import the list still comes from the cache, so the count stays at the one
    // read made before it.
    QCOMPARE(asked("/v1/products"), 1);
    // This inner success is the number of imported rows inside the payload, not the flag that
    // envelope() puts around it.
    answers_["/v1/products/import"] = envelope(QJsonObject{{"success", 3}, {"failed", 0}});
    run(PosProducts::importProducts(file.fileName()));
    run(AppCacheService::getProducts());
    run(AppCacheService::getCategories());
    QCOMPARE(asked("/v1/products"), 2);
    QCOMPARE(asked("/v1/categories"), 2);
  }

  void warmUpFillsTheCatalogueAndStaff() {
    answers_["/v1/categories"] = envelope(QJsonArray{});
    answers_["/v1/products"] = envelope(products(2));
    // The staff list sits under a staff key inside the payload, while the delivery list is the
    // payload itself; the client has to read both shapes.
    answers_["/v1/staff"] = envelope(QJsonObject{{"staff", QJsonArray{QJsonObject{{"id", "s1"}, {"name", "Ana"}}}}});
    answers_["/v1/staff/delivery"] = envelope(QJsonArray{QJsonObject{{"id", "d1"}, {"name", "Dev"}}});
    run(AppCacheService::warmUp());
    // One request each for categories, products, staff and delivery staff. The reads in the loop
    // must add none, so the total is the same at the end.
    QCOMPARE(fake_.requests().size(), 4);
    for (int i = 0; i < 2; ++i) {
      QCOMPARE(run(AppCacheService::getStaff()).size(), 1);
      QCOMPARE(run(AppCacheService::getDeliveryStaff()).size(), 1);
      QCOMPARE(run(AppCacheService::getProducts()).size(), 2);
    }
    QCOMPARE(fake_.requests().size(), 4);
  }

  // --- AppUserDB ---

  void staffListsAndNames() {
    // d1 is in both lists under different names, so a lookup by id shows which list was read last.
    answers_["/v1/staff"] =
        envelope(QJsonObject{{"staff", QJsonArray{QJsonObject{{"id", "s1"}, {"name", "Ana"}},
                                                  QJsonObject{{"id", "d1"}, {"name", "Staff Dev"}}}}});
    answers_["/v1/staff/delivery"] = envelope(QJsonArray{QJsonObject{{"id", "d1"}, {"name", "Driver Dev"}}});
    // Without a current user the name reads "N/A". With a user id but no staff list held there is
    // no name at all, so callers have two cases to tell apart.
    DB::main().remove("currentUserId");
    QCOMPARE(MainDB::currentUserName(), std::optional<QString>("N/A"));
    MainDB::setCurrentUserId(QStringLiteral("s1"));
    QCOMPARE(MainDB::currentUserName(), std::nullopt);  // nothing held yet

    // Three calls cost one request, and the list they leave behind is also what the current user's
    // name is looked up in.
    for (int i = 0; i < 3; ++i) QCOMPARE(run(AppUserDB::fetchAll()).size(), 2);
    QCOMPARE(asked("/v1/staff"), 1);
    QCOMPARE(MainDB::currentUserName(), std::optional<QString>("Ana"));

    // The people from both lists share one lookup, where the later read replaces the earlier name:
    // "Staff Dev", then "Driver Dev" once the delivery list is read.
    QCOMPARE(AppUserDB::get(QStringLiteral("d1"))->name, QStringLiteral("Staff Dev"));
    run(AppUserDB::fetchDeliveryPersons());
    QCOMPARE(AppUserDB::get(QStringLiteral("d1"))->name, QStringLiteral("Driver Dev"));
    QCOMPARE(AppUserDB::get(std::nullopt), std::nullopt);
    QCOMPARE(AppUserDB::get(QStringLiteral("nobody")), std::nullopt);

    // A refresh asks again although the list is still held, and the staff name takes the place of
    // the driver's.
    run(AppUserDB::refresh());
    QCOMPARE(asked("/v1/staff"), 2);
    QCOMPARE(AppUserDB::get(QStringLiteral("d1"))->name, QStringLiteral("Staff Dev"));
    // Clearing the caches also empties the lookup by id, not just the lists.
    AppCacheService::clearAll();
    QCOMPARE(AppUserDB::get(QStringLiteral("s1")), std::nullopt);
  }

  // --- TableDB ---

  void tableMirror() {
    // The tables arrive unsorted and one is inactive, so the case covers ordering and filtering
    // together.
    answers_["/v1/tables"] =
        envelope(QJsonArray{QJsonObject{{"id", "t2"}, {"tableNumber", "2"}, {"sectionId", "a"}, {"isActive", true}},
                            QJsonObject{{"id", "t10"}, {"tableNumber", "10"}, {"sectionId", "b"}, {"isActive", true}},
                            QJsonObject{{"id", "t1"}, {"tableNumber", "1"}, {"sectionId", "a"}, {"isActive", true}},
                            QJsonObject{{"id", "t3"}, {"tableNumber", "3"}, {"sectionId", "a"}, {"isActive", false}}});
    answers_["/v1/tables/sections"] =
        envelope(QJsonArray{QJsonObject{{"id", "b"}, {"name", "Bar"}, {"displayOrder", 2}},
                            QJsonObject{{"id", "a"}, {"name", "Hall"}, {"displayOrder", 1}},
                            QJsonObject{{"id", "c"}, {"name", "Closed"}, {"displayOrder", 0}, {"isActive", false}}});
    // The spy is set up before the refresh because the whole refresh must signal a change of the
    // tables exactly once.
    QSignalSpy tablesChanged(&TableDB::tables(), &ChangeNotifier::changed);
    run(TableDB::refresh());
    QCOMPARE(tablesChanged.size(), 1);
    QStringList numbers;
    for (const auto& t : TableDB::getAllTables()) numbers << t.tableNumber;
    // Table numbers are sorted as text, so "10" comes before "2". The inactive table 3 is left
    // out.
    QCOMPARE(numbers, (QStringList{"1", "10", "2"}));
    // Section a has three tables, but the inactive one is not counted.
    QCOMPARE(TableDB::getTablesBySection("a").size(), 2);
    // A lookup by id still finds the inactive table that the lists leave out.
    QVERIFY(TableDB::getTable("t3"));
    // The closed section is left out although its display order would put it first. The other two
    // do not say whether they are active and count as active; Hall leads with order 1.
    QCOMPARE(TableDB::getAllSections().size(), 2);
    QCOMPARE(TableDB::getAllSections().first().name, QStringLiteral("Hall"));
  }

  void tableSaves() {
    answers_["/v1/tables"] = envelope(
        QJsonArray{QJsonObject{{"id", "t1"}, {"tableNumber", "1"}, {"currentOrderId", "o1"}, {"status", "occupied"}}});
    answers_["/v1/tables/sections"] = envelope(QJsonArray{});
    run(TableDB::refresh());
    // Forgets the requests of the first refresh, so that index 0 below is the first request a save
    // makes.
    fake_.clear();

    // Not the table's current order: nothing is sent.
    QVERIFY(run(TableDB::removeOrderFromTable("t1", "o2")));
    QVERIFY(fake_.requests().isEmpty());

    // Writes are answered with the body that was sent, so the client gets its own record back as
    // the saved one. Other requests are the reads that follow a save.
    fake_.setHandler([this](const SeenRequest& r) {
      if (r.method == "PUT" || r.method == "POST")
        return FakeHttpServer::json(r.method == "POST" ? 201 : 200, envelope(QJsonDocument::fromJson(r.body).object()));
      return FakeHttpServer::json(200, answers_.value(r.target));
    });
    // Freeing the table is one PUT that sets it to available, followed by a new read of the tables
    // and then of the sections. The checks depend on that order.
    QVERIFY(run(TableDB::removeOrderFromTable("t1", "o1")));
    QCOMPARE(fake_.requests()[0].method, QByteArray("PUT"));
    QCOMPARE(fake_.requests()[0].target, QStringLiteral("/v1/tables/t1"));
    QCOMPARE(QJsonDocument::fromJson(fake_.requests()[0].body)["status"].toString(), QStringLiteral("available"));
    QCOMPARE(fake_.requests()[1].target, QStringLiteral("/v1/tables"));
    QCOMPARE(fake_.requests()[2].target, QStringLiteral("/v1/tables/sections"));

    // A table not held is added.
    fake_.clear();
    QVERIFY(run(TableDB::saveTable(RestaurantTable::make("9", "a", 2))));
    QCOMPARE(fake_.requests()[0].method, QByteArray("POST"));
    QCOMPARE(fake_.requests()[0].target, QStringLiteral("/v1/tables"));
    // The POST and the two reads that follow a successful save.
    QCOMPARE(fake_.requests().size(), 3);

    // A refusal comes back and nothing is read again.
    fake_.clear();
    fake_.setHandler(
        [](const SeenRequest&) { return FakeHttpServer::json(400, refusal("capacity must be at least 1")); });
    const auto refused = run(TableDB::saveTable(RestaurantTable::make("8", "a", 0)));
    QVERIFY(!refused);
    QCOMPARE(refused.error().message, QStringLiteral("capacity must be at least 1"));
    // Only the POST itself: after a refusal the mirror is left as it was.
    QCOMPARE(fake_.requests().size(), 1);
  }

  // --- TableOrderDB ---

  void shadowsMergeWithTheServer() {
    // B is known to both sides, A only to the server. Of the local orders C is active and D
    // completed, so the four ids cover each way an order can take through the merge.
    QJsonObject fromServer = order("B", "t1");
    answers_["/v1/orders/active"] = envelope(QJsonArray{order("A"), fromServer});
    TableOrderDB::orders().set({});
    TableOrderDB::saveOrder(shadow("B", TableOrderStatus::active, true));
    TableOrderDB::saveOrder(shadow("C", TableOrderStatus::active));
    TableOrderDB::saveOrder(shadow("D", TableOrderStatus::completed));
    // Created after the saves so that their own signals are not counted; the refresh must signal
    // only once.
    QSignalSpy changes(&TableOrderDB::orders(), &ChangeNotifier::changed);
    run(TableOrderDB::refresh());
    QCOMPARE(changes.size(), 1);
    const auto merged = TableOrderDB::getAllOrders();
    QStringList ids;
    for (const auto& o : merged) ids << o.id;
    // A is taken from the server, B is held once, and C stays because it is active. D is completed
    // and not on the server, so it goes.
    QCOMPARE(ids, (QStringList{"A", "B", "C"}));
    const TableOrder b = merged[1];
    // For an order on both sides the server's values win: the local settled mark and the local
    // driver are both replaced.
    QVERIFY(!b.isSettled);
    QCOMPARE(b.deliveryPersonId, std::optional<QString>("server-driver"));
    QCOMPARE(b.tableId, QStringLiteral("t1"));
    QCOMPARE(b.total, 1050.0);
    // The 250 milliseconds of the server's time must survive the reading.
    QCOMPARE(b.createdAt, QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC).toMSecsSinceEpoch() + 250);
    QCOMPARE(b.orderType, OrderType::dineIn);

    // The server cannot be read: only the active local shadows remain.
    answers_.clear();
    TableOrderDB::saveOrder(shadow("E", TableOrderStatus::completed));
    run(TableOrderDB::refresh());
    ids.clear();
    for (const auto& o : TableOrderDB::getAllOrders()) ids << o.id;
    QCOMPARE(ids, (QStringList{"A", "B", "C"}));
  }

  // A shadow of a stored order that the server no longer lists as open was settled or voided
  // (on another till, say): a refresh drops it, unless it was written on this device while the
  // server was being asked, or the server could not be asked at all. A shadow only this device
  // knows stays.
  void shadowsOfOrdersSettledElsewhereGo() {
    TableOrder settled = shadow("S", TableOrderStatus::active);
    settled.stored = true;
    TableOrder justSaved = shadow("N", TableOrderStatus::active);
    justSaved.stored = true;
    TableOrderDB::orders().set({settled, shadow("L", TableOrderStatus::active)});

    answers_["/v1/orders/active"] = envelope(QJsonArray{order("A")});
    fake_.setHandler([this](const SeenRequest& r) {
      FakeReply reply = FakeHttpServer::json(200, answers_.value(r.target));
      // The delay keeps the question open long enough for the save below to fall between the
      // request and its answer.
      reply.delayMs = 300;
      return reply;
    });
    // The refresh is held here and only run to its end further down, after the save.
    auto refreshing = TableOrderDB::refresh();
    // Saved while the question is out: the answer cannot know it yet.
    TableOrderDB::saveOrder(justSaved);
    run(std::move(refreshing));
    QStringList ids;
    for (const auto& o : TableOrderDB::getAllOrders()) ids << o.id;
    // S is stored but missing from the answer, so it goes. L is not marked as stored, so its
    // absence says nothing. N is stored and missing too, but was saved while the request was out.
    QCOMPARE(ids, (QStringList{"A", "L", "N"}));

    // A failed read is no proof that an order was settled, so S is kept this time.
    fake_.setHandler([](const SeenRequest&) { return FakeHttpServer::json(500, refusal("Internal server error")); });
    TableOrderDB::orders().set({settled});
    run(TableOrderDB::refresh());
    QCOMPARE(TableOrderDB::getAllOrders().size(), 1);
  }

  void shadowEdits() {
    TableOrderDB::orders().set({});
    TableOrderDB::saveOrder(shadow("X", TableOrderStatus::active));
    TableOrderDB::saveOrder(shadow("Y", TableOrderStatus::active));
    // Saving under an id already held replaces that order instead of adding a second one, so the
    // size stays 2.
    TableOrder changed = shadow("X", TableOrderStatus::active);
    changed.total = 99;
    TableOrderDB::saveOrder(changed);
    QCOMPARE(TableOrderDB::getAllOrders().size(), 2);
    QCOMPARE(TableOrderDB::getOrder("X")->total, 99.0);
    // Closing only marks the order as completed; it can still be looked up until it is deleted.
    TableOrderDB::closeOrder("X");
    QCOMPARE(TableOrderDB::getOrder("X")->status, TableOrderStatus::completed);
    // The caller gets its own list, so emptying it must leave the store with both orders.
    QList<TableOrder> copy = TableOrderDB::getAllOrders();
    copy.clear();
    QCOMPARE(TableOrderDB::getAllOrders().size(), 2);
    TableOrderDB::deleteOrder("X");
    QCOMPARE(TableOrderDB::getOrder("X"), std::nullopt);
    QCOMPARE(TableOrderDB::getAllOrders().size(), 1);
  }
};

NORVALE_TEST(TstCachesAndStores)
#include "tst_caches_and_stores.moc"
