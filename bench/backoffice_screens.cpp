// The purchase editor's slide-in on a store with many vendors and purchases, offscreen against
// the real server of this build: from the tap on "New Purchase" to the editor on the screen (its
// first frame painted), to the slide finished, and to the vendor list read; and the longest
// stall of the event loop while the panel slides in.
//
//   norvale-bench-backoffice [--vendors N] [--purchases P] [--runs K]

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "backoffice/purchase_editor.h"
#include "backoffice/purchase_stores.h"
#include "backoffice/purchases_screen.h"
#include "core/session/auth_repository.h"
#include "core/storage/box.h"
#include "core/storage/main_db.h"
#include "screen_bench.h"
#include "shell/controls/theme.h"
#include "shell/navigator.h"
#include "support/client_helpers.h"
#include "support/test_server.h"

using namespace norvale;
using namespace norvale::test;
using namespace norvale::bench;

// The store is filled through VendorDB and PurchaseDB, PurchaseIndex is shown in the navigator's
// window, and the purchase editor is then opened and closed `runs` times. Each run polls one
// condition that finds the editor, hooks its paint watch and vendor signal to it, and reads its
// times off one clock, while a zero timer measures the gaps between turns of the event loop. The
// results gather in four Stats that outlive the runs and are printed together. A store, list or
// editor that does not come up ends the program with 1 and no figures.
int main(int argc, char** argv) {
  norvale::bench::printStamp("norvale-bench-backoffice");
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  applyTheme(app);
  const int vendorCount = argument(argc, argv, "--vendors", 1000);
  const int purchaseCount = argument(argc, argv, "--purchases", 1000);
  const int runs = std::max(1, argument(argc, argv, "--runs", 7));

  SignedInStore store;
  if (!store.start()) return 1;

  // The store: vendors, and purchases spread over them with three lines each.
  QList<Vendor> vendors;
  for (int i = 0; i < vendorCount; ++i) {
    // The numbers are padded with zeros to a fixed width: i = 7 gives "Vendor 00007" and the phone
    // "+971500000007", so up to 99999 the names sort as text in the order they were made.
    const auto saved = run(VendorDB{}.addVendor(Vendor::create(QStringLiteral("Vendor %1").arg(i, 5, 10, QChar('0')),
                                                               QStringLiteral("Contact %1").arg(i),
                                                               QStringLiteral("+9715%1").arg(i, 8, 10, QChar('0')),
                                                               QString(), QStringLiteral("Street %1").arg(i),
                                                               QString(), QString())));
    if (!saved) {
      std::fprintf(stderr, "vendor %d not saved\n", i);
      return 1;
    }
    vendors.append(*saved);
  }
  for (int i = 0; i < purchaseCount; ++i) {
    // Purchases go round the vendors in turn: with 1000 vendors, purchase 1003 belongs to vendor
    // 3. The id and name come from the vendor as addVendor returned it, not from the one passed
    // in.
    const Vendor& v = vendors[i % vendors.size()];
    QList<PurchaseItem> items;
    for (int k = 0; k < 3; ++k) {
      items.append(PurchaseItem::create(QStringLiteral("custom-%1-%2").arg(i).arg(k),
                                        QStringLiteral("Item %1").arg(k), 1000 + k, 2));
    }
    const auto saved =
        run(PurchaseDB{}.addPurchase(Purchase::create(items, QString(), QStringLiteral("PO-BENCH-%1").arg(i), v.id,
                                                      v.name, 5)));
    if (!saved) {
      std::fprintf(stderr, "purchase %d not saved\n", i);
      return 1;
    }
  }

  RootWindow* window = Navigator::instance().window();
  window->resize(1600, 1000);
  auto* screen = new PurchaseIndex;
  Navigator::instance().setRoot(screen);
  window->show();
  PurchasesTab* tab = screen->purchasesTab();
  bool listed = false;
  QObject::connect(tab, &PurchasesTab::loaded, tab, [&listed] { listed = true; });
  if (!waitUntil([&] { return listed; }, 60000)) {
    std::fprintf(stderr, "the purchases did not load\n");
    return 1;
  }
  auto* newPurchase = screen->findChild<QPushButton*>(QStringLiteral("newPurchase"));
  if (!newPurchase) return 1;

  Stats shown, slid, vendorsRead, stall;
  for (int i = 0; i < runs; ++i) {
    PaintWatch watch;
    QElapsedTimer t;
    t.start();
    // The loop's longest gap while the panel slides: a zero timer that notes each turn.
    QElapsedTimer turn;
    // Started before the click, so work done inside the click's own handler counts too: the first
    // timeout comes after that handler returns and records the whole time since here.
    turn.start();
    double worstGap = 0;
    QTimer ticker;
    ticker.setInterval(0);
    // A handler that holds the loop for 40 ms delays the next timeout by as much, and that gap is
    // compared with the worst so far before the clock restarts.
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] {
      worstGap = std::max(worstGap, elapsedMs(turn));
      turn.restart();
    });
    ticker.start();
    QTest::mouseClick(newPurchase, Qt::LeftButton);
    // Null means "not found yet" while the editor opens and "deleted" after it is closed; both
    // waits below rely on this.
    QPointer<AddEditPurchase> editor;
    bool vendorsDone = false;
    double shownMs = 0;
    double slidMs = 0;
    double vendorsMs = 0;
    // The condition does work as well as testing: it is evaluated again and again, and the zeros
    // above mean "not seen yet", so each time is written once. First frame and slide end are noted
    // at the first poll that sees them, the vendors' time in the signal itself.
    if (!waitUntil(
            [&] {
              Route* top = Navigator::instance().top();
              if (!editor && top) {
                editor = qobject_cast<AddEditPurchase*>(top->content());
                if (editor) {
                  watch.watch(editor);
                  QObject::connect(editor, &AddEditPurchase::vendorsLoaded, editor, [&] {
                    vendorsDone = true;
                    vendorsMs = elapsedMs(t);
                  });
                }
              }
              if (editor && shownMs == 0 && watch.paints > 0) shownMs = elapsedMs(t);
              // In place, a right panel ends at the window's right edge.
              if (editor && slidMs == 0 && top && top->content()->geometry().right() == top->rect().right()) {
                slidMs = elapsedMs(t);
              }
              // The three can come in any order, so the run, and with it the stall measured, lasts
              // until the latest of them.
              return shownMs > 0 && slidMs > 0 && vendorsDone;
            },
            30000)) {
      std::fprintf(stderr, "the editor did not come up\n");
      return 1;
    }
    // Stopped before the gap is read, so that closing the editor is not counted as a stall.
    ticker.stop();
    shown.add(shownMs);
    slid.add(slidMs);
    vendorsRead.add(vendorsMs);
    stall.add(worstGap);
    Navigator::instance().closeRouteOf(editor);
    // The next run takes the first AddEditPurchase it finds on top as its own, so this one has to
    // be gone before the next click.
    waitUntil([&] { return !editor; }, 5000);
  }
  std::printf("purchase editor, %d vendors and %d purchases: tap to first frame median %.1f ms (worst %.1f), "
              "to slid in %.1f ms (worst %.1f), to vendors read %.1f ms (worst %.1f); longest event-loop stall "
              "during it median %.1f ms (worst %.1f)\n",
              vendorCount, purchaseCount, shown.median(), shown.worst(), slid.median(), slid.worst(),
              vendorsRead.median(), vendorsRead.worst(), stall.median(), stall.worst());
  return 0;
}
