// Billing's layouts on a shop's day at the till sizes, through the client against the real
// server: the classic layout and the cafeteria cart show every line whole, and the "Most
// Ordered" tiles keep the order ranked when billing first showed in the shift until the cashier
// asks for a new ranking.

#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QTableWidget>

#include "app/shop_day_fixture.h"
#include "billing/cafeteria_layout.h"
#include "billing/classic_layout.h"
#include "billing/shift_ranking.h"
#include "core/cache/app_cache_service.h"
#include "core/money/business_terms.h"

using namespace norvale;
using namespace norvale::test;

class TstShopDayLayouts : public QObject, ShopDayFixture {
  Q_OBJECT

  // Leaves billing for another screen and comes back: the shell builds billing anew.
  void comeBackToBilling(const char* through = "orders") {
    IndexPage* shell = app_.shell();
    QVERIFY(shell);
    Navigator::instance().closeAll();
    for (int i = 0; i < shell->entries().size(); ++i) {
      if (shell->entries()[i].key == QString::fromLatin1(through)) QTest::mouseClick(shell->menuButton(i), Qt::LeftButton);
    }
    QTRY_COMPARE(shell->selectedKey(), QString::fromLatin1(through));
    QTRY_VERIFY(!billing());  // the screen left is gone
    openBilling();
  }

  // Whether a text drawn in `font` fits a box, wrapping at words when `wrap`.
  static bool fits(const QString& text, const QFont& font, const QRect& box, bool wrap) {
    const QFontMetrics m(font);
    if (!wrap) return m.horizontalAdvance(text) <= box.width();
    const QRect needed = m.boundingRect(box, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
    return needed.width() <= box.width() && needed.height() <= box.height();
  }

 private slots:
  void initTestCase() {
    openTheDay();
    // The morning's sales, so that "Most Ordered" is ranked by what sold rather than filled up
    // with the newest products.
    QVERIFY(!sellThroughTheServer(QStringLiteral("Flat White"), 2, QStringLiteral("cash")).isEmpty());
    QVERIFY(!sellThroughTheServer(QStringLiteral("Espresso"), 1, QStringLiteral("card")).isEmpty());
    QVERIFY(!sellThroughTheServer(QStringLiteral("Shakshuka"), 1, QStringLiteral("cash")).isEmpty());
    QVERIFY(!sellThroughTheServer(QStringLiteral("Karak Tea"), 1, QStringLiteral("cash")).isEmpty());
  }

  void cleanupTestCase() { closeTheDay(); }

  // The classic layout on a small till: every cart line shows its name, quantity and total in
  // full, nothing scrolls sideways, untracked products show no stock, and the order types carry
  // the shop's words.
  void theClassicLayoutAt1024x768() {
    DB::configs().put("layout_type", "classic");
    app_.resize(QSize(1024, 768));
    comeBackToBilling();
    QCOMPARE(billing()->layoutId(), BillingLayoutId::classic);
    auto* classic = dynamic_cast<ClassicLayout*>(billing()->mainView());
    QVERIFY(classic);
    run(billing()->addProduct(product(QStringLiteral("Butter Croissant"))));
    run(billing()->addProduct(product(QStringLiteral("Avocado Toast"))));
    run(billing()->addProduct(product(QStringLiteral("Shakshuka"))));
    billing()->setQuantity(billing()->items().first().id, 12);
    QTRY_COMPARE(classic->table()->rowCount(), 3);

    QCOMPARE(classic->findChild<QPushButton*>(QStringLiteral("classicType_dineIn"))->text(), BusinessTerms::inShopFor());
    QCOMPARE(classic->findChild<QPushButton*>(QStringLiteral("classicType_takeaway"))->text(),
             BusinessTerms::pickupFor());
    // The demo menu counts no stock, so no product says "Stock: 0".
    QTRY_VERIFY(classic->findChild<QPushButton*>(QStringLiteral("mostOrdered_0")));
    // The list in the order ranked when billing first showed in this shift, the day's sales
    // since notwithstanding.
    QCOMPARE(ShiftRanking::rankedShift(), MainDB::currentShiftId());
    QCOMPARE(classic->mostOrderedIds(), ShiftRanking::rankedIds());
    QVERIFY(classic->findChildren<QLabel*>(QStringLiteral("stockLine")).isEmpty());

    for (const QSize size : {QSize(1024, 768), QSize(1366, 768), QSize(1920, 1080)}) {
      app_.resize(size);
      QCOMPARE(Navigator::instance().window()->size(), size);  // the layout fits the till's screen
      QTableWidget* table = classic->table();
      QVERIFY(!table->horizontalScrollBar()->isVisible());
      const int room = table->viewport()->width();
      for (const int column : {2, 3, 6}) {  // Name, Qty, Total
        QVERIFY2(!table->isColumnHidden(column), qPrintable(QStringLiteral("column %1 hidden").arg(column)));
        QVERIFY2(table->columnViewportPosition(column) + table->columnWidth(column) <= room,
                 qPrintable(QStringLiteral("column %1 runs past the table at %2x%3")
                                .arg(column).arg(size.width()).arg(size.height())));
        const int header = table->horizontalHeader()->sectionSizeHint(column);
        QVERIFY2(header <= table->columnWidth(column), qPrintable(table->horizontalHeaderItem(column)->text()));
      }
      for (int row = 0; row < table->rowCount(); ++row) {
        const auto cellBox = [&](int column) { return table->visualRect(table->model()->index(row, column)).adjusted(3, 1, -3, -1); };
        const QString name = table->item(row, 2)->text();
        QVERIFY2(fits(name, table->font(), cellBox(2), true),
                 qPrintable(QStringLiteral("%1 cut at %2x%3").arg(name).arg(size.width()).arg(size.height())));
        const QString total = table->item(row, 6)->text();
        QVERIFY2(fits(total, table->font(), cellBox(6), false), qPrintable(total));
        QWidget* qty = table->cellWidget(row, 3);
        QVERIFY(qty->sizeHint().width() <= table->columnWidth(3));
        auto* count = qty->findChild<QPushButton*>(QStringLiteral("classicQuantity"));
        QVERIFY(count->fontMetrics().horizontalAdvance(count->text()) <= count->width());
      }
      QCOMPARE(table->item(0, 2)->text(), QStringLiteral("Butter Croissant"));
      for (const char* type : {"classicType_dineIn", "classicType_takeaway", "classicType_delivery"}) {
        auto* chip = classic->findChild<QPushButton*>(QString::fromLatin1(type));
        QFont bold = chip->font();
        bold.setBold(true);
        QVERIFY2(QFontMetrics(bold).horizontalAdvance(chip->text()) < chip->width(), type);
      }
      shoot(QStringLiteral("classic-billing"));
    }
    billing()->clearOrder();
    DB::configs().put("layout_type", "default");
    app_.resize(QSize(1366, 768));
    comeBackToBilling();
    QCOMPARE(billing()->layoutId(), BillingLayoutId::cafeteriaDrawer);
  }

  // The cafeteria cart at the three till sizes: names, quantities and line totals whole.
  void theCafeteriaCartAtEveryTillSize() {
    openBilling();
    run(billing()->addProduct(product(QStringLiteral("Butter Croissant"))));
    run(billing()->addProduct(product(QStringLiteral("Avocado Toast"))));
    billing()->setQuantity(billing()->items().first().id, 12);
    auto* drawer = dynamic_cast<CafeteriaCartDrawer*>(billing()->drawerView());
    QVERIFY(drawer);
    for (const QSize size : {QSize(1024, 768), QSize(1366, 768), QSize(1920, 1080)}) {
      app_.resize(size);
      QCOMPARE(Navigator::instance().window()->size(), size);  // the layout fits the till's screen
      const QList<QLabel*> names = drawer->findChildren<QLabel*>(QStringLiteral("lineName"));
      QCOMPARE(names.size(), 2);
      for (QLabel* name : names) {
        QVERIFY2(name->heightForWidth(name->width()) <= name->height(), qPrintable(name->text()));
      }
      for (QPushButton* price : drawer->findChildren<QPushButton*>(QStringLiteral("priceDisplay"))) {
        QVERIFY2(price->fontMetrics().horizontalAdvance(price->text()) <= price->width(),
                 qPrintable(QStringLiteral("%1 at %2").arg(price->text()).arg(size.width())));
      }
      for (QPushButton* count : drawer->findChildren<QPushButton*>(QStringLiteral("quantity"))) {
        QVERIFY(count->fontMetrics().horizontalAdvance(count->text()) <= count->width());
      }
      // Every category chip shows whole within the strip.
      auto* area = billing()->findChild<CafeteriaProductArea*>();
      QVERIFY(area);
      QTRY_VERIFY(!area->chipIds().isEmpty());
      CategoryChipStrip* strip = area->chipStrip();
      for (const QString& id : area->chipIds()) {
        const QRect chip = area->chipRect(id);
        QVERIFY2(chip.right() < strip->width() && chip.bottom() < strip->parentWidget()->height(),
                 qPrintable(QStringLiteral("chip %1 cut at %2").arg(id).arg(size.width())));
      }
      shoot(QStringLiteral("cafeteria-cart"));
    }
    billing()->clearOrder();
    app_.resize(QSize(1366, 768));
  }

  // Two sales in a row by the same tile of "Most Ordered", a saved order and a visit to another
  // screen: the tile still sells the product it sold first; the cashier's re-rank sorts anew.
  void twoSalesInARowTappingTheSameTile() {
    openBilling();
    auto* area = billing()->findChild<CafeteriaProductArea*>();
    QVERIFY(area);
    QTRY_VERIFY_WITH_TIMEOUT(area->selectedChip() == QStringLiteral("most_ordered") && !area->shownProducts().isEmpty(),
                             15000);
    const auto order = [&] {
      QStringList ids;
      for (const POSProduct& p : area->shownProducts()) ids << p.id.value_or(QString());
      return ids;
    };
    const QStringList first = order();
    // A tile of a product without a variant choice, a few places down.
    int tile = -1;
    for (int i = 2; i < area->shownProducts().size() && tile < 0; ++i) {
      if (area->shownProducts()[i].productVariants.size() <= 1) tile = i;
    }
    QVERIFY(tile >= 0);
    const QString tapped = first[tile];
    const auto tapTile = [&] {
      QListView* grid = area->grid();
      const QRect box = grid->visualRect(grid->model()->index(tile, 0));
      QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, box.center());
    };
    for (int sale = 0; sale < 2; ++sale) {
      tapTile();
      QTRY_COMPARE(billing()->items().size(), 1);
      QCOMPARE(billing()->items().first().productId, tapped);
      CheckoutWidget* checkout = openCheckout();
      QVERIFY(checkout);
      QVERIFY(!completeWith(checkout, "checkoutSave").isEmpty());
      QVERIFY(settleScreen());  // a re-rank after the sale would have come by now
      QCOMPARE(order(), first);
    }
    // A saved takeaway order.
    tapTile();
    QTRY_COMPARE(billing()->items().size(), 1);
    QCOMPARE(billing()->items().first().productId, tapped);
    billing()->setOrderType(OrderType::takeaway);
    auto* drawer = dynamic_cast<CafeteriaCartDrawer*>(billing()->drawerView());
    QTest::mouseClick(drawer->saveButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(billing()->items().isEmpty(), 15000);
    QCOMPARE(order(), first);

    // Back from another screen: a new billing screen, the same tiles.
    comeBackToBilling();
    area = billing()->findChild<CafeteriaProductArea*>();
    QVERIFY(area);
    QTRY_VERIFY_WITH_TIMEOUT(area->selectedChip() == QStringLiteral("most_ordered") && !area->shownProducts().isEmpty(),
                             15000);
    QCOMPARE(order(), first);
    QCOMPARE(ShiftRanking::rankedShift(), MainDB::currentShiftId());

    // Asked for, the ranking follows the day's sales as the server counts them.
    QTest::mouseClick(area->rerankButton(), Qt::LeftButton);
    AppCacheService::invalidateOrderStats();
    QStringList server;
    for (const POSProduct& p : run(AppCacheService::getMostOrderedProducts())) server << p.id.value_or(QString());
    QTRY_COMPARE_WITH_TIMEOUT(order(), server, 15000);
    QCOMPARE(ShiftRanking::rankedIds(), server);
  }
};

NORVALE_TEST(TstShopDayLayouts)
#include "tst_shop_day_layouts.moc"
