// The purchase screen's long lists against the real server: a long vendor list filling in over
// the picker's turns, a long purchase list whose cards follow the list read, each status on its
// card, and the keys walking the cards.

#include "backoffice/purchases_fixture.h"

using namespace norvale;
using namespace norvale::test;

class TstPurchaseLists : public PurchasesFixture {
  Q_OBJECT

 private slots:
  // A long vendor list opens with its first rows and fills in over the next turns, in name order;
  // a row made in a later turn chooses its own vendor. (Last: it leaves many vendors behind.)
  void aLongVendorListFillsInAndPicksItsLastRow() {
    for (int i = 0; i < 120; ++i) {
      const QString name = QStringLiteral("Supplier %1").arg(i, 3, 10, QChar('0'));
      QVERIFY(server_.post("/v1/vendors", {{"name", name}, {"phone", QStringLiteral("0507%1").arg(i)}},
                           server_.ownerToken())
                  .status == 201);
    }
    showScreen(new QWidget);
    Route* route = AddEditPurchase::open(std::nullopt);
    auto* editor = qobject_cast<AddEditPurchase*>(route->content());
    QVERIFY(editor);
    QTRY_VERIFY(editor->isBuilt());
    click(within(editor, "vendorBox"));
    QTRY_VERIFY_WITH_TIMEOUT(onTop(QStringLiteral("pickDialog")), kWait);
    const QList<Vendor> sorted = VendorDB{}.getVendorsSorted();
    const auto rowTitles = [] {
      QStringList titles;
      for (QWidget* w : onTop()->findChildren<QWidget*>(QStringLiteral("pickRow"))) {
        titles << w->property("rowTitle").toString();
      }
      return titles;
    };
    QVERIFY(rowTitles().size() < sorted.size());  // not every row in the turn that opened it
    QTRY_COMPARE_WITH_TIMEOUT(rowTitles().size(), sorted.size(), kWait);
    QStringList expected;
    for (const Vendor& v : sorted) expected << v.name;
    QCOMPARE(rowTitles(), expected);
    shoot("vendor-picker");
    pick(sorted.last().name);
    QTRY_VERIFY(editor->vendor().has_value());
    QCOMPARE(editor->vendor()->name, sorted.last().name);
    QTRY_COMPARE(onTop<AddEditPurchase>(), editor);
  }

  // A long purchase list: one card per purchase in the list's order; a filter and back leaves no
  // card of the earlier list behind; "Mark Received" on a card far down marks that purchase and
  // no other; the last card opens its own purchase. (Late: it leaves many purchases behind.)
  void aLongPurchaseListFillsInAndOpensItsLastCard() {
    const QString token = server_.ownerToken();
    const QJsonObject vendor =
        server_.post("/v1/vendors", {{"name", "Bulk Goods"}, {"phone", "0508880001"}}, token).data().toObject();
    QVERIFY(!vendor.value("id").toString().isEmpty());
    for (int i = 0; i < 120; ++i) {
      const QJsonObject line{{"productId", QStringLiteral("custom-%1").arg(i)},
                             {"productName", QStringLiteral("Crate %1").arg(i)},
                             {"quantity", 1},
                             {"unitPrice", 100 + i},
                             {"taxRate", 0},
                             {"taxAmount", 0},
                             {"total", 100 + i}};
      QCOMPARE(server_
                   .post("/v1/purchases",
                         {{"purchaseNo", QStringLiteral("PO-LONG-%1").arg(i, 3, 10, QChar('0'))},
                          {"vendorId", vendor.value("id").toString()},
                          {"items", QJsonArray{line}},
                          {"subtotal", 100 + i},
                          {"taxRate", 0},
                          {"taxAmount", 0},
                          {"totalAmount", 100 + i},
                          {"status", "pending"}},
                         token)
                   .status,
               201);
    }
    const qsizetype all = serverList("/v1/purchases").size();
    PurchasesTab* tab = openPurchases();
    QVERIFY(tab);
    PurchaseList* list = tab->list();
    // The numbers on the cards, top to bottom, and those of the list read.
    const auto cardNumbers = [list] {
      QStringList numbers;
      for (int row = 0; row < list->count(); ++row) numbers << list->shownRow(row).number;
      return numbers;
    };
    const auto listNumbers = [tab] {
      QStringList numbers;
      for (const Purchase& p : tab->shownPurchases()) numbers << p.purchaseNo;
      return numbers;
    };
    QCOMPARE(tab->shownPurchases().size(), all);
    QCOMPARE(cardNumbers(), listNumbers());
    auto* index = qobject_cast<PurchaseIndex*>(Navigator::instance().window()->root());
    QVERIFY(index);
    QCOMPARE(index->shownFigures().first(), QString::number(all));

    // To a filter with no purchase and back: the old cards go, the list is made again.
    QSignalSpy loaded(tab, &PurchasesTab::loaded);
    click(within(tab, "filterCancelled"));
    QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 1, kWait);
    QVERIFY(within(tab, "purchasesEmpty")->isVisible());
    click(within(tab, "filterAll"));
    QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 2, kWait);
    QCOMPARE(list->count(), all);
    QCOMPARE(cardNumbers(), listNumbers());
    shoot("long-purchase-list");

    // "Mark Received" on a card far down the list, scrolled to: that purchase, and only it, is
    // received; the "Pending" chip then lists the others.
    const int far = 100;
    const Purchase marked = tab->shownPurchases().at(far);
    QCOMPARE(list->shownRow(far).number, marked.purchaseNo);
    const auto receivedOnServer = [this] {
      QSet<QString> numbers;
      for (const QJsonValue& p : serverList("/v1/purchases")) {
        if (p.toObject().value("status").toString() == QLatin1String("received")) {
          numbers << p.toObject().value("purchaseNo").toString();
        }
      }
      return numbers;
    };
    const QSet<QString> receivedBefore = receivedOnServer();
    tapMarkReceived(tab, far);
    QVERIFY(!list->shownRow(far).markEnabled);  // greyed until the update is answered
    QTRY_COMPARE_WITH_TIMEOUT(currentSnackText(), QStringLiteral("Purchase marked as received"), kWait);
    QCOMPARE(receivedOnServer() - receivedBefore, QSet<QString>{marked.purchaseNo});
    QCOMPARE(receivedOnServer().size(), receivedBefore.size() + 1);
    QCOMPARE(list->shownRow(far).number, marked.purchaseNo);
    QCOMPARE(list->shownRow(far).status, QStringLiteral("RECEIVED"));
    QVERIFY(!list->shownRow(far).canMarkReceived);
    click(within(tab, "filterPending"));
    QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 4, kWait);  // the reload after the update, then the chip's
    QCOMPARE(list->count(), all - receivedOnServer().size());
    QVERIFY(!cardNumbers().contains(marked.purchaseNo));
    QCOMPARE(cardNumbers(), listNumbers());
    click(within(tab, "filterAll"));
    QTRY_COMPARE_WITH_TIMEOUT(loaded.size(), 5, kWait);

    // The last card, brought into view as a person scrolls to it, opens the last purchase.
    const Purchase last = tab->shownPurchases().last();
    QCOMPARE(list->shownRow(list->count() - 1).number, last.purchaseNo);
    tapCard(tab, list->count() - 1);
    AddEditPurchase* editor = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((editor = onTop<AddEditPurchase>()), kWait);
    QTRY_VERIFY(editor->isBuilt());
    QCOMPARE(editor->items().size(), last.items.size());
    QCOMPARE(editor->items().first().productName, last.items.first().productName);
  }

  // One purchase of each status, made after the long list so that they head it: each card shows its number, status, vendor, day, line count and
  // total, in its status's colour; only the pending one offers "Mark Received".
  void eachStatusShowsOnItsCard() {
    const QString token = server_.ownerToken();
    const QJsonObject vendor =
        server_.post("/v1/vendors", {{"name", "Harbour Traders"}, {"phone", "0508880002"}}, token).data().toObject();
    const auto add = [&](const QString& number, const QString& status, int lines, qint64 each) {
      QJsonArray items;
      for (int i = 0; i < lines; ++i) {
        items.append(QJsonObject{{"productId", QStringLiteral("custom-%1-%2").arg(number).arg(i)},
                                 {"productName", QStringLiteral("Box %1").arg(i)},
                                 {"quantity", 1},
                                 {"unitPrice", each},
                                 {"taxRate", 0},
                                 {"taxAmount", 0},
                                 {"total", each}});
      }
      return server_
          .post("/v1/purchases",
                {{"purchaseNo", number},
                 {"vendorId", vendor.value("id").toString()},
                 {"items", items},
                 {"subtotal", lines * each},
                 {"taxRate", 0},
                 {"taxAmount", 0},
                 {"totalAmount", lines * each},
                 {"status", status}},
                token)
          .status;
    };
    // A vendor whose name takes more than a line on a card.
    const QString longName = QStringLiteral("Northern Emirates General Trading, Foodstuff, Packaging and Catering "
                                            "Supplies Company (Limited Liability Partnership)");
    const QJsonObject wordy =
        server_.post("/v1/vendors", {{"name", longName}, {"phone", "0508880003"}}, token).data().toObject();
    QVERIFY(!wordy.value("id").toString().isEmpty());
    QCOMPARE(server_
                 .post("/v1/purchases",
                       {{"purchaseNo", "PO-STATUS-W"},
                        {"vendorId", wordy.value("id").toString()},
                        {"items", QJsonArray{QJsonObject{{"productId", "custom-w"},
                                                         {"productName", "Tray"},
                                                         {"quantity", 1},
                                                         {"unitPrice", 900},
                                                         {"taxRate", 0},
                                                         {"taxAmount", 0},
                                                         {"total", 900}}}},
                        {"subtotal", 900},
                        {"taxRate", 0},
                        {"taxAmount", 0},
                        {"totalAmount", 900},
                        {"status", "received"}},
                       token)
                 .status,
             201);
    QCOMPARE(add("PO-STATUS-C", "cancelled", 2, 1575), 201);
    QCOMPARE(add("PO-STATUS-R", "received", 1, 120000), 201);
    QCOMPARE(add("PO-STATUS-P", "pending", 3, 250), 201);
    PurchasesTab* tab = openPurchases();
    QVERIFY(tab);
    PurchaseList* list = tab->list();
    const QString today = QLocale(QLocale::English).toString(QDate::currentDate(), QStringLiteral("MMM d, yyyy"));
    const QList<PurchaseList::ShownRow> expected{
        {{}, "PO-STATUS-P", "PENDING", "Harbour Traders", today, "3 items", "7.5", true, true},
        {{}, "PO-STATUS-R", "RECEIVED", "Harbour Traders", today, "1 item", "1200", false, false},
        {{}, "PO-STATUS-C", "CANCELLED", "Harbour Traders", today, "2 items", "31.5", false, false}};
    for (int row = 0; row < expected.size(); ++row) {
      const PurchaseList::ShownRow shown = list->shownRow(row);
      const PurchaseList::ShownRow& want = expected[row];
      QCOMPARE(shown.number, want.number);
      QCOMPARE(shown.status, want.status);
      QCOMPARE(shown.vendor, want.vendor);
      QCOMPARE(shown.date, want.date);
      QCOMPARE(shown.items, want.items);
      QCOMPARE(shown.total, want.total);
      QCOMPARE(shown.canMarkReceived, want.canMarkReceived);
      QCOMPARE(shown.markEnabled, want.markEnabled);
    }
    // At a small till's width the long name wraps: its card grows to hold it, and the cards after
    // it move down, none over another.
    Navigator::instance().window()->resize(1024, 768);
    tab->bringIntoView(3);
    QCOMPARE(list->shownRow(3).vendor, longName);
    QTRY_VERIFY(list->rowRect(3).height() > list->rowRect(1).height());
    QCOMPARE(list->rowRect(4).top(), list->rowRect(3).bottom() + 1 + PurchaseList::kSpacing);
    for (int row = 0; row + 1 < list->count(); ++row) {
      QCOMPARE(list->rowRect(row + 1).top(), list->rowRect(row).bottom() + 1 + PurchaseList::kSpacing);
    }
    shoot("purchase-wrapped");
    Navigator::instance().window()->resize(1280, 800);
    tab->bringIntoView(0);

    // The pointer on the first card: its border takes the brand colour, the second's stays.
    const auto borderAt = [list](int row) {
      const QRect card = list->rowRect(row);
      return list->grab().toImage().pixelColor(card.left(), card.center().y());
    };
    const QColor plain = borderAt(0);
    QTest::mouseMove(list, list->rowRect(0).center());
    QTRY_VERIFY(borderAt(0) != plain);
    QCOMPARE(borderAt(0).name(), colors::brand.name());
    QCOMPARE(borderAt(1).name(), plain.name());
    shoot("purchase-statuses");
    // On "Mark Received" the button lightens, as a button under the pointer does.
    const QRect button = list->markReceivedRect(0);
    const auto buttonAt = [list, button] {
      return list->grab().toImage().pixelColor(button.left() + 4, button.center().y()).name();
    };
    QCOMPARE(buttonAt(), backoffice::tone::green.name());
    QTest::mouseMove(list, button.center());
    QTRY_COMPARE(buttonAt(), backoffice::tone::green.lighter(112).name());
  }

  // Without a pointer: the keys walk the cards, the card walked to is drawn as under the pointer
  // and scrolled into sight, Space marks a pending one received and Enter opens one.
  void theKeysWalkTheCardsMarkOneAndOpenOne() {
    PurchasesTab* tab = openPurchases();
    QVERIFY(tab);
    PurchaseList* list = tab->list();
    QVERIFY(list->count() > 20);
    RootWindow* window = Navigator::instance().window();
    QTest::mouseMove(window, QPoint(1, 1));  // the pointer off the list
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window));
    list->setFocus();
    QTRY_VERIFY(list->hasFocus());
    const auto borderAt = [list](int row) {
      const QRect card = list->rowRect(row);
      return list->grab().toImage().pixelColor(card.left(), card.center().y()).name();
    };
    const auto inSight = [list](int row) { return list->visibleRegion().contains(list->rowRect(row).center()); };
    const QString plain = borderAt(1);
    QTest::keyClick(list, Qt::Key_Home);
    QCOMPARE(list->current(), 0);
    QCOMPARE(borderAt(0), colors::brand.name());
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->current(), 1);
    QCOMPARE(borderAt(1), colors::brand.name());
    QCOMPARE(borderAt(0), plain);
    shoot("purchase-keys");

    // A pending purchase far down: walked to, in sight, marked received with Space.
    int pending = -1;
    for (int row = 20; row < list->count() && pending < 0; ++row) {
      if (tab->shownPurchases().at(row).status == PurchaseStatus::pending) pending = row;
    }
    QVERIFY(pending > 0);
    while (list->current() < pending) QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->current(), pending);
    QTRY_VERIFY(inSight(pending));
    const Purchase marked = tab->shownPurchases().at(pending);
    QTest::keyClick(list, Qt::Key_Space);
    QTRY_COMPARE_WITH_TIMEOUT(currentSnackText(), QStringLiteral("Purchase marked as received"), kWait);
    const auto statusOnServer = [this](const QString& id) {
      for (const QJsonValue& p : serverList("/v1/purchases")) {
        if (p.toObject().value("id").toString() == id) return p.toObject().value("status").toString();
      }
      return QString();
    };
    QCOMPARE(statusOnServer(marked.id), QStringLiteral("received"));
    QTRY_COMPARE(list->shownRow(pending).status, QStringLiteral("RECEIVED"));

    // Space on a card that is not pending does nothing; End walks to the last, Enter opens it.
    QSignalSpy marks(list, &PurchaseList::markReceivedRequested);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Home);
    while (tab->shownPurchases().at(list->current()).status == PurchaseStatus::pending) {
      QTest::keyClick(list, Qt::Key_Down);
    }
    QTest::keyClick(list, Qt::Key_Space);
    QCOMPARE(marks.size(), 0);
    QTest::keyClick(list, Qt::Key_End);
    QCOMPARE(list->current(), list->count() - 1);
    QTRY_VERIFY(inSight(list->count() - 1));
    const Purchase last = tab->shownPurchases().last();
    QTest::keyClick(list, Qt::Key_Return);
    AddEditPurchase* editor = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((editor = onTop<AddEditPurchase>()), kWait);
    QTRY_VERIFY(editor->isBuilt());
    QCOMPARE(editor->items().size(), last.items.size());
    QCOMPARE(editor->items().first().productName, last.items.first().productName);
  }
};

NORVALE_TEST(TstPurchaseLists)
#include "tst_purchase_lists.moc"
