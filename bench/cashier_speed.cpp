// The speed a cashier feels, through the client as the program wires it, against the real
// server of this build on a store with a long history (1,000,000 past orders unless told), with
// a network receipt printer on 127.0.0.1:
//
//   - "Mark Complete & Print" pressed in the checkout → the receipt's last byte at the printer;
//   - the PIN sent on the sign-in screen → the billing screen showing its products (painted);
//   - the order details dialog opened → the order read and shown, for an order years deep in the
//     history and for one just sold;
//   - a scanned barcode → its line in the cart (and the cart painted);
//   - the longest stall of the event loop (a 1 ms timer noting the gaps between its turns) while
//     each main screen of the side menu comes up (tap to first frame, and the first second), and
//     while the purchase editor slides in on a store with many vendors and purchases.
//
// Every figure is the median of its runs with its 95th percentile and range.
//
//   norvale-bench-cashier [--orders N] [--store-cache DIR] [--runs K] [--vendors V] [--purchases P]
//                         [--only checkout,scan,details,screens,purchases]
//
// With NORVALE_BENCH_LONGEST_EVENT set, each opening of the purchase editor also prints the event
// that ran longest in it (receiver, name and event type).
//
// The history is written once by norvale-bench-seed into the demo store and the result kept in
// DIR (default /tmp/norvale-bench-cashier-store-N); later runs copy it into the server's folder.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <vector>

#include "app/app_fixture.h"
#include "backoffice/purchase_editor.h"
#include "backoffice/purchase_stores.h"
#include "backoffice/purchases_screen.h"
#include "event_loop_probes.h"
#include "kept_store.h"
#include "bench_stats.h"
#include "billing/billing_screen.h"
#include "billing/checkout_dialog.h"
#include "orders/order_details_dialog.h"
#include "shell/controls/buttons.h"
#include "shell/login_page.h"
#include "store_seed.h"
#include "support/fake_tcp_printer.h"

using namespace norvale;
using namespace norvale::test;

namespace {

using namespace norvale::bench;

int argument(int argc, char** argv, const char* name, int fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (qstrcmp(argv[i], name) == 0) return QByteArray(argv[i + 1]).toInt();
  }
  return fallback;
}

QString textArgument(int argc, char** argv, const char* name, const QString& fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (qstrcmp(argv[i], name) == 0) return QString::fromLocal8Bit(argv[i + 1]);
  }
  return fallback;
}

QCoro::Task<void> openDetails(OrderModel order, bool* closed) {
  co_await showOrderDetailsDialog(std::move(order));
  *closed = true;
}

class CashierBench {
 public:
  CashierBench(int argc, char** argv)
      : orders_(argument(argc, argv, "--orders", 1000000)),
        runs_(std::max(5, argument(argc, argv, "--runs", 20))),
        vendors_(argument(argc, argv, "--vendors", 1000)),
        purchases_(argument(argc, argv, "--purchases", 1000)),
        cache_(textArgument(argc, argv, "--store-cache",
                            QStringLiteral("/tmp/norvale-bench-cashier-store-%1").arg(orders_))),
        only_(textArgument(argc, argv, "--only", QString()).split(QLatin1Char(','), Qt::SkipEmptyParts)) {}

  // A phase to run: all of them unless --only names some (checkout, scan, details, screens,
  // purchases; the sign-ins always run).
  bool phase(const char* name) const { return only_.isEmpty() || only_.contains(QLatin1String(name)); }

  int run() {
    if (!app_.start()) die(QStringLiteral("client did not start: ") + app_.error());
    prepareStore();
    DB::main().put(QStringLiteral("defaultPrinter"), QJsonObject{{QStringLiteral("name"), QStringLiteral("Counter")},
                                                                 {QStringLiteral("connectionType"),
                                                                  QStringLiteral("NETWORK")},
                                                                 {QStringLiteral("address"), printer_.address()}});
    std::printf("Cashier's speed, real server (this build) on a store of %d past orders, %s platform, window 1366x768:\n",
                orders_, qPrintable(QGuiApplication::platformName()));
    std::fflush(stdout);
    serverReads();
    signIns();
    if (phase("checkout")) checkouts();
    if (phase("scan")) scans();
    if (phase("details")) orderDetails();
    if (phase("screens")) screens();
    if (phase("purchases")) purchaseEditor();
    std::printf("\n");
    if (!firstSignIn_.ms.empty()) {
      std::printf("%-60s %.1f ms (the server's and the store's first reads)\n",
                  "first sign-in after the start: to billing's products painted", firstSignIn_.ms.front());
    }
    if (!signIn_.ms.empty()) {
      std::printf("sign-ins one by one:");
      for (double v : signIn_.ms) std::printf(" %.0f", v);
      std::printf(" ms\n");
    }
    for (const Series* s : {&signIn_, &checkout_, &scan_, &scanPainted_, &deepDetails_, &freshDetails_}) {
      if (!s->ms.empty()) s->print();
    }
    for (const Series& s : screenFirstFrame_) s.print();
    for (const Series& s : screenStall_) s.print();
    for (const Series* s : {&purchasesOpened_, &purchasesScrolled_, &editorShown_, &editorSlid_, &editorStall_}) {
      if (!s->ms.empty()) s->print();
    }
    app_.stop();
    return 0;
  }

 private:
  // The demo store with the demo menu, a product with a barcode and the long history, written
  // once and kept in the cache folder.
  void prepareStore() {
    QElapsedTimer t;
    t.start();
    const QString cached = QDir(cache_).filePath(QStringLiteral("pos.db"));
    (void)bench::dropStoreOfAnOlderSeeder(cached.toStdString());
    if (QFile::exists(cached)) {
      if (!app_.server().restartServer([&](const QString& data) { return copyStore(cache_, data); })) {
        die(QStringLiteral("server did not come back on the kept store: ") + app_.server().error());
      }
      std::printf("store copied from %s in %.1f s\n", qPrintable(cache_), t.elapsed() / 1000.0);
    } else {
      if (!app_.seedDemoMenu()) die(app_.error());
      const QJsonObject scone =
          app_.server()
              .post(QStringLiteral("/v1/products"),
                    {{"name", "Scanned Scone"},
                     {"categoryId", firstCategory()},
                     {"price", 1050},
                     {"stock", 100000000},
                     {"barcode", kBarcode},
                     {"metadata", QJsonObject{{"barcode", kBarcode}}}},
                    app_.server().ownerToken())
              .data()
              .toObject();
      if (scone.isEmpty()) die(QStringLiteral("the product with a barcode was not created"));
      const bool seeded = app_.server().restartServer([&](const QString& data) {
        if (!runHistorySeeder(data, {QStringLiteral("--orders"), QString::number(orders_)})) return false;
        return QDir().mkpath(cache_) && copyStore(data, cache_);
      });
      if (!seeded) die(QStringLiteral("the history was not seeded: ") + app_.server().error());
      std::printf("store seeded and kept in %s in %.1f s\n", qPrintable(cache_), t.elapsed() / 1000.0);
    }
    std::fflush(stdout);
  }

  QString firstCategory() {
    const QJsonArray categories = app_.server().get(QStringLiteral("/v1/categories"), app_.server().ownerToken())
                                      .data()
                                      .toArray();
    return categories.isEmpty() ? QString() : categories.first()[QStringLiteral("id")].toString();
  }

  // What the server itself takes for the reads billing makes after a sign-in, straight from the
  // server (not through the client), so that its share of the figures below can be told apart.
  void serverReads() {
    const QString token = app_.server().ownerToken();
    for (const char* path : {"/v1/products", "/v1/categories", "/v1/orders/most-ordered?limit=24"}) {
      std::vector<double> ms;
      for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        app_.server().get(QString::fromLatin1(path), token);
        ms.push_back(elapsedMs(t));
      }
      const bench::Spread s = bench::spreadOf(ms);
      std::printf("server alone: GET %-34s median %7.1f ms, range %.1f-%.1f\n", path, s.median, s.low, s.high);
    }
    std::fflush(stdout);
  }

  LoginPage* loginPage() { return qobject_cast<LoginPage*>(app_.loader().page()); }
  Billing* billing() const {
    IndexPage* shell = app_.shell();
    return shell ? shell->findChild<Billing*>() : nullptr;
  }
  static QWidget* topContent() {
    Route* top = Navigator::instance().top();
    return top ? top->content() : nullptr;
  }
  template <class T>
  static T* inTop(const char* name) {
    Route* top = Navigator::instance().top();
    return top ? top->findChild<T*>(QString::fromLatin1(name)) : nullptr;
  }

  // Past the shift gate: a new shift on the first sign-in, the open one resumed after.
  void passShiftGate() {
    if (!waitUntil([] { return inTop<QWidget>("openShiftForm") || inTop<QWidget>("resumeShiftDialog"); }, 20000)) {
      die(QStringLiteral("the shift gate never showed"));
    }
    if (inTop<QWidget>("resumeShiftDialog")) {
      QTest::mouseClick(inTop<QPushButton>("resumeShiftButton"), Qt::LeftButton);
    } else {
      inTop<QLineEdit>("openingCashField")->setText(QStringLiteral("500"));
      QTest::mouseClick(inTop<QPushButton>("openShiftButton"), Qt::LeftButton);
    }
    if (!waitUntil([] { return Navigator::instance().top() == nullptr; }, 20000)) die(QStringLiteral("gate stayed"));
    if (!waitUntil([] { return !MainDB::currentShiftId().value_or(QString()).isEmpty(); }, 20000)) die(QStringLiteral("no shift held"));
  }

  // The owner picked on the sign-in screen, the PIN typed and "Sign In" tapped, until the billing
  // screen has its products on the screen. Signed out between runs.
  void signIns() {
    const int runs = std::max(5, runs_ / 2) + 1;
    for (int i = 0; i < runs; ++i) {
      if (i > 0) {
        Navigator::instance().closeAll();
        QCoro::waitFor(app_.controller().logout());
        if (!waitUntil([&] { return app_.loader().view() == AppLoader::View::SignIn; }, 20000)) die("no sign-in screen");
      }
      LoginPage* page = loginPage();
      if (!page || !waitUntil([&] { return !page->isLoading() && !page->staff().isEmpty(); }, 20000)) {
        die(QStringLiteral("the staff were not listed"));
      }
      for (const AppUser& staff : page->staff()) {
        if (staff.id == DemoStaff::ownerId) page->selectUser(staff);
      }
      page->pinField()->setText(QStringLiteral("1111"));
      pump(100);
      PaintWatch painted;
      QElapsedTimer t;
      t.start();
      QTest::mouseClick(page->submitButton(), Qt::LeftButton);
      int paintsWithProducts = -1;
      if (!waitUntil(
              [&] {
                Billing* b = billing();
                if (!b || b->products().isEmpty()) return false;
                if (paintsWithProducts < 0) {
                  painted.watch(b);
                  paintsWithProducts = 0;
                }
                return painted.paints > 0;
              },
              30000)) {
        Billing* b = billing();
        die(QStringLiteral("billing never showed its products (run %1, view %2, shell %3, billing %4, products %5, "
                           "paints %6, top %7, error %8, pin '%9' enabled %10)")
                .arg(i)
                .arg(static_cast<int>(app_.loader().view()))
                .arg(app_.shell() != nullptr)
                .arg(b != nullptr)
                .arg(b ? b->products().size() : -1)
                .arg(painted.paints)
                .arg(topContent() ? topContent()->objectName() : QString())
                .arg(loginPage() ? loginPage()->errorText().value_or(QString()) : QStringLiteral("no page"))
                .arg(loginPage() ? loginPage()->pinField()->text() : QString())
                .arg(loginPage() ? loginPage()->pinField()->isEnabled() : false));
      }
      (i == 0 ? firstSignIn_ : signIn_).add(elapsedMs(t));
      passShiftGate();
      // The sign-in's own work goes on after the screen is up (the settings, the shift); a
      // sign-out before it ends would find it still running.
      if (!waitUntil([&] { return !app_.controller().isLoggingIn(); }, 20000)) die(QStringLiteral("sign-in hung"));
    }
  }

  void openBilling() {
    IndexPage* shell = app_.shell();
    Navigator::instance().closeAll();
    for (int i = 0; i < shell->entries().size(); ++i) {
      if (shell->entries()[i].key == QStringLiteral("billing")) QTest::mouseClick(shell->menuButton(i), Qt::LeftButton);
    }
    if (!waitUntil([&] { return billing() && !billing()->products().isEmpty(); }, 20000)) die("billing did not open");
  }

  POSProduct product(const QString& name) {
    for (const POSProduct& p : billing()->products()) {
      if (p.name == name) return p;
    }
    die(QStringLiteral("no product ") + name);
  }

  // A cash sale of the scone, paid exactly, from the press of "Mark Complete & Print" to the
  // receipt's connection closed by the client at the printer.
  void checkouts() {
    openBilling();
    for (int i = 0; i < runs_; ++i) {
      billing()->clearOrder();
      QCoro::waitFor(billing()->addProduct(product(QStringLiteral("Scanned Scone"))));
      if (!waitUntil([&] { return billing()->items().size() == 1; }, 5000)) die("the line did not come");
      billing()->checkout();
      CheckoutWidget* checkout = nullptr;
      if (!waitUntil([&] { return (checkout = qobject_cast<CheckoutWidget*>(topContent())) != nullptr; }, 5000)) {
        die(QStringLiteral("no checkout dialog"));
      }
      pump(50);
      const int jobs = printer_.closedJobs();
      QElapsedTimer t;
      t.start();
      QTest::mouseClick(checkout->findChild<QPushButton*>(QStringLiteral("markCompletePrint")), Qt::LeftButton);
      if (!waitUntil([&] { return printer_.closedJobs() > jobs; }, 20000)) die(QStringLiteral("no receipt printed"));
      checkout_.add(elapsedMs(t));
      if (!waitUntil([&] { return billing()->items().isEmpty() && Navigator::instance().top() == nullptr; }, 20000)) {
        die(QStringLiteral("the sale did not finish"));
      }
      if (!printer_.jobs().isEmpty() && i == 0) lastReceipt_ = printer_.jobs().last();
    }
    if (const QString dir = qEnvironmentVariable("NORVALE_SHOT_DIR"); !dir.isEmpty()) {
      QFile file(QDir(dir).filePath(QStringLiteral("bench-receipt.bin")));
      if (file.open(QIODevice::WriteOnly)) file.write(lastReceipt_);
    }
  }

  // The wedge's code handed to the screen until the line is in the cart, and until the cart has
  // painted it.
  void scans() {
    openBilling();
    billing()->clearOrder();
    pump(100);
    PaintWatch painted;
    for (int i = 0; i < runs_; ++i) {
      const double before = quantityInCart();
      painted.watch(billing());
      QElapsedTimer t;
      t.start();
      billing()->handleScan(QString::fromLatin1(kBarcode));
      if (!waitUntil([&] { return quantityInCart() > before; }, 5000)) die(QStringLiteral("the scan added nothing"));
      scan_.add(elapsedMs(t));
      painted.paints = 0;
      if (!waitUntil([&] { return painted.paints > 0; }, 5000)) die(QStringLiteral("the cart did not paint"));
      scanPainted_.add(elapsedMs(t));
      pump(20);
    }
    billing()->clearOrder();
  }

  double quantityInCart() const {
    double sum = 0;
    for (const OrderItemModel& line : billing()->items()) sum += line.quantity;
    return sum;
  }

  // The order details of an order years back and of the newest sale, from the call that opens
  // them to the order read and shown.
  void orderDetails() {
    openBilling();
    const QString token = app_.server().ownerToken();
    const QDate deep = QDate::currentDate().addYears(-3);
    const QString range = QStringLiteral("/v1/orders?limit=1&startDate=%1T00:00:00Z&endDate=%2T00:00:00Z")
                              .arg(deep.toString(Qt::ISODate), deep.addDays(1).toString(Qt::ISODate));
    QJsonArray old = app_.server().get(range, token).data().toArray();
    if (old.isEmpty()) old = app_.server().get(QStringLiteral("/v1/orders?limit=1&offset=%1").arg(orders_ / 2), token)
                                 .data()
                                 .toArray();
    const QJsonArray fresh = app_.server().get(QStringLiteral("/v1/orders?limit=1"), token).data().toArray();
    if (old.isEmpty() || fresh.isEmpty()) die(QStringLiteral("no orders to open"));
    const auto deepOrder = OrderModel::fromMap(old.first().toObject());
    const auto freshOrder = OrderModel::fromMap(fresh.first().toObject());
    if (!deepOrder || !freshOrder) die(QStringLiteral("orders not read"));
    std::printf("order details of order %s (%s) and of the newest sale\n", qPrintable(deepOrder->id),
                qPrintable(old.first()[QStringLiteral("createdAt")].toString()));
    for (int i = 0; i < runs_; ++i) {
      deepDetails_.add(timeDetails(*deepOrder));
      freshDetails_.add(timeDetails(*freshOrder));
    }
  }

  double timeDetails(const OrderModel& order) {
    bool closed = false;
    PaintWatch painted;
    QElapsedTimer t;
    t.start();
    openDetails(order, &closed);
    OrderDetailsDialog* dialog = nullptr;
    int paintsLoaded = -1;
    if (!waitUntil(
            [&] {
              if (!dialog && Navigator::instance().top()) {
                dialog = Navigator::instance().top()->findChild<OrderDetailsDialog*>();
              }
              if (!dialog || dialog->isLoading() || dialog->isRefreshing()) return false;
              if (paintsLoaded < 0) {
                painted.watch(dialog);
                paintsLoaded = 0;
              }
              return painted.paints > 0;
            },
            20000)) {
      die(QStringLiteral("the order details never showed"));
    }
    const double ms = elapsedMs(t);
    if (dialog->errorText()) die(QStringLiteral("the order details failed: ") + *dialog->errorText());
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    if (!waitUntil([&] { return closed; }, 10000)) die(QStringLiteral("the order details did not close"));
    return ms;
  }

  // Each main screen from the tap on its menu entry: the time to its first frame and the worst
  // stall until then, and the worst stall in its first second.
  void screens() {
    IndexPage* shell = app_.shell();
    const QStringList keys{"billing", "orders", "products", "customers", "credits", "reports", "more"};
    for (qsizetype k = 0; k < keys.size(); ++k) {
      screenFirstFrame_.push_back({nullptr, 50, {}});
      screenStall_.push_back({nullptr, 50, {}});
    }
    const int runs = std::max(5, runs_ / 3);
    PaintWatch painted;
    StallProbe probe;
    for (int r = 0; r < runs; ++r) {
      for (int k = 0; k < keys.size(); ++k) {
        // From another screen, so that each tap builds its screen anew.
        const QString from = keys[k] == QStringLiteral("more") ? QStringLiteral("billing") : QStringLiteral("more");
        select(shell, from);
        pump(300);
        int index = -1;
        for (int i = 0; i < shell->entries().size(); ++i) {
          if (shell->entries()[i].key == keys[k]) index = i;
        }
        if (index < 0) die(QStringLiteral("no menu entry ") + keys[k]);
        QWidget* before = shell->currentScreen();
        probe.start();
        QTest::mouseClick(shell->menuButton(index), Qt::LeftButton);
        bool watching = false;
        if (!waitUntil(
                [&] {
                  QWidget* now = shell->currentScreen();
                  if (!now || now == before) return false;
                  if (!watching) {
                    painted.watch(now);
                    watching = true;
                  }
                  return painted.paints > 0;
                },
                20000)) {
          die(QStringLiteral("no first frame of ") + keys[k]);
        }
        screenFirstFrame_[k].add(probe.worstSoFar());
        pump(1000);
        screenStall_[k].add(probe.stop());
      }
    }
    for (int k = 0; k < keys.size(); ++k) {
      names_.push_back(QStringLiteral("%1: longest stall, tap to first frame").arg(keys[k]).toStdString());
      names_.push_back(QStringLiteral("%1: longest stall, first second").arg(keys[k]).toStdString());
    }
    for (int k = 0; k < keys.size(); ++k) {
      screenFirstFrame_[k].name = names_[2 * k].c_str();
      screenStall_[k].name = names_[2 * k + 1].c_str();
    }
  }

  static void select(IndexPage* shell, const QString& key) {
    Navigator::instance().closeAll();
    for (int i = 0; i < shell->entries().size(); ++i) {
      if (shell->entries()[i].key == key) QTest::mouseClick(shell->menuButton(i), Qt::LeftButton);
    }
    if (!waitUntil([&] { return shell->selectedKey() == key; }, 10000)) die(QStringLiteral("no screen ") + key);
  }

  // The purchase editor over the purchases screen of a store with many vendors and purchases:
  // tap on "New Purchase" to its first frame and to the slide's end, and the worst stall until
  // the slide has ended and the vendors are read.
  void purchaseEditor() {
    QList<Vendor> vendors;
    for (int i = 0; i < vendors_; ++i) {
      const auto saved = test::run(VendorDB{}.addVendor(Vendor::create(
          QStringLiteral("Vendor %1").arg(i, 5, 10, QChar('0')), QStringLiteral("Contact %1").arg(i),
          QStringLiteral("+9715%1").arg(i, 8, 10, QChar('0')), QString(), QStringLiteral("Street %1").arg(i),
          QString(), QString())));
      if (!saved) die(QStringLiteral("vendor not saved"));
      vendors.append(*saved);
    }
    for (int i = 0; i < purchases_ && !vendors.isEmpty(); ++i) {
      const Vendor& v = vendors[i % vendors.size()];
      QList<PurchaseItem> items;
      for (int k = 0; k < 3; ++k) {
        items.append(PurchaseItem::create(QStringLiteral("custom-%1-%2").arg(i).arg(k), QStringLiteral("Item %1").arg(k),
                                          1000 + k, 2));
      }
      test::run(PurchaseDB{}.addPurchase(
          Purchase::create(items, QString(), QStringLiteral("PO-BENCH-%1").arg(i), v.id, v.name, 5)));
    }
    Navigator::instance().closeAll();
    // The purchases screen opened a few times over, the first opening included: the worst turn
    // from making the screen until its list is loaded, laid out and the loop has settled, then
    // the worst turn while the list is scrolled from its top to its end. The screen before is
    // put away first, so that an opening is not charged with deleting the last one.
    PurchaseIndex* screen = nullptr;
    StallProbe opening;
    for (int i = 0; i < std::max(5, runs_ / 2); ++i) {
      Navigator::instance().setRoot(new QWidget);
      pump(100);
      settle();
      std::optional<LongestEvent> longest;
      if (qEnvironmentVariableIsSet("NORVALE_BENCH_LONGEST_EVENT")) longest.emplace();
      opening.start();
      screen = new PurchaseIndex;
      Navigator::instance().setRoot(screen);
      PurchasesTab* tab = screen->purchasesTab();
      bool listed = false;
      QObject::connect(tab, &PurchasesTab::loaded, tab, [&listed] { listed = true; });
      if (!waitUntil([&] { return listed; }, 60000)) die(QStringLiteral("the purchases did not load"));
      pump(200);
      settle();
      purchasesOpened_.add(opening.stop());
      if (longest) std::printf("opening, longest event %.1f ms: %s\n", longest->worstMs, qPrintable(longest->worstWhat));
      longest.reset();
      auto* scroll = tab->findChild<QScrollArea*>();
      if (!scroll) die(QStringLiteral("no purchase list"));
      QScrollBar* bar = scroll->verticalScrollBar();
      opening.start();
      // A flick's worth at a time, a frame's gap between steps, down to the end.
      while (bar->value() < bar->maximum()) {
        bar->setValue(std::min(bar->maximum(), bar->value() + scroll->viewport()->height() / 2));
        pump(16);
      }
      settle();
      purchasesScrolled_.add(opening.stop());
      bar->setValue(0);
      settle();
    }
    auto* newPurchase = screen->findChild<QPushButton*>(QStringLiteral("newPurchase"));
    if (!newPurchase) die(QStringLiteral("no New Purchase"));
    StallProbe probe;
    PaintWatch painted;
    for (int i = 0; i < std::max(5, runs_ / 2); ++i) {
      QElapsedTimer t;
      t.start();
      std::optional<LongestEvent> longest;
      if (qEnvironmentVariableIsSet("NORVALE_BENCH_LONGEST_EVENT")) longest.emplace();
      probe.start();
      QTest::mouseClick(newPurchase, Qt::LeftButton);
      QPointer<AddEditPurchase> editor;
      bool vendorsDone = false;
      double shownMs = 0, slidMs = 0;
      if (!waitUntil(
              [&] {
                Route* top = Navigator::instance().top();
                if (!editor && top) {
                  editor = qobject_cast<AddEditPurchase*>(top->content());
                  if (editor) {
                    painted.watch(editor);
                    QObject::connect(editor, &AddEditPurchase::vendorsLoaded, editor, [&] { vendorsDone = true; });
                  }
                }
                if (editor && shownMs == 0 && painted.paints > 0) shownMs = elapsedMs(t);
                // In place, a right panel ends at the window's right edge.
                if (editor && slidMs == 0 && top && top->content()->geometry().right() == top->rect().right()) {
                  slidMs = elapsedMs(t);
                }
                return shownMs > 0 && slidMs > 0 && vendorsDone;
              },
              30000)) {
        die(QStringLiteral("the editor did not come up"));
      }
      editorStall_.add(probe.stop());
      if (longest) std::printf("longest event %.1f ms: %s\n", longest->worstMs, qPrintable(longest->worstWhat));
      editorShown_.add(shownMs);
      editorSlid_.add(slidMs);
      Navigator::instance().closeRouteOf(editor);
      waitUntil([&] { return !editor; }, 5000);
      pump(200);
    }
  }

  static constexpr const char* kBarcode = "4006381333931";

  const int orders_, runs_, vendors_, purchases_;
  const QString cache_;
  const QStringList only_;
  AppFixture app_;
  FakeTcpPrinter printer_;
  QByteArray lastReceipt_;
  Series firstSignIn_{"first sign-in", 0, {}};
  Series signIn_{"sign-in (\"Sign In\" tapped) to billing's products painted", 500, {}};
  Series checkout_{"\"Mark Complete & Print\" to the receipt's last byte", 300, {}};
  Series scan_{"barcode scan to its line in the cart", 30, {}};
  Series scanPainted_{"barcode scan to the cart painted", 30, {}};
  Series deepDetails_{"order details, an order 3 years back: read and painted", 150, {}};
  Series freshDetails_{"order details, the newest sale: read and painted", 150, {}};
  std::vector<Series> screenFirstFrame_, screenStall_;
  std::vector<std::string> names_;
  Series purchasesOpened_{"purchases screen, 1000 purchases: longest stall until the list is laid out", 50, {}};
  Series purchasesScrolled_{"purchases screen, 1000 purchases: longest stall scrolling the list", 50, {}};
  Series editorShown_{"purchase editor: tap to first frame", 0, {}};
  Series editorSlid_{"purchase editor: tap to slid in", 0, {}};
  Series editorStall_{"purchase editor: longest stall until slid in, vendors read", 50, {}};
};

}  // namespace

int main(int argc, char** argv) {
  norvale::bench::printStamp("norvale-bench-cashier");
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_LOGGING_RULES", "qt.qpa.*=false;default.debug=false");
  QApplication app(argc, argv);
  CashierBench bench(argc, argv);
  try {
    return bench.run();
  } catch (const Stopped& stopped) {
    std::fprintf(stderr, "%s\n", qPrintable(stopped.why));
    return 1;
  }
}
