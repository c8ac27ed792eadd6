// Vendors and purchases made on the purchase screen against the real server: vendors added,
// edited and deactivated through the vendors tab; a purchase with a catalogue line and a
// free-text line made in the editor, marked received once (the product's stock goes up once) and
// edited; a product's second size stocked by its own line and then sold; a save the server
// refuses shown in red with the server's message; and a long vendor list picked from.

#include <QCheckBox>
#include <QComboBox>
#include <QJsonDocument>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QScrollArea>

#include "backoffice/more_page.h"
#include "backoffice/purchase_editor.h"
#include "backoffice/purchase_fixture.h"
#include "backoffice/purchase_stores.h"
#include "backoffice/vendors_tab.h"
#include "shell/controls/buttons.h"
#include "support/scoped_env.h"
#include "support/fake_http_server.h"
#include "support/test_main.h"

using namespace norvale;
using namespace norvale::test;

class TstPurchases : public QObject, PurchaseScreenFixture {
  Q_OBJECT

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

 private slots:
  void initTestCase() {
    startServer();
  }

  void init() { signInOwner(); }

  void cleanup() { leave(); }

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
    shoot("vendor-delete-confirm");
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

    if (!qEnvironmentVariableIsEmpty("NORVALE_SHOT_DIR")) {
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

  // A new purchase's number is one the server does not hold, though the list does not show
  // every number taken: a deleted purchase keeps its number, and another till may take the
  // next one between this till's read and its save. The editor's save stores the purchase under
  // the next free number of the day, once.
  void aNewPurchaseNeverRepeatsANumberTheServerHolds_data() {
    QTest::addColumn<bool>("otherTill");
    QTest::newRow("a deleted purchase keeps its number") << false;
    QTest::newRow("another till takes the number meanwhile") << true;
  }
  void aNewPurchaseNeverRepeatsANumberTheServerHolds() {
    QFETCH(bool, otherTill);
    const QString prefix = QStringLiteral("PO-") + QDate::currentDate().toString("yyyyMMdd") + QStringLiteral("-");
    qint64 highest = 0;
    for (const QJsonValue& p : serverList("/v1/purchases")) {
      const QString no = p.toObject().value("purchaseNo").toString();
      if (no.startsWith(prefix)) highest = std::max(highest, no.mid(prefix.size()).toLongLong());
    }
    const auto numbered = [&](qint64 n) { return prefix + QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0')); };
    const QJsonObject vendor =
        server_
            .post("/v1/vendors", {{"name", "Number Vendor " + QString::number(otherTill)}, {"phone", "0500"}},
                  server_.ownerToken())
            .data()
            .toObject();
    const auto body = [&](const QString& number) {
      const QJsonObject line{{"productId", productId_},
                             {"productName", "Olive Oil"},
                             {"quantity", 1},
                             {"unitPrice", 100},
                             {"taxRate", 0},
                             {"taxAmount", 0},
                             {"total", 100}};
      return QJsonObject{{"purchaseNo", number},
                         {"vendorId", vendor["id"]},
                         {"vendorName", vendor["name"]},
                         {"items", QJsonArray{line}},
                         {"subtotal", 100},
                         {"taxRate", 0},
                         {"taxAmount", 0},
                         {"totalAmount", 100},
                         {"status", "pending"}};
    };
    if (!otherTill) {
      // The day's last number belongs to a purchase deleted since: no list shows it.
      const QString deleted = server_.post("/v1/purchases", body(numbered(highest + 1)), server_.ownerToken())
                                  .data()
                                  .toObject()["id"]
                                  .toString();
      QVERIFY(!deleted.isEmpty());
      QCOMPARE(server_.request("DELETE", "/v1/purchases/" + deleted, {}, server_.ownerToken()).status, 200);
    }
    // Either way the next number of the day is taken when this till sends its first one.
    const qint64 expected = highest + 2;

    // The other till stores a purchase under the very number this till is about to send.
    FakeHttpServer relay;
    QVERIFY(relay.listen());
    bool taken = false;
    bool otherStored = false;
    relay.setHandler([&](const SeenRequest& request) {
      if (otherTill && !taken && request.method == "POST" && request.path() == "/v1/purchases") {
        taken = true;
        const QString number = QJsonDocument::fromJson(request.body).object().value("purchaseNo").toString();
        otherStored = server_.post("/v1/purchases", body(number), server_.ownerToken()).status == 201;
      }
      return server_.relayed(request);
    });
    std::optional<ScopedEnv> viaRelay;
    if (otherTill) viaRelay.emplace("NORVALE_SERVER_PORT", QByteArray::number(relay.port()));

    VendorDB::setForTest({Vendor::fromMap(vendor).value()});
    Route* route = AddEditPurchase::open(std::nullopt);
    auto* editor = qobject_cast<AddEditPurchase*>(route->content());
    QVERIFY(editor);
    QTRY_VERIFY(editor->isBuilt());
    editor->setVendor(VendorDB{}.getVendor(vendor["id"].toString()));
    editor->addItem(productId_, "Olive Oil", 1, 100);
    click(within(editor, "savePending"));
    QTRY_VERIFY_WITH_TIMEOUT(!Navigator::instance().top(), kWait);
    QCOMPARE(otherStored, otherTill);
    QStringList numbers;
    for (const QJsonValue& p : serverList("/v1/purchases")) {
      if (p.toObject().value("vendorId").toString() == vendor["id"].toString())
        numbers << p.toObject().value("purchaseNo").toString();
    }
    numbers.sort();
    QStringList wanted{numbered(expected)};
    if (otherTill) wanted.prepend(numbered(expected - 1));
    QCOMPARE(numbers, wanted);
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
};

NORVALE_TEST(TstPurchases)
#include "shell/controls/snack.h"
#include "shell/controls/theme.h"
#include "tst_purchases.moc"
