// The list screens of a year-old store against an empty one, offscreen, through the real
// screens against the real server of this build: for each list, from the tap (or the screen
// made) to its first screen of rows shown and painted, and how much the client's resident
// memory (VmRSS) grew meanwhile. Each run shows a screen on the empty store and then on the
// large one, back to back, so the two figures of a pair share the machine's state.
//
// The large store: `norvale-bench-seed` writes N past orders over three years into the demo
// store, a busy today of T cash sales on one long open shift of its cashier "bench-cashier"
// (each sale with its drawer movement), and customers (every tenth owing), vendors, purchases
// (some pending, some cancelled), expenses and audit rows over the same years; the result is
// kept in DIR (default /tmp/norvale-bench-lists-store-N-today-T) and copied on later runs.
//
// Beside the lists, the screens of a cashier on that long shift: the sign-in's own reads (the
// session, then the shift remembered on the device and the member's open shift checked), the
// banner's tap to the shift sheet painted, and the order details of today's newest sale (with
// the open shifts a refund may be booked on); on the empty store the demo cashier on a shift of
// their own. The client's resident memory after the sign-in is printed for both stores.
//
//   norvale-bench-lists [--orders N] [--today T] [--customers C] [--purchases P] [--expenses E] [--runs K]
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
#include "core/api/pos_orders.h"
#include "core/session/auth_repository.h"
#include "core/storage/box.h"
#include "core/storage/main_db.h"
#include "kept_store.h"
#include "orders/correction_dialogs.h"
#include "orders/order_details_dialog.h"
#include "orders/orders_index.h"
#include "report_screens.h"
#include "screen_bench.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"
#include "shell/shift/shift_banner.h"
#include "shell/shift/shift_service.h"
#include "shell/shift/shift_sheet.h"
#include "store_seed.h"
#include "support/client_helpers.h"
#include "support/test_server.h"

using namespace norvale;
using namespace norvale::test;
using namespace norvale::bench;

namespace {

constexpr double kTargetMs = 300;
constexpr double kTargetMb = 50;

struct Sizes {
  int orders = 1'000'000;
  int today = 20'000;
  int customers = 5000;
  int purchases = 2000;
  int expenses = 3000;
};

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
  HistoryOptions shape{.orders = sizes.orders,
                       .years = 3,
                       .today = sizes.today,
                       .customers = sizes.customers,
                       .vendors = 50,
                       .purchases = sizes.purchases,
                       .expenses = sizes.expenses,
                       .auditRows = 20000};
  QStringList options{QStringLiteral("--orders"), QString::number(sizes.orders)};
  for (const std::string& a : seedArguments(shape)) options << QString::fromStdString(a);
  const bool seeded = server.restartServer([&](const QString& data) { return runHistorySeeder(data, options); });
  if (!seeded) die(QStringLiteral("the history was not seeded: ") + server.error());
  if (!server.restartServer([&](const QString& data) { return QDir().mkpath(cache) && copyStore(data, cache); }))
    die(QStringLiteral("the seeded store was not kept: ") + server.error());
  std::printf("large store seeded and kept in %s in %.1f s\n", qPrintable(cache), t.elapsed() / 1000.0);
}

// Whether the screens run against the large store now (else the empty one), and the servers.
bool onLarge = false;
TestServer* emptyServer = nullptr;
TestServer* largeServer = nullptr;

// The owner signed in on the client against `server`.
void useStore(TestServer& server, bool large) {
  onLarge = large;
  signInOwner(server);
}

// The cashier of the store's open shift: on the large one the long shift's, on the empty one
// the demo cashier (whose shift main() opens).
std::pair<QString, QString> shiftCashier() {
  return onLarge ? std::pair{QString::fromLatin1(kBenchStaff), QString::fromLatin1(kBenchPin)}
                 : std::pair{DemoStaff::cashierId, QStringLiteral("3333")};
}

// A sign-in's own reads: the session, then the shift remembered on the device and the
// member's open shift checked (as the session controller and the shift gate do).
void signInOnShift() {
  const auto [id, pin] = shiftCashier();
  AuthRepository::instance().clearSession();
  if (!run(AuthRepository::instance().login(pin, id))) die(QStringLiteral("cashier sign-in failed"));
  MainDB::setCurrentUserId(id);
  const auto shift = run(ShiftService::validateCurrentShiftForStaff(id));
  if (!shift) die(QStringLiteral("the cashier has no open shift"));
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
  Navigator::instance().closeAll();  // the dialog a screen before opened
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

// The shift's screens, for the cashier signed in on the store's open shift.
QList<ListScreen> shiftScreens() {
  return {
      {QStringLiteral("sign-in on the open shift"),
       [] {
         ShiftService::clearLocalShift();
         return new QWidget;
       },
       [](QWidget* w) {
         signInOnShift();
         w->setProperty("signedIn", true);
       },
       [](QWidget* w) { return w->property("signedIn").toBool(); }},
      {QStringLiteral("shift sheet, from the banner"),
       [] {
         signInOnShift();
         return new QWidget;
       },
       [](QWidget* w) {
         // The banner's tap: the member's open shift read again, then the sheet.
         auto* banner = new ShiftStatusBanner(w);
         banner->show();
         banner->activate();
       },
       [](QWidget*) {
         Route* top = Navigator::instance().top();
         auto* sheet = top ? top->findChild<ShiftSheet*>() : nullptr;
         return sheet && sheet->showsActiveShift() && !sheet->listingOtherShifts();
       }},
      {QStringLiteral("order details, newest sale"),
       [] {
         signInOnShift();
         return new QWidget;
       },
       [](QWidget*) {
         // The newest order, as the order list hands it to the details.
         TestServer& server = onLarge ? *largeServer : *emptyServer;
         const QJsonArray newest =
             server.get(QStringLiteral("/v1/orders?limit=1&view=summary"), server.ownerToken()).data().toArray();
         if (newest.isEmpty()) die(QStringLiteral("no order to open"));
         const auto order = OrderModel::fromMap(newest.first().toObject());
         if (!order) die(QStringLiteral("the newest order was not read: ") + order.error());
         showOrderDetailsDialog(*order);
       },
       [](QWidget*) {
         Route* top = Navigator::instance().top();
         auto* d = top ? top->findChild<OrderDetailsDialog*>() : nullptr;
         return d && !d->isLoading() && !d->isRefreshing();
       }},
  };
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

// Every screen on both stores, `runs` times, and the figures printed.
int measureScreens(const Sizes& sizes, int runs, const QString& cache);

}  // namespace

int main(int argc, char** argv) {
  norvale::bench::printStamp("norvale-bench-lists");
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  applyTheme(app);
  Sizes sizes;
  sizes.orders = argument(argc, argv, "--orders", sizes.orders);
  sizes.today = argument(argc, argv, "--today", sizes.today);
  sizes.customers = argument(argc, argv, "--customers", sizes.customers);
  sizes.purchases = argument(argc, argv, "--purchases", sizes.purchases);
  sizes.expenses = argument(argc, argv, "--expenses", sizes.expenses);
  const int runs = std::max(1, argument(argc, argv, "--runs", 5));
  QString cache = QStringLiteral("/tmp/norvale-bench-lists-store-%1-today-%2").arg(sizes.orders).arg(sizes.today);
  for (int i = 1; i + 1 < argc; ++i) {
    if (qstrcmp(argv[i], "--store-cache") == 0) cache = QString::fromLocal8Bit(argv[i + 1]);
  }
  // A failure unwinds to here, so that the servers and the demo back offices are stopped.
  try {
    return measureScreens(sizes, runs, cache);
  } catch (const Stopped& stopped) {
    std::fprintf(stderr, "%s\n", qPrintable(stopped.why));
    return 1;
  }
}

namespace {

int measureScreens(const Sizes& sizes, int runs, const QString& cache) {
  QTemporaryDir boxes;
  DB::open(boxes.path());
  DB::configs().putAll({{"shop_type", "restaurant"}, {"branch_currency", "AED"}, {"currency_multiplier", "100"}});
  MainDB::forgetCachedMoney();
  TestServer empty;
  TestServer large;
  if (!empty.start()) die(QStringLiteral("server did not start: ") + empty.error());
  if (!large.start()) die(QStringLiteral("server did not start: ") + large.error());
  prepareLargeStore(large, sizes, cache);
  emptyServer = &empty;
  largeServer = &large;
  // The empty store's cashier on a shift of their own, with one open order.
  const QString emptyShift =
      empty.openShift(DemoStaff::cashierId, QStringLiteral("3333"), 1000).value(QStringLiteral("id")).toString();
  if (emptyShift.isEmpty()) die(QStringLiteral("no shift opened on the empty store"));
  const QString category = empty.createCategory(QStringLiteral("Bench")).value(QStringLiteral("id")).toString();
  const QString product =
      empty.createProduct(QStringLiteral("Bench tea"), category, 500).value(QStringLiteral("id")).toString();
  const ServerReply sale = empty.post(QStringLiteral("/v1/orders"),
                                      {{"orderType", "pickup"},
                                       {"orderChannel", "pos"},
                                       {"orderContext", "counter"},
                                       {"shiftId", emptyShift},
                                       {"items", QJsonArray{QJsonObject{{"productId", product}, {"quantity", 1}}}}},
                                      empty.ownerToken());
  if (sale.status != 201) die(QStringLiteral("no order on the empty store: ") + QString::fromUtf8(sale.body));

  RootWindow* window = Navigator::instance().window();
  window->resize(1366, 768);
  window->show();

  QList<ListScreen> screens{
      ordersTab(QStringLiteral("orders: Paid Orders"), OrdersTab::sales),
      ordersTab(QStringLiteral("orders: Table Orders"), OrdersTab::table),
      ordersTab(QStringLiteral("orders: Takeaway Orders"), OrdersTab::takeaway),
      ordersTab(QStringLiteral("orders: Delivery Orders"), OrdersTab::delivery),
      ordersTab(QStringLiteral("orders: Voided Orders"), OrdersTab::voided),
      ordersTab(QStringLiteral("orders: Active Orders"), OrdersTab::active),
      {QStringLiteral("customers"), [] { return new QWidget; },
       [](QWidget* w) {
         Navigator::instance().setRoot(new CustomersIndex);
         Q_UNUSED(w);
       },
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

  screens += shiftScreens();
  // Reports on today, each printable report's preview from its tile, and the VAT report.
  for (auto& s : reportScreens<ListScreen>()) screens.append(s);
  QList<Figure> figures;
  for (const ListScreen& s : screens) figures.append({s.name, {}, {}, {}, {}});
  double largestRss = 0;
  for (int run = 0; run < runs; ++run) {
    for (int i = 0; i < screens.size(); ++i) {
      useStore(empty, false);
      const Sample a = measure(screens[i]);
      useStore(large, true);
      const Sample b = measure(screens[i]);
      figures[i].emptyMs.add(a.ms);
      figures[i].emptyMb.add(a.mb);
      figures[i].largeMs.add(b.ms);
      figures[i].largeMb.add(b.mb);
      largestRss = std::max(largestRss, rssMb());
    }
  }

  std::printf(
      "\nlist screens at 1366x768, %d runs; each pair back to back: the empty store, then %d orders over three "
      "years and %d today on one open shift, %d customers, %d purchases, %d expenses\n",
      runs, sizes.orders, sizes.today, sizes.customers, sizes.purchases, sizes.expenses);
  std::printf("%-36s | %-30s | %-30s | %s\n", "screen (to its first screen painted)", "empty: median (worst) RSS+",
              "large: median (worst) RSS+", "target < 300 ms, < 50 MB");
  for (const Figure& f : figures) {
    const bool met = f.largeMs.median() < kTargetMs && f.largeMb.worst() < kTargetMb;
    std::printf("%-36s | %7.1f ms (%7.1f) %+6.1f MB | %7.1f ms (%7.1f) %+6.1f MB | %s\n", qPrintable(f.name),
                f.emptyMs.median(), f.emptyMs.worst(), f.emptyMb.worst(), f.largeMs.median(), f.largeMs.worst(),
                f.largeMb.worst(), met ? "met" : "NOT met");
  }
  std::printf("client VmRSS: %.1f MB at the end, largest %.1f MB\n", rssMb(), largestRss);
  // What a sign-in on the store's open shift leaves the client holding, on each store.
  for (bool large_ : {false, true}) {
    useStore(large_ ? large : empty, large_);
    Navigator::instance().setRoot(new QWidget);
    drain();
    malloc_trim(0);
    const double before = rssMb();
    signInOnShift();
    drain();
    malloc_trim(0);
    std::printf("client VmRSS after a sign-in on the open shift, %s store: %.1f MB (%+.1f MB)\n",
                large_ ? "large" : "empty", rssMb(), rssMb() - before);
  }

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

}  // namespace
