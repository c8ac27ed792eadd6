// The products screen with its forms, driven offscreen against the real server: a manager builds
// a category with a kitchen printer, a product with a variant and add-ons, edits and deletes it;
// refusals of the server are shown in red with its message; stock typed with decimals is refused;
// a basic-info save leaves on-hand stock alone; a cashier gets the locked tiles; the kitchen
// printers offered follow the printers saved in the print settings while the form is open.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "catalogue/add_product_form.h"
#include "catalogue/addons_tab.h"
#include "catalogue/catalogue_forms.h"
#include "catalogue/category_form.h"
#include "catalogue/product_editor.h"
#include "catalogue/product_grid.h"
#include "catalogue/products_screen.h"
#include "catalogue/register_catalogue_screens.h"
#include "catalogue/variants_tab.h"
#include "catalogue_fixture.h"
#include "core/api/pos_catalogue.h"
#include "core/storage/box.h"
#include "platform/fonts.h"
#include "printing/print_configs.h"
#include "printing/ui/print_settings.h"
#include "shell/controls/buttons.h"
#include "shell/shell_screens.h"
#include "support/test_main.h"
#include "support/waits.h"

using namespace norvale;
using namespace norvale::test;

namespace {

// Written the way QColor::name() gives it, so it can be searched for as plain text in a style
// sheet.
const QString kRed = theme::danger.name();

// Tells a refusal from a success message by the card's style sheet, not by its pixels. With no
// message showing it returns false, so QTRY_VERIFY can poll it until a refusal arrives.
bool snackIsRed() {
  QWidget* card = currentSnack();
  return card && card->styleSheet().contains(kRed, Qt::CaseInsensitive);
}

// A failed QVERIFY returns from this helper only. The test is marked as failed, but the calling
// slot goes on with its next line.
void press(QPushButton* button) {
  QVERIFY(button);
  QVERIFY(button->isEnabled());
  QTest::mouseClick(button, Qt::LeftButton);
}

// Looks the entry up by its data, not by the text shown. findData gives -1 for a value that is not
// offered, and the failure message then names that value.
void choose(QComboBox* box, const QVariant& value) {
  const int index = box->findData(value);
  QVERIFY2(index >= 0, qPrintable(value.toString()));
  box->setCurrentIndex(index);
}

// Confirms the confirmation dialog on top, after checking that it asks `heading` and that its
// action button (the red one) says `label`.
void confirmTop(const QString& heading, const QString& label = QStringLiteral("Delete")) {
  // The dialog may appear only after the click that asked for it has been handled, so this polls.
  // top() is tested first because the navigator can be empty while waiting. findChild searches
  // below the content widget, so the content itself would not match.
  QTRY_VERIFY(Navigator::instance().top() &&
              Navigator::instance().top()->content()->findChild<QWidget*>(QStringLiteral("confirmDialog")));
  QWidget* dialog = Navigator::instance().top()->content()->findChild<QWidget*>(QStringLiteral("confirmDialog"));
  auto* shownHeading = dialog->findChild<QLabel*>(QStringLiteral("confirmHeading"));
  QVERIFY(shownHeading);
  QCOMPARE(shownHeading->text(), heading);
  auto* action = dialog->findChild<QPushButton*>(QStringLiteral("confirmButton"));
  QVERIFY(action);
  QCOMPARE(action->text(), label);
  // Checked so that a destructive action cannot lose its warning colour unnoticed. The button is
  // clicked only after heading, label and colour have all matched.
  QVERIFY(action->styleSheet().contains(css(theme::danger), Qt::CaseInsensitive));
  QTest::mouseClick(action, Qt::LeftButton);
}

}  // namespace

// Qt Test runs the slots in the order they are declared, with init() before and cleanup() after
// each one. Requests that check results go to the server directly, so a screen showing the right
// thing is not enough to pass.
class TstCatalogueScreens : public QObject {
  Q_OBJECT

  BoxFixture boxes_;
  // Started once in initTestCase() and used by all the tests; init() only points the client at it
  // again.
  TestServer server_;

  // Call it after the boxes and the session are set, since the screen is built for the store and
  // member of that moment. The window gets its size before the screen becomes the root. A second
  // call replaces the root, so a test must go on with the newly returned pointer.
  Products* open() {
    auto* screen = new Products;
    RootWindow* window = Navigator::instance().window();
    window->resize(1280, 800);
    Navigator::instance().setRoot(screen);
    window->show();
    return screen;
  }

  // Polls until loading ends, then handles the events still queued, so that the widgets have
  // caught up before a test reads them.
  static void waitLoaded(Products* screen) {
    QTRY_VERIFY(!screen->isLoading());
    QCoreApplication::processEvents();
  }

  // Asks the server as the owner, whoever is signed in on the client, so a cashier's or manager's
  // rights do not affect the check. A reply without an object gives an empty one.
  QJsonObject productOnServer(const QString& id) {
    return server_.get("/v1/products/" + id, server_.ownerToken()).data().toObject();
  }

  // The server keeps the metadata as a JSON text.
  static QJsonObject metadataOf(const QJsonObject& product) {
    // Takes both forms: an object is used as it is, a text is parsed. Text that is not valid JSON
    // gives an empty object, so a tax rate read from it is 0 and the comparison fails.
    const QJsonValue metadata = product.value("metadata");
    return metadata.isObject() ? metadata.toObject() : QJsonDocument::fromJson(metadata.toString().toUtf8()).object();
  }

  // Reads the default variant only; the stock of other variants is not added. Without a default
  // variant it returns -1, which cannot be mistaken for an empty stock of 0.
  static qint64 stockOf(const QJsonObject& product) {
    for (const QJsonValue& v : product.value("productVariants").toArray()) {
      const QJsonObject variant = v.toObject();
      if (variant.value("isDefault").toBool()) return variant.value("inventory").toObject().value("stock").toInteger();
    }
    return -1;
  }

 private slots:
  // Fonts and screens are registered once for the whole run, before a window is built. If the
  // server does not start, Qt Test runs none of the test slots.
  void initTestCase() {
    registerFonts();
    registerCatalogueScreens();
    QVERIFY2(server_.start(), qPrintable(server_.error()));
  }

  // Every test starts from the same settings, empty caches, an empty navigator and a signed-in
  // manager. The client must point at the server before the sign-in, which is a request to it.
  // Setting the printers again matters because one test removes some of them. "Grill" is disabled
  // so that the choices can be seen to leave it out.
  void init() {
    server_.useForClient();
    // The demo store counts the stock of products that follow its default.
    BoxFixture::set({{"shop_type", "grocery"}, {"currency_multiplier", "100"}, {"inventory_enabled_by_default", "true"}},
                    {{"printerList", QJsonArray{QJsonObject{{"name", "Kitchen"}, {"isEnabled", true}},
                                                QJsonObject{{"name", "Bar"}, {"isEnabled", true}},
                                                QJsonObject{{"name", "Grill"}, {"isEnabled", false}}}}});
    AppCacheService::clearAll();
    Navigator::instance().reset();
    QVERIFY(signInAs(DemoStaff::managerId, "2222"));
  }

  // Also runs after a failed test, so forms left open and the signed-in member do not carry over
  // to the next one.
  void cleanup() {
    Navigator::instance().reset();
    AuthRepository::instance().clearSession();
  }

  // One long chain in which each step works on what the step before stored: the category holds the
  // product, the product gets the variant and add-ons, and the end deletes them all again. Moving
  // a step usually means adjusting the counts after it.
  void aManagerBuildsAMenuOnTheScreens() {
    Products* screen = open();
    waitLoaded(screen);
    QCOMPARE(screen->titleText(), QString("All Products"));

    // A category with a kitchen printer; the choices list the enabled printers sorted.
    screen->openAddCategory();
    auto* categoryForm = onTop<CategoryForm>();
    QVERIFY(categoryForm);
    categoryForm->printerField()->rebuild();
    QStringList choices;
    for (int i = 0; i < categoryForm->printerField()->count(); ++i)
      choices << categoryForm->printerField()->itemText(i);
    QCOMPARE(choices, (QStringList{"No kitchen printer", "Bar", "Kitchen"}));
    // The name is still empty here. The form refuses by itself, so the error is read straight
    // after the click without waiting.
    press(categoryForm->saveButton());
    QCOMPARE(categoryForm->nameError(), QString("Please enter a name"));
    categoryForm->nameField()->setText("Hot Drinks");
    choose(categoryForm->printerField(), "Bar");
    press(categoryForm->saveButton());
    QTRY_VERIFY(snackSays("Category Added"));
    QVERIFY(!onTop<CategoryForm>());
    // The list is polled because the message and the closed form do not mean that the screen
    // already has the new category.
    QTRY_COMPARE(screen->categories().size(), 1);
    const POSCategory category = screen->categories().first();
    QCOMPARE(category.printer.value_or(QString()), QString("Bar"));
    const QString categoryId = category.id.value_or(QString());

    // Choosing the category and adding a product there preselects it.
    screen->selectCategory(categoryId);
    waitLoaded(screen);
    QCOMPARE(screen->titleText(), QString("Hot Drinks"));
    screen->openAddProduct();
    auto* add = onTop<AddProduct>();
    QVERIFY(add);
    QCOMPARE(add->categoryField()->currentData().toString(), categoryId);
    add->nameField()->setText("Flat White");
    // Prices are typed in whole currency units and stored multiplied by currency_multiplier, here
    // 100: "3.5" is expected on the server as 350.
    add->sellingPriceField()->setText("3.5");
    add->costPriceField()->setText("1.2");
    add->stockField()->setText("7.5");
    press(add->saveButton());
    QCOMPARE(add->errorOf("Stock Quantity").isEmpty(), false);  // refused, nothing sent
    QVERIFY(onTop<AddProduct>());
    add->stockField()->setText("40");
    // A custom tax makes the rate a required field, so the next save is refused until "5" is
    // typed. That rate then turns up in the product's metadata as tax_rate.
    choose(add->taxTypeField(), "custom");
    press(add->saveButton());
    QCOMPARE(add->errorOf("Tax Rate"), QString("Please enter a tax rate"));
    add->taxRateField()->setText("5");
    press(add->saveButton());
    QTRY_VERIFY(snackSays("Product Added"));
    QTRY_COMPARE(screen->model()->shownCount(), 1);
    // Row 0 of the grid is the add tile, so the first product is at row 1. The dereference relies
    // on shownCount() having reached 1 just above.
    const POSProduct added = *screen->model()->productAt(1);
    QCOMPARE(added.name, QString("Flat White"));
    const QString productId = added.id.value_or(QString());
    QJsonObject stored = productOnServer(productId);
    QCOMPARE(stockOf(stored), 40);
    QCOMPARE(stored.value("productVariants").toArray().first().toObject().value("sellingPrice").toDouble(), 350.0);
    QCOMPARE(metadataOf(stored).value("tax_rate").toDouble(), 5.0);
    QTRY_COMPARE(screen->categories().first().productsCount, 1);

    // The editor: a second variant, two add-ons, then a basic-info save.
    screen->openProduct(1);
    auto* editor = onTop<EditProduct>();
    QVERIFY(editor);
    editor->selectTab(1);
    VariantsTab* variants = editor->variants();
    QCOMPARE(variants->totalText(), QString("1"));
    QCOMPARE(variants->defaultVariantText(), QString("Default"));
    // The buttons are in the order of the variants, with a null entry for the default one. "Large"
    // therefore has its button at index 1.
    QVERIFY(!variants->deleteButtons().value(0));  // the default variant cannot be deleted
    press(variants->addButton());
    auto* variantDialog = onTop<VariantDialog>();
    QVERIFY(variantDialog);
    variantDialog->nameField()->setText("Large");
    variantDialog->priceField()->setText("4.25");
    press(variantDialog->saveButton());
    QTRY_VERIFY(snackSays("Variant Added"));
    // The tab refreshes after the save, so the count is polled before the new variant is read by
    // its index.
    QTRY_COMPARE(variants->variants().size(), 2);
    QCOMPARE(variants->totalText(), QString("2"));
    // value() gives an empty variant when the index is missing, so the name comparison fails
    // instead of the test crashing. 4.25 times 100 is the 425 expected below.
    const POSProductVariant large = variants->variants().value(1);
    QCOMPARE(large.name, QString("Large"));
    QCOMPARE(large.sellingPrice, 425.0);

    // A name of blanks passes the dialog; the server's refusal is shown in red and it stays open.
    press(variants->addButton());
    variantDialog = onTop<VariantDialog>();
    variantDialog->nameField()->setText("   ");
    variantDialog->priceField()->setText("1");
    press(variantDialog->saveButton());
    // Waits for the colour because the earlier "Variant Added" may still be showing, and any text
    // at all would match that too.
    QTRY_VERIFY(snackIsRed());
    QVERIFY(!currentSnackText().isEmpty());
    QVERIFY(onTop<VariantDialog>());
    // The refused dialog stays on top and would hide the editor from onTop(), so it is closed by
    // hand.
    Navigator::instance().closeTop();

    editor->selectTab(2);
    AddonsTab* addons = editor->addons();
    // Both saves show the same message, so the first one's text may still be there during the
    // second. The count of 2 after the loop is what proves that both were stored. The price of 0
    // is chosen to see it shown as "Free".
    for (const auto& [name, price] : {std::pair{"Oat milk", "0.6"}, std::pair{"Extra shot", "0"}}) {
      press(addons->addButton());
      auto* addonDialog = onTop<AddonDialog>();
      QVERIFY(addonDialog);
      addonDialog->nameField()->setText(name);
      addonDialog->priceField()->setText(price);
      press(addonDialog->saveButton());
      QTRY_VERIFY(snackSays("Addon Added"));
    }
    QTRY_COMPARE(addons->addons().size(), 2);
    QCOMPARE(addons->priceTexts().value(1), QString("Free"));

    // A refused add-on save (blank name) is shown as a refusal, not as "Addon Added".
    press(addons->addButton());
    auto* addonDialog = onTop<AddonDialog>();
    addonDialog->nameField()->setText("  ");
    addonDialog->priceField()->setText("1");
    press(addonDialog->saveButton());
    QTRY_VERIFY(snackIsRed());
    QVERIFY(onTop<AddonDialog>());
    Navigator::instance().closeTop();
    // The refused add-on must not have been put in the list either.
    QCOMPARE(addons->addons().size(), 2);

    // Basic info: the save starts from the newest record (with the new variant and add-ons) and
    // leaves on-hand stock alone when the count was not touched.
    server_.request("PUT", "/v1/products/" + productId, {{"stock", 25}}, server_.ownerToken());
    editor->selectTab(0);
    BasicInfoTab* basic = editor->basicInfo();
    basic->nameField()->setText("  Flat White Coffee ");
    basic->stockField()->setText("12.5");
    press(basic->saveButton());
    QVERIFY(!basic->stockError().isEmpty());
    // 40 is the count the product had when the editor opened, so typing it back counts as
    // untouched. Meanwhile the request above set the server's stock to 25, as a sale might. If the
    // save sent the field's value, the server would go back to 40.
    basic->stockField()->setText(QString::number(40));
    press(basic->saveButton());
    QTRY_VERIFY(snackSays("Product Info Updated"));
    stored = productOnServer(productId);
    QCOMPARE(stored.value("name").toString(), QString("Flat White Coffee"));
    QCOMPARE(stockOf(stored), 25);  // the sale-side count stays
    QCOMPARE(stored.value("productVariants").toArray().size(), 2);
    QCOMPARE(stored.value("productAddons").toArray().size(), 2);
    basic->stockField()->setText("30");
    press(basic->saveButton());
    // Every retry asks the server again. The message is no use for waiting here, because "Product
    // Info Updated" may still be showing from the save before.
    QTRY_COMPARE(stockOf(productOnServer(productId)), 30);  // a typed count is booked

    // Delete the non-default variant and an add-on, then the product.
    editor->selectTab(1);
    QPushButton* deleteLarge = variants->deleteButtons().value(1);
    press(deleteLarge);
    confirmTop(QStringLiteral("Delete Variant"));
    QTRY_VERIFY(snackSays("Variant Deleted"));
    QTRY_COMPARE(variants->variants().size(), 1);
    editor->selectTab(2);
    // Unlike variants, add-ons have no protected first entry, so index 0 has a button.
    press(addons->deleteButtons().value(0));
    confirmTop(QStringLiteral("Delete Addon"));
    QTRY_VERIFY(snackSays("Addon Deleted"));
    QTRY_COMPARE(addons->addons().size(), 1);

    editor->selectTab(0);
    press(basic->deleteButton());
    confirmTop(QStringLiteral("Delete Product"));
    QTRY_VERIFY(snackSays("Product Deleted"));
    QTRY_VERIFY(!onTop<EditProduct>());
    QTRY_COMPARE(screen->model()->shownCount(), 0);
    // Shows that the product is gone from the server and not merely missing from the grid.
    QCOMPARE(server_.get("/v1/products/" + productId, server_.ownerToken()).status, 404);

    // The category's printer can be cleared, then the category deleted.
    screen->openEditCategory(categoryId);
    categoryForm = onTop<CategoryForm>();
    QVERIFY(categoryForm);
    QCOMPARE(categoryForm->printerField()->printer().value_or(QString()), QString("Bar"));
    // Entry 0 is "No kitchen printer".
    categoryForm->printerField()->setCurrentIndex(0);
    press(categoryForm->saveButton());
    QTRY_VERIFY(snackSays("Category Updated"));
    const QJsonObject storedCategory =
        server_.get("/v1/categories/" + categoryId, server_.ownerToken()).data().toObject();
    // Accepts a printer that is absent, null or blank, since toString() gives an empty string for
    // the first two.
    QVERIFY(storedCategory.value("printer").toString().trimmed().isEmpty());
    screen->openEditCategory(categoryId);
    categoryForm = onTop<CategoryForm>();
    QTest::mouseClick(categoryForm->deleteButton(), Qt::LeftButton);
    confirmTop(QStringLiteral("Delete Category"));
    QTRY_VERIFY(snackSays("Category deleted"));
    QTRY_VERIFY(screen->categories().isEmpty());
    // The deleted category was the selected one, so the screen must drop the selection rather than
    // keep filtering by an id that no longer exists.
    QVERIFY(!screen->selectedCategory());
  }

  // Covers two refusals: a manager's product with a name of blanks, and a cashier's category,
  // which is refused for lack of permission. In both cases the form must stay open.
  void refusalsShowTheServersMessage() {
    // The server refuses a product without a name; the sheet stays open with the input.
    Products* screen = open();
    waitLoaded(screen);
    screen->openAddProduct();
    auto* add = onTop<AddProduct>();
    add->nameField()->setText("   ");
    add->sellingPriceField()->setText("2");
    press(add->saveButton());
    QTRY_VERIFY(snackIsRed());
    QVERIFY(currentSnackText().contains("name", Qt::CaseInsensitive));
    QVERIFY(onTop<AddProduct>());
    QCOMPARE(add->sellingPriceField()->text(), QString("2"));
    Navigator::instance().closeTop();

    // A cashier may not write categories: the form says so in red.
    QVERIFY(signInAs(DemoStaff::cashierId, "3333"));
    // A fresh screen is opened for the cashier; the one in use until now was built for the
    // manager.
    screen = open();
    waitLoaded(screen);
    screen->openAddCategory();
    auto* form = onTop<CategoryForm>();
    // A real name is given so that the form's own check for an empty name does not answer first.
    form->nameField()->setText("Sweets");
    press(form->saveButton());
    // Waits for the exact text. The red message of the first half may still be up, so the colour
    // alone could match too early.
    QTRY_COMPARE(currentSnackText(), QString("You don't have permission to change categories"));
    QVERIFY(snackIsRed());
    QVERIFY(onTop<CategoryForm>());
  }

  // A network printer saved in the print settings while the category form is open is offered at
  // once, a removed one goes (unless the category names it), and the category routes to it.
  void theKitchenPrinterChoicesFollowThePrintSettings() {
    // Reads all entries as shown, including the leading "No kitchen printer", so the comparisons
    // check order as well as content.
    const auto choicesOf = [](KitchenPrinterChoice* box) {
      QStringList choices;
      for (int i = 0; i < box->count(); ++i) choices << box->itemText(i);
      return choices;
    };
    Products* screen = open();
    waitLoaded(screen);
    screen->openAddCategory();
    auto* form = onTop<CategoryForm>();
    QVERIFY(form);
    QCOMPARE(choicesOf(form->printerField()), (QStringList{"No kitchen printer", "Bar", "Kitchen"}));
    choose(form->printerField(), "Kitchen");

    // The settings widget stands by itself and is not put on the navigator, so the category form
    // stays open on top while printers change.
    PrintSettings settings;
    settings.chooseConnectionType(PrinterConnectionType::NETWORK);
    settings.findChild<QLineEdit*>("networkName")->setText("Pass");
    settings.findChild<QLineEdit*>("networkHost")->setText("127.0.0.1");
    QTest::mouseClick(settings.findChild<QPushButton*>("networkSave"), Qt::LeftButton);
    // There is no wait between the click and this comparison: the open form must have refreshed
    // its list by the time the click returns. The same holds for the two removals that follow.
    QCOMPARE(choicesOf(form->printerField()), (QStringList{"No kitchen printer", "Bar", "Kitchen", "Pass"}));
    settings.removeSavedPrinter("Bar");
    settings.removeSavedPrinter("Kitchen");
    // The chosen printer stays listed (and chosen) though no longer saved.
    QCOMPARE(choicesOf(form->printerField()), (QStringList{"No kitchen printer", "Kitchen", "Pass"}));
    // Refilling the list must not reset the choice to entry 0, or saving the form would silently
    // clear the category's printer.
    QCOMPARE(form->printerField()->printer(), std::optional<QString>("Kitchen"));

    choose(form->printerField(), "Pass");
    form->nameField()->setText("Counter Bites");
    press(form->saveButton());
    QTRY_VERIFY(snackSays("Category Added"));
    QTRY_VERIFY(!screen->categories().isEmpty());
    // Looks for the category by name, so the test does not depend on its place in the list or on
    // other categories being there.
    bool routed = false;
    for (const POSCategory& category : screen->categories()) {
      routed = routed || (category.name == "Counter Bites" && category.printer == std::optional<QString>("Pass"));
    }
    QVERIFY(routed);
    QCOMPARE(PrintConfigs::getPrinterDetails("Pass")->value("ipAddress").toString(), QString("127.0.0.1:9100"));
  }

  // The cashier signs in before the screen is opened, so the screen is built with the cashier's
  // rights. The test then tries both levels of the lock: the screen's own controls, and the
  // functions behind them.
  void aCashierSeesTheLockedOffers() {
    QVERIFY(signInAs(DemoStaff::cashierId, "3333"));
    Products* screen = open();
    waitLoaded(screen);
    QVERIFY(!screen->importButton()->isEnabled());
    const QModelIndex addTile = screen->model()->index(0);
    QCOMPARE(addTile.data(ProductGridModel::EnabledRole).toBool(), false);
    // The locked tile and the greyed button do nothing; the forms themselves refuse in orange.
    screen->openAddProduct();
    screen->openImport();
    // The root screen does not count towards the depth, so 0 means that no form was opened on top
    // of it.
    QCOMPARE(Navigator::instance().depth(), 0);
    // Called directly, past the locked tile, to show that the function checks the permission
    // itself. The two messages differ in wording, so the second wait cannot be met by the first
    // message.
    addProduct({}, nullptr, std::nullopt);
    QTRY_COMPARE(currentSnackText(), QString("You do not have permission to create products."));
    showImportProductsDialog(nullptr);
    QTRY_COMPARE(currentSnackText(), QString("You do not have permission to import products."));
    QCOMPARE(Navigator::instance().depth(), 0);
  }

  void theGridFiltersAndWordsFollowTheStore() {
    const QString drinks = server_.createCategory("Drinks").value("id").toString();
    server_.createProduct("Chicken Wrap", drinks, 650);
    server_.createProduct("Tea", drinks, 200);
    server_.createProduct("Iced Tea", drinks, 300);
    // Replaces the grocery settings from init() before the screen is built. The shop type decides
    // the wording, here "Dishes" instead of "Products".
    BoxFixture::set({{"shop_type", "restaurant"}, {"currency_multiplier", "100"}});
    Products* screen = open();
    waitLoaded(screen);
    QCOMPARE(screen->titleText(), QString("All Dishes"));
    screen->selectCategory(drinks);
    waitLoaded(screen);
    // The category is selected first so that only its three products are counted, whatever else
    // the server holds.
    QTRY_COMPARE(screen->model()->shownCount(), 3);
    QCOMPARE(screen->searchField()->placeholderText(), QString("Search Dishes..."));
    // Newest first.
    QCOMPARE(screen->model()->productAt(1)->name, QString("Iced Tea"));

    // Matching ignores case and finds text inside a name: "CHI" finds "Chicken Wrap", and "tea"
    // finds both "Tea" and "Iced Tea". The blank in "tea " is kept, and as neither name goes on
    // after "Tea" it finds nothing. An empty search shows all 3 again.
    const QList<std::pair<QString, int>> searches{{"CHI", 1}, {"tea", 2}, {"tea ", 0}, {"", 3}};
    for (const auto& [search, count] : searches) {
      QTest::keyClicks(screen->searchField(), QString());
      screen->searchField()->setText(search);
      // Compared straight after the text is set, so the filter has to work at once on the products
      // already loaded.
      QCOMPARE(screen->model()->shownCount(), count);
      QCOMPARE(screen->model()->rowCount(), count + 1);  // the add tile leads
      QCOMPARE(screen->badgeText(), QString("(%1)").arg(count));
    }
    // The column count grows with the width but not in proportion: 800 gives 5, while 2000 gives 8
    // and not the 12 that the same ratio would allow.
    QCOMPARE(ProductGridView::columnsFor(300), 2);
    QCOMPARE(ProductGridView::columnsFor(800), 5);
    QCOMPARE(ProductGridView::columnsFor(2000), 8);
  }

  // Pictures of every catalogue screen at the two window sizes, for a person to look at: runs
  // only with NORVALE_SHOT_DIR set (on a real display, e.g. Xvfb).
  void screenshots() {
    const QString dir = qEnvironmentVariable("NORVALE_SHOT_DIR");
    if (dir.isEmpty()) QSKIP("NORVALE_SHOT_DIR not set");
    QDir().mkpath(dir);
    const QString token = server_.ownerToken();
    const QString coffee = server_.createCategory("Coffee").value("id").toString();
    server_.createCategory("Bakery with a rather long category name");
    // These go straight to the server, so the prices are already multiplied: 350 is what a person
    // would type as 3.5. The long names are there to show how the tiles cope with them.
    for (const auto& [name, price] : {std::pair{"Flat White", 350}, std::pair{"Cappuccino", 320},
                                      std::pair{"Espresso Doppio with Oat Milk and Honey", 280},
                                      std::pair{"Mocha", 400}, std::pair{"Latte", 360}}) {
      server_.createProduct(name, coffee, price);
    }
    // Takes whichever product the server lists first; it gets a variant and two add-ons so that
    // the editor's tabs have something to show.
    const QString latte = server_.get("/v1/products", token).data().toArray().first().toObject().value("id").toString();
    server_.post("/v1/products/" + latte + "/variants", {{"name", "Large"}, {"sellingPrice", 450}, {"unit", "pc"}},
                 token);
    server_.post("/v1/products/" + latte + "/addons", {{"name", "Oat milk"}, {"price", 60}}, token);
    server_.post("/v1/products/" + latte + "/addons", {{"name", "Extra shot"}, {"price", 0}}, token);

    // Waits for the screen to settle before grabbing it, or the picture could catch a half-drawn
    // state. The size is part of the name, as in "products_1280x800.png", so the second round does
    // not overwrite the first.
    const auto shot = [&](const QString& name, QSize size) {
      QVERIFY(settleScreen());
      QVERIFY(Navigator::instance().window()->grab().save(
          QString("%1/%2_%3x%4.png").arg(dir, name).arg(size.width()).arg(size.height())));
    };
    // Each size starts again with an empty navigator and a new screen, built after the window has
    // been resized.
    for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
      Navigator::instance().reset();
      auto* screen = new Products;
      RootWindow* window = Navigator::instance().window();
      window->resize(size);
      Navigator::instance().setRoot(screen);
      window->show();
      waitLoaded(screen);
      shot("products", size);
      screen->selectCategory(coffee);
      waitLoaded(screen);
      shot("products_category", size);
      screen->openAddProduct();
      shot("add_product", size);
      // Closes the forms but leaves the root, so `screen` can still be used for the next picture.
      Navigator::instance().closeAll();
      screen->openEditCategory(coffee);
      shot("category_form", size);
      Navigator::instance().closeAll();
      // Row 0 is the add tile, so a product that is shown has a row above 0. The check stops the
      // test before it would open the wrong tile.
      const int row = screen->model()->rowOf(latte);
      QVERIFY(row > 0);
      screen->openProduct(row);
      auto* editor = onTop<EditProduct>();
      QVERIFY(editor);
      for (int tab = 0; tab < 3; ++tab) {
        editor->selectTab(tab);
        shot(QString("editor_tab%1").arg(tab), size);
      }
      editor->variants()->showVariantDialog();
      shot("variant_dialog", size);
      Navigator::instance().closeAll();
      screen->openImport();
      shot("import", size);
      Navigator::instance().closeAll();
      QWidget* more = ShellScreens::create("addon-export", "Export", {});
      QVERIFY(more);
      // The export screen takes the place of the products screen as root, so `screen` must not be
      // used after this.
      Navigator::instance().setRoot(more);
      shot("export_data", size);
    }
  }
};

NORVALE_TEST(TstCatalogueScreens)
#include "tst_catalogue_screens.moc"
