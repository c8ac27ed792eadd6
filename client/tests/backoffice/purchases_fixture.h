#pragma once
// The purchase screens' tests share this: the real server with a product whose stock is counted,
// the owner signed in, the purchase screen opened, and the editor's and the list's own gestures.

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTabBar>
#include <QTest>

#include "backoffice/backoffice_ui.h"
#include "backoffice/more_page.h"
#include "backoffice/purchase_editor.h"
#include "backoffice/purchase_list.h"
#include "backoffice/purchase_stores.h"
#include "backoffice/purchases_screen.h"
#include "backoffice/screen_fixture.h"
#include "backoffice/vendors_tab.h"
#include "core/box_fixture.h"
#include "platform/fonts.h"
#include "shell/controls/buttons.h"
#include "shell/controls/currency.h"
#include "support/test_main.h"
#include "support/test_server.h"

using namespace norvale;
using namespace norvale::test;

namespace {

constexpr int kWait = 15000;

}  // namespace

class PurchasesFixture : public QObject {
  Q_OBJECT

 protected:
  BoxFixture boxes_;
  TestServer server_;
  QString productId_;

  QJsonArray serverList(const QString& path) { return server_.get(path, server_.ownerToken()).data().toArray(); }

  QJsonObject serverVendor(const QString& name) {
    for (const QJsonValue& v : serverList("/v1/vendors")) {
      if (v.toObject().value("name").toString() == name) return v.toObject();
    }
    return {};
  }

  qint64 stock() {
    const QJsonObject product = server_.get("/v1/products/" + productId_, server_.ownerToken()).data().toObject();
    const QJsonObject variant = product.value("productVariants").toArray().first().toObject();
    return variant.value("inventory").toObject().value("stock").toInteger();
  }

  // Picks the row titled `title` in the list dialog on top.
  void pick(const QString& title) {
    QTRY_VERIFY_WITH_TIMEOUT(onTop(QStringLiteral("pickDialog")), kWait);
    QWidget* row = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                               for (QWidget* w : onTop()->findChildren<QWidget*>(QStringLiteral("pickRow"))) {
                                 if (w->property("rowTitle").toString() == title) row = w;
                               }
                               return row != nullptr;
                             }()),
                             kWait);
    // A row down a long list is brought into view first, as a person scrolls to it.
    for (QWidget* w = row->parentWidget(); w; w = w->parentWidget()) {
      if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
        scroll->ensureWidgetVisible(row);
        break;
      }
    }
    click(row);
  }

  void addLine(AddEditPurchase* editor, bool custom, const QString& name, const QString& quantity,
               const QString& price) {
    click(within(editor, "addItem"));
    AddPurchaseItemDialog* dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = onTop<AddPurchaseItemDialog>()) && dialog->productsLoaded(), kWait);
    if (custom) {
      click(dialog->customSwitch());
      type(dialog->itemNameField(), name);
    } else {
      click(within(dialog, "productBox"));
      pick(name);
      // The choice lands once the list's route has finished.
      QTRY_COMPARE(within<QLabel>(dialog, "productBoxName")->text(), name);
      QCOMPARE(onTop<AddPurchaseItemDialog>(), dialog);
    }
    type(dialog->quantityField(), quantity);
    type(dialog->unitPriceField(), price);
    if (custom) shoot("add-item-dialog");
    const qsizetype before = editor->items().size();
    click(within(dialog, "confirmAddItem"));
    QTRY_COMPARE(editor->items().size(), before + 1);
    QCOMPARE(onTop<AddEditPurchase>(), editor);
  }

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

 private slots:
  void initTestCase() {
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

  void init() {
    server_.useForClient();
    QVERIFY(signInMember(DemoStaff::ownerId, "1111"));
  }

  void cleanup() {
    Navigator::instance().reset();
    AuthRepository::instance().clearSession();
  }
};
