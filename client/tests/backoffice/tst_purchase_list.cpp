// The purchase list against the real server: a long list read a page at a time, with the
// figures equal to the server's summary, filtered by status and marked received far down; a
// failed read shown as such with Retry; each status on its card; and the keys walking the cards.

#include <QLabel>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>

#include "shell/controls/surfaces.h"
#include "backoffice/purchase_editor.h"
#include "backoffice/purchase_fixture.h"
#include "shell/controls/currency.h"
#include "support/fake_http_server.h"
#include "support/scoped_env.h"
#include "support/test_main.h"

using namespace norvale;
using namespace norvale::test;

class TstPurchaseList : public QObject, PurchaseScreenFixture {
  Q_OBJECT

 private slots:
  void initTestCase() {
    startServer();
    // The shop's first purchase, received, as the editor stores it: a catalogue line and a
    // free-text line, 5 % tax on the whole. It stays the oldest, the last card of every long list
    // below.
    const QString token = server_.ownerToken();
    const QJsonObject vendor =
        server_.post("/v1/vendors", {{"name", "Fresh Farms"}, {"phone", "0501112222"}}, token).data().toObject();
    const QJsonArray lines{QJsonObject{{"productId", productId_},
                                       {"productName", "Olive Oil"},
                                       {"quantity", 3},
                                       {"unitPrice", 1250},
                                       {"taxRate", 0},
                                       {"taxAmount", 0},
                                       {"total", 3750}},
                           QJsonObject{{"productId", "custom-raw-flour"},
                                       {"productName", "Raw Flour"},
                                       {"quantity", 2.5},
                                       {"unitPrice", 399},
                                       {"taxRate", 0},
                                       {"taxAmount", 0},
                                       {"total", 998}}};
    QCOMPARE(server_
                 .post("/v1/purchases",
                       {{"purchaseNo", "PO-FIRST"},
                        {"vendorId", vendor.value("id").toString()},
                        {"items", lines},
                        {"subtotal", 4748},
                        {"taxRate", 5},
                        {"taxAmount", 237},
                        {"totalAmount", 4985},
                        {"status", "received"}},
                       token)
                 .status,
             201);
  }

  void init() { signInOwner(); }

  void cleanup() { leave(); }

  // A long purchase list is read a page at a time, newest first: the first page is shown, each
  // scroll to the end reads the next, until every purchase is there once, in the server's
  // order. The figures are the server's summary, a cancelled purchase left out of Total Spent.
  // A filter reads its status from the server; "Mark Received" on a card far down marks that
  // purchase and no other, where it is; the last card opens its own purchase. (Late: it leaves
  // many purchases behind.)
  void aLongPurchaseListIsReadPageByPageAndOpensItsLastCard() {
    const QString token = server_.ownerToken();
    const QJsonObject vendor =
        server_.post("/v1/vendors", {{"name", "Bulk Goods"}, {"phone", "0508880001"}}, token).data().toObject();
    QVERIFY(!vendor.value("id").toString().isEmpty());
    const int made = PurchasesTab::kPageSize * 2 + 20;
    for (int i = 0; i < made; ++i) {
      const QJsonObject line{{"productId", QStringLiteral("custom-%1").arg(i)},
                             {"productName", QStringLiteral("Crate %1").arg(i)},
                             {"quantity", 1},
                             {"unitPrice", 100 + i},
                             {"taxRate", 0},
                             {"taxAmount", 0},
                             {"total", 100 + i}};
      // Every seventh is cancelled: it counts among the purchases but spent nothing.
      QCOMPARE(server_
                   .post("/v1/purchases",
                         {{"purchaseNo", QStringLiteral("PO-LONG-%1").arg(i, 3, 10, QChar('0'))},
                          {"vendorId", vendor.value("id").toString()},
                          {"items", QJsonArray{line}},
                          {"subtotal", 100 + i},
                          {"taxRate", 0},
                          {"taxAmount", 0},
                          {"totalAmount", 100 + i},
                          {"status", i % 7 == 3 ? "cancelled" : "pending"}},
                         token)
                   .status,
               201);
    }
    const QJsonArray everything = serverList("/v1/purchases");
    QStringList serverNumbers;
    qint64 spent = 0, pendingSum = 0, pendingCount = 0;
    for (const QJsonValue& p : everything) {
      serverNumbers << p["purchaseNo"].toString();
      const QString status = p["status"].toString();
      if (status != QLatin1String("cancelled")) spent += p["totalAmount"].toInteger();
      if (status == QLatin1String("pending")) {
        pendingSum += p["totalAmount"].toInteger();
        ++pendingCount;
      }
    }
    const qsizetype all = everything.size();
    PurchasesTab* tab = openPurchases();
    QVERIFY(tab);
    PurchaseList* list = tab->list();
    const auto cardNumbers = [list] {
      QStringList numbers;
      for (int row = 0; row < list->count(); ++row) numbers << list->shownRow(row).number;
      return numbers;
    };
    // The first page only, the newest purchases, card for card.
    QCOMPARE(list->count(), PurchasesTab::kPageSize);
    QVERIFY(tab->hasMore());
    QCOMPARE(cardNumbers(), serverNumbers.mid(0, PurchasesTab::kPageSize));

    // The figures are the server's summary; Total Spent leaves the cancelled purchases out.
    auto* index = qobject_cast<PurchaseIndex*>(Navigator::instance().window()->root());
    QVERIFY(index);
    const QJsonObject summary = server_.get("/v1/purchases/summary", token).data().toObject();
    QCOMPARE(summary["totalPurchases"].toInteger(), all);
    QCOMPARE(summary["totalAmount"].toInteger(), spent);
    QCOMPARE(summary["pendingAmount"].toInteger(), pendingSum);
    QVERIFY(summary["cancelledCount"].toInteger() > 0);
    const auto money = [](qint64 minor) { return Currency::_formatCurrency(QJsonValue(static_cast<double>(minor))); };
    QTRY_COMPARE_WITH_TIMEOUT(index->shownFigures(), (QStringList{QString::number(all), QString::number(pendingCount),
                                                                   money(spent), money(pendingSum)}),
                              kWait);

    // Scrolled to the end, page after page, as a person scrolls: every purchase once, in order.
    QScrollBar* bar = tab->scrollArea()->verticalScrollBar();
    for (int turn = 0; turn < 10 && tab->hasMore(); ++turn) {
      const int before = list->count();
      bar->setValue(bar->maximum());
      QTRY_VERIFY_WITH_TIMEOUT(list->count() > before || !tab->hasMore(), kWait);
    }
    QVERIFY(!tab->hasMore());
    QCOMPARE(list->count(), all);
    QCOMPARE(cardNumbers(), serverNumbers);
    shoot("long-purchase-list");

    // A filter asks the server for its status: exactly the cancelled purchases, newest first.
    QSignalSpy loaded(tab, &PurchasesTab::loaded);
    click(within(tab, "filterCancelled"));
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), kWait);
    QStringList cancelled;
    for (const QJsonValue& p : serverList("/v1/purchases?status=cancelled")) cancelled << p["purchaseNo"].toString();
    QVERIFY(!cancelled.isEmpty());
    QCOMPARE(cardNumbers(), cancelled);
    loaded.clear();
    click(within(tab, "filterAll"));
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), kWait);
    QCOMPARE(list->count(), PurchasesTab::kPageSize);

    // "Mark Received" on a card of the second page, scrolled to: that purchase, and only it, is
    // received; its card changes where it is; the figures follow.
    bar->setValue(bar->maximum());
    QTRY_VERIFY_WITH_TIMEOUT(list->count() > PurchasesTab::kPageSize, kWait);
    int far = PurchasesTab::kPageSize + 5;
    while (tab->shownPurchases().at(far).status != PurchaseStatus::pending) ++far;
    const Purchase marked = tab->shownPurchases().at(far);
    const auto receivedOnServer = [this] {
      QSet<QString> numbers;
      for (const QJsonValue& p : serverList("/v1/purchases?status=received")) numbers << p["purchaseNo"].toString();
      return numbers;
    };
    const QSet<QString> receivedBefore = receivedOnServer();
    tapMarkReceived(tab, far);
    QVERIFY(!list->shownRow(far).markEnabled);  // greyed until the update is answered
    QTRY_COMPARE_WITH_TIMEOUT(currentSnackText(), QStringLiteral("Purchase marked as received"), kWait);
    QCOMPARE(receivedOnServer() - receivedBefore, QSet<QString>{marked.purchaseNo});
    QCOMPARE(list->shownRow(far).number, marked.purchaseNo);
    QCOMPARE(list->shownRow(far).status, QStringLiteral("RECEIVED"));
    QVERIFY(!list->shownRow(far).canMarkReceived);
    QTRY_COMPARE_WITH_TIMEOUT(index->shownFigures().at(1), QString::number(pendingCount - 1), kWait);

    // Under "Pending" a purchase marked received leaves the list.
    loaded.clear();
    click(within(tab, "filterPending"));
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), kWait);
    QVERIFY(!cardNumbers().contains(marked.purchaseNo));
    const Purchase top = tab->shownPurchases().first();
    tapMarkReceived(tab, 0);
    QTRY_COMPARE_WITH_TIMEOUT(currentSnackText(), QStringLiteral("Purchase marked as received"), kWait);
    QTRY_VERIFY(!cardNumbers().contains(top.purchaseNo));
    loaded.clear();
    click(within(tab, "filterAll"));
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty(), kWait);

    // The last card, brought into view as a person scrolls to it, opens the last purchase.
    for (int turn = 0; turn < 10 && tab->hasMore(); ++turn) {
      const int before = list->count();
      bar->setValue(bar->maximum());
      QTRY_VERIFY_WITH_TIMEOUT(list->count() > before || !tab->hasMore(), kWait);
    }
    const Purchase last = tab->shownPurchases().last();
    QCOMPARE(last.purchaseNo, serverNumbers.last());
    tapCard(tab, list->count() - 1);
    AddEditPurchase* editor = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((editor = onTop<AddEditPurchase>()), kWait);
    QTRY_VERIFY(editor->isBuilt());
    QCOMPARE(editor->items().size(), last.items.size());
    QCOMPARE(editor->items().first().productName, last.items.first().productName);
  }

  // A read that fails shows the failure and "Retry", never "No purchases found", and the figures
  // a dash, never 0; Retry reads again.
  void aFailedReadIsShownWithRetry() {
    FakeHttpServer relay;
    QVERIFY(relay.listen());
    bool failing = true;
    relay.setHandler([&](const SeenRequest& request) {
      if (failing && request.path().startsWith("/v1/purchases"))
        return FakeHttpServer::json(500, R"({"success":false,"error":{"message":"database is busy"}})");
      return server_.relayed(request);
    });
    const auto toRelay = clientServerPort(relay.port());

    auto* index = new PurchaseIndex;
    QSignalSpy figures(index, &PurchaseIndex::figuresRead);
    PurchasesTab* tab = index->purchasesTab();
    QSignalSpy loaded(tab, &PurchasesTab::loaded);
    showScreen(index);
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty() && !figures.isEmpty(), kWait);
    QCOMPARE(tab->errorText().value_or(QString()), QStringLiteral("database is busy"));
    QCOMPARE(within<QLabel>(tab, "purchasesError")->text(), QStringLiteral("database is busy"));
    QVERIFY(within(tab, "purchasesRetry")->isVisible());
    QVERIFY(!within(tab, "purchasesEmpty")->isVisible());
    QCOMPARE(index->shownFigures(), (QStringList{"\u2014", "\u2014", "\u2014", "\u2014"}));
    shoot("purchases-failed");

    failing = false;
    loaded.clear();
    figures.clear();
    click(within(tab, "purchasesRetry"));
    QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty() && !figures.isEmpty(), kWait);
    QVERIFY(!tab->errorText());
    QVERIFY(tab->list()->count() > 0);
    QVERIFY(tab->scrollArea()->isVisible());
    const QJsonObject summary = server_.get("/v1/purchases/summary", server_.ownerToken()).data().toObject();
    QCOMPARE(index->shownFigures().first(), QString::number(summary["totalPurchases"].toInteger()));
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
    QCOMPARE(borderAt(0).name(), theme::brand.name());
    QCOMPARE(borderAt(1).name(), plain.name());
    shoot("purchase-statuses");
    // On "Mark Received" the button lightens, as a button under the pointer does.
    const QRect button = list->markReceivedRect(0);
    const auto buttonAt = [list, button] {
      return list->grab().toImage().pixelColor(button.left() + 4, button.center().y()).name();
    };
    QCOMPARE(buttonAt(), theme::success.name());
    QTest::mouseMove(list, button.center());
    QTRY_COMPARE(buttonAt(), theme::success.lighter(112).name());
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
    QCOMPARE(borderAt(0), theme::brand.name());
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->current(), 1);
    QCOMPARE(borderAt(1), theme::brand.name());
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
    // (In sight, the end of the list may read the next page: the card walked to stays current.)
    const int end = list->current();
    QTRY_VERIFY(inSight(end));
    const Purchase last = tab->shownPurchases().at(end);
    QTest::keyClick(list, Qt::Key_Return);
    AddEditPurchase* editor = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((editor = onTop<AddEditPurchase>()), kWait);
    QTRY_VERIFY(editor->isBuilt());
    QCOMPARE(editor->items().size(), last.items.size());
    QCOMPARE(editor->items().first().productName, last.items.first().productName);
  }
};

NORVALE_TEST(TstPurchaseList)
#include "tst_purchase_list.moc"
