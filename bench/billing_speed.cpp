// Speed of the billing screen on a large catalogue (10,000 products in 100 categories), offscreen:
// opening the screen, switching a category, each keystroke of the product search, and a scanned
// barcode adding its line. The catalogue comes from a scripted server on a loopback port, read
// once into the client's caches before the timings start.
//
//   QT_QPA_PLATFORM=offscreen norvale-bench-billing

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>

#include "bench_stats.h"
#include "billing/billing_screen.h"
#include "billing/cafeteria_layout.h"
#include "core/cache/app_cache_service.h"
#include "core/storage/box.h"
#include "core/storage/main_db.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"
#include "shell/shell_screens.h"
#include "support/fake_http_server.h"

using namespace norvale;

namespace {

// JSON bodies for a made-up catalogue are built once, served by a FakeHttpServer inside this
// process, and read into the client's caches. Ten rounds follow, each on a new Billing screen:
// open it, switch chips five times, type a search letter by letter, scan one barcode. The steps
// call the screen's own methods and wait for or force the result within the timed span. Settings
// and the server's port have to be set before the caches are filled, and the caches filled before
// the rounds, or the figures would include loading. Samples collect in four Stats, printed at the
// end.
constexpr int kProducts = 10000;
// Has to divide kProducts evenly: products are dealt out by i % kCategories, and each category
// states kProducts / kCategories, here 100, as its count.
constexpr int kCategories = 100;

// Everything follows from i, so other code can work out a product's values without looking it up:
// i = 7 gives id "p7", name "Product 7 Latte", category "c7", barcode "890000000007" and price
// 107. Prices run from 100 to 999 and then repeat.
QJsonObject productJson(int i) {
  const QString id = QStringLiteral("p%1").arg(i);
  return {{"id", id},
          {"name", QStringLiteral("Product %1 %2").arg(i).arg(i % 7 == 0 ? "Latte" : "Item")},
          {"categoryId", QStringLiteral("c%1").arg(i % kCategories)},
          {"isActive", true},
          {"metadata", QJsonObject{{"barcode", QStringLiteral("89%1").arg(i, 10, 10, QChar('0'))}}},
          {"productVariants", QJsonArray{QJsonObject{{"id", "v" + id},
                                                     {"productId", id},
                                                     {"name", "Default"},
                                                     {"sellingPrice", 100 + i % 900},
                                                     {"isDefault", true}}}}};
}

struct Stats {
  QList<double> ms;
  void add(double v) { ms.append(v); }
  // Needs at least one sample, since the largest element of an empty list cannot be read. The
  // median works on a copy, so `ms` keeps the order of the runs.
  void print(const char* name) {
    const double median = bench::median({ms.begin(), ms.end()});
    const double worst = *std::max_element(ms.begin(), ms.end());
    std::printf("%-34s runs %3lld  median %7.2f ms  worst %7.2f ms\n", name, static_cast<long long>(ms.size()), median,
                worst);
  }
};

// Taken from nanoseconds because elapsed() counts whole milliseconds and would turn a keystroke of
// 0.4 ms into 0.
double elapsedMs(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

}  // namespace

int main(int argc, char** argv) {
  norvale::bench::printStamp("norvale-bench-billing");
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  applyTheme(app);
  QTemporaryDir boxes;
  DB::open(boxes.path());
  DB::configs().putAll({{"shop_type", "cafe"},
                        {"layout_type", "default"},
                        {"branch_currency", "AED"},
                        {"currency_multiplier", "100"},
                        {"tax_rate", "5"},
                        {"enable_tax", "true"},
                        {"tax_method", "exclusive"}});
  MainDB::forgetCachedMoney();

  QJsonArray products;
  // The same products grouped by category id, so that a request for one category is answered
  // without going through the whole list.
  QMap<QString, QJsonArray> byCategory;
  for (int i = 0; i < kProducts; ++i) {
    const QJsonObject p = productJson(i);
    products.append(p);
    byCategory[p["categoryId"].toString()].append(p);
  }
  QJsonArray categories;
  for (int c = 0; c < kCategories; ++c) {
    categories.append(QJsonObject{{"id", QStringLiteral("c%1").arg(c)},
                                  {"name", QStringLiteral("Category %1").arg(c)},
                                  {"isActive", true},
                                  {"productsCount", kProducts / kCategories}});
  }
  auto envelope = [](const QJsonValue& data) {
    return QJsonDocument(QJsonObject{{"success", true}, {"data", data}}).toJson(QJsonDocument::Compact);
  };
  const QByteArray allBody = envelope(products);
  const QByteArray categoryBody = envelope(categories);
  // 24 entries, so that the client keeps the most-ordered list in its cache.
  QJsonArray mostOrdered;
  for (int i = 0; i < 24; ++i)
    mostOrdered.append(QJsonObject{{"productId", QStringLiteral("p%1").arg(i)}, {"count", 100 - i}});
  const QByteArray mostBody = envelope(mostOrdered);
  norvale::test::FakeHttpServer server;
  server.listen();
  // The handler holds the bodies, `byCategory` and `envelope` by reference. They are declared
  // before the server and so are destroyed after it; keep that order.
  server.setHandler([&](const norvale::test::SeenRequest& request) {
    const QString path = request.path();
    if (path == "/v1/products") return norvale::test::FakeHttpServer::json(200, allBody);
    if (path == "/v1/categories") return norvale::test::FakeHttpServer::json(200, categoryBody);
    if (path == "/v1/orders/most-ordered") return norvale::test::FakeHttpServer::json(200, mostBody);
    if (path.startsWith("/v1/products/category/")) {
      // Split at the slashes, "/v1/products/category/c7" has an empty field 0 and "c7" as field 4.
      // An id that is not in the map gives an empty list, not an error.
      return norvale::test::FakeHttpServer::json(200, envelope(byCategory.value(path.section('/', 4, 4))));
    }
    // Other requests the client makes get a successful empty list, so they need no handling of
    // their own here.
    return norvale::test::FakeHttpServer::json(200, envelope(QJsonArray{}));
  });
  // The port is read after listen(), and has to be in the environment before the first cache is
  // filled below.
  qputenv("NORVALE_SERVER_PORT", QByteArray::number(server.port()));

  RootWindow* window = Navigator::instance().window();
  window->resize(1280, 800);
  window->show();

  // Fill the caches (the server round trips are not what is measured) and every category list.
  QCoro::waitFor(AppCacheService::warmUp());
  QCoro::waitFor(AppCacheService::getMostOrderedProducts());
  for (int c = 0; c < kCategories; ++c) {
    const std::optional<QString> id = QStringLiteral("c%1").arg(c);
    QCoro::waitFor(AppCacheService::getProducts(id));
  }

  Stats open, switchCategory, keystroke, scan;
  for (int run = 0; run < 10; ++run) {
    QElapsedTimer t;
    t.start();
    auto* billing = new Billing(ShellScreenContext{});
    Navigator::instance().setRoot(billing);
    // Used without a check in the loop below, so the screen must have built its product area by
    // the time setRoot returns.
    auto* area = billing->findChild<CafeteriaProductArea*>();
    while (area->chipIds().isEmpty() || billing->products().isEmpty()) QCoreApplication::processEvents();
    // repaint() draws at once, where update() would leave it to a later turn of the loop, so the
    // drawing falls inside the measured time.
    area->grid()->repaint();
    open.add(elapsedMs(t));

    for (int c = 0; c < 5; ++c) {
      // The first switch goes to the full list, the other four to categories not used before: run
      // 0 takes c1 to c4, run 9 takes c46 to c49.
      const QString id =
          c == 0 ? QStringLiteral("all_products") : QStringLiteral("c%1").arg((run * 5 + c) % kCategories);
      QElapsedTimer s;
      s.start();
      QCoro::waitFor(area->selectChip(id));
      area->grid()->repaint();
      switchCategory.add(elapsedMs(s));
    }
    // Back to the full list, untimed: the last switch left a single category of 100 products, and
    // the search is meant to run over all 10,000.
    QCoro::waitFor(area->selectChip(QStringLiteral("all_products")));
    const QString typed = QStringLiteral("product 99");
    for (int k = 1; k <= typed.size(); ++k) {
      QElapsedTimer s;
      s.start();
      // Sets the text as it stands after k keys: "p", "pr", up to "product 99", which makes ten
      // samples a run.
      area->searchField()->setText(typed.left(k));
      area->grid()->repaint();
      keystroke.add(elapsedMs(s));
    }
    area->searchField()->clear();

    // Counts down from the last product, so each run scans a different one: run 0 gives
    // "890000009999", the barcode productJson makes for product 9999.
    const QString code = QStringLiteral("89%1").arg(kProducts - 1 - run, 10, 10, QChar('0'));
    QElapsedTimer s;
    s.start();
    // The wait below ends at the first line in the cart, so the cart has to be empty here. No
    // repaint is forced, unlike in the other timings.
    billing->handleScan(code);
    while (billing->items().isEmpty()) QCoreApplication::processEvents();
    scan.add(elapsedMs(s));
  }
  std::printf("Billing screen, %d products in %d categories (offscreen, warm caches):\n", kProducts, kCategories);
  open.print("open the screen");
  switchCategory.print("switch a category");
  keystroke.print("search keystroke (10,000 listed)");
  scan.print("scanned barcode adds its line");
  // Done while `app` still exists, because widgets must not outlive the QApplication and the
  // navigator is not a local of main.
  Navigator::instance().reset();
  return 0;
}
