// The purchase screen against the real server: vendors added, edited and deactivated through the
// vendors tab; a purchase with a catalogue line and a free-text line made in the editor, marked
// received once (the product's stock goes up once) and edited; the figures equal to the server's
// summary; a product's second size stocked by its own line and then sold; a save the server
// refuses shown in red with the server's message; a long list read a page at a time; and a
// failed read shown as such.

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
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
#include "support/fake_http_server.h"
#include "support/test_main.h"
#include "support/test_server.h"

using namespace norvale;
using namespace norvale::test;

namespace {

constexpr int kWait = 15000;

}  // namespace

class TstPurchases : public QObject {
  Q_OBJECT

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

  void vendorsAreAddedEditedAndDeactivated() {
    auto* screen = new PurchaseIndex;
    showScreen(screen);
    screen->tabBar()->setCurrentIndex(1);
    VendorsTab* tab = screen->vendorsTab();
    QTRY_VERIFY_WITH_TIMEOUT(within<QLabel>(tab, "vendorsEmpty")->isVisible(), kWait);

    // The form's checks stop an empty save.
    click(buttonLabelled(tab, "Add Vendor"));
    QTRY_VERIFY(onTop<VendorDialog>());
    VendorDialog* dialog = onTop<VendorDialog>();
    click(dialog->saveButton());
    QCOMPARE(dialog->nameError(), QStringLiteral("Please enter vendor name"));
    QCOMPARE(dialog->phoneError(), QStringLiteral("Please enter phone number"));
    type(dialog->nameField(), "Fresh Farms");
    type(dialog->phoneField(), "0501112222");
    type(dialog->emailField(), "orders@freshfarms.test");
    shoot("vendor-dialog");
    click(dialog->saveButton());
    QTRY_VERIFY_WITH_TIMEOUT(!Navigator::instance().top(), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(currentSnackText(), QStringLiteral("Vendor added successfully"), kWait);
    QCOMPARE(tab->shownVendors().size(), 1);
    QCOMPARE(serverVendor("Fresh Farms").value("email").toString(), QStringLiteral("orders@freshfarms.test"));

    // The same name in other letters is a clash.
    click(buttonLabelled(tab, "Add Vendor"));
    QTRY_VERIFY(onTop<VendorDialog>());
    type(onTop<VendorDialog>()->nameField(), "FRESH FARMS");
    type(onTop<VendorDialog>()->phoneField(), "1");
    click(onTop<VendorDialog>()->saveButton());
    QCOMPARE(onTop<VendorDialog>()->nameError(), QStringLiteral("Vendor name already exists"));
    Navigator::instance().closeTop();

    // Edit keeps the vendor's own name and sends the new contact.
    QWidget* card = within(tab, "vendorCard");
    click(buttonLabelled(card, "Edit"));
    QTRY_VERIFY(onTop<VendorDialog>());
    type(onTop<VendorDialog>()->contactField(), "Mona");
    click(onTop<VendorDialog>()->saveButton());
    QTRY_COMPARE_WITH_TIMEOUT(currentSnackText(), QStringLiteral("Vendor updated successfully"), kWait);
    QCOMPARE(serverVendor("Fresh Farms").value("contactPerson").toString(), QStringLiteral("Mona"));
    shoot("vendors-tab");

    // A second vendor, deactivated: the server keeps it, no list shows it.
    const auto old = run(VendorDB{}.addVendor(Vendor::create("Old Supplier", {}, "0509", {}, {}, {}, {})));
    QVERIFY2(old.has_value(), qPrintable(old ? QString() : old.error()));
    // The list still shows Fresh Farms alone until the search's own load answers.
    type(tab->searchField(), "old");
    QTRY_VERIFY_WITH_TIMEOUT(tab->shownVendors().size() == 1 && tab->shownVendors().first().id == old->id, kWait);
    QWidget* oldCard = nullptr;
    for (QWidget* c : tab->findChildren<QWidget*>(QStringLiteral("vendorCard"))) {
      if (c->isVisible() && c->property("vendorId").toString() == old->id) oldCard = c;
    }
    click(buttonLabelled(oldCard, "Delete"));
    QTRY_VERIFY(onTop(QStringLiteral("confirmDialog")));
    click(buttonLabelled(onTop(), "Delete"));
    QTRY_COMPARE_WITH_TIMEOUT(currentSnackText(), QStringLiteral("Vendor deleted"), kWait);
    QVERIFY(snackIsRed());
    QVERIFY(tab->shownVendors().isEmpty());
    QCOMPARE(within<QLabel>(tab, "vendorsEmpty")->text(), QStringLiteral("No vendors found"));
    QCOMPARE(serverVendor("Old Supplier").value("isActive").toBool(true), false);
    QVERIFY(VendorDB{}.getVendor(old->id).has_value());
    QCOMPARE(serverVendor("Fresh Farms").value("isActive").toBool(), true);

    // Without a search the deactivated vendor stays out as well.
    type(tab->searchField(), "");
    QTRY_VERIFY_WITH_TIMEOUT(tab->shownVendors().size() == 1 && tab->shownVendors().first().name == "Fresh Farms",
                             kWait);
  }

  void aPurchaseIsMadeReceivedOnceAndEdited() {
    PurchasesTab* tab = openPurchases();
    QVERIFY(tab);
    const qint64 stockBefore = stock();

    click(within(tab, "newPurchase"));
    AddEditPurchase* editor = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((editor = onTop<AddEditPurchase>()), kWait);
    QTRY_VERIFY(editor->isBuilt());  // its sections come a turn after another
    click(within(editor, "savePending"));
    QCOMPARE(currentSnackText(), QStringLiteral("Please select a vendor"));
    click(within(editor, "vendorBox"));
    pick("Fresh Farms");
    QTRY_COMPARE(editor->vendor()->name, QStringLiteral("Fresh Farms"));
    QTRY_COMPARE(onTop<AddEditPurchase>(), editor);

    addLine(editor, false, "Olive Oil", "3", "12.5");
    addLine(editor, true, "raw flour", "2.5", "3.99");
    QCOMPARE(editor->items()[1].productName, QStringLiteral("Raw Flour"));
    QVERIFY(editor->items()[1].isCustom());
    type(editor->taxRateField(), "5");
    // 3 x 1250 + 2.5 x 399 = 3750 + 998 (997.5 up); 5 % of 4748 is 237.4.
    QCOMPARE(editor->shownSummary(), (QStringList{"47.48", "Tax (5.0%)", "2.37", "49.85"}));
    shoot("purchase-editor");

    click(within(editor, "savePending"));
    QTRY_VERIFY_WITH_TIMEOUT(!Navigator::instance().top(), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(currentSnackText(), QStringLiteral("Purchase created successfully"), kWait);
    const QJsonArray stored = serverList("/v1/purchases");
    QCOMPARE(stored.size(), 1);
    const QJsonObject purchase = stored.first().toObject();
    QCOMPARE(purchase.value("status").toString(), QStringLiteral("pending"));
    QCOMPARE(purchase.value("items").toArray().size(), 2);
    QCOMPARE(purchase.value("totalAmount").toInteger(), 4985);
    QCOMPARE(stock(), stockBefore);
    auto* index = qobject_cast<PurchaseIndex*>(Navigator::instance().window()->root());
    QTRY_COMPARE_WITH_TIMEOUT(index->shownFigures(), (QStringList{"1", "1", "49.85", "49.85"}), kWait);
    shoot("purchases");

    // Received once: the catalogue line's 3 units come in; the free-text line moves no stock.
    QCOMPARE(tab->list()->count(), 1);
    QVERIFY(tab->list()->shownRow(0).canMarkReceived);
    tapMarkReceived(tab, 0);
    QTRY_COMPARE_WITH_TIMEOUT(currentSnackText(), QStringLiteral("Purchase marked as received"), kWait);
    QCOMPARE(tab->list()->shownRow(0).status, QStringLiteral("RECEIVED"));
    QVERIFY(!tab->list()->shownRow(0).canMarkReceived);
    QJsonObject received = serverList("/v1/purchases").first().toObject();
    QCOMPARE(received.value("status").toString(), QStringLiteral("received"));
    QVERIFY(received.value("receivedAt").isString());
    QCOMPARE(stock(), stockBefore + 3);
    QTRY_COMPARE_WITH_TIMEOUT(index->shownFigures(), (QStringList{"1", "0", "49.85", "0"}), kWait);

    // Edited: it stays received, the stock stays up by 3.
    tapCard(tab, 0);
    QTRY_VERIFY_WITH_TIMEOUT((editor = onTop<AddEditPurchase>()), kWait);
    QTRY_VERIFY(editor->isBuilt());  // its sections come a turn after another
    QTRY_COMPARE(editor->vendor()->name, QStringLiteral("Fresh Farms"));
    editor->notesField()->setPlainText("Second delivery note");
    click(within(editor, "updatePurchase"));
    QTRY_COMPARE_WITH_TIMEOUT(currentSnackText(), QStringLiteral("Purchase updated successfully"), kWait);
    received = serverList("/v1/purchases").first().toObject();
    QCOMPARE(received.value("status").toString(), QStringLiteral("received"));
    QCOMPARE(received.value("notes").toString(), QStringLiteral("Second delivery note"));
    QCOMPARE(received.value("purchaseNo").toString(), purchase.value("purchaseNo").toString());
    QCOMPARE(stock(), stockBefore + 3);

    if (!qEnvironmentVariableIsEmpty("NORVALE_SHOTS_DIR")) {
      auto* more = new MoreIndex;
      showScreen(more);
      QSignalSpy reloaded(more->findChild<PurchasesTab*>(), &PurchasesTab::loaded);
      QVERIFY(reloaded.wait(kWait));
      shoot("more-purchase");
    }
  }

  // A product sold in two sizes: the editor offers the sizes, a received line stocks the one
  // chosen, and that size then sells until its stock runs out, refused in words after.
  void aSecondVariantIsPurchasedAndSold() {
    const QString token = server_.ownerToken();
    QVERIFY(server_.post("/v1/vendors", {{"name", "Wrap Supplies"}, {"phone", "0509990001"}}, token).status == 201);
    const QString wrap = server_
                             .post("/v1/products",
                                   {{"name", "Falafel Wrap"}, {"price", 1250}, {"inventoryMode", "track"}, {"stock", 0}},
                                   token)
                             .data()
                             .toObject()
                             .value("id")
                             .toString();
    const QJsonObject family = server_
                                   .post("/v1/products/" + wrap + "/variants",
                                         {{"name", "Family size"}, {"sellingPrice", 2200}, {"costPrice", 1100}}, token)
                                   .data()
                                   .toObject();
    const QString familyId = family.value("id").toString();
    QVERIFY(!wrap.isEmpty() && !familyId.isEmpty());
    const auto levelOf = [&](const QString& variantId) -> qint64 {
      const QJsonObject product = server_.get("/v1/products/" + wrap, token).data().toObject();
      for (const QJsonValue& v : product.value("productVariants").toArray()) {
        if (v.toObject().value("id").toString() == variantId)
          return v.toObject().value("inventory").toObject().value("stock").toInteger();
      }
      return -1;
    };
    QString defaultId;
    for (const QJsonValue& v : server_.get("/v1/products/" + wrap, token).data().toObject()["productVariants"].toArray())
      if (v.toObject().value("isDefault").toBool()) defaultId = v.toObject().value("id").toString();

    PurchasesTab* tab = openPurchases();
    QVERIFY(tab);
    click(within(tab, "newPurchase"));
    AddEditPurchase* editor = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((editor = onTop<AddEditPurchase>()), kWait);
    QTRY_VERIFY(editor->isBuilt());  // its sections come a turn after another
    click(within(editor, "vendorBox"));
    pick("Wrap Supplies");
    QTRY_COMPARE(onTop<AddEditPurchase>(), editor);

    click(within(editor, "addItem"));
    AddPurchaseItemDialog* dialog = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((dialog = onTop<AddPurchaseItemDialog>()) && dialog->productsLoaded(), kWait);
    click(within(dialog, "productBox"));
    pick("Falafel Wrap");
    QTRY_COMPARE(within<QLabel>(dialog, "productBoxName")->text(), QStringLiteral("Falafel Wrap"));
    QVERIFY(dialog->variantBox()->isVisibleTo(dialog));
    QCOMPARE(dialog->variantBox()->count(), 2);
    QCOMPARE(dialog->variantBox()->currentText(), QStringLiteral("Default"));
    QVERIFY(dialog->setVariant(familyId));
    QCOMPARE(dialog->unitPriceField()->text(), QStringLiteral("11"));  // the size's own cost
    type(dialog->quantityField(), "4");
    shoot("purchase-variant");
    click(within(dialog, "confirmAddItem"));
    QTRY_COMPARE(editor->items().size(), 1);
    QCOMPARE(editor->items()[0].displayName(), QStringLiteral("Falafel Wrap (Family size)"));
    shoot("purchase-editor-variant");
    click(within(editor, "saveReceived"));
    QTRY_COMPARE_WITH_TIMEOUT(currentSnackText(), QStringLiteral("Purchase created successfully"), kWait);
    QCOMPARE(levelOf(familyId), 4);
    QCOMPARE(levelOf(defaultId), 0);

    // The family size sells its four; the default size has none.
    const QString shiftId = server_.openShift(DemoStaff::ownerId, "1111").value("id").toString();
    const auto sell = [&](const QString& variantId, int quantity) {
      const QJsonObject line{{"productId", wrap}, {"variantId", variantId}, {"quantity", quantity}};
      const ServerReply created = server_.post("/v1/orders",
                                               {{"orderType", "in_shop"},
                                                {"orderChannel", "pos"},
                                                {"orderContext", "counter"},
                                                {"openedByUserId", DemoStaff::ownerId},
                                                {"shiftId", shiftId},
                                                {"items", QJsonArray{line}}},
                                               token);
      const QJsonObject order = created.data().toObject();
      return server_.post("/v1/orders/" + order.value("id").toString() + "/payments",
                          {{"amount", order.value("grandTotal").toInteger()},
                           {"paymentMethod", "cash"},
                           {"shiftId", shiftId},
                           {"takenByUserId", DemoStaff::ownerId}},
                          token);
    };
    QCOMPARE(sell(familyId, 3).status, 200);
    QCOMPARE(levelOf(familyId), 1);
    const ServerReply refused = sell(familyId, 2);
    QCOMPARE(refused.status, 400);
    QCOMPARE(refused.errorMessage(), QStringLiteral("Not enough stock for Falafel Wrap (Family size): 1 in stock"));
    QCOMPARE(sell(defaultId, 1).errorMessage(), QStringLiteral("Not enough stock for Falafel Wrap: 0 in stock"));
    QCOMPARE(levelOf(familyId), 1);

    // The stored line names its size, and the editor shows it so.
    const QJsonObject stored = serverList("/v1/purchases").first().toObject();
    QCOMPARE(stored["items"].toArray().first().toObject().value("variantId").toString(), familyId);
    tapCard(tab, 0);
    QTRY_VERIFY_WITH_TIMEOUT((editor = onTop<AddEditPurchase>()), kWait);
    QTRY_VERIFY(editor->isBuilt());  // its sections come a turn after another
    QCOMPARE(editor->items()[0].displayName(), QStringLiteral("Falafel Wrap (Family size)"));
  }

  void aRefusedSaveShowsTheServersMessageAndKeepsTheEditor() {
    // The waiter may not write purchases.
    AuthRepository::instance().clearSession();
    QVERIFY(signInMember(DemoStaff::waiterId, "4444"));
    VendorDB::setForTest({Vendor::fromMap(serverVendor("Fresh Farms")).value()});
    Route* route = AddEditPurchase::open(std::nullopt);
    auto* editor = qobject_cast<AddEditPurchase*>(route->content());
    QVERIFY(editor);
    QTRY_VERIFY(editor->isBuilt());
    editor->setVendor(VendorDB{}.getVendor(serverVendor("Fresh Farms").value("id").toString()));
    editor->addItem("custom-1", "Ice", 1, 500);
    click(within(editor, "savePending"));
    QTRY_VERIFY_WITH_TIMEOUT(snackIsRed() && !currentSnackText().startsWith("Please"), kWait);
    QCOMPARE(currentSnackText(), QStringLiteral("You don't have permission to record purchases"));
    QCOMPARE(Navigator::instance().top(), route);
    QVERIFY(!editor->isSaving());
  }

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
    const auto money = [](qint64 minor) { return Currency::formatCurrency(QJsonValue(static_cast<double>(minor))); };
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
    qputenv("NORVALE_SERVER_PORT", QByteArray::number(relay.port()));
    const auto back = qScopeGuard([&] { server_.useForClient(); });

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

NORVALE_TEST(TstPurchases)
#include "tst_purchases.moc"
