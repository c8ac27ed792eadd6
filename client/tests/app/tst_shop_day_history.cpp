// A shop's day on a store a year old, through the client against the real server: a year of
// sales written behind the day's own, customers (some owing), and the orders lists, customers
// and credits read from it a page at a time.

#include <QDir>
#include <QProcess>
#include <QScrollBar>
#include <QSet>

#include "app/shop_day_fixture.h"
#include "backoffice/credits_page.h"
#include "backoffice/customers_screen.h"
#include "orders/orders_index.h"
#include "shell/shell_screens.h"
#include "support/programs.h"

using namespace norvale;
using namespace norvale::test;

constexpr int kHistoryOrders = 20000;
constexpr int kHistoryCustomers = 150;

class TstShopDayHistory : public QObject, ShopDayFixture {
  Q_OBJECT

 private slots:
  void initTestCase() {
    openTheDay();
    // The day's own sales, one refunded in full and one voided, for the lists to put on top.
    const QJsonObject cash = sellThroughTheServer(QStringLiteral("Flat White"), 2, QStringLiteral("cash"));
    const QJsonObject card = sellThroughTheServer(QStringLiteral("Espresso"), 1, QStringLiteral("card"));
    QVERIFY(!cash.isEmpty() && !card.isEmpty());
    QVERIFY(!sellThroughTheServer(QStringLiteral("Shakshuka"), 1, QStringLiteral("cash")).isEmpty());
    const qint64 paid = card["grandTotal"].toInteger();
    QCOMPARE(refundThroughTheServer(card["id"].toString(), paid, QStringLiteral("Spilled")), 200);
    QCOMPARE(voidThroughTheServer(cash["id"].toString(), QStringLiteral("Rung up twice")), 200);
  }

  void cleanupTestCase() { closeTheDay(); }

  // The store a year old: a year of sales written behind the day (with the server stopped, as
  // the benchmarks' seeder writes it), then customers, some owing, purchases (some cancelled)
  // and expenses through the API.
  void aYearOfHistoryBehindTheDay() {
    const bool seeded = app_.server().restartServer([](const QString& data) {
      QProcess seed;
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert(QStringLiteral("POS_LOCAL_SECRET_KEY"), QStringLiteral("client-test-machine-key"));
      seed.setProcessEnvironment(env);
      seed.start(historySeedBinary(), {QStringLiteral("--store"), QDir(data).filePath(QStringLiteral("pos.db")),
                                       QStringLiteral("--orders"), QString::number(kHistoryOrders),
                                       QStringLiteral("--years"), QStringLiteral("1")});
      return seed.waitForFinished(120000) && seed.exitCode() == 0;
    });
    QVERIFY2(seeded, qPrintable(app_.server().error()));
    for (int i = 0; i < kHistoryCustomers; ++i) {
      const ServerReply made = app_.server().post(
          "/v1/customers",
          {{"name", QStringLiteral("History Customer %1").arg(i, 4, 10, QChar('0'))},
           {"phone", QStringLiteral("+97156%1").arg(i, 7, 10, QChar('0'))}},
          token_);
      QCOMPARE(made.status, 201);
      if (i % 10 == 0) {
        QCOMPARE(app_.server()
                     .request("PUT", "/v1/customers/" + made.data()["id"].toString(), {{"creditAdjustment", 500 + i}},
                              token_)
                     .status,
                 200);
      }
    }
    QVERIFY(app_.server().get("/v1/orders/sales?limit=1&offset=" + QString::number(kHistoryOrders / 2), token_)
                .data()
                .toArray()
                .size() == 1);
  }

  // Every orders list on it: the newest page first, as the server orders it (the day's own
  // sales on top), the paid list without voided orders and with refunds shown net, and the
  // next page read as the grid scrolls, with cards only for what is in sight.
  void theOrderListsOnTheYearOldStore() {
    auto* index = openShellScreen<OrdersIndex>(shell_screen_keys::kOrders);
    QVERIFY(index);
    const QList<std::pair<OrdersTab, QString>> lists{
        {OrdersTab::sales, "/v1/orders/sales"},       {OrdersTab::table, "/v1/orders/table"},
        {OrdersTab::takeaway, "/v1/orders/takeaway"}, {OrdersTab::delivery, "/v1/orders/delivery"},
        {OrdersTab::voided, "/v1/orders?status=voided"}, {OrdersTab::active, "/v1/orders/active"}};
    for (const auto& [tab, route] : lists) {
      index->selectTab(tab);
      OrdersListView* list = index->currentList();
      QTRY_VERIFY_WITH_TIMEOUT(!list->isLoading(), 20000);
      QVERIFY2(!list->errorText(), qPrintable(list->errorText().value_or(QString())));
      QStringList newest;
      const QString page = route + (route.contains('?') ? "&" : "?") + "limit=60&offset=0";
      for (const QJsonValue& o : app_.server().get(page, token_).data().toArray()) {
        const bool voided = o["status"].toString() == "voided" || o["paymentStatus"].toString() == "voided";
        if (tab != OrdersTab::sales || !voided) newest << o["id"].toString();
      }
      QStringList shown;
      for (const OrderModel& o : list->orders()) shown << o.id;
      QVERIFY2(shown.size() <= kOrdersPageSize, qPrintable(route));
      QCOMPARE(shown, newest.mid(0, shown.size()));
      for (OrderCard* card : list->grid()->cards()) {
        const OrderModel& o = card->order();
        if (o.refundedAmount > 0 && !o.isVoided()) {
          QCOMPARE(card->findChild<Currency*>("orderCardTotal")->amountText(), toDisplayPrice(o.netTotal()));
          QVERIFY(card->findChild<Currency*>("orderCardRefunded"));
        }
      }
    }
    index->selectTab(OrdersTab::sales);
    OrdersListView* paid = index->currentList();
    QTRY_VERIFY_WITH_TIMEOUT(!paid->isLoading(), 20000);
    QVERIFY(paid->hasMore());
    QCOMPARE(paid->orders().first().createdAt.date(), QDate::currentDate());
    bool refundShown = false;
    for (const OrderModel& o : paid->orders()) refundShown = refundShown || o.refundedAmount > 0;
    QVERIFY2(refundShown, "the day's refund is among the newest paid orders");
    const qsizetype first = paid->orders().size();
    for (int i = 0; i < 3; ++i) {
      QScrollBar* bar = paid->grid()->verticalScrollBar();
      bar->setValue(bar->maximum());
      QTRY_VERIFY_WITH_TIMEOUT(!paid->isLoadingMore(), 20000);
    }
    QVERIFY(paid->orders().size() > first);
    QVERIFY(paid->grid()->cards().size() < paid->orders().size());
    QSet<QString> ids;
    for (const OrderModel& o : paid->orders()) ids.insert(o.id);
    QCOMPARE(ids.size(), paid->orders().size());
    for (int i = 1; i < paid->orders().size(); ++i) {
      QVERIFY(paid->orders()[i - 1].createdAt >= paid->orders()[i].createdAt);
    }
  }

  // Customers and credits on it: a page of customers, the searched one found, and every
  // customer who owes counted in the credits.
  void customersAndCreditsOnTheYearOldStore() {
    auto* customers = openShellScreen<CustomersIndex>(shell_screen_keys::kCustomers);
    QVERIFY(customers);
    QTRY_VERIFY_WITH_TIMEOUT(!customers->isLoading(), 20000);
    QVERIFY(!customers->errorText());
    QCOMPARE(customers->shownCustomers().size(), CustomersIndex::kPageSize);
    QVERIFY(customers->hasMore());
    customers->searchField()->setText(QStringLiteral("History Customer 0042"));
    emit customers->searchField()->returnPressed();
    QTRY_VERIFY_WITH_TIMEOUT(!customers->isLoading(), 20000);
    QCOMPARE(customers->shownCustomers().size(), 1);
    QCOMPARE(customers->shownCustomers().first().fullName, QStringLiteral("History Customer 0042"));

    auto* credits = openShellScreen<CreditsPage>(shell_screen_keys::kCredits);
    QVERIFY(credits);
    QTRY_VERIFY_WITH_TIMEOUT(!credits->isLoading() && !credits->isCounting(), 20000);
    QVERIFY(!credits->errorText());
    qint64 owed = 0;
    int owing = 0;
    for (const QJsonValue& c : app_.server().get("/v1/customers", token_).data().toArray()) {
      const auto customer = POSCustomer::fromJson(c.toObject());
      if (customer && customer->creditBalance > 0) {
        ++owing;
        owed += qRound64(customer->creditBalance);
      }
    }
    QCOMPARE(credits->shownCustomers().size(), owing);
    QCOMPARE(qRound64(credits->totalOutstanding()), owed);
  }
};

NORVALE_TEST(TstShopDayHistory)
#include "tst_shop_day_history.moc"
