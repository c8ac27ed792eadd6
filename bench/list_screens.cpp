// The list screens of a year-old store against an empty one, offscreen, through the real
// screens against the real server of this build: for each list, from the tap (or the screen
// made) to its first screen of rows shown and painted, and how much the client's resident
// memory (VmRSS) grew meanwhile. Each run shows a screen on the empty store and then on the
// large one, back to back, so the two figures of a pair share the machine's state.
//
// The large store: `norvale-bench-seed` writes N past orders over three years into the demo
// store, then customers (every tenth owing), vendors, purchases (some cancelled) and expenses
// over the same years go in through the API; the result is kept in DIR (default
// /tmp/norvale-bench-lists-store-N) and copied on later runs.
//
//   norvale-bench-lists [--orders N] [--customers C] [--purchases P] [--expenses E] [--runs K]
//                       [--store-cache DIR]

#include <malloc.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdio>
#include <functional>

#include "backoffice/credits_page.h"
#include "backoffice/customers_screen.h"
#include "backoffice/expenses_screen.h"
#include "backoffice/purchases_screen.h"
#include "core/session/auth_repository.h"
#include "core/storage/box.h"
#include "core/storage/main_db.h"
#include "kept_store.h"
#include "orders/orders_index.h"
#include "screen_bench.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"
#include "store_seed.h"
#include "support/client_helpers.h"
#include "support/test_server.h"

using namespace norvale;
using namespace norvale::test;
using namespace norvale::bench;

namespace {

constexpr double kTargetMs = 300;
constexpr double kTargetMb = 50;

[[noreturn]] void die(const QString& why) {
  std::fprintf(stderr, "%s\n", qPrintable(why));
  std::exit(1);
}

// The client's resident memory, in MB.
double rssMb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
  }
  return 0;
}

void drain() {
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

struct Sizes {
  int orders = 1'000'000;
  int customers = 5000;
  int purchases = 2000;
  int expenses = 3000;
};

// Customers, vendors, purchases and expenses through the API, spread over three years.
void seedBackOffice(TestServer& server, const Sizes& sizes) {
  const QString token = server.ownerToken();
  for (int i = 0; i < sizes.customers; ++i) {
    const ServerReply made = server.post(QStringLiteral("/v1/customers"),
                                         {{"name", QStringLiteral("Customer %1").arg(i, 5, 10, QChar('0'))},
                                          {"phone", QStringLiteral("+9715%1").arg(i, 8, 10, QChar('0'))}},
                                         token);
    if (made.status != 201) die(QStringLiteral("customer %1 refused: %2").arg(i).arg(QString::fromUtf8(made.body)));
    if (i % 10 == 0) {
      const QString id = made.data()[QStringLiteral("id")].toString();
      server.request("PUT", QStringLiteral("/v1/customers/") + id, {{"creditAdjustment", 1000 + i}}, token);
    }
  }
  QStringList vendors;
  for (int i = 0; i < 50; ++i) {
    const ServerReply made =
        server.post(QStringLiteral("/v1/vendors"),
                    {{"name", QStringLiteral("Vendor %1").arg(i)}, {"phone", QStringLiteral("+97150%1").arg(i, 7, 10, QChar('0'))}},
                    token);
    if (made.status != 201) die(QStringLiteral("vendor refused: ") + QString::fromUtf8(made.body));
    vendors << made.data()[QStringLiteral("id")].toString();
  }
  const QDateTime now = QDateTime::currentDateTime();
  const qint64 span = 3LL * 365 * 24 * 3600;
  for (int i = 0; i < sizes.purchases; ++i) {
    const qint64 unit = 1500 + i % 300;
    const qint64 subtotal = 2 * unit;
    const qint64 tax = (subtotal * 5 + 50) / 100;
    const QDateTime when = now.addSecs(-span * (i + 1) / (sizes.purchases + 1));
    const QJsonArray items{QJsonObject{{"productId", QStringLiteral("custom-stock-%1").arg(i % 40)},
                                       {"productName", QStringLiteral("Stock %1").arg(i % 40)},
                                       {"quantity", 2},
                                       {"unitPrice", unit},
                                       {"taxRate", 5},
                                       {"taxAmount", tax},
                                       {"total", subtotal + tax}}};
    const ServerReply made = server.post(
        QStringLiteral("/v1/purchases"),
        {{"vendorId", vendors[i % vendors.size()]},
         {"vendorName", QStringLiteral("Vendor %1").arg(i % vendors.size())},
         {"purchaseNo", QStringLiteral("PO-%1").arg(i, 5, 10, QChar('0'))},
         {"items", items},
         {"subtotal", subtotal},
         {"taxRate", 5},
         {"taxAmount", tax},
         {"totalAmount", subtotal + tax},
         {"status", i % 9 == 0 ? "cancelled" : (i % 3 == 0 ? "pending" : "received")},
         {"createdAt", when.toOffsetFromUtc(when.offsetFromUtc()).toString(Qt::ISODate)}},
        token);
    if (made.status != 201) die(QStringLiteral("purchase refused: ") + QString::fromUtf8(made.body));
  }
  for (int i = 0; i < sizes.expenses; ++i) {
    const QDateTime when = now.addSecs(-span * (i + 1) / (sizes.expenses + 1));
    const ServerReply made = server.post(QStringLiteral("/v1/expenses"),
                                         {{"category", i % 2 ? "rent" : "utilities"},
                                          {"description", QStringLiteral("Expense %1").arg(i)},
                                          {"amount", 5000 + i},
                                          {"paymentSource", "credit"},
                                          {"expenseDate", when.toOffsetFromUtc(when.offsetFromUtc()).toString(Qt::ISODate)}},
                                         token);
    if (made.status != 201) die(QStringLiteral("expense refused: ") + QString::fromUtf8(made.body));
  }
}

void prepareLargeStore(TestServer& server, const Sizes& sizes, const QString& cache) {
  QElapsedTimer t;
  t.start();
  const QString kept = QDir(cache).filePath(QStringLiteral("pos.db"));
  (void)dropStoreOfAnOlderSeeder(kept.toStdString());
  if (QFile::exists(kept)) {
    if (!server.restartServer([&](const QString& data) { return copyStore(cache, data); }))
      die(QStringLiteral("server did not come back on the kept store: ") + server.error());
    std::printf("large store copied from %s in %.1f s\n", qPrintable(cache), t.elapsed() / 1000.0);
    return;
  }
  const bool seeded = server.restartServer([&](const QString& data) {
    return runHistorySeeder(
        data, {QStringLiteral("--orders"), QString::number(sizes.orders), QStringLiteral("--years"), QStringLiteral("3")});
  });
  if (!seeded) die(QStringLiteral("the history was not seeded: ") + server.error());
  seedBackOffice(server, sizes);
  if (!server.restartServer([&](const QString& data) { return QDir().mkpath(cache) && copyStore(data, cache); }))
    die(QStringLiteral("the seeded store was not kept: ") + server.error());
  std::printf("large store seeded and kept in %s in %.1f s\n", qPrintable(cache), t.elapsed() / 1000.0);
}

// The owner signed in on the client against `server`.
void useStore(TestServer& server) {
  server.useForClient();
  if (!run(AuthRepository::instance().login(QStringLiteral("1111"), DemoStaff::ownerId)))
    die(QStringLiteral("owner sign-in failed"));
  MainDB::setCurrentUserId(DemoStaff::ownerId);
}

struct Sample {
  double ms = 0;
  double mb = 0;
};

struct Figure {
  QString name;
  Stats emptyMs, largeMs, emptyMb, largeMb;
};

// One list on the screen: `prepare` builds what comes before the tap (untimed) and returns the
// screen to put up, `tap` starts the timed part, `ready` says when its first screen is there.
struct ListScreen {
  QString name;
  std::function<QWidget*()> prepare;
  std::function<void(QWidget*)> tap;
  std::function<bool(QWidget*)> ready;
};

Sample measure(const ListScreen& screen) {
  RootWindow* window = Navigator::instance().window();
  Navigator::instance().setRoot(new QWidget);
  drain();
  QWidget* shown = screen.prepare();
  Navigator::instance().setRoot(shown);
  drain();
  malloc_trim(0);
  const double before = rssMb();
  QElapsedTimer t;
  t.start();
  if (screen.tap) screen.tap(shown);
  if (!waitUntil([&] { return screen.ready(shown); }, 120000)) die(screen.name + QStringLiteral(" never showed"));
  window->repaint();
  Sample s{elapsedMs(t), rssMb() - before};
  return s;
}

ListScreen ordersTab(const QString& name, OrdersTab tab) {
  return {name,
          [] {
            auto* index = new OrdersIndex([](const OrderModel&) {});
            waitUntil([index] { return index->currentList() && !index->currentList()->isLoading(); }, 120000);
            return index;
          },
          [tab](QWidget* w) { static_cast<OrdersIndex*>(w)->selectTab(tab); },
          [tab](QWidget* w) {
            auto* index = static_cast<OrdersIndex*>(w);
            return index->selectedTab() == tab && index->currentList() && !index->currentList()->isLoading();
          }};
}

}  // namespace

int main(int argc, char** argv) {
  norvale::bench::printStamp("norvale-bench-lists");
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  applyTheme(app);
  Sizes sizes;
  sizes.orders = argument(argc, argv, "--orders", sizes.orders);
  sizes.customers = argument(argc, argv, "--customers", sizes.customers);
  sizes.purchases = argument(argc, argv, "--purchases", sizes.purchases);
  sizes.expenses = argument(argc, argv, "--expenses", sizes.expenses);
  const int runs = std::max(1, argument(argc, argv, "--runs", 5));
  QString cache = QStringLiteral("/tmp/norvale-bench-lists-store-%1").arg(sizes.orders);
  for (int i = 1; i + 1 < argc; ++i) {
    if (qstrcmp(argv[i], "--store-cache") == 0) cache = QString::fromLocal8Bit(argv[i + 1]);
  }

  QTemporaryDir boxes;
  DB::open(boxes.path());
  DB::configs().putAll({{"shop_type", "restaurant"}, {"branch_currency", "AED"}, {"currency_multiplier", "100"}});
  MainDB::forgetCachedMoney();
  TestServer empty;
  TestServer large;
  if (!empty.start()) die(QStringLiteral("server did not start: ") + empty.error());
  if (!large.start()) die(QStringLiteral("server did not start: ") + large.error());
  prepareLargeStore(large, sizes, cache);

  RootWindow* window = Navigator::instance().window();
  window->resize(1366, 768);
  window->show();

  const QList<ListScreen> screens{
      ordersTab(QStringLiteral("orders: Paid Orders"), OrdersTab::sales),
      ordersTab(QStringLiteral("orders: Table Orders"), OrdersTab::table),
      ordersTab(QStringLiteral("orders: Takeaway Orders"), OrdersTab::takeaway),
      ordersTab(QStringLiteral("orders: Delivery Orders"), OrdersTab::delivery),
      ordersTab(QStringLiteral("orders: Voided Orders"), OrdersTab::voided),
      ordersTab(QStringLiteral("orders: Active Orders"), OrdersTab::active),
      {QStringLiteral("customers"), [] { return new QWidget; },
       [](QWidget* w) { Navigator::instance().setRoot(new CustomersIndex); Q_UNUSED(w); },
       [](QWidget*) {
         auto* c = qobject_cast<CustomersIndex*>(Navigator::instance().window()->findChild<CustomersIndex*>());
         return c && !c->isLoading();
       }},
      {QStringLiteral("customers: search \"Customer 0012\""),
       [] {
         auto* c = new CustomersIndex;
         waitUntil([c] { return !c->isLoading(); }, 120000);
         return c;
       },
       [](QWidget* w) {
         auto* c = static_cast<CustomersIndex*>(w);
         c->searchField()->setText(QStringLiteral("Customer 0012"));
         emit c->searchField()->returnPressed();
       },
       [](QWidget* w) { return !static_cast<CustomersIndex*>(w)->isLoading(); }},
      {QStringLiteral("credits: first screen"), [] { return new QWidget; },
       [](QWidget*) { Navigator::instance().setRoot(new CreditsPage); },
       [](QWidget*) {
         auto* p = Navigator::instance().window()->findChild<CreditsPage*>();
         return p && !p->isLoading();
       }},
      {QStringLiteral("credits: every debtor counted"), [] { return new QWidget; },
       [](QWidget*) { Navigator::instance().setRoot(new CreditsPage); },
       [](QWidget*) {
         auto* p = Navigator::instance().window()->findChild<CreditsPage*>();
         return p && !p->isLoading() && !p->isCounting();
       }},
      {QStringLiteral("purchases"), [] { return new QWidget; },
       [](QWidget*) {
         auto* p = new PurchaseIndex;
         // The first screen is the first page of cards and the server's figures.
         p->setProperty("listed", false);
         p->setProperty("figured", false);
         QObject::connect(p->purchasesTab(), &PurchasesTab::loaded, p, [p] { p->setProperty("listed", true); });
         QObject::connect(p, &PurchaseIndex::figuresRead, p, [p] { p->setProperty("figured", true); });
         Navigator::instance().setRoot(p);
       },
       [](QWidget*) {
         auto* p = Navigator::instance().window()->findChild<PurchaseIndex*>();
         return p && p->property("listed").toBool() && p->property("figured").toBool();
       }},
      {QStringLiteral("expenses (this month)"), [] { return new QWidget; },
       [](QWidget*) {
         auto* e = new ExpensesIndex;
         e->applyPreset(ExpenseRangePreset::month);
         e->setProperty("read", false);
         QObject::connect(e, &ExpensesIndex::reportLoaded, e, [e] { e->setProperty("read", true); });
         Navigator::instance().setRoot(e);
       },
       [](QWidget*) {
         auto* e = Navigator::instance().window()->findChild<ExpensesIndex*>();
         return e && e->property("read").toBool() && !e->isLoading();
       }},
  };

  QList<Figure> figures;
  for (const ListScreen& s : screens) figures.append({s.name, {}, {}, {}, {}});
  double largestRss = 0;
  for (int run = 0; run < runs; ++run) {
    for (int i = 0; i < screens.size(); ++i) {
      useStore(empty);
      const Sample a = measure(screens[i]);
      useStore(large);
      const Sample b = measure(screens[i]);
      figures[i].emptyMs.add(a.ms);
      figures[i].emptyMb.add(a.mb);
      figures[i].largeMs.add(b.ms);
      figures[i].largeMb.add(b.mb);
      largestRss = std::max(largestRss, rssMb());
    }
  }

  std::printf("\nlist screens at 1366x768, %d runs; each pair back to back: the empty store, then %d orders over three "
              "years, %d customers, %d purchases, %d expenses\n",
              runs, sizes.orders, sizes.customers, sizes.purchases, sizes.expenses);
  std::printf("%-36s | %-30s | %-30s | %s\n", "screen (to its first screen painted)", "empty: median (worst) RSS+",
              "large: median (worst) RSS+", "target < 300 ms, < 50 MB");
  for (const Figure& f : figures) {
    const bool met = f.largeMs.median() < kTargetMs && f.largeMb.worst() < kTargetMb;
    std::printf("%-36s | %7.1f ms (%7.1f) %+6.1f MB | %7.1f ms (%7.1f) %+6.1f MB | %s\n", qPrintable(f.name),
                f.emptyMs.median(), f.emptyMs.worst(), f.emptyMb.worst(), f.largeMs.median(), f.largeMs.worst(),
                f.largeMb.worst(), met ? "met" : "NOT met");
  }
  std::printf("client VmRSS: %.1f MB at the end, largest %.1f MB\n", rssMb(), largestRss);

  // What the server alone takes for each list's first read (straight to it, not through the
  // client), so that its share of the figures above can be told apart.
  const auto [monthStart, monthEnd] = expensePresetRange(ExpenseRangePreset::month, QDateTime::currentDateTime());
  const auto zoned = [](const QDateTime& t) {
    return QString::fromLatin1(QUrl::toPercentEncoding(t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODate)));
  };
  const QStringList reads{QStringLiteral("/v1/orders/sales?limit=30&offset=0"),
                          QStringLiteral("/v1/orders/table?limit=30&offset=0"),
                          QStringLiteral("/v1/orders/takeaway?limit=30&offset=0"),
                          QStringLiteral("/v1/orders/delivery?limit=30&offset=0"),
                          QStringLiteral("/v1/orders?status=voided&limit=30&offset=0"),
                          QStringLiteral("/v1/orders/active?limit=30&offset=0"),
                          QStringLiteral("/v1/customers?limit=100&offset=0"),
                          QStringLiteral("/v1/customers?limit=500&offset=0"),
                          QStringLiteral("/v1/purchases?limit=50&offset=0"),
                          QStringLiteral("/v1/purchases/summary"),
                          QStringLiteral("/v1/expenses/report?startDate=") + zoned(monthStart) +
                              QStringLiteral("&endDate=") + zoned(monthEnd)};
  for (TestServer* server : {&empty, &large}) {
    const QString token = server->ownerToken();
    for (const QString& path : reads) {
      Stats ms;
      qsizetype bytes = 0;
      for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        bytes = server->get(path, token).body.size();
        ms.add(elapsedMs(t));
      }
      std::printf("server alone, %s store: GET %-48s median %7.1f ms (worst %7.1f), %lld bytes\n",
                  server == &empty ? "empty" : "large", qPrintable(path.left(48)), ms.median(), ms.worst(),
                  static_cast<long long>(bytes));
    }
  }
  return 0;
}
