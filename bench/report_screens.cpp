// The Reports screen, its printable previews and the VAT report on a large store with a busy
// day against an empty store, offscreen, through the real screens against the real server of
// this build: for each, from the tap (or the screen made) to its result shown and painted, the
// client's resident memory (VmRSS) growth meanwhile, and the longest the event loop stood still
// (the window frozen). Each run shows a screen on the empty store and then on the large one, back
// to back, so the two figures of a pair share the machine's state.
//
// The large store: `norvale-bench-seed` writes N past orders over three years into the demo
// store, kept in DIR (default /work/bench-stores/reports-N); then today's orders go in through the
// API: a cashier's open shift of S sales and the owner's shift with the rest of T, one refunded in
// part and one voided. That store is kept beside it for the day (DIR-today-YYYYMMDD-T-S).
//
//   norvale-bench-report-screens [--orders N] [--today T] [--shift S] [--runs K] [--store-cache DIR]

#include "report_screens.h"

#include <malloc.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "core/session/auth_repository.h"
#include "core/storage/box.h"
#include "core/storage/main_db.h"
#include "kept_store.h"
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

struct Step {
  QString name;
  std::function<QWidget*()> prepare;
  std::function<void(QWidget*)> tap;
  std::function<bool(QWidget*)> ready;
};

// One sale through the API, paid in full (cash tendered in round notes, else card); its record.
QJsonObject sell(TestServer& server, const QString& token, const QString& shiftId, const QString& product, int i) {
  static const char* types[] = {"in_shop", "in_shop", "in_shop", "in_shop", "in_shop",
                                "in_shop", "in_shop", "pickup",  "pickup",  "delivery"};
  const bool cash = i % 3 != 0;
  QJsonObject body{{"orderType", types[i % 10]},
                   {"orderChannel", "pos"},
                   {"orderContext", "counter"},
                   {"shiftId", shiftId},
                   {"items", QJsonArray{QJsonObject{{"productId", product}, {"quantity", 1 + i % 3}}}}};
  const ServerReply made = server.post(QStringLiteral("/v1/orders"), body, token);
  if (made.status != 201) die(QStringLiteral("sale refused: ") + QString::fromUtf8(made.body));
  const QJsonObject order = made.data().toObject();
  const qint64 total = order[QStringLiteral("grandTotal")].toInteger();
  const ServerReply paid =
      server.post(QStringLiteral("/v1/orders/") + order[QStringLiteral("id")].toString() + QStringLiteral("/payments"),
                  {{"amount", cash ? (total / 5000 + 1) * 5000 : total},
                   {"paymentMethod", cash ? "cash" : "card"},
                   {"shiftId", shiftId}},
                  token);
  if (paid.status >= 300) die(QStringLiteral("payment refused: ") + QString::fromUtf8(paid.body));
  return order;
}

// Today's orders: the cashier's open shift of `shiftSales`, the owner's shift with the rest.
void addToday(TestServer& server, int today, int shiftSales) {
  QElapsedTimer t;
  t.start();
  const QString owner = server.ownerToken();
  const QJsonArray products = server.get(QStringLiteral("/v1/products"), owner).data().toArray();
  if (products.isEmpty()) die(QStringLiteral("the large store has no products"));
  const QString product = products.first()[QStringLiteral("id")].toString();
  const QString cashierShift = server.openShift(DemoStaff::cashierId, QStringLiteral("3333")).value("id").toString();
  const QString ownerShift = server.openShift(DemoStaff::ownerId, QStringLiteral("1111")).value("id").toString();
  if (cashierShift.isEmpty() || ownerShift.isEmpty()) die(QStringLiteral("today's shifts did not open"));
  const QString cashier =
      server.signIn(DemoStaff::cashierId, QStringLiteral("3333")).value(QStringLiteral("accessToken")).toString();
  for (int i = 0; i < shiftSales; ++i) {
    sell(server, cashier, cashierShift, product, i);
    if (i % 5000 == 4999) std::printf("  %d of today's sales in %.0f s\n", i + 1, t.elapsed() / 1000.0);
  }
  QList<QJsonObject> owners;
  for (int i = shiftSales; i < today; ++i) owners.append(sell(server, owner, ownerShift, product, i));
  if (owners.size() >= 2) {
    const ServerReply refunded = server.post(
        QStringLiteral("/v1/orders/") + owners[0][QStringLiteral("id")].toString() + QStringLiteral("/refunds"),
        {{"mode", "amount_only"},
         {"shiftId", ownerShift},
         {"reason", "Cold"},
         {"idempotencyKey", "bench-refund"},
         {"amount", 500}},
        owner);
    const ServerReply voided = server.post(
        QStringLiteral("/v1/orders/") + owners[1][QStringLiteral("id")].toString() + QStringLiteral("/void"),
        {{"reason", "Twice"}, {"shiftId", ownerShift}, {"idempotencyKey", "bench-void"}}, owner);
    if (refunded.status >= 300 || voided.status >= 300) die(QStringLiteral("today's refund or void was refused"));
  }
  std::printf("today's %d orders added in %.1f s\n", today, t.elapsed() / 1000.0);
}

// Restarts the server with `whileStopped`. Its first start on a large store runs the day's backup
// before it answers (a snapshot of some gigabytes): it is given five minutes.
void restartOn(TestServer& server, const std::function<bool(const QString&)>& whileStopped, const QString& what) {
  if (server.restartServer(whileStopped)) return;
  if (server.error().startsWith(QStringLiteral("the work on the stopped store failed"))) die(what + server.error());
  QElapsedTimer t;
  t.start();
  while (server.get(QStringLiteral("/health")).status != 200) {
    if (t.elapsed() > 300000) die(what + server.error());
    QThread::msleep(500);
  }
  server.useForClient();
}

void prepareLargeStore(TestServer& server, int orders, int today, int shiftSales, const QString& cache) {
  QElapsedTimer t;
  t.start();
  const QString todayCache = cache + QStringLiteral("-today-%1-%2-%3")
                                         .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")))
                                         .arg(today)
                                         .arg(shiftSales);
  if (QFile::exists(QDir(todayCache).filePath(QStringLiteral("pos.db")))) {
    restartOn(
        server, [&](const QString& data) { return copyStore(todayCache, data); },
        QStringLiteral("server did not come back on the kept store: "));
    std::printf("large store with today's orders copied from %s in %.1f s\n", qPrintable(todayCache),
                t.elapsed() / 1000.0);
    return;
  }
  const QString kept = QDir(cache).filePath(QStringLiteral("pos.db"));
  (void)dropStoreOfAnOlderSeeder(kept.toStdString());
  if (QFile::exists(kept)) {
    restartOn(
        server, [&](const QString& data) { return copyStore(cache, data); },
        QStringLiteral("server did not come back on the kept store: "));
  } else {
    // Seeded in its cache folder from the demo store (whose members and products it uses), so
    // that it is kept however the run goes on.
    restartOn(
        server,
        [&](const QString& data) {
          return QDir().mkpath(cache) && copyStore(data, cache) &&
                 runHistorySeeder(cache, {QStringLiteral("--orders"), QString::number(orders),
                                          QStringLiteral("--years"), QStringLiteral("3")}) &&
                 copyStore(cache, data);
        },
        QStringLiteral("the history was not seeded: "));
  }
  addToday(server, today, shiftSales);
  restartOn(
      server, [&](const QString& data) { return QDir().mkpath(todayCache) && copyStore(data, todayCache); },
      QStringLiteral("the store with today's orders was not kept: "));
  std::printf("large store ready in %.1f s (kept in %s)\n", t.elapsed() / 1000.0, qPrintable(todayCache));
}

struct Sample {
  double ms = 0, mb = 0, stallMs = 0;
};

Sample measure(const Step& step) {
  RootWindow* window = Navigator::instance().window();
  Navigator::instance().closeAll();
  Navigator::instance().setRoot(new QWidget);
  drain();
  QWidget* shown = step.prepare();
  Navigator::instance().setRoot(shown);
  settle();
  malloc_trim(0);
  const double before = rssMb();
  StallProbe stall;
  stall.start();
  QElapsedTimer t;
  t.start();
  step.tap(shown);
  if (!waitUntil([&] { return step.ready(shown); }, 120000)) die(step.name + QStringLiteral(" never showed"));
  window->repaint();
  Sample s{elapsedMs(t), rssMb() - before, 0};
  s.stallMs = stall.stop();
  return s;
}

struct Figure {
  QString name;
  Stats emptyMs, largeMs, emptyMb, largeMb, emptyStall, largeStall;
};

}  // namespace

int main(int argc, char** argv) {
  printStamp("norvale-bench-report-screens");
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  applyTheme(app);
  const int orders = argument(argc, argv, "--orders", 1'000'000);
  const int today = argument(argc, argv, "--today", 20'026);
  const int shiftSales = std::min(today, argument(argc, argv, "--shift", 20'001));
  const int runs = std::max(1, argument(argc, argv, "--runs", 5));
  QString cache = QStringLiteral("/work/bench-stores/reports-%1").arg(orders);
  for (int i = 1; i + 1 < argc; ++i) {
    if (qstrcmp(argv[i], "--store-cache") == 0) cache = QString::fromLocal8Bit(argv[i + 1]);
  }

  try {
    QTemporaryDir boxes;
    DB::open(boxes.path());
    DB::configs().putAll({{"shop_type", "restaurant"},
                          {"branch_currency", "AED"},
                          {"currency_multiplier", "100"},
                          {"branch_name", "Bench Store"},
                          {"branch_opening_time", "09:00"},
                          {"branch_closing_time", "21:00"}});
    MainDB::forgetCachedMoney();
    TestServer empty;
    TestServer large;
    if (!empty.start()) die(QStringLiteral("server did not start: ") + empty.error());
    if (!large.start()) die(QStringLiteral("server did not start: ") + large.error());
    prepareLargeStore(large, orders, today, shiftSales, cache);

    RootWindow* window = Navigator::instance().window();
    window->resize(1366, 768);
    window->show();

    const QList<Step> steps = reportScreens<Step>();
    QList<Figure> figures;
    for (const Step& s : steps) figures.append({s.name, {}, {}, {}, {}, {}, {}});
    for (int r = 0; r < runs; ++r) {
      for (int i = 0; i < steps.size(); ++i) {
        signInOwner(empty);
        const Sample a = measure(steps[i]);
        signInOwner(large);
        const Sample b = measure(steps[i]);
        Figure& f = figures[i];
        f.emptyMs.add(a.ms);
        f.emptyMb.add(a.mb);
        f.emptyStall.add(a.stallMs);
        f.largeMs.add(b.ms);
        f.largeMb.add(b.mb);
        f.largeStall.add(b.stallMs);
      }
    }

    std::printf(
        "\nreport screens at 1366x768, %d runs, the owner signed in; each pair back to back: the empty store, "
        "then %d orders over three years with %d today (an open shift of %d sales)\n",
        runs, orders, today, shiftSales);
    std::printf("%-40s | %-40s | %-40s | %s\n", "screen (to its result painted)", "empty: median (worst) RSS+ frozen",
                "large: median (worst) RSS+ frozen", "target < 300 ms, < 50 MB more");
    for (const Figure& f : figures) {
      const bool met = f.largeMs.worst() < kTargetMs && f.largeMb.worst() - f.emptyMb.worst() < kTargetMb;
      std::printf("%-40s | %7.1f ms (%7.1f) %+6.1f MB %6.1f ms | %7.1f ms (%7.1f) %+6.1f MB %6.1f ms | %s\n",
                  qPrintable(f.name), f.emptyMs.median(), f.emptyMs.worst(), f.emptyMb.worst(), f.emptyStall.worst(),
                  f.largeMs.median(), f.largeMs.worst(), f.largeMb.worst(), f.largeStall.worst(),
                  met ? "met" : "NOT met");
    }
    std::printf("client VmRSS at the end: %.1f MB\n", rssMb());
    Navigator::instance().reset();
  } catch (const Stopped& stopped) {
    std::fprintf(stderr, "%s\n", qPrintable(stopped.why));
    return 1;
  }
  return 0;
}
