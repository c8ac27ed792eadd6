#pragma once
// The purchase screens' tests against the real server of this build: the server with a product
// whose stock is counted, the owner signed in before each test, and the taps a person makes on
// the purchase list's cards. Each program that includes it starts its own server on a free port
// with its store in a temporary folder.

#include <QJsonArray>
#include <QRect>
#include <QSignalSpy>
#include <QTest>

#include "backoffice/purchase_list.h"
#include "backoffice/purchases_screen.h"
#include "backoffice/screen_fixture.h"
#include "core/box_fixture.h"
#include "platform/fonts.h"
#include "support/test_server.h"

namespace norvale::test {

class PurchaseScreenFixture {
 protected:
  static constexpr int kWait = 15000;

  BoxFixture boxes_;
  TestServer server_;
  QString productId_;

  // The server started, with "Olive Oil" in the catalogue.
  void startServer() {
    registerFonts();
    QVERIFY2(server_.start(), qPrintable(server_.error()));
    const QString category = server_.createCategory("Pantry").value("id").toString();
    // A product whose stock is counted, so a receipt shows in it.
    productId_ = server_
                     .post("/v1/products",
                           {{"name", "Olive Oil"},
                            {"categoryId", category},
                            {"price", 2500},
                            {"costPrice", 1250},
                            {"trackInventory", true},
                            {"stock", 10}},
                           server_.ownerToken())
                     .data()
                     .toObject()
                     .value("id")
                     .toString();
    QVERIFY(!productId_.isEmpty());
  }

  // Before each test: the client on this server, the owner signed in.
  void signInOwner() {
    server_.useForClient();
    QVERIFY(signInMember(DemoStaff::ownerId, "1111"));
  }

  // After each test: no screen, nobody signed in.
  void leave() {
    Navigator::instance().reset();
    AuthRepository::instance().clearSession();
  }

  QJsonArray serverList(const QString& path) { return server_.get(path, server_.ownerToken()).data().toArray(); }

  // Taps the middle of row `row`'s card, scrolled into view first as a person does.
  static void tapCard(PurchasesTab* tab, int row) {
    tab->bringIntoView(row);
    PurchaseList* list = tab->list();
    const QRect card = list->rowRect(row);
    QVERIFY(!card.isNull());
    QVERIFY(list->visibleRegion().contains(card.center()));
    QVERIFY(!list->markReceivedRect(row).contains(card.center()));
    QTest::mouseClick(list, Qt::LeftButton, {}, card.center());
  }

  // Taps "Mark Received" on row `row`'s card, scrolled into view first.
  static void tapMarkReceived(PurchasesTab* tab, int row) {
    tab->bringIntoView(row);
    PurchaseList* list = tab->list();
    const QRect button = list->markReceivedRect(row);
    QVERIFY(!button.isEmpty());
    QVERIFY(list->visibleRegion().contains(button.center()));
    QTest::mouseClick(list, Qt::LeftButton, {}, button.center());
  }

  PurchasesTab* openPurchases() {
    auto* screen = new PurchaseIndex;
    PurchasesTab* tab = screen->purchasesTab();
    // Watched before the screen is shown: showing it runs the event loop, in which the
    // first load may already answer.
    QSignalSpy loaded(tab, &PurchasesTab::loaded);
    showScreen(screen);
    if (loaded.isEmpty() && !loaded.wait(kWait)) return nullptr;
    return tab;
  }
};

}  // namespace norvale::test
