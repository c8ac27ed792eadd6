// The "Most Ordered" tiles tapped by their place on screen, as a cashier's finger finds them,
// through the client against the real server: on a new shop's first shift and on the next shift
// of a shop with sales behind it, every place sells what it showed when the shift began, across
// sales, a visit to another screen, sign-out and sign-in with "Resume Shift", the cart panel
// filling and emptying, a search, a product added or removed meanwhile and other window sizes;
// only "Re-rank" sorts the tiles anew. After a stored sale the search starts empty again.

#include <QLineEdit>
#include <QListView>
#include <QScopeGuard>
#include <QScrollBar>

#include "app/shop_day_fixture.h"
#include "billing/cafeteria_layout.h"
#include "billing/classic_layout.h"
#include "billing/shift_ranking.h"
#include "core/api/pos_catalogue.h"
#include "core/cache/app_cache_service.h"
#include "orders/orders_index.h"
#include "shell/shift/shift_service.h"

using namespace norvale;
using namespace norvale::test;

class TstShopDayTiles : public QObject, ShopDayFixture {
  Q_OBJECT

  CafeteriaProductArea* area() {
    Billing* screen = billing();
    return screen ? screen->findChild<CafeteriaProductArea*>() : nullptr;
  }

  // The cell of a place on screen as the grid's geometry gives it: places fill rows of as many
  // columns as the grid's width gives (140 per column, 3 to 8), left to right and top to
  // bottom, one cell each, from the top of the grid as it is scrolled now.
  QRect placeCell(int place) {
    QListView* grid = area()->grid();
    const int columns = productGridColumns(grid->width() - 2 * grid->frameWidth());
    const QSize cell = grid->gridSize();
    return {QPoint((place % columns) * cell.width(),
                   (place / columns) * cell.height() - grid->verticalScrollBar()->value()),
            cell};
  }

  // Billing showing "Most Ordered", laid out for the window: the cart panel at its width, the
  // products beside it, and the last tile in the cell its place gives it.
  void waitForTiles() {
    const auto laidOut = [this] {
      CafeteriaProductArea* products = area();
      if (!products || products->selectedChip() != QStringLiteral("most_ordered") ||
          products->shownProducts().isEmpty())
        return false;
      const int window = Navigator::instance().window()->width();
      const int panel = billing()->drawerView()->widget()->width();
      if (panel != cartDrawerPanelWidth(window, billing()->width()) ||
          billing()->mainView()->widget()->width() + panel != billing()->width())
        return false;
      QListView* grid = products->grid();
      const int last = grid->model()->rowCount() - 1;
      return grid->gridSize().width() > 0 &&
             placeCell(last).contains(grid->visualRect(grid->model()->index(last, 0)).center());
    };
    QTRY_VERIFY_WITH_TIMEOUT(laidOut(), 15000);
  }

  // Leaves billing for the orders screen and comes back: the shell builds billing anew.
  void throughOrdersBack() {
    QVERIFY(openShellScreen<OrdersIndex>("orders"));
    QTRY_VERIFY(!billing());
    openBilling();
  }
  void throughOrdersBackToBilling() {
    throughOrdersBack();
    waitForTiles();
  }

  // Signs out by the staff chip's button and the manager in again, up to the shift gate.
  void signOutAndIn() {
    Navigator::instance().closeAll();
    QTest::mouseClick(app_.shell()->signOutButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(app_.loader().view(), AppLoader::View::SignIn, 10000);
    app_.signIn(DemoStaff::managerId, QStringLiteral("2222"));
    QVERIFY(app_.shiftGateShown());
  }

  QHash<QString, QString> names_;  // product id -> name, of every product seen

  // The server's ranking as it stands: the places a new ranking gives.
  QStringList serverRanking() {
    AppCacheService::invalidateOrderStats();
    QStringList ids;
    for (const POSProduct& p : run(AppCacheService::getMostOrderedProducts())) {
      ids << p.id.value_or(QString());
      names_.insert(ids.last(), p.name);
    }
    return ids;
  }

  QString nameOf(const QString& id) const { return id.isEmpty() ? QStringLiteral("(nothing)") : names_.value(id, id); }

  QStringList shownIds() {
    QStringList ids;
    for (const POSProduct& p : area()->shownProducts()) ids << p.id.value_or(QString());
    return ids;
  }

  // The centre of a place's cell, where a finger taps it, with the grid scrolled so that the
  // place's row shows whole.
  QPoint placePoint(int place) {
    QListView* grid = area()->grid();
    QScrollBar* bar = grid->verticalScrollBar();
    const QRect cell = placeCell(place);
    if (cell.top() < 0 || cell.bottom() >= grid->viewport()->height()) bar->setValue(bar->value() + cell.top());
    return placeCell(place).center();
  }

  // Taps a place and answers the product of the line the tap added (the first variant where the
  // product asks for one), or the empty text when it added nothing.
  QString tapPlace(int place) {
    const QList<OrderItemModel> before = billing()->items();
    QTest::mouseClick(area()->grid()->viewport(), Qt::LeftButton, {}, placePoint(place));
    if (auto* variant = AppFixture::inTop<QPushButton>("variant_0")) {
      QTest::mouseClick(variant, Qt::LeftButton);
      (void)QTest::qWaitFor([&] { return billing()->items() != before; }, 5000);
    }
    const QList<OrderItemModel> after = billing()->items();
    for (const OrderItemModel& line : after) {
      const auto was =
          std::find_if(before.begin(), before.end(), [&](const OrderItemModel& l) { return l.id == line.id; });
      if (was == before.end() || was->quantity < line.quantity) return line.productId;
    }
    return {};
  }

  // Taps every place in turn on an empty cart, and checks that each sells the product
  // `expected` names for it (an empty entry: the place sells nothing), that the number of
  // columns stays what the window's width gives while the cart panel fills and empties, and
  // empties the cart again. Places that sold otherwise are failed and then taken as they are,
  // so that the next check judges its own event.
  void everyPlaceSells(QStringList& expected, const QString& when) {
    waitForTiles();
    Navigator::instance().closeAll();
    billing()->clearOrder();
    QListView* grid = area()->grid();
    const int columns = productGridColumns(grid->width() - 2 * grid->frameWidth());
    QVERIFY2(
        area()->gridColumns() == columns,
        qPrintable(when +
                   QStringLiteral(": %1 columns where the width gives %2").arg(area()->gridColumns()).arg(columns)));
    const auto emptied = qScopeGuard([this] {
      Navigator::instance().closeAll();
      billing()->clearOrder();
    });
    QStringList sold;
    for (int place = 0; place < expected.size(); ++place) {
      sold << tapPlace(place);
      QVERIFY2(area()->gridColumns() == columns,
               qPrintable(when + QStringLiteral(": %1 columns after place %2").arg(area()->gridColumns()).arg(place)));
    }
    QVERIFY(billing()->isDrawerOpen());
    billing()->clearOrder();
    QVERIFY(!billing()->isDrawerOpen());
    QCOMPARE(area()->gridColumns(), columns);
    area()->grid()->verticalScrollBar()->setValue(0);
    if (sold != expected) {
      QStringList lines;
      for (int place = 0; place < expected.size(); ++place) {
        if (sold[place] != expected[place]) {
          lines << QStringLiteral("place %1 showed %2, sold %3")
                       .arg(place)
                       .arg(nameOf(expected[place]), nameOf(sold[place]));
        }
      }
      expected = sold;
      QFAIL(qPrintable(when + QStringLiteral(":\n") + lines.join('\n')));
    }
  }

  // A sale of one tap on `place`, stored through the checkout; the product it sold.
  QString sellFrom(int place) {
    Navigator::instance().closeAll();
    billing()->clearOrder();
    const QString product = tapPlace(place);
    CheckoutWidget* checkout = openCheckout();
    if (!checkout || completeWith(checkout, "checkoutSave").isEmpty()) return {};
    return product;
  }

  // The day at the till from `expected`, the places of the shift: every place sells what it
  // showed, whatever happens, until the cashier presses "Re-rank".
  void placesHoldThroughTheShift(QStringList expected, const QString& store) {
    everyPlaceSells(expected, store + QStringLiteral(", as the shift begins"));
    throughOrdersBackToBilling();
    everyPlaceSells(expected, store + QStringLiteral(", back from the orders screen before a sale"));

    // Sales of the last place's product lift it in the server's ranking.
    const int last = static_cast<int>(expected.size()) - 1;
    for (int sale = 0; sale < 3; ++sale) QCOMPARE(sellFrom(last), expected[last]);
    QVERIFY(serverRanking() != expected);
    everyPlaceSells(expected, store + QStringLiteral(", after three sales"));

    signOutAndIn();
    QVERIFY(AppFixture::topHas("resumeShiftDialog"));
    app_.openShiftThroughGate(QString());  // "Resume Shift"
    everyPlaceSells(expected, store + QStringLiteral(", after sign-out, sign-in and Resume Shift"));

    // More sales, of a product from the middle, and a look at the orders screen.
    for (int sale = 0; sale < 4; ++sale) QCOMPARE(sellFrom(5), expected[5]);
    throughOrdersBackToBilling();
    everyPlaceSells(expected, store + QStringLiteral(", back from the orders screen after sales"));

    // A search narrows the grid (and its scroll bar goes); the whole section comes back with
    // the places it had.
    QTest::keyClicks(area()->searchField(), nameOf(expected[1]).left(4));
    QTRY_VERIFY(area()->shownProducts().size() < expected.size());
    area()->searchField()->clear();
    everyPlaceSells(expected, store + QStringLiteral(", after a search"));

    // A product added meanwhile (on another till) takes the next place at the end.
    const QString category = app_.server().get("/v1/categories", token_).data()[0]["id"].toString();
    const QJsonObject created = app_.server().createProduct(store + QStringLiteral(" Special"), category, 2100);
    QVERIFY(!created["id"].toString().isEmpty());
    names_.insert(created["id"].toString(), created["name"].toString());
    AppCacheService::invalidateProducts();  // as the catalogue's cache lifetime ends
    throughOrdersBackToBilling();
    expected << created["id"].toString();
    everyPlaceSells(expected, store + QStringLiteral(", with a product added"));

    // A product removed meanwhile (on the products screen) leaves its place empty; no other
    // tile moves up into it.
    QVERIFY(run(PosProducts::deleteProduct(expected[2])));
    throughOrdersBackToBilling();
    expected[2].clear();
    everyPlaceSells(expected, store + QStringLiteral(", with a product removed"));

    // The columns follow the window's width, and the places their columns.
    for (const auto& [size, columns] :
         {std::pair{QSize(1024, 768), 3}, std::pair{QSize(1920, 1080), 8}, std::pair{QSize(1366, 768), 5}}) {
      app_.resize(size);
      QTRY_COMPARE(area()->gridColumns(), columns);
      shoot(QStringLiteral("tiles-%1").arg(store.section(' ', -1).toLower()));
      everyPlaceSells(expected, store + QStringLiteral(" at %1x%2").arg(size.width()).arg(size.height()));
    }

    // "Re-rank": the places follow the server's ranking as it stands now.
    QTest::mouseClick(area()->rerankButton(), Qt::LeftButton);
    QStringList ranked = serverRanking();
    // The products the shift sold have risen.
    QVERIFY(ranked.indexOf(expected[5]) < 5 && ranked.indexOf(expected[last]) < last);
    QTRY_COMPARE_WITH_TIMEOUT(shownIds(), ranked, 15000);
    everyPlaceSells(ranked, store + QStringLiteral(", re-ranked"));
    throughOrdersBackToBilling();
    everyPlaceSells(ranked, store + QStringLiteral(", re-ranked and back from the orders screen"));
  }

 private slots:
  // The new shop's menu, the manager signed in with billing behind the shift gate.
  void initTestCase() { openTheDay(); }

  void cleanupTestCase() { closeTheDay(); }

  // A new shop's first shift: the newest products fill "Most Ordered", and the shift's own
  // first sales do not move them.
  void aNewShopsFirstShift() {
    openBilling();
    waitForTiles();
    const QStringList places = serverRanking();
    QCOMPARE(places.size(), 13);  // the demo menu, newest first
    placesHoldThroughTheShift(places, QStringLiteral("New shop"));
  }

  // The shop's next shift with a history of sales: it is ranked anew when it opens, by what
  // sold, and then holds.
  void theNextShiftOfAShopWithHistory() {
    // The history: the quieter products sell well through the rest of the day.
    const QStringList before = ShiftRanking::rankedIds();
    for (int i = 0; i < 4; ++i) {
      const QString name = nameOf(before[before.size() - 1 - i]);
      QVERIFY(!sellThroughTheServer(name, 20 - 4 * i, QStringLiteral("cash")).isEmpty());
    }
    const auto closed = run(ShiftService::closeCurrentShift(20000, QString(), QString()));
    QVERIFY(closed);
    signOutAndIn();
    QVERIFY(AppFixture::topHas("openShiftForm"));
    app_.openShiftThroughGate(QStringLiteral("200"));
    const QString shift = MainDB::currentShiftId().value_or(QString());
    QVERIFY(!shift.isEmpty() && shift != closed->id);
    waitForTiles();
    // Ranked for the new shift as soon as it opened, by the sales as they stand.
    const QStringList places = serverRanking();
    QCOMPARE(places.value(0), before.last());
    QTRY_COMPARE_WITH_TIMEOUT(shownIds(), places, 15000);
    placesHoldThroughTheShift(places, QStringLiteral("Shop with history"));
  }

  // The search starts empty for the next sale once a sale is stored, in both layouts.
  void theSearchStartsEmptyAfterAStoredSale() {
    openBilling();
    waitForTiles();
    const QStringList places = shownIds();
    // Checked out, and saved for later.
    for (const char* how : {"checkout", "save"}) {
      QTest::keyClicks(area()->searchField(), nameOf(places[0]).left(3));
      QTRY_VERIFY(!area()->shownProducts().isEmpty());
      QCOMPARE(tapPlace(0), area()->shownProducts().first().id.value_or(QString()));
      QVERIFY(!area()->searchField()->text().isEmpty());
      if (QByteArray(how) == "checkout") {
        CheckoutWidget* checkout = openCheckout();
        QVERIFY(checkout);
        QVERIFY(!completeWith(checkout, "checkoutSave").isEmpty());
      } else {
        billing()->setOrderType(OrderType::takeaway);
        auto* drawer = dynamic_cast<CafeteriaCartDrawer*>(billing()->drawerView());
        QTest::mouseClick(drawer->saveButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(billing()->items().isEmpty(), 15000);
      }
      QVERIFY2(area()->searchField()->text().isEmpty(), how);
      QCOMPARE(shownIds(), places);
    }
    // Taking a line back out is no end of the sale: the search stays.
    QTest::keyClicks(area()->searchField(), nameOf(places[0]).left(3));
    QTRY_VERIFY(!area()->shownProducts().isEmpty());
    tapPlace(0);
    billing()->removeLine(billing()->items().first().id);
    QVERIFY(!area()->searchField()->text().isEmpty());
    area()->searchField()->clear();

    // The classic layout's search is the product picker, which opens empty for every sale.
    DB::configs().put("layout_type", "classic");
    throughOrdersBack();
    QCOMPARE(billing()->layoutId(), BillingLayoutId::classic);
    shoot(QStringLiteral("tiles-classic"));
    QTest::mouseClick(billing()->findChild<QPushButton*>(QStringLiteral("searchProducts")), Qt::LeftButton);
    auto* search = AppFixture::inTop<QLineEdit>("productPickerSearch");
    QVERIFY(search);
    QTest::keyClicks(search, nameOf(places[0]).left(3));
    QTRY_VERIFY(AppFixture::inTop<QPushButton>("product_0"));
    QTest::mouseClick(AppFixture::inTop<QPushButton>("product_0"), Qt::LeftButton);
    if (auto* variant = AppFixture::inTop<QPushButton>("variant_0")) QTest::mouseClick(variant, Qt::LeftButton);
    QTRY_COMPARE(billing()->items().size(), 1);
    CheckoutWidget* checkout = openCheckout();
    QVERIFY(checkout);
    QVERIFY(!completeWith(checkout, "checkoutSave").isEmpty());
    QTest::mouseClick(billing()->findChild<QPushButton*>(QStringLiteral("searchProducts")), Qt::LeftButton);
    search = AppFixture::inTop<QLineEdit>("productPickerSearch");
    QVERIFY(search && search->text().isEmpty());
    Navigator::instance().closeAll();
    DB::configs().put("layout_type", "default");
  }
};

NORVALE_TEST(TstShopDayTiles)
#include "tst_shop_day_tiles.moc"
